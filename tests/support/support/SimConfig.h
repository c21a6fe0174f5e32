// The simulated grabber's configuration file, as tests and benchmarks write it: built from
// sections (SimConfig) or given as text, written to a file of its own and named in
// GRABLINK_SIM_CONFIG while a ScopedSimConfig lives. The simulators read it when they start:
// the producer at GCInitLib, the serial library when it is loaded or reloaded.
#pragma once

#include "support/EnvGuard.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace support {

// Builds a configuration's text; values are quoted as the format wants.
class SimConfig {
public:
    using Settings = std::vector<std::pair<std::string, std::string>>;

    SimConfig& System(const std::string& key, const std::string& value);
    SimConfig& Interface(const std::string& id, const Settings& settings = {});
    // A device on the last interface.
    SimConfig& Device(const std::string& id, const Settings& settings = {});
    SimConfig& Fault(const std::string& function, std::uint64_t call, std::int32_t status,
                     const Settings& settings = {});
    std::string Text() const;

private:
    std::string system_;
    std::string body_;
};

// Writes a configuration to a file of its own and points GRABLINK_SIM_CONFIG at it for its
// lifetime; the variable's earlier state comes back and the file goes afterwards. Set it
// before the simulator starts.
class ScopedSimConfig {
public:
    explicit ScopedSimConfig(const SimConfig& config);
    explicit ScopedSimConfig(const std::string& text);
    ~ScopedSimConfig();
    ScopedSimConfig(const ScopedSimConfig&) = delete;
    ScopedSimConfig& operator=(const ScopedSimConfig&) = delete;

    // Replaces the file's text (read at a simulator's next start or reload).
    void Rewrite(const std::string& text) const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    EnvGuard variable_;
};

}  // namespace support
