// The control functions that both simulators export under their own prefix (simcore/control.h):
// the call trace and fault injection, resolved from a loaded simulator. SimProducer and
// SimSerial build on it with each simulator's own functions.
#pragma once

#include "platform/win32.h"

#include "simcore/control.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace support {

class SimControl {
public:
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    // Trace lines, "function(args) = status", oldest first.
    std::vector<std::string> TraceLines() const;
    // How many lines the trace holds now (a mark between steps of a test).
    std::size_t TraceSize() const;
    void ClearTrace() const;
    void EnableTrace(bool on) const;

    // A rule as the lines of a [fault] section; throws std::invalid_argument when malformed.
    void AddFaultRule(const std::string& rule) const;
    // The `call`-th call (from 1; 0 = every call) of `function` returns `status`.
    void AddFault(const std::string& function, std::uint64_t call, std::int32_t status) const;
    // A hostile mode of the simulator for every call of `function`.
    void AddFaultMode(const std::string& function, const std::string& mode) const;
    // Removes every fault, those of the configuration too, and restarts the call counts.
    void ClearFaults() const;
    // Calls of a function counted for fault injection.
    std::uint64_t CallCount(const std::string& function) const;

    HMODULE Module() const { return module_; }
    template <class F>
    F* Resolve(const char* name) const
    {
        return platform::resolve<F>(module_, name);
    }

protected:
    // Resolves the functions named `prefix` + the shared names from the module of `library`
    // (named in the errors). Throws std::runtime_error when one is missing. An `owned` module
    // is freed when the control ends, and when the constructor throws.
    SimControl(HMODULE module, bool owned, const char* prefix, const char* library);
    ~SimControl();

    // A function of this simulator; throws std::runtime_error naming it when the module
    // lacks it.
    template <class F>
    F* Need(const std::string& name) const
    {
        F* function = platform::resolve<F>(module_, name.c_str());
        if (function == nullptr) Lacks(name);
        return function;
    }

private:
    [[noreturn]] void Lacks(const std::string& name) const;

    HMODULE module_;
    bool owned_;
    std::string library_;
    simcore::control::TraceEnableFn* traceEnable_ = nullptr;
    simcore::control::TraceClearFn* traceClear_ = nullptr;
    simcore::control::TraceCountFn* traceCount_ = nullptr;
    simcore::control::TraceLineFn* traceLine_ = nullptr;
    simcore::control::AddFaultRuleFn* addFaultRule_ = nullptr;
    simcore::control::ClearFaultsFn* clearFaults_ = nullptr;
    simcore::control::CallsFn* calls_ = nullptr;
};

}  // namespace support
