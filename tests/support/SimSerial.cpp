#include "support/SimSerial.h"

#include <stdexcept>

namespace support {

namespace {

template <class F>
F* Resolve(HMODULE module, const char* name)
{
    F* f = platform::resolve<F>(module, name);
    if (f == nullptr) throw std::runtime_error(std::string("the serial library lacks ") + name);
    return f;
}

}  // namespace

SimSerial::SimSerial(HMODULE module)
    : traceCount_(Resolve<clsim::TraceCountFn>(module, clsim::kTraceCount)),
      traceLine_(Resolve<clsim::TraceLineFn>(module, clsim::kTraceLine)),
      traceClear_(Resolve<clsim::TraceClearFn>(module, clsim::kTraceClear)),
      traceEnable_(Resolve<clsim::TraceEnableFn>(module, clsim::kTraceEnable)),
      addFault_(Resolve<clsim::AddFaultFn>(module, clsim::kAddFault)),
      addMode_(Resolve<clsim::AddFaultModeFn>(module, clsim::kAddFaultMode)),
      addRule_(Resolve<clsim::AddFaultRuleFn>(module, clsim::kAddFaultRule)),
      clearFaults_(Resolve<clsim::ClearFaultsFn>(module, clsim::kClearFaults)),
      calls_(Resolve<clsim::CallsFn>(module, clsim::kCalls)),
      reload_(Resolve<clsim::ReloadFn>(module, clsim::kReload)),
      configError_(Resolve<clsim::ConfigErrorFn>(module, clsim::kConfigError)),
      openReferences_(Resolve<clsim::OpenReferencesFn>(module, clsim::kOpenReferences)),
      advanceClock_(Resolve<clsim::AdvanceClockFn>(module, clsim::kAdvanceClock))
{
}

std::vector<std::string> SimSerial::Trace() const
{
    std::vector<std::string> lines;
    std::size_t count = traceCount_();
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t size = 0;
        if (traceLine_(i, nullptr, &size) != 0) break;
        std::string line(size, '\0');
        if (traceLine_(i, line.data(), &size) != 1) break;
        line.resize(size - 1);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SimSerial::Calls(const std::string& function) const
{
    std::vector<std::string> out;
    for (auto& line : Trace())
        if (line.compare(0, function.size() + 1, function + "(") == 0) out.push_back(line);
    return out;
}

std::size_t SimSerial::TraceSize() const { return traceCount_(); }

void SimSerial::ClearTrace() const { traceClear_(); }

void SimSerial::EnableTrace(bool on) const { traceEnable_(on ? 1 : 0); }

void SimSerial::AddFault(const char* function, std::uint64_t call, std::int32_t status) const
{
    addFault_(function, call, status);
}

void SimSerial::AddMode(const char* function, const char* mode) const { addMode_(function, mode); }

void SimSerial::AddFaultRule(const std::string& rule) const
{
    if (addRule_(rule.c_str()) != 1) throw std::invalid_argument("malformed fault rule: " + rule);
}

void SimSerial::ClearFaults() const { clearFaults_(); }

std::uint64_t SimSerial::CallCount(const std::string& function) const { return calls_(function.c_str()); }

bool SimSerial::Reload() const { return reload_() == 1; }

std::string SimSerial::ConfigError() const
{
    std::size_t size = 0;
    configError_(nullptr, &size);
    std::string text(size, '\0');
    if (configError_(text.data(), &size) != 1) return {};
    text.resize(size - 1);
    return text;
}

std::size_t SimSerial::OpenReferences() const { return openReferences_(); }

void SimSerial::AdvanceClock(std::uint64_t milliseconds) const { advanceClock_(milliseconds); }

}  // namespace support
