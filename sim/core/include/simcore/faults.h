// Fault injection: a rule makes the n-th call (or every call) of a named function return a
// given status. Rules come from the configuration or are added at run time through a
// simulator's control functions.
#pragma once

#include "simcore/model.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace simcore {

class FaultInjector {
public:
    void Reset(std::vector<FaultRule> rules);
    // Replaces the rules and keeps the call counts.
    void Replace(std::vector<FaultRule> rules);
    void Add(FaultRule rule);
    void Clear();

    // Counts a call of the function and returns the status of the first rule that it
    // triggers, if any. Call counts start at 1 and are kept per function name.
    std::optional<std::int32_t> OnCall(const std::string& function);
    // The same, returning the rule itself; a rule whose mode is among `modes` (behaviours
    // that the simulator applies per call, such as success with a null handle) triggers
    // like one with a status.
    std::optional<FaultRule> OnCall(const std::string& function, std::initializer_list<const char*> modes);
    // Whether any rule for the function carries `mode = <mode>` (hostile behaviours that
    // are not a status, such as a size that changes between calls).
    bool HasMode(const std::string& function, const std::string& mode) const;
    // Counts a call of the function and returns its number (from 1), for callers that
    // apply their own rules (Rules) rather than a status.
    std::uint64_t Count(const std::string& function);
    // The rules for the function, in the order they were given.
    std::vector<FaultRule> Rules(const std::string& function) const;
    std::uint64_t Calls(const std::string& function) const;

private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
    std::map<std::string, std::uint64_t> calls_;
};

// Copies text out by the two-call size protocol used by the simulators' control functions:
// with a null buffer, or a size too small, writes the needed size (NUL included) and
// returns false; otherwise copies the text and its NUL, writes the size and returns true.
bool CopyOut(const std::string& text, char* buffer, std::size_t* size);

}  // namespace simcore
