// The message of the std::runtime_error that a statement throws, for tests of operations whose
// failures travel as exceptions.
#pragma once

#include <stdexcept>
#include <string>

namespace support {

// Runs `f` and returns the message of the std::runtime_error it throws ("" when none).
template <class F>
std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace support
