// The control functions that both simulators export, each under its own prefix (gtlsim_ in the
// producer, clsim_ in the serial library): the call trace and fault injection, with one name
// and one type each, so that one test wrapper serves both. Each simulator's control header
// (gtlsim/control.h, clsim/control.h) gives their full names beside its own functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcore::control {

// The per-call trace: every call as "function(name=value, ...) = status". Recording is on
// after loading; off, calls are not recorded but still count for fault injection.
using TraceEnableFn = void(int on);
constexpr const char* kTraceEnable = "trace_enable";
using TraceClearFn = void();
constexpr const char* kTraceClear = "trace_clear";
using TraceCountFn = std::size_t();
constexpr const char* kTraceCount = "trace_count";
// Line `index` by the two-call size protocol: with a null buffer, or a size too small, the
// needed size (NUL included) is written to *size and the result is 0; otherwise the line is
// copied, *size is set and the result is 1. -1 past the end.
using TraceLineFn = int(std::size_t index, char* buffer, std::size_t* size);
constexpr const char* kTraceLine = "trace_line";

// Adds a fault rule written as the lines of a [fault] section of the configuration, the
// library implied: "function = DSQueueBuffer\ncall = 3\nstatus = -1010" (the call-th call,
// from 1, or every call for 0, returns the status), "function = clGetErrorText\nmode = grow"
// (a hostile mode of the simulator). 1 on success, 0 for a malformed rule.
using AddFaultRuleFn = int(const char* rule);
constexpr const char* kAddFaultRule = "add_fault_rule";
// Removes every fault, those of the configuration too, and restarts the call counts.
using ClearFaultsFn = void();
constexpr const char* kClearFaults = "clear_faults";
// Calls of a function counted for fault injection, from the library's load or the last
// clear_faults.
using CallsFn = std::uint64_t(const char* function);
constexpr const char* kCalls = "calls";

// Whether `name` is `prefix` followed by `suffix`.
constexpr bool Named(const char* name, const char* prefix, const char* suffix)
{
    while (*prefix != '\0')
        if (*name++ != *prefix++) return false;
    while (*suffix != '\0')
        if (*name++ != *suffix++) return false;
    return *name == '\0';
}

// Whether a simulator's full names of these functions, given in the order above, are its
// prefix followed by these names; each simulator's control header checks its own with it.
template <class... Names>
constexpr bool AllNamed(const char* prefix, Names... names)
{
    const char* const full[] = {names...};
    const char* const shared[] = {kTraceEnable,  kTraceClear,  kTraceCount, kTraceLine,
                                  kAddFaultRule, kClearFaults, kCalls};
    if (sizeof...(names) != sizeof shared / sizeof shared[0]) return false;
    for (std::size_t i = 0; i < sizeof...(names); ++i)
        if (!Named(full[i], prefix, shared[i])) return false;
    return true;
}

}  // namespace simcore::control
