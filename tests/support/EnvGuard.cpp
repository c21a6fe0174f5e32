/*
 * Keeps an environment variable as it was. The constructor records its current value through Get.
 * Set and Unset change it and throw if the platform call fails. The destructor writes the recorded
 * value back, or removes the variable if it had none.
 */
#include "support/EnvGuard.h"

#include "platform/process.h"
#include "platform/text.h"
#include "platform/win32.h"

#include <stdexcept>

namespace support {

EnvGuard::EnvGuard(std::string name) : name_(std::move(name)), previous_(Get(name_)) {}

EnvGuard::EnvGuard(std::string name, const std::string& value) : EnvGuard(std::move(name)) { Set(value); }

EnvGuard::~EnvGuard()
{
    if (previous_)
        platform::SetEnv(name_, *previous_);
    else
        platform::UnsetEnv(name_);
}

void EnvGuard::Set(const std::string& value)
{
    if (!platform::SetEnv(name_, value)) throw std::runtime_error("cannot set " + name_);
}

void EnvGuard::Unset()
{
    if (!platform::UnsetEnv(name_)) throw std::runtime_error("cannot unset " + name_);
}

std::optional<std::string> EnvGuard::Get(const std::string& name)
{
    // Reads through the wide-character API: the name is widened and the value narrowed back.
    const wchar_t* value = _wgetenv(platform::Widen(name).c_str());
    if (!value) return std::nullopt;
    return platform::Narrow(value);
}

}  // namespace support
