/*
 * Holds the fault rules and a per-function call counter under one mutex, so calls from several
 * threads count and match consistently. OnCall and Count both advance the same counter, while
 * HasMode, Rules and Calls only read it. Reset and Clear start the counts again from zero; Replace
 * and Add keep them.
 */
#include "simcore/faults.h"

#include <cstring>

namespace simcore {

void FaultInjector::Reset(std::vector<FaultRule> rules)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rules_ = std::move(rules);
    calls_.clear();
}

void FaultInjector::Replace(std::vector<FaultRule> rules)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rules_ = std::move(rules);
}

void FaultInjector::Add(FaultRule rule)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back(std::move(rule));
}

void FaultInjector::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.clear();
    calls_.clear();
}

std::optional<std::int32_t> FaultInjector::OnCall(const std::string& function)
{
    // With no modes given, only rules with a non-zero status can trigger.
    if (auto rule = OnCall(function, {})) return rule->status;
    return std::nullopt;
}

std::optional<FaultRule> FaultInjector::OnCall(const std::string& function, std::initializer_list<const char*> modes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The call is counted before any rule is checked, so it counts even when no rule matches. With
    // call = 3, the third call has n = 3 and triggers; call = 0 triggers on every call.
    std::uint64_t n = ++calls_[function];
    // Rules are tried in the order given, and the first one that triggers wins.
    for (const auto& rule : rules_) {
        if (rule.function != function) continue;
        bool triggers = rule.status != 0;
        for (const char* mode : modes)
            triggers = triggers || rule.settings.Text("mode") == mode;
        if (triggers && (rule.call == 0 || rule.call == n)) return rule;
    }
    return std::nullopt;
}

bool FaultInjector::HasMode(const std::string& function, const std::string& mode) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& rule : rules_)
        if (rule.function == function && rule.settings.Text("mode") == mode) return true;
    return false;
}

std::uint64_t FaultInjector::Count(const std::string& function)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ++calls_[function];
}

std::vector<FaultRule> FaultInjector::Rules(const std::string& function) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<FaultRule> out;
    for (const auto& rule : rules_)
        if (rule.function == function) out.push_back(rule);
    return out;
}

std::uint64_t FaultInjector::Calls(const std::string& function) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = calls_.find(function);
    return it == calls_.end() ? 0 : it->second;
}

bool CopyOut(const std::string& text, char* buffer, std::size_t* size)
{
    // Without a size pointer there is nowhere to report the needed size, so nothing is written.
    if (size == nullptr) return false;
    std::size_t needed = text.size() + 1;
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return false;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return true;
}

}  // namespace simcore
