// The simulated producer's control functions, exported beside the GenTL functions under the
// prefix gtlsim_. Tests and benchmarks load the .cti through the platform loader and resolve
// these by name; this header gives each one's name and function type. The trace and fault
// functions are those of both simulators (simcore/control.h).
//
// Texts are copied out by the size protocol of trace_line (simcore/control.h).
#pragma once

#include "simcore/control.h"

#include <cstddef>
#include <cstdint>

namespace gtlsim {

constexpr const char* kControlPrefix = "gtlsim_";

// The trace and fault functions, of the types in simcore/control.h. Rules added at run time
// stay across GCInitLib until cleared; the configuration file's rules replace the earlier
// configuration's at each GCInitLib. Call counts run across GCInitLib and GCCloseLib, so a
// rule's `call = n` does too.
constexpr const char* kTraceEnable = "gtlsim_trace_enable";
constexpr const char* kTraceClear = "gtlsim_trace_clear";
constexpr const char* kTraceCount = "gtlsim_trace_count";
constexpr const char* kTraceLine = "gtlsim_trace_line";
constexpr const char* kAddFaultRule = "gtlsim_add_fault_rule";
constexpr const char* kClearFaults = "gtlsim_clear_faults";
constexpr const char* kCalls = "gtlsim_calls";
static_assert(simcore::control::AllNamed(kControlPrefix, kTraceEnable, kTraceClear, kTraceCount, kTraceLine,
                                         kAddFaultRule, kClearFaults, kCalls));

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
