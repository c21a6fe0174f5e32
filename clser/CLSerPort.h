// An open Camera Link serial port with throwing operations: the owner of one serial
// reference, closed when the port is destroyed.
#pragma once

#include <cstdint>
#include <memory>

class CLSerLibrary;

// Made by CLSerLibrary::OpenPort. Meant for one thread at a time. Holds the library, so
// the library stays loaded while the port exists. No operation closes or reopens the port
// on failure.
class CLSerPort {
public:
    CLSerPort(std::shared_ptr<CLSerLibrary> owner, void* reference, std::uint32_t initialFlag);
    // Closes the reference (when the library has clSerialClose) and releases the library.
    ~CLSerPort();
    CLSerPort(const CLSerPort&) = delete;
    CLSerPort& operator=(const CLSerPort&) = delete;

    // Reads exactly `count` bytes or throws (CL_ERR_TIMEOUT when they do not arrive in
    // time; the library then keeps what did arrive). Returns the count that the library
    // reports.
    std::uint32_t Read(char* buffer, std::uint32_t count, std::uint32_t timeoutMs);
    // Returns the count of bytes written that the library reports.
    std::uint32_t Write(const char* buffer, std::uint32_t count, std::uint32_t timeoutMs);
    // Discards the bytes received and not yet read.
    void Flush();
    std::uint32_t GetNumBytesAvail();
    // The mask of CL_BAUDRATE_* flags that the port supports.
    std::uint32_t GetSupportedBaudRates();
    // Sets the port to one CL_BAUDRATE_* flag; a refused flag leaves GetBaudRate unchanged.
    void SetBaudRate(std::uint32_t flag);
    // The flag last set, CL_BAUDRATE_9600 after opening.
    std::uint32_t GetBaudRate() const noexcept { return baudRateFlag; }

    void* SerialRef() const noexcept { return serialRef; }
    const std::shared_ptr<CLSerLibrary>& Library() const noexcept { return library; }

private:
    std::shared_ptr<CLSerLibrary> library;
    void* serialRef;
    std::uint32_t baudRateFlag;
};
