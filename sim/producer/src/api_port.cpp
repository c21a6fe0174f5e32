// Port functions. The device's port (DevGetPort) holds the grabber's registers and its XML
// description; the modules' own handles are ports too, with an empty register space.
#include "info.h"
#include "library.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gtlsim {

namespace {

// What a port handle resolves to, filled by FindPort while the library mutex is held and used by
// the caller after the lock is gone. Only a device port (Kind::Port) gets a non-null state and a
// stream list. Module handles get a name and nothing else.
struct PortTarget {
    std::shared_ptr<Module> module;                // keeps the port alive for the call
    DeviceState* state = nullptr;                  // the device port's registers, or null
    std::vector<std::shared_ptr<Stream>> streams;  // the device's open streams
    const char* moduleName = "";
};

// Looks up any registered handle other than an event. For a device port it also copies the
// register state pointer and the device's stream list. The copied shared_ptrs keep each stream
// alive, so a later Kick never needs the library lock.
GC_ERROR FindPort(Call& call, PORT_HANDLE handle, PortTarget& target)
{
    Library& lib = Lib();
    // The lock covers only the lookup and the copies into target. It is released on return, before
    // any register access.
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (!lib.initialized) return call.Fail(GC_ERR_NOT_INITIALIZED, kNotInitialized);
    auto it = lib.handles.find(handle);
    // Event handles are refused here. Every other kind, including ones the switch does not name,
    // is accepted as a port.
    if (it == lib.handles.end() || it->second->kind == Kind::Event)
        return call.Fail(GC_ERR_INVALID_HANDLE, "not a port");
    target.module = it->second;
    switch (it->second->kind) {
        case Kind::Port: {
            auto* port = static_cast<Port*>(it->second.get());
            target.state = port->state;
            target.moduleName = "Device";
            // A port without a device leaves streams empty, so writes through it kick nothing.
            if (port->device != nullptr) target.streams = port->device->streams;
            break;
        }
        case Kind::System:
            target.moduleName = "TLSystem";
            break;
        case Kind::Interface:
            target.moduleName = "TLInterface";
            break;
        case Kind::Device:
            target.moduleName = "TLDevice";
            break;
        case Kind::Stream:
            target.moduleName = "TLDataStream";
            break;
        default:
            break;
    }
    return GC_ERR_SUCCESS;
}

// The registers behind a port for a read or a write: the port must be open, the arguments
// present, and the port the device's, the only one with registers.
GC_ERROR FindRegisters(Call& call, PORT_HANDLE handle, bool present, const char* missing, PortTarget& target)
{
    // A nonzero GC_ERROR converts to true, so any lookup failure is returned unchanged.
    if (GC_ERROR s = FindPort(call, handle, target)) return s;
    // Errors come in a fixed order: handle, then arguments, then registers. For example, a null
    // buffer on a system handle gives GC_ERR_INVALID_PARAMETER, not GC_ERR_INVALID_ADDRESS.
    if (!present) return call.Fail(GC_ERR_INVALID_PARAMETER, missing);
    if (target.state == nullptr) return call.Fail(GC_ERR_INVALID_ADDRESS, "this module's port has no registers");
    return GC_ERR_SUCCESS;
}

// The parts of a local: URL ("local:[///]name;address;length[?SchemaVersion=x.y.z]").
struct UrlParts {
    bool local = false;
    std::string fileName;
    std::uint64_t address = 0, length = 0;
    // These stay 1 and 0 when there is no ?SchemaVersion= query, or when sscanf cannot read the
    // numbers.
    int schemaMajor = 1, schemaMinor = 0;
    // True only when a name, an address and a length were all found and both numbers are wholly
    // hexadecimal.
    bool parsed = false;
};

UrlParts ParseUrl(const std::string& url)
{
    UrlParts parts;
    // On a URL shorter than six characters, substr returns the whole string, which then fails the
    // comparison.
    std::string scheme = url.substr(0, 6);
    for (auto& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    parts.local = scheme == "local:";
    auto query = url.find("?SchemaVersion=");
    if (query != std::string::npos)
        std::sscanf(url.c_str() + query + 15, "%d.%d", &parts.schemaMajor, &parts.schemaMinor);
    if (!parts.local) return parts;
    // The body lies between the scheme and the query. Since "local:" contains no '?', the query
    // index is at least 6, so query - 6 cannot underflow.
    std::string body = url.substr(6, query == std::string::npos ? std::string::npos : query - 6);
    auto second = body.rfind(';');
    // The second == 0 check keeps second - 1 from wrapping around. Searching from the right lets
    // the file name itself contain ';'.
    if (second == std::string::npos || second == 0) return parts;
    auto first = body.rfind(';', second - 1);
    if (first == std::string::npos) return parts;
    parts.fileName = body.substr(0, first);
    // Strips the optional "///" along with any other leading slashes.
    while (!parts.fileName.empty() && parts.fileName[0] == '/')
        parts.fileName.erase(0, 1);
    char* end = nullptr;
    std::string address = body.substr(first + 1, second - first - 1), length = body.substr(second + 1);
    parts.address = std::strtoull(address.c_str(), &end, 16);
    // The explicit empty checks matter: strtoull on "" leaves end at a NUL, which would otherwise
    // pass. Base 16 also accepts a 0x prefix.
    bool ok = !address.empty() && *end == '\0';
    parts.length = std::strtoull(length.c_str(), &end, 16);
    parts.parsed = ok && !length.empty() && *end == '\0';
    return parts;
}

}  // namespace

// Reads *piSize bytes at iAddress from the device port's registers into pBuffer. On failure,
// DeviceState::Read's reason is logged.
GC_ERROR GCReadPort(PORT_HANDLE hPort, std::uint64_t iAddress, void* pBuffer, std::size_t* piSize)
{
    Call call("GCReadPort");
    call.Handle("hPort", hPort).Hex("address", iAddress).SizeIn(piSize);
    return Run(call, [&]() -> GC_ERROR {
        PortTarget port;
        if (GC_ERROR s =
                FindRegisters(call, hPort, pBuffer != nullptr && piSize != nullptr, "null buffer or size", port))
            return s;
        std::string why;
        GC_ERROR status = port.state->Read(iAddress, pBuffer, *piSize, why);
        if (status != GC_ERR_SUCCESS) return call.Fail(status, why);
        // A four-byte read is also logged as a 32-bit value.
        if (*piSize == 4) call.Hex("value", *static_cast<const std::uint32_t*>(pBuffer));
        return GC_ERR_SUCCESS;
    });
}

// Writes *piSize bytes from pBuffer to the device port's registers.
GC_ERROR GCWritePort(PORT_HANDLE hPort, std::uint64_t iAddress, const void* pBuffer, std::size_t* piSize)
{
    Call call("GCWritePort");
    call.Handle("hPort", hPort).Hex("address", iAddress).SizeIn(piSize);
    // The value is logged before the handle is checked. memcpy is used because the caller's buffer
    // may have any alignment.
    if (pBuffer != nullptr && piSize != nullptr && *piSize == 4) {
        std::uint32_t value;
        std::memcpy(&value, pBuffer, 4);
        call.Hex("value", value);
    }
    return Run(call, [&]() -> GC_ERROR {
        PortTarget port;
        if (GC_ERROR s =
                FindRegisters(call, hPort, pBuffer != nullptr && piSize != nullptr, "null buffer or size", port))
            return s;
        std::string why;
        GC_ERROR status = port.state->Write(iAddress, pBuffer, *piSize, why);
        if (status != GC_ERR_SUCCESS) return call.Fail(status, why);
        // Every successful write kicks every stream of the device, whatever the address. A failed
        // write kicks none.
        for (auto& stream : port.streams)
            stream->Kick();  // acquisition start or stop
        return GC_ERR_SUCCESS;
    });
}

// Follows the usual two-call pattern: with sURL null, only the size is returned. Example: URLs "a"
// and "bc" give "a\0bc\0\0", size 6. With no URLs, the list is a single NUL, size 1.
GC_ERROR GCGetPortURL(PORT_HANDLE hPort, char* sURL, std::size_t* piSize)
{
    Call call("GCGetPortURL");
    call.Handle("hPort", hPort).Text("buffer", sURL ? "buffer" : nullptr).SizeIn(piSize);
    return Run(call, [&]() -> GC_ERROR {
        PortTarget port;
        if (GC_ERROR s = FindPort(call, hPort, port)) return s;
        if (piSize == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "size pointer is null");
        // A module port fails here even for a size query.
        if (port.state == nullptr) return call.Fail(GC_ERR_NOT_AVAILABLE, "this module's port has no description");
        // A string list: every URL with its NUL, and one more NUL at the end.
        std::string list;
        for (const auto& url : port.state->urls) {
            list += url;
            list += '\0';
        }
        list += '\0';
        // Hostile: the terminators after the last URL are missing.
        if (Lib().HasMode("GCGetPortURL", "no_terminator"))
            while (!list.empty() && list.back() == '\0')
                list.pop_back();
        if (sURL == nullptr) {
            *piSize = list.size();
            call.SizeOut(piSize);
            return GC_ERR_SUCCESS;
        }
        // The required size is written back so the caller can retry. Nothing is copied.
        if (*piSize < list.size()) {
            *piSize = list.size();
            return call.Fail(GC_ERR_BUFFER_TOO_SMALL, "buffer too small for the URL list");
        }
        std::memcpy(sURL, list.data(), list.size());
        *piSize = list.size();
        call.SizeOut(piSize).Text("urls", list.data(), list.size());
        return GC_ERR_SUCCESS;
    });
}

// Answers each query through WriteString or WriteValue, which handle piType, pBuffer and piSize.
GC_ERROR GCGetPortInfo(PORT_HANDLE hPort, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer,
                       std::size_t* piSize)
{
    Call call("GCGetPortInfo");
    call.Handle("hPort", hPort).Int("cmd", iInfoCmd).SizeIn(piSize);
    return Run(call, [&]() -> GC_ERROR {
        PortTarget port;
        if (GC_ERROR s = FindPort(call, hPort, port)) return s;
        // This flag separates the device port from module ports. The ID, port name and access
        // answers depend on it.
        bool registers = port.state != nullptr;
        switch (iInfoCmd) {
            case PORT_INFO_ID:
                return WriteString(registers ? port.state->cameraName : port.moduleName, piType, pBuffer, piSize);
            case PORT_INFO_VENDOR:
                return WriteString(kVendor, piType, pBuffer, piSize);
            case PORT_INFO_MODEL:
                return WriteString("Grablink", piType, pBuffer, piSize);
            case PORT_INFO_TLTYPE:
                return WriteString(kTransportType, piType, pBuffer, piSize);
            case PORT_INFO_MODULE:
                return WriteString(port.moduleName, piType, pBuffer, piSize);
            case PORT_INFO_LITTLE_ENDIAN:
                // The byte order is fixed: little-endian true, big-endian false.
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, 1, piType, pBuffer, piSize);
            case PORT_INFO_BIG_ENDIAN:
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, 0, piType, pBuffer, piSize);
            case PORT_INFO_ACCESS_READ:
            // Read and write access share one answer: true only for the device port. NA is its
            // opposite.
            case PORT_INFO_ACCESS_WRITE:
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, registers, piType, pBuffer, piSize);
            case PORT_INFO_ACCESS_NA:
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, !registers, piType, pBuffer, piSize);
            case PORT_INFO_ACCESS_NI:
                return WriteValue<bool8_t>(INFO_DATATYPE_BOOL8, 0, piType, pBuffer, piSize);
            case PORT_INFO_VERSION:
                return WriteString(kVersion, piType, pBuffer, piSize);
            case PORT_INFO_PORTNAME:
                return WriteString(registers ? "Device" : port.moduleName, piType, pBuffer, piSize);
            default:
                return call.Fail(GC_ERR_NOT_IMPLEMENTED, "unknown port information");
        }
    });
}

// Unlike GCGetPortURL, a module port succeeds here with a count of 0.
GC_ERROR GCGetNumPortURLs(PORT_HANDLE hPort, std::uint32_t* piNumURLs)
{
    Call call("GCGetNumPortURLs");
    call.Handle("hPort", hPort);
    return Run(call, [&]() -> GC_ERROR {
        PortTarget port;
        if (GC_ERROR s = FindPort(call, hPort, port)) return s;
        if (piNumURLs == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *piNumURLs = port.state ? static_cast<std::uint32_t>(port.state->urls.size()) : 0;
        call.Num("count", *piNumURLs);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR GCGetPortURLInfo(PORT_HANDLE hPort, std::uint32_t iURLIndex, std::int32_t iInfoCmd, std::int32_t* piType,
                          void* pBuffer, std::size_t* piSize)
{
    Call call("GCGetPortURLInfo");
    call.Handle("hPort", hPort).Num("index", iURLIndex).Int("cmd", iInfoCmd).SizeIn(piSize);
    return Run(call, [&]() -> GC_ERROR {
        PortTarget port;
        if (GC_ERROR s = FindPort(call, hPort, port)) return s;
        // A module port has no URLs, so every index fails for it.
        if (port.state == nullptr || iURLIndex >= port.state->urls.size())
            return call.Fail(GC_ERR_INVALID_INDEX, "no URL at this index");
        const std::string& url = port.state->urls[iURLIndex];
        // The URL is parsed again on each call; nothing is cached.
        UrlParts parts = ParseUrl(url);
        switch (iInfoCmd) {
            case URL_INFO_URL:
                return WriteString(url, piType, pBuffer, piSize);
            case URL_INFO_SCHEMA_VER_MAJOR:
                return WriteValue<std::int32_t>(INFO_DATATYPE_INT32, parts.schemaMajor, piType, pBuffer, piSize);
            case URL_INFO_SCHEMA_VER_MINOR:
                return WriteValue<std::int32_t>(INFO_DATATYPE_INT32, parts.schemaMinor, piType, pBuffer, piSize);
            case URL_INFO_SCHEME:
                // Every non-local URL reports the same value, whatever its actual scheme.
                return WriteValue<std::int32_t>(INFO_DATATYPE_INT32, parts.local ? 0 : 2, piType, pBuffer, piSize);
            case URL_INFO_FILE_REGISTER_ADDRESS:
                // Address, size and file name need a fully parsed local URL. The schema version
                // does not.
                if (!parts.parsed) return call.Fail(GC_ERR_NOT_AVAILABLE, "not a local URL");
                return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, parts.address, piType, pBuffer, piSize);
            case URL_INFO_FILE_SIZE:
                if (!parts.parsed) return call.Fail(GC_ERR_NOT_AVAILABLE, "not a local URL");
                return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, parts.length, piType, pBuffer, piSize);
            case URL_INFO_FILENAME:
                if (!parts.parsed) return call.Fail(GC_ERR_NOT_AVAILABLE, "not a local URL");
                return WriteString(parts.fileName, piType, pBuffer, piSize);
            case URL_INFO_FILE_VER_MAJOR:
            case URL_INFO_FILE_VER_MINOR:
            case URL_INFO_FILE_VER_SUBMINOR:
                return call.Fail(GC_ERR_NOT_AVAILABLE, "the description carries no file version");
            default:
                return call.Fail(GC_ERR_NOT_IMPLEMENTED, "unknown URL information");
        }
    });
}

namespace {

// Runs access on each entry in order and stops at the first failure, setting *piNumEntries to the
// number of entries that completed. Example: with three entries and a null buffer in the second,
// the count becomes 1 and the error is GC_ERR_INVALID_PARAMETER.
template <class Access>
GC_ERROR Stacked(Call& call, PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, std::size_t* piNumEntries,
                 Access access)
{
    PortTarget port;
    if (GC_ERROR s =
            FindRegisters(call, hPort, pEntries != nullptr && piNumEntries != nullptr, "null entries or count", port))
        return s;
    std::size_t wanted = *piNumEntries;
    call.Num("entries", wanted);
    // With zero entries the loop is skipped, the call succeeds and the streams are still kicked.
    for (std::size_t i = 0; i < wanted; ++i) {
        std::string why;
        // A null buffer is caught here, so access never sees it. why stays empty in that case,
        // which selects the fallback message.
        GC_ERROR status =
            pEntries[i].pBuffer == nullptr ? GC_ERR_INVALID_PARAMETER : access(*port.state, pEntries[i], why);
        if (status != GC_ERR_SUCCESS) {
            *piNumEntries = i;  // entries completed before the failure
            return call.Fail(status, why.empty() ? "null entry buffer" : why);
        }
    }
    // Reached only when every entry succeeded. Reads kick the streams too, because both stacked
    // calls share this body.
    for (auto& stream : port.streams)
        stream->Kick();
    return GC_ERR_SUCCESS;
}

}  // namespace

// Reads each entry's Size bytes at its Address into its pBuffer.
GC_ERROR GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, std::size_t* piNumEntries)
{
    Call call("GCReadPortStacked");
    call.Handle("hPort", hPort);
    return Run(call, [&] {
        return Stacked(call, hPort, pEntries, piNumEntries,
                       [](DeviceState& s, PORT_REGISTER_STACK_ENTRY& e, std::string& why) {
                           return s.Read(e.Address, e.pBuffer, e.Size, why);
                       });
    });
}

// Writes each entry's buffer to its address. After a full success, the device's streams are
// kicked.
GC_ERROR GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, std::size_t* piNumEntries)
{
    Call call("GCWritePortStacked");
    call.Handle("hPort", hPort);
    return Run(call, [&] {
        return Stacked(call, hPort, pEntries, piNumEntries,
                       [](DeviceState& s, PORT_REGISTER_STACK_ENTRY& e, std::string& why) {
                           return s.Write(e.Address, e.pBuffer, e.Size, why);
                       });
    });
}

}  // namespace gtlsim
