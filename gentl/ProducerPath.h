// Where the process's GenTL producer is: the environment variable that names its .cti file.
// Discovery and every device read it afresh, so a changed variable takes effect at the next
// lease that has to load the producer.
#pragma once

#include <string>

namespace zeb::cam {

// The wide environment variable that holds the producer's path; without it the plug-in
// registers nothing.
constexpr const wchar_t* kCtiVariable = L"EURESYS_GRABLINK_GENTL64_CTI";

// The value of EURESYS_GRABLINK_GENTL64_CTI, read now; empty when it is not set.
std::wstring GetCtiPath();

}  // namespace zeb::cam
