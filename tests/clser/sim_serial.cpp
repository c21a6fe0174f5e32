#include "sim_serial.h"

#include "platform/process.h"
#include "simcore/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace clsertest {

namespace {

template <class F>
F* Resolve(HMODULE module, const char* name)
{
    F* f = platform::resolve<F>(module, name);
    if (f == nullptr) throw std::runtime_error(std::string("the serial library lacks ") + name);
    return f;
}

}  // namespace

SimConfig::SimConfig(const std::string& text)
{
    std::random_device random;
    path_ = (fs::temp_directory_path() / ("clser_sim_" + std::to_string(random()) + ".ini")).u8string();
    Rewrite(text);
    platform::SetEnv(simcore::kConfigVariable, path_);
}

SimConfig::~SimConfig()
{
    platform::UnsetEnv(simcore::kConfigVariable);
    std::error_code ignored;
    fs::remove(fs::u8path(path_), ignored);
}

void SimConfig::Rewrite(const std::string& text) const
{
    std::ofstream out(fs::u8path(path_), std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path_);
}

SimSerial::SimSerial(const CLSerLibrary& library)
    : traceCount_(Resolve<CountFn>(library.Module(), "clsim_trace_count")),
      traceLine_(Resolve<LineFn>(library.Module(), "clsim_trace_line")),
      traceClear_(Resolve<VoidFn>(library.Module(), "clsim_trace_clear")),
      addFault_(Resolve<FaultFn>(library.Module(), "clsim_add_fault")),
      addMode_(Resolve<ModeFn>(library.Module(), "clsim_add_fault_mode")),
      reload_(Resolve<ReloadFn>(library.Module(), "clsim_reload")),
      configError_(Resolve<TextFn>(library.Module(), "clsim_config_error")),
      openReferences_(Resolve<CountFn>(library.Module(), "clsim_open_references"))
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

bool SimSerial::Reload() const { return reload_() == 1; }

std::string SimSerial::ConfigError() const
{
    std::size_t size = 0;
    configError_(nullptr, &size);
    std::string text(size, '\0');
    configError_(text.data(), &size);
    text.resize(size - 1);
    return text;
}

std::size_t SimSerial::OpenReferences() const { return openReferences_(); }

std::string PartialLibraryName()
{
    return (fs::u8path(platform::ExecutableDir()) / "clser_partial" / "clseregl").make_preferred().string();
}

}  // namespace clsertest
