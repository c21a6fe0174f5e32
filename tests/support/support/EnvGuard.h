// Sets or removes an environment variable for a test and restores its earlier state
// (value or absence) afterwards. Text is UTF-8.
#pragma once

#include <optional>
#include <string>

namespace support {

class EnvGuard {
public:
    explicit EnvGuard(std::string name);
    // Sets the variable at once.
    EnvGuard(std::string name, const std::string& value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void Set(const std::string& value);
    void Unset();

    // The variable's value as the C runtime sees it now; nothing when it is unset.
    static std::optional<std::string> Get(const std::string& name);

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace support
