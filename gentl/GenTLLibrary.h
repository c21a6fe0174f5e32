// The one object through which the plug-in calls the grabber's GenTL producer: it loads the
// producer file, resolves its 57 functions into a table, initialises and closes the producer,
// and keeps the process-wide sharing of the system handle and of one handle per interface ID.
//
// Three layers side by side:
//  - forwarders named after the GenTL functions, returning the producer's status (or the
//    missing-function status when the producer lacks the function);
//  - the six sharing forwarders (TLOpen, TLClose, TLOpenInterface, IFClose, IFOpenDevice,
//    DevClose), which keep the registry under the registry lock;
//  - throwing forms (OpenSystem, GetInterfaceID, QueueBuffer, ...), which pass every status to
//    CheckStatus and return what the producer wrote.
//
// Created and destroyed only by the lease (GenTLLibraryRef); never copied or moved. Apart from
// the registry lock, nothing here locks: the producer's own thread safety is relied on.
#pragma once

#include "gentl/CheckStatus.h"
#include "gentl/GenTLHandles.h"
#include "gentl/GenTLTypes.h"
#include "platform/win32.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zeb::cam {

// How the producer file is loaded: LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
// LOAD_LIBRARY_SEARCH_DEFAULT_DIRS, so that the producer's own folder is searched for the
// libraries it depends on.
constexpr DWORD kProducerLoadFlags = 0x1100;

// A device opened through the registry, under its interface.
struct OpenDeviceRecord {
    std::string id;
    DEV_HANDLE handle = nullptr;
};

// An interface ID open in the process, shared by everyone who opens that ID.
struct OpenInterfaceRecord {
    std::string id;
    std::uint32_t openCount = 0;
    IF_HANDLE handle = nullptr;
    std::vector<OpenDeviceRecord> devices;
};

// The producer's function table: one entry per GenTL function, null when nothing is loaded or
// the producer does not export the name.
struct GenTLFunctionTable {
#define GENTL_TABLE_ENTRY(group, sharing, name, params, args) name##_t* name = nullptr;
    GENTL_FUNCTIONS(GENTL_TABLE_ENTRY)
#undef GENTL_TABLE_ENTRY
};

class GenTLLibrary {
public:
    // Loads the producer at `path` and calls its GCInitLib. Throws std::runtime_error
    // "failed to load cti library" when the file cannot be loaded, or the exception of
    // CheckStatus when GCInitLib is missing or fails; the producer is then closed (when it
    // exports GCCloseLib) and freed before the exception leaves.
    explicit GenTLLibrary(const wchar_t* path);
    // Closes and frees the producer. Closes no GenTL handle: holders close theirs first.
    ~GenTLLibrary();

    GenTLLibrary(const GenTLLibrary&) = delete;
    GenTLLibrary& operator=(const GenTLLibrary&) = delete;

    // Loads the producer and fills the table (no function is required at this point);
    // unloads first when one is loaded. False when the file cannot be loaded.
    bool Load(const wchar_t* path);
    // GCCloseLib when exported (status ignored), then empties the table and frees the module.
    void Unload();
    bool IsLoaded() const { return module_ != nullptr; }

    // ---- Status-returning forwarders, one per GenTL function ----
#define GENTL_DECLARE_FORWARDER(group, sharing, name, params, args) GC_ERROR name params;
    GENTL_FUNCTIONS(GENTL_DECLARE_FORWARDER)
#undef GENTL_DECLARE_FORWARDER

    // ---- Library and system ----
    void InitLib();
    void CloseLib();
    // The shared system handle: the producer's TLOpen runs for the first open only.
    GenTLSystemHandle OpenSystem();
    void CloseSystem(TL_HANDLE system);

    // ---- Interfaces, devices, streams, ports ----
    GenTLInterfaceHandle OpenInterface(TL_HANDLE system, const std::string& id);
    GenTLInterfaceHandle OpenInterface(TL_HANDLE system, const char* id);
    GenTLDeviceHandle OpenDevice(IF_HANDLE iface, const std::string& id, std::uint32_t accessFlags);
    GenTLDeviceHandle OpenDevice(IF_HANDLE iface, const char* id, std::uint32_t accessFlags);
    GenTLStreamHandle OpenDataStream(DEV_HANDLE device, const std::string& id);
    GenTLStreamHandle OpenDataStream(DEV_HANDLE device, const char* id);

    std::uint32_t GetNumInterfaces(TL_HANDLE system);
    // IDs are read by the size protocol; a producer that reports a size of 0 gets the
    // exception for GC_ERR_NO_DATA, as no ID can be made from it.
    std::string GetInterfaceID(TL_HANDLE system, std::uint32_t index);
    std::uint32_t GetNumDevices(IF_HANDLE iface);
    std::string GetDeviceID(IF_HANDLE iface, std::uint32_t index);
    PORT_HANDLE GetDevicePort(DEV_HANDLE device);
    std::string GetDataStreamID(DEV_HANDLE device, std::uint32_t index);
    TL_HANDLE GetParentSystem(IF_HANDLE iface);

    // Port access; the results are the byte counts the producer reports.
    std::size_t ReadPort(PORT_HANDLE port, std::uint64_t address, void* buffer, std::size_t size);
    std::size_t WritePort(PORT_HANDLE port, std::uint64_t address, const void* buffer, std::size_t size);
    // The port's URLs, in the order the producer lists them; empty entries are dropped.
    std::vector<std::string> GetPortURLs(PORT_HANDLE port);
    // The port's first URL ("" when it has none): through GCGetPortURL as GetPortURLs reads
    // it, or, from a producer that lacks that form (does not export it, or answers
    // GC_ERR_NOT_IMPLEMENTED), through GCGetNumPortURLs and GCGetPortURLInfo (URL_INFO_URL).
    std::string GetFirstPortURL(PORT_HANDLE port);
    std::uint32_t GetNumPortURLs(PORT_HANDLE port);
    void GetPortURLInfo(PORT_HANDLE port, std::uint32_t index, std::int32_t command, std::int32_t* type, void* buffer,
                        std::size_t* size);

    // ---- Data stream, buffers and events ----
    BUFFER_HANDLE AllocAndAnnounceBuffer(DS_HANDLE stream, std::size_t size, void* privateData);
    BUFFER_HANDLE AnnounceBuffer(DS_HANDLE stream, void* memory, std::size_t size, void* privateData);
    void QueueBuffer(DS_HANDLE stream, BUFFER_HANDLE buffer);
    void RevokeBuffer(DS_HANDLE stream, BUFFER_HANDLE buffer, void** memory, void** privateData);
    void FlushQueue(DS_HANDLE stream, std::uint32_t operation);
    void StartAcquisition(DS_HANDLE stream, std::uint32_t flags, std::uint64_t count);
    void StopAcquisition(DS_HANDLE stream, std::uint32_t flags);
    void GetStreamInfo(DS_HANDLE stream, std::uint32_t command, std::int32_t* type, void* buffer, std::size_t* size);
    void GetBufferInfo(DS_HANDLE stream, BUFFER_HANDLE buffer, std::uint32_t command, std::int32_t* type, void* value,
                       std::size_t* size);
    BUFFER_HANDLE GetBufferID(DS_HANDLE stream, std::uint32_t index);
    void GetBufferChunkData(DS_HANDLE stream, BUFFER_HANDLE buffer, SINGLE_CHUNK_DATA* chunks, std::size_t* count);
    std::uint32_t GetNumBufferParts(DS_HANDLE stream, BUFFER_HANDLE buffer);
    void GetBufferPartInfo(DS_HANDLE stream, BUFFER_HANDLE buffer, std::uint32_t part, std::uint32_t command,
                           std::int32_t* type, void* value, std::size_t* size);
    DEV_HANDLE GetParentDevice(DS_HANDLE stream);
    EVENT_HANDLE RegisterEvent(EVENTSRC_HANDLE source, std::uint32_t type);
    void UnregisterEvent(EVENTSRC_HANDLE source, std::uint32_t type);
    // Waits for event data; returns the byte count the producer reports.
    std::size_t GetEventData(EVENT_HANDLE event, void* buffer, std::size_t size, std::uint64_t timeoutMs);
    void GetEventDataInfo(EVENT_HANDLE event, const void* data, std::size_t dataSize, std::uint32_t command,
                          std::int32_t* type, void* value, std::size_t* size);
    void GetEventInfo(EVENT_HANDLE event, std::uint32_t command, std::int32_t* type, void* value, std::size_t* size);
    void FlushEvent(EVENT_HANDLE event);
    void KillEvent(EVENT_HANDLE event);

private:
    enum class Group { Core, Later };
    // The status of a call to a function the producer lacks.
    GC_ERROR Missing(Group group) const;
    // The second half of GCGetPortURL's size protocol, for a list of `size` bytes.
    std::vector<std::string> ReadPortURLList(PORT_HANDLE port, std::size_t size);

    GenTLFunctionTable table_;
    HMODULE module_ = nullptr;
    std::mutex registryLock_;
    std::uint32_t systemCount_ = 0;
    TL_HANDLE system_ = nullptr;
    std::vector<OpenInterfaceRecord> interfaces_;
};

// The URLs of a GenTL string list as GetPortURLs takes them: each URL ends at a NUL, empty
// entries are skipped and text after the last NUL is not taken.
std::vector<std::string> SplitPortUrlList(const std::string& text);

}  // namespace zeb::cam
