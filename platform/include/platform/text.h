// UTF-8 <-> wide text as the platform's wide calls take it (UTF-16 on Windows, UTF-32 elsewhere).
#pragma once

#include <string>

namespace platform {

// Malformed UTF-8 bytes are taken as the Latin-1 characters of their values: nothing is lost.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

}  // namespace platform
