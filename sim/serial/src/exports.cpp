// The exports of the simulated Camera Link serial library: the Camera Link functions by
// their plain names, and the simulator's control functions (prefix clsim_) through which
// tests read the trace and steer faults. Everything else is hidden.
//
// CLSIM_PARTIAL builds a variant that lacks clGetErrorText and clFlushPort.
#include "serial_simulator.h"

#include "clsim/control.h"
#include "platform/export.h"

#include "simcore/config.h"
#include "simcore/faults.h"
#include "simcore/model.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace {

// Built when the library is loaded (so the configuration is read then) and destroyed when
// it is unloaded.
clsim::SerialSimulator simulator;

}  // namespace

extern "C" {

PLATFORM_EXPORT std::int32_t clSerialInit(std::uint32_t serialIndex, void** serialRefPtr)
{
    return simulator.SerialInit(serialIndex, serialRefPtr);
}

PLATFORM_EXPORT std::int32_t clSerialRead(void* serialRef, char* buffer, std::uint32_t* bufferSize,
                                          std::uint32_t serialTimeout)
{
    return simulator.SerialRead(serialRef, buffer, bufferSize, serialTimeout);
}

PLATFORM_EXPORT std::int32_t clSerialWrite(void* serialRef, char* buffer, std::uint32_t* bufferSize,
                                           std::uint32_t serialTimeout)
{
    return simulator.SerialWrite(serialRef, buffer, bufferSize, serialTimeout);
}

PLATFORM_EXPORT void clSerialClose(void* serialRef) { simulator.SerialClose(serialRef); }

PLATFORM_EXPORT std::int32_t clGetManufacturerInfo(char* manufacturerName, std::uint32_t* bufferSize,
                                                   std::uint32_t* version)
{
    return simulator.GetManufacturerInfo(manufacturerName, bufferSize, version);
}

PLATFORM_EXPORT std::int32_t clGetNumSerialPorts(std::uint32_t* numSerialPorts)
{
    return simulator.GetNumSerialPorts(numSerialPorts);
}

PLATFORM_EXPORT std::int32_t clGetSerialPortIdentifier(std::uint32_t serialIndex, char* portId,
                                                       std::uint32_t* bufferSize)
{
    return simulator.GetSerialPortIdentifier(serialIndex, portId, bufferSize);
}

PLATFORM_EXPORT std::int32_t clGetSupportedBaudRates(void* serialRef, std::uint32_t* baudRates)
{
    return simulator.GetSupportedBaudRates(serialRef, baudRates);
}

PLATFORM_EXPORT std::int32_t clSetBaudRate(void* serialRef, std::uint32_t baudRate)
{
    return simulator.SetBaudRate(serialRef, baudRate);
}

PLATFORM_EXPORT std::int32_t clGetNumBytesAvail(void* serialRef, std::uint32_t* numBytes)
{
    return simulator.GetNumBytesAvail(serialRef, numBytes);
}

#ifndef CLSIM_PARTIAL
PLATFORM_EXPORT std::int32_t clGetErrorText(std::int32_t errorCode, char* errorText, std::uint32_t* errorTextSize)
{
    return simulator.GetErrorText(errorCode, errorText, errorTextSize);
}

PLATFORM_EXPORT std::int32_t clFlushPort(void* serialRef) { return simulator.FlushPort(serialRef); }
#endif

// Control functions.

// The number of recorded calls.
PLATFORM_EXPORT std::size_t clsim_trace_count() { return simulator.trace().Size(); }

// Line `index` of the trace, "function(args) = status", by the size protocol: 1 when copied,
// 0 when the buffer is null or too small (*size then holds the size needed, NUL included),
// -1 when there is no such line or size is null.
PLATFORM_EXPORT int clsim_trace_line(std::size_t index, char* buffer, std::size_t* size)
{
    if (size == nullptr || index >= simulator.trace().Size()) return -1;
    return simcore::CopyOut(simulator.trace().At(index).Line(), buffer, size) ? 1 : 0;
}

PLATFORM_EXPORT void clsim_trace_clear() { simulator.trace().Clear(); }

// Switches recording off (0) or on; calls still count for fault injection.
PLATFORM_EXPORT void clsim_trace_enable(int enabled) { simulator.trace().SetEnabled(enabled != 0); }

// Adds a rule written as the lines of a [fault] section: a status for the call-th call of a
// Camera Link function ("function = clSerialRead\ncall = 2\nstatus = -10004"), a hostile mode
// of a size-protocol function ("mode = grow"; serial_simulator.h) or of the GenCP camera
// ("function = gencp\ncall = 3\nmode = drop"; gencp_camera.h); library is implied. 1 on
// success, 0 for a malformed rule.
PLATFORM_EXPORT int clsim_add_fault_rule(const char* rule)
{
    if (rule == nullptr) return 0;
    try {
        simcore::Model model = simcore::Model::From(simcore::Config::Parse(std::string("[fault]\n") + rule));
        if (model.faults.size() != 1) return 0;
        simulator.AddFault(std::move(model.faults.front()));
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// Calls of a function counted for fault injection since loading, the last reload or
// clsim_clear_faults ("gencp": the GenCP commands the cameras received).
PLATFORM_EXPORT std::uint64_t clsim_calls(const char* function)
{
    return function == nullptr ? 0 : simulator.Calls(function);
}

// Moves the simulator's clock forward by `milliseconds`, as if that time had passed for the
// cameras (heartbeat, baud-rate confirm window, pending answers) and the wire.
PLATFORM_EXPORT void clsim_advance_clock(std::uint64_t milliseconds)
{
    constexpr std::uint64_t kYear = 365ull * 24 * 3600 * 1000;  // keeps the clock far from overflow
    simulator.AdvanceClock(std::chrono::milliseconds(static_cast<std::int64_t>(std::min(milliseconds, kYear))));
}

// Removes every fault, also those of the configuration, and restarts the call counts.
PLATFORM_EXPORT void clsim_clear_faults() { simulator.ClearFaults(); }

// Reads the configuration again (every open reference becomes invalid). 1 on success,
// 0 when the configuration is faulty (nothing changes; see clsim_config_error).
PLATFORM_EXPORT int clsim_reload() { return simulator.Reload() ? 1 : 0; }

// The message of the last configuration error, empty when the configuration was read,
// by the size protocol of clsim_trace_line (1 copied, 0 size needed, -1 size null).
PLATFORM_EXPORT int clsim_config_error(char* buffer, std::size_t* size)
{
    if (size == nullptr) return -1;
    return simcore::CopyOut(simulator.ConfigErrorText(), buffer, size) ? 1 : 0;
}

// The camera behind the port with that identifier, as a simcore::CameraModel, for the
// simulated producer (which draws its frames from it) in the same process; null when no port
// has that identifier. Valid until this library is unloaded.
PLATFORM_EXPORT void* clsim_camera(const char* portId)
{
    return portId == nullptr ? nullptr : simulator.Camera(portId);
}

// The number of serial references opened and not closed.
PLATFORM_EXPORT std::size_t clsim_open_references() { return simulator.OpenReferences(); }

}  // extern "C"

// The exports have the types that the control header promises.
static_assert(std::is_same_v<decltype(clsim_trace_count), simcore::control::TraceCountFn>);
static_assert(std::is_same_v<decltype(clsim_trace_line), simcore::control::TraceLineFn>);
static_assert(std::is_same_v<decltype(clsim_trace_clear), simcore::control::TraceClearFn>);
static_assert(std::is_same_v<decltype(clsim_trace_enable), simcore::control::TraceEnableFn>);
static_assert(std::is_same_v<decltype(clsim_add_fault_rule), simcore::control::AddFaultRuleFn>);
static_assert(std::is_same_v<decltype(clsim_clear_faults), simcore::control::ClearFaultsFn>);
static_assert(std::is_same_v<decltype(clsim_calls), simcore::control::CallsFn>);
static_assert(std::is_same_v<decltype(clsim_reload), clsim::ReloadFn>);
static_assert(std::is_same_v<decltype(clsim_config_error), clsim::ConfigErrorFn>);
static_assert(std::is_same_v<decltype(clsim_open_references), clsim::OpenReferencesFn>);
static_assert(std::is_same_v<decltype(clsim_advance_clock), clsim::AdvanceClockFn>);
static_assert(std::is_same_v<decltype(clsim_camera), clsim::CameraFn>);
