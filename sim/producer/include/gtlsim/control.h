// The simulated producer's control functions, exported beside the GenTL functions under the
// prefix gtlsim_. Tests and benchmarks load the .cti through the platform loader and resolve
// these by name; this header gives each one's name and function type.
//
// Texts are copied out by the two-call size protocol: with a null buffer, or a size too small,
// the needed size (NUL included) is written to *size and the result is 0; otherwise the text
// is copied, *size is set and the result is 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gtlsim {

// Switches the per-call trace on or off (on after loading). Off, calls are not recorded but
// still count for fault injection.
using TraceEnableFn = void(int on);
constexpr const char* kTraceEnable = "gtlsim_trace_enable";
using TraceClearFn = void();
constexpr const char* kTraceClear = "gtlsim_trace_clear";
using TraceCountFn = std::size_t();
constexpr const char* kTraceCount = "gtlsim_trace_count";
// One recorded call as "function(name=value, ...) = status"; -1 past the end.
using TraceLineFn = int(std::size_t index, char* buffer, std::size_t* size);
constexpr const char* kTraceLine = "gtlsim_trace_line";

// Adds a fault rule written as the lines of a [fault] section ("function = DSQueueBuffer\n
// call = 3\nstatus = -1010"). Rules added here stay across GCInitLib until cleared. 1 on
// success, 0 for a malformed rule. Rules from the configuration file replace the earlier
// configuration's rules at each GCInitLib.
using AddFaultFn = int(const char* rule);
constexpr const char* kAddFault = "gtlsim_add_fault";
using ClearFaultsFn = void();
constexpr const char* kClearFaults = "gtlsim_clear_faults";
// Calls of a function, counted from the library's load or the last gtlsim_clear_faults (so a
// rule's `call = n` counts across GCInitLib and GCCloseLib).
using CallsFn = std::uint64_t(const char* function);
constexpr const char* kCalls = "gtlsim_calls";

// Leak report of the last GCCloseLib: handles, buffers and events the consumer left open
// (leaks), and what closing a parent module had to release for it (orphans).
using LeakCountFn = std::size_t();
constexpr const char* kLeakCount = "gtlsim_leak_count";
constexpr const char* kOrphanCount = "gtlsim_orphan_count";
using LeakReportFn = int(char* buffer, std::size_t* size);
constexpr const char* kLeakReport = "gtlsim_leak_report";

// Library state: 1 between GCInitLib and GCCloseLib; successful GCInitLib calls since this
// copy of the library was loaded; handles, buffers and events open now.
using InitializedFn = int();
constexpr const char* kInitialized = "gtlsim_initialized";
using InitCountFn = std::uint64_t();
constexpr const char* kInitCount = "gtlsim_init_count";
using OpenObjectsFn = std::size_t();
constexpr const char* kOpenObjects = "gtlsim_open_objects";

// Blocks until at least `count` EventGetData calls are waiting, or the time-out passes.
// 1 when reached, 0 on time-out.
using WaitForWaitersFn = int(std::size_t count, std::uint64_t timeoutMs);
constexpr const char* kWaitForWaiters = "gtlsim_wait_for_waiters";
// Blocks until the trace holds at least `count` finished calls of `function`, or the
// time-out passes. 1 when reached, 0 on time-out.
using WaitForCallsFn = int(const char* function, std::size_t count, std::uint64_t timeoutMs);
constexpr const char* kWaitForCalls = "gtlsim_wait_for_calls";
// Ends every pending EventGetData with GC_ERR_ABORT, whatever the hostile modes say; returns
// how many were waiting.
using ReleaseWaitsFn = std::size_t();
constexpr const char* kReleaseWaits = "gtlsim_release_waits";
// Releases frames on every acquiring stream of a device configured with trigger = manual.
using TriggerFn = void(std::uint64_t frames);
constexpr const char* kTrigger = "gtlsim_trigger";

}  // namespace gtlsim
