// The process's access to the Camera Link serial API library "clseregl" (the grabber
// vendor's clseregl.dll), loaded at run time.
//
// CLSerLibrary loads the library by name, resolves the thirteen functions that it knows
// into a table, and offers two layers over them: status-returning forwarders named after
// the Camera Link functions (they never throw; a function that the library lacks gives
// CL_ERR_FUNCTION_NOT_FOUND), and throwing operations that report every failing status as
// a cl_error. One instance serves the process (GetSharedSerialLibrary); whoever holds a
// std::shared_ptr to it, devices and open CLSerPorts alike, keeps the library loaded.
#pragma once

#include "clser/CLSerPort.h"
#include "clser/ClError.h"
#include "clser/ClTypes.h"
#include "platform/win32.h"

#include <cstdint>
#include <memory>
#include <string>

// The functions of the table, in table and resolution order, each with its Camera Link
// prototype (result, parameters, and the parameters' names as a call passes them on) and
// the kind of forwarder it gets: Status returns the library's status, or
// CL_ERR_FUNCTION_NOT_FOUND when the library lacks the function; Void does nothing when
// it is missing; Held gets none. This list is the only place where names, order and count
// are written. clFlushInputBuffer is held but never called; its prototype is taken to be
// clFlushPort's.
#define CLSER_FUNCTIONS(X)                                                                                           \
    X(Status, clSerialInit, std::int32_t, (std::uint32_t serialIndex, void** serialRefPtr),                          \
      (serialIndex, serialRefPtr))                                                                                   \
    X(Status, clSerialWrite, std::int32_t,                                                                           \
      (void* serialRef, char* buffer, std::uint32_t* bufferSize, std::uint32_t serialTimeout),                       \
      (serialRef, buffer, bufferSize, serialTimeout))                                                                \
    X(Status, clSerialRead, std::int32_t,                                                                            \
      (void* serialRef, char* buffer, std::uint32_t* bufferSize, std::uint32_t serialTimeout),                       \
      (serialRef, buffer, bufferSize, serialTimeout))                                                                \
    X(Void, clSerialClose, void, (void* serialRef), (serialRef))                                                     \
    X(Status, clGetManufacturerInfo, std::int32_t,                                                                   \
      (char* manufacturerName, std::uint32_t* bufferSize, std::uint32_t* version),                                   \
      (manufacturerName, bufferSize, version))                                                                       \
    X(Status, clGetNumSerialPorts, std::int32_t, (std::uint32_t * numSerialPorts), (numSerialPorts))                 \
    X(Status, clGetSerialPortIdentifier, std::int32_t,                                                               \
      (std::uint32_t serialIndex, char* portId, std::uint32_t* bufferSize), (serialIndex, portId, bufferSize))       \
    X(Status, clGetSupportedBaudRates, std::int32_t, (void* serialRef, std::uint32_t* baudRates),                    \
      (serialRef, baudRates))                                                                                        \
    X(Status, clSetBaudRate, std::int32_t, (void* serialRef, std::uint32_t baudRate), (serialRef, baudRate))         \
    X(Status, clGetErrorText, std::int32_t, (std::int32_t errorCode, char* errorText, std::uint32_t* errorTextSize), \
      (errorCode, errorText, errorTextSize))                                                                         \
    X(Status, clGetNumBytesAvail, std::int32_t, (void* serialRef, std::uint32_t* numBytes), (serialRef, numBytes))   \
    X(Held, clFlushInputBuffer, std::int32_t, (void* serialRef), (serialRef))                                        \
    X(Status, clFlushPort, std::int32_t, (void* serialRef), (serialRef))

// One pointer per function; null while nothing is loaded or when the library lacks it.
struct CLSerFunctionTable {
#define CLSER_TABLE_ENTRY(kind, name, result, params, args) result(*name) params = nullptr;
    CLSER_FUNCTIONS(CLSER_TABLE_ENTRY)
#undef CLSER_TABLE_ENTRY
};

// The result of GetManufacturerInfo.
struct CLSerManufacturerInfo {
    std::string name;
    std::uint32_t version = 0;  // a CL_DLL_VERSION_* value
};

class CLSerLibrary : public std::enable_shared_from_this<CLSerLibrary> {
public:
    // Loads "<name>.dll" through the platform's default library search. Throws cl_error
    // CL_ERR_UNABLE_TO_LOAD_DLL ("Unable to load dll") when it cannot be loaded; missing
    // functions are no failure here. Must be owned by a std::shared_ptr for OpenPort.
    explicit CLSerLibrary(const char* name);
    // Unloads the library.
    ~CLSerLibrary();
    CLSerLibrary(const CLSerLibrary&) = delete;
    CLSerLibrary& operator=(const CLSerLibrary&) = delete;

    // Forwarders, one per function of the list but the held ones: a Status forwarder
    // returns the library's status, or CL_ERR_FUNCTION_NOT_FOUND when it lacks the
    // function; clSerialClose does nothing then. They never throw; arguments pass through
    // unchanged; safe on any thread as far as the library's function is.
#define CLSER_DECLARE_FORWARDER_Status(name, result, params) result name params const noexcept;
#define CLSER_DECLARE_FORWARDER_Void(name, result, params) result name params const noexcept;
#define CLSER_DECLARE_FORWARDER_Held(name, result, params)
#define CLSER_DECLARE_FORWARDER(kind, name, result, params, args) CLSER_DECLARE_FORWARDER_##kind(name, result, params)
    CLSER_FUNCTIONS(CLSER_DECLARE_FORWARDER)
#undef CLSER_DECLARE_FORWARDER
#undef CLSER_DECLARE_FORWARDER_Held
#undef CLSER_DECLARE_FORWARDER_Void
#undef CLSER_DECLARE_FORWARDER_Status

    // Throwing operations: each failing status becomes a cl_error through CheckClStatus.
    std::uint32_t GetNumSerialPorts() const;
    std::string GetSerialPortIdentifier(std::uint32_t serialIndex) const;
    CLSerManufacturerInfo GetManufacturerInfo() const;
    // Opens a port at 9600 baud; the port keeps this library loaded until it is destroyed.
    std::unique_ptr<CLSerPort> OpenPort(std::uint32_t serialIndex);
    // The library's own text for a status, else ClStatusText(status). Throws only what
    // string allocation throws.
    std::string GetErrorText(std::int32_t status) const;

    // The loaded module (for reading what else the library exports) and the table.
    HMODULE Module() const noexcept { return module_; }
    const CLSerFunctionTable& Functions() const noexcept { return functions_; }

private:
    friend void CheckClStatus(const CLSerLibrary* library, std::int32_t status);

    // The library's own text for a status by its clGetErrorText; false when the library
    // has none (function missing, size query not answered with CL_ERR_BUFFER_TOO_SMALL,
    // or the text call failing).
    bool LibraryErrorText(std::int32_t status, std::string& text) const;
    // The two-call size protocol over a text-returning function; see the source.
    template <class Call>
    std::string ReadText(Call call) const;

    HMODULE module_ = nullptr;
    CLSerFunctionTable functions_;
};

// The process's instance, loaded from "clseregl" when none is alive. Devices constructed at
// the same time on different threads get the same instance; once the last holder lets go
// the library is unloaded, and the next call loads it again. Throws cl_error when the
// library cannot be loaded (nothing is remembered, so the next call tries again).
std::shared_ptr<CLSerLibrary> GetSharedSerialLibrary();
