// The exports of the simulated Camera Link serial library: the Camera Link functions by
// their plain names, and the simulator's control functions (prefix clsim_) through which
// tests read the trace and steer faults. Everything else is hidden.
//
// CLSIM_PARTIAL builds a variant that lacks clGetErrorText and clFlushPort.
#include "serial_simulator.h"

#include "platform/export.h"

#include "simcore/faults.h"

#include <cstddef>
#include <cstdint>
#include <string>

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

// Makes the `call`-th call (from 1; 0 = every call) of `function` return `status`.
// Returns 0 for a null or empty function name, else 1.
PLATFORM_EXPORT int clsim_add_fault(const char* function, std::uint64_t call, std::int32_t status)
{
    if (function == nullptr || *function == '\0') return 0;
    simcore::FaultRule rule;
    rule.function = function;
    rule.call = call;
    rule.status = status;
    simulator.AddFault(std::move(rule));
    return 1;
}

// Switches a hostile mode on for `function` ("grow", "query_ok"; serial_simulator.h).
PLATFORM_EXPORT int clsim_add_fault_mode(const char* function, const char* mode)
{
    if (function == nullptr || *function == '\0' || mode == nullptr) return 0;
    simcore::FaultRule rule;
    rule.function = function;
    rule.settings.entries.push_back(simcore::Entry{"mode", mode, 0});
    simulator.AddFault(std::move(rule));
    return 1;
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

// The number of serial references opened and not closed.
PLATFORM_EXPORT std::size_t clsim_open_references() { return simulator.OpenReferences(); }

}  // extern "C"
