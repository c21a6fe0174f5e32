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
    : traceCount_(Resolve<CountFn>(module, "clsim_trace_count")),
      traceLine_(Resolve<LineFn>(module, "clsim_trace_line")),
      traceClear_(Resolve<VoidFn>(module, "clsim_trace_clear")),
      addFault_(Resolve<FaultFn>(module, "clsim_add_fault")),
      addMode_(Resolve<ModeFn>(module, "clsim_add_fault_mode")),
      clearFaults_(Resolve<VoidFn>(module, "clsim_clear_faults")),
      reload_(Resolve<ReloadFn>(module, "clsim_reload")),
      configError_(Resolve<TextFn>(module, "clsim_config_error")),
      openReferences_(Resolve<CountFn>(module, "clsim_open_references"))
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

void SimSerial::ClearTrace() const { traceClear_(); }

void SimSerial::AddFault(const char* function, std::uint64_t call, std::int32_t status) const
{
    addFault_(function, call, status);
}

void SimSerial::AddMode(const char* function, const char* mode) const { addMode_(function, mode); }

void SimSerial::ClearFaults() const { clearFaults_(); }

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

}  // namespace support
