// Test access to the simulated serial library: its configuration for the length of a test,
// and its trace and faults through the library's clsim_ control functions.
#pragma once

#include "clser/CLSerLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace clsertest {

// Writes a simulator configuration to a file of its own and names it in
// GRABLINK_SIM_CONFIG until destroyed. A library loaded meanwhile reads it.
class SimConfig {
public:
    explicit SimConfig(const std::string& text);
    ~SimConfig();
    SimConfig(const SimConfig&) = delete;
    SimConfig& operator=(const SimConfig&) = delete;

    // Replaces the file's text (read at the next load or clsim_reload).
    void Rewrite(const std::string& text) const;

private:
    std::string path_;
};

// The clsim_ functions of a loaded library, resolved through its module handle, so the
// test takes no reference of its own and the library unloads with its last holder.
class SimSerial {
public:
    explicit SimSerial(const CLSerLibrary& library);

    // Trace lines, "function(args) = status", oldest first.
    std::vector<std::string> Trace() const;
    // The lines of one function only.
    std::vector<std::string> Calls(const std::string& function) const;
    void ClearTrace() const;
    void AddFault(const char* function, std::uint64_t call, std::int32_t status) const;
    void AddMode(const char* function, const char* mode) const;
    bool Reload() const;
    std::string ConfigError() const;
    std::size_t OpenReferences() const;

private:
    using CountFn = std::size_t();
    using LineFn = int(std::size_t, char*, std::size_t*);
    using VoidFn = void();
    using FaultFn = int(const char*, std::uint64_t, std::int32_t);
    using ModeFn = int(const char*, const char*);
    using ReloadFn = int();
    using TextFn = int(char*, std::size_t*);

    CountFn* traceCount_;
    LineFn* traceLine_;
    VoidFn* traceClear_;
    FaultFn* addFault_;
    ModeFn* addMode_;
    ReloadFn* reload_;
    TextFn* configError_;
    CountFn* openReferences_;
};

// The path of the variant that lacks clGetErrorText and clFlushPort, without ".dll", for
// the CLSerLibrary constructor.
std::string PartialLibraryName();

}  // namespace clsertest
