// The simulated serial library's control functions, exported beside the Camera Link
// functions under the prefix clsim_. Tests and benchmarks resolve them by name from the
// loaded clseregl library; this header gives each one's name and function type. The trace and
// fault functions are those of both simulators (simcore/control.h).
//
// Texts are copied out by the size protocol of trace_line (simcore/control.h); a null size
// gives -1.
#pragma once

#include "simcore/control.h"

#include <cstddef>
#include <cstdint>

namespace clsim {

constexpr const char* kControlPrefix = "clsim_";

// The trace and fault functions, of the types in simcore/control.h. The trace holds the
// Camera Link calls and the GenCP camera's lines ("gencp(...) = 0x0000", see the simulator's
// sources). Fault rules name a Camera Link function with a status or a hostile mode of the
// size-protocol functions ("grow", "query_ok", "size_zero", "unterminated"), or "gencp" with
// a mode of the GenCP camera ("function = gencp\ncall = 3\nmode = pending\npending_ms = 200").
// clear_faults removes those of the configuration too; the call counts ("gencp": GenCP
// commands) restart at a reload as well.
constexpr const char* kTraceEnable = "clsim_trace_enable";
constexpr const char* kTraceClear = "clsim_trace_clear";
constexpr const char* kTraceCount = "clsim_trace_count";
constexpr const char* kTraceLine = "clsim_trace_line";
constexpr const char* kAddFaultRule = "clsim_add_fault_rule";
constexpr const char* kClearFaults = "clsim_clear_faults";
constexpr const char* kCalls = "clsim_calls";
static_assert(simcore::control::AllNamed(kControlPrefix, kTraceEnable, kTraceClear, kTraceCount, kTraceLine,
                                         kAddFaultRule, kClearFaults, kCalls));

// Reads the configuration again; every open reference becomes invalid. 1 on success, 0 when
// the configuration is faulty (nothing changes; the message is in clsim_config_error).
using ReloadFn = int();
constexpr const char* kReload = "clsim_reload";
// The last configuration error, empty when the configuration was read.
using ConfigErrorFn = int(char* buffer, std::size_t* size);
constexpr const char* kConfigError = "clsim_config_error";
// Serial references opened and not closed.
using OpenReferencesFn = std::size_t();
constexpr const char* kOpenReferences = "clsim_open_references";

// Moves the simulator's clock forward, as if that many milliseconds had passed for the
// cameras' time-outs (heartbeat, baud-rate confirm window, pending answers) and for bytes
// on the wire.
using AdvanceClockFn = void(std::uint64_t milliseconds);
constexpr const char* kAdvanceClock = "clsim_advance_clock";

// The camera behind the port with that identifier, a simcore::CameraModel (simcore/camera.h),
// null when no port has it; valid while the library stays loaded. The simulated producer
// draws its frames from it.
using CameraFn = void*(const char* portId);
constexpr const char* kCamera = "clsim_camera";

}  // namespace clsim
