// The simulated serial library's control functions, exported beside the Camera Link
// functions under the prefix clsim_. Tests and benchmarks resolve them by name from the
// loaded clseregl library; this header gives each one's name and function type.
//
// Texts are copied out by the two-call size protocol: with a null buffer, or a size too small,
// the needed size (NUL included) is written to *size and the result is 0; otherwise the text
// is copied, *size is set and the result is 1. A null size gives -1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace clsim {

// The per-call trace: every Camera Link call as "function(name=value, ...) = status", and the
// GenCP camera's lines ("gencp(...) = 0x0000", see the simulator's sources). Recording is on
// after loading; off, calls still count for fault injection.
using TraceCountFn = std::size_t();
constexpr const char* kTraceCount = "clsim_trace_count";
// Line `index`; -1 past the end.
using TraceLineFn = int(std::size_t index, char* buffer, std::size_t* size);
constexpr const char* kTraceLine = "clsim_trace_line";
using TraceClearFn = void();
constexpr const char* kTraceClear = "clsim_trace_clear";
using TraceEnableFn = void(int on);
constexpr const char* kTraceEnable = "clsim_trace_enable";

// Makes the call-th call (from 1; 0 = every call) of a Camera Link function return `status`.
// 0 for a null or empty name, else 1.
using AddFaultFn = int(const char* function, std::uint64_t call, std::int32_t status);
constexpr const char* kAddFault = "clsim_add_fault";
// Switches a hostile mode of the size-protocol functions on: "grow", "query_ok", "size_zero".
using AddFaultModeFn = int(const char* function, const char* mode);
constexpr const char* kAddFaultMode = "clsim_add_fault_mode";
// Adds a rule written as the lines of a [fault] section, e.g. the GenCP camera's
// "function = gencp\ncall = 3\nmode = pending\npending_ms = 200". 1 on success, 0 when
// malformed.
using AddFaultRuleFn = int(const char* rule);
constexpr const char* kAddFaultRule = "clsim_add_fault_rule";
// Removes every fault, those of the configuration too, and restarts the call counts.
using ClearFaultsFn = void();
constexpr const char* kClearFaults = "clsim_clear_faults";
// Calls of a function counted for fault injection; "gencp" counts GenCP commands.
using CallsFn = std::uint64_t(const char* function);
constexpr const char* kCalls = "clsim_calls";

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
