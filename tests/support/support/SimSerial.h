// The simulated serial library's control functions (clsim/control.h): its trace, faults,
// reload, open references and clock, resolved through a module handle of the loaded library.
// Given the handle of a CLSerLibrary (its Module()), the test takes no reference of its own,
// so the library still unloads with its last holder.
#pragma once

#include "clsim/control.h"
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
    // How many lines the trace holds now (a mark between steps of a test).
    std::size_t TraceSize() const;
    void ClearTrace() const;
    void EnableTrace(bool on) const;
    // The `call`-th call (from 1; 0 = every call) of `function` returns `status`.
    void AddFault(const char* function, std::uint64_t call, std::int32_t status) const;
    // A hostile mode of the size-protocol functions: "grow" or "query_ok".
    void AddMode(const char* function, const char* mode) const;
    // A rule as the lines of a [fault] section; throws std::invalid_argument when malformed.
    void AddFaultRule(const std::string& rule) const;
    void ClearFaults() const;
    // Calls counted for fault injection ("gencp": GenCP commands).
    std::uint64_t CallCount(const std::string& function) const;
    // Reads the configuration again; false when it is faulty.
    bool Reload() const;
    // The message of the last configuration error, empty when there was none.
    std::string ConfigError() const;
    // Serial references opened and not closed.
    std::size_t OpenReferences() const;
    // Lets that much time pass for the simulated cameras and the wire.
    void AdvanceClock(std::uint64_t milliseconds) const;

private:
    clsim::TraceCountFn* traceCount_;
    clsim::TraceLineFn* traceLine_;
    clsim::TraceClearFn* traceClear_;
    clsim::TraceEnableFn* traceEnable_;
    clsim::AddFaultFn* addFault_;
    clsim::AddFaultModeFn* addMode_;
    clsim::AddFaultRuleFn* addRule_;
    clsim::ClearFaultsFn* clearFaults_;
    clsim::CallsFn* calls_;
    clsim::ReloadFn* reload_;
    clsim::ConfigErrorFn* configError_;
    clsim::OpenReferencesFn* openReferences_;
    clsim::AdvanceClockFn* advanceClock_;
};

}  // namespace support
