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
#include <type_traits>

// The functions of the table, in table and resolution order, each with its Camera Link
// prototype. This list is the only place where names, order and count are written.
// clFlushInputBuffer is held but never called; its prototype is taken to be clFlushPort's.
#define CLSER_FUNCTIONS(X)                                                                                            \
    X(clSerialInit, std::int32_t(std::uint32_t serialIndex, void** serialRefPtr))                                     \
    X(clSerialWrite,                                                                                                  \
      std::int32_t(void* serialRef, char* buffer, std::uint32_t* bufferSize, std::uint32_t serialTimeout))            \
    X(clSerialRead,                                                                                                   \
      std::int32_t(void* serialRef, char* buffer, std::uint32_t* bufferSize, std::uint32_t serialTimeout))            \
    X(clSerialClose, void(void* serialRef))                                                                           \
    X(clGetManufacturerInfo, std::int32_t(char* manufacturerName, std::uint32_t* bufferSize, std::uint32_t* version)) \
    X(clGetNumSerialPorts, std::int32_t(std::uint32_t* numSerialPorts))                                               \
    X(clGetSerialPortIdentifier, std::int32_t(std::uint32_t serialIndex, char* portId, std::uint32_t* bufferSize))    \
    X(clGetSupportedBaudRates, std::int32_t(void* serialRef, std::uint32_t* baudRates))                               \
    X(clSetBaudRate, std::int32_t(void* serialRef, std::uint32_t baudRate))                                           \
    X(clGetErrorText, std::int32_t(std::int32_t errorCode, char* errorText, std::uint32_t* errorTextSize))            \
    X(clGetNumBytesAvail, std::int32_t(void* serialRef, std::uint32_t* numBytes))                                     \
    X(clFlushInputBuffer, std::int32_t(void* serialRef))                                                              \
    X(clFlushPort, std::int32_t(void* serialRef))

// One pointer per function; null while nothing is loaded or when the library lacks it.
struct CLSerFunctionTable {
#define CLSER_TABLE_ENTRY(name, prototype) std::add_pointer_t<prototype> name = nullptr;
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

    // Status-returning forwarders: the library's status, or CL_ERR_FUNCTION_NOT_FOUND when
    // it lacks the function. Arguments pass through unchanged; safe on any thread as far as
    // the library's function is.
    std::int32_t clSerialInit(std::uint32_t serialIndex, void** serialRef) const noexcept;
    std::int32_t clSerialRead(void* serialRef, char* buffer, std::uint32_t* count,
                              std::uint32_t timeoutMs) const noexcept;
    std::int32_t clSerialWrite(void* serialRef, char* buffer, std::uint32_t* count,
                               std::uint32_t timeoutMs) const noexcept;
    std::int32_t clGetNumSerialPorts(std::uint32_t* count) const noexcept;
    std::int32_t clGetSerialPortIdentifier(std::uint32_t serialIndex, char* buffer, std::uint32_t* size) const noexcept;
    std::int32_t clGetManufacturerInfo(char* buffer, std::uint32_t* size, std::uint32_t* version) const noexcept;
    std::int32_t clGetSupportedBaudRates(void* serialRef, std::uint32_t* mask) const noexcept;
    std::int32_t clSetBaudRate(void* serialRef, std::uint32_t flag) const noexcept;
    std::int32_t clGetNumBytesAvail(void* serialRef, std::uint32_t* count) const noexcept;
    std::int32_t clFlushPort(void* serialRef) const noexcept;
    std::int32_t clGetErrorText(std::int32_t status, char* buffer, std::uint32_t* size) const noexcept;
    // Does nothing when the library lacks clSerialClose.
    void clSerialClose(void* serialRef) const noexcept;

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
