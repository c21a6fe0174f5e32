// The grabber's node map over a GenTL port: the description is read out of the port's
// register space through its local: URL, and every register access of the node map
// becomes a GCReadPort or GCWritePort on that port.
#pragma once

#include "gentl/GenTLTypes.h"
#include "zeb/File.h"
#include "zeb/SharedPtr.h"
#include "zeb/cam/gic/GenICam.h"

#include <cstdint>
#include <string>

namespace zeb::cam {

class GenTLLibrary;

// Splits a local: URL ("local:[///]name;address;length[?SchemaVersion=x.y.z]") into the
// file name (everything from index 6 to the first of the last two ';'), the address and
// the length (hexadecimal, converted the way std::stoull does in base 16). False when the
// URL is empty or has fewer than two ';'. Throws std::out_of_range "invalid string
// position" for a URL shorter than six characters, std::invalid_argument "invalid stoull
// argument" for an address or length without digits and std::out_of_range "stoull
// argument out of range" for one beyond 64 bits; `fileName` is set before the numbers
// are converted.
bool ParsePortUrl(const std::string& url, std::string& fileName, std::uint64_t& address, std::uint64_t& length);

// Reads `length` bytes at `address` of `port` into `file` and appends a NUL. False when
// the read fails (the GenTL exception is discarded). Sizing the file is outside that
// guard: when the memory cannot be had, std::bad_alloc leaves.
bool DownloadPortXml(GenTLLibrary* gentl, PORT_HANDLE port, const TSharedPtr<CMemFile>& file, std::uint64_t address,
                     std::uint64_t length);

class GenTLGenICam : public gic::CNodeBridge, private gic::IPort {
public:
    // Fetches the port's first URL, downloads the description, loads it and connects the
    // node map to this object's own port. Throws std::invalid_argument "gentl and port
    // arguments must not be null.", std::runtime_error "Malformed url." (also when the port
    // reports no URL), "Failed to download xml.", a GenTL status error, the exceptions of
    // ParsePortUrl unchanged, and whatever loading the description throws. The creator
    // keeps its lease on the producer and the port open for the object's life.
    GenTLGenICam(GenTLLibrary* gentlLibrary, PORT_HANDLE portHandle);
    ~GenTLGenICam() override;

private:
    // The node map's register access: true on success; never throws.
    bool Read(unsigned long long address, void* buffer, unsigned int length) override;
    bool Write(unsigned long long address, const void* buffer, unsigned int length) override;

    GenTLLibrary* gentl = nullptr;  // not owning
    PORT_HANDLE port = nullptr;     // not owning; belongs to the GenTL device
};

}  // namespace zeb::cam
