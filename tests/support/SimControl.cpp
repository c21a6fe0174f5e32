/*
 * Looks up a simulated library's control entry points by prefix and wraps them: trace collection,
 * fault rules and call counts. When owned is set, the module is freed on destruction, and also
 * when a lookup throws in the constructor. The fault helpers compose rule text and hand it to
 * AddFaultRule, which throws when the library rejects the rule.
 */
#include "support/SimControl.h"

#include <stdexcept>

namespace support {

SimControl::SimControl(HMODULE module, bool owned, const char* prefix, const char* library)
    : module_(module), owned_(owned), library_(library)
{
    namespace control = simcore::control;
    const std::string p = prefix;
    try {
        traceEnable_ = Need<control::TraceEnableFn>(p + control::kTraceEnable);
        traceClear_ = Need<control::TraceClearFn>(p + control::kTraceClear);
        traceCount_ = Need<control::TraceCountFn>(p + control::kTraceCount);
        traceLine_ = Need<control::TraceLineFn>(p + control::kTraceLine);
        addFaultRule_ = Need<control::AddFaultRuleFn>(p + control::kAddFaultRule);
        clearFaults_ = Need<control::ClearFaultsFn>(p + control::kClearFaults);
        calls_ = Need<control::CallsFn>(p + control::kCalls);
    } catch (...) {
        if (owned_) FreeLibrary(module_);
        throw;
    }
}

SimControl::~SimControl()
{
    if (owned_) FreeLibrary(module_);
}

void SimControl::Lacks(const std::string& name) const { throw std::runtime_error(library_ + " lacks " + name); }

std::vector<std::string> SimControl::TraceLines() const
{
    std::vector<std::string> lines;
    std::size_t count = traceCount_();
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t size = 0;
        // Each line takes two calls. The first, with no buffer, must return 0 and report the size
        // including the terminator; the second must return 1 after filling the buffer. Any other
        // result stops the loop and returns the lines read so far.
        if (traceLine_(i, nullptr, &size) != 0) break;
        std::string line(size, '\0');
        if (traceLine_(i, line.data(), &size) != 1) break;
        // Drops the terminator counted in size.
        line.resize(size - 1);
        lines.push_back(line);
    }
    return lines;
}

std::size_t SimControl::TraceSize() const { return traceCount_(); }

void SimControl::ClearTrace() const { traceClear_(); }

void SimControl::EnableTrace(bool on) const { traceEnable_(on ? 1 : 0); }

void SimControl::AddFaultRule(const std::string& rule) const
{
    // The library returns 1 when it accepts the rule.
    if (addFaultRule_(rule.c_str()) != 1) throw std::invalid_argument("malformed fault rule: " + rule);
}

void SimControl::AddFault(const std::string& function, std::uint64_t call, std::int32_t status) const
{
    AddFaultRule("function = " + function + "\ncall = " + std::to_string(call) +
                 "\nstatus = " + std::to_string(status));
}

void SimControl::AddFaultMode(const std::string& function, const std::string& mode) const
{
    AddFaultRule("function = " + function + "\nmode = " + mode);
}

void SimControl::ClearFaults() const { clearFaults_(); }

std::uint64_t SimControl::CallCount(const std::string& function) const { return calls_(function.c_str()); }

}  // namespace support
