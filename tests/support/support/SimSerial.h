// The simulated serial library's control functions (clsim_): its trace, faults, reload
// and open references, resolved through a module handle of the loaded library. Given the
// handle of a CLSerLibrary (its Module()), the test takes no reference of its own, so the
// library still unloads with its last holder.
#pragma once

#include "platform/win32.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

class SimSerial {
public:
    // Throws std::runtime_error when the module is not the simulated serial library.
    explicit SimSerial(HMODULE module);

    // Trace lines, "function(args) = status", oldest first.
    std::vector<std::string> Trace() const;
    // The lines of one function only.
    std::vector<std::string> Calls(const std::string& function) const;
    void ClearTrace() const;
    // The `call`-th call (from 1; 0 = every call) of `function` returns `status`.
    void AddFault(const char* function, std::uint64_t call, std::int32_t status) const;
    // A hostile mode of the size-protocol functions: "grow" or "query_ok".
    void AddMode(const char* function, const char* mode) const;
    void ClearFaults() const;
    // Reads the configuration again; false when it is faulty.
    bool Reload() const;
    // The message of the last configuration error, empty when there was none.
    std::string ConfigError() const;
    // Serial references opened and not closed.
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
    VoidFn* clearFaults_;
    ReloadFn* reload_;
    TextFn* configError_;
    CountFn* openReferences_;
};

}  // namespace support
