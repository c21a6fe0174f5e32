/*
 * Implements GenTLLibrary. Generated forwarders call the resolved producer function or report it
 * as missing. Hand-written sharing forwarders keep a registry, under registryLock_, of the single
 * system handle and of one interface handle per ID, with the devices opened under each. Throwing
 * forms pass the results of these forwarders through CheckStatus and CheckHandle. Text comes back
 * through a two-step size protocol: ReadId for IDs, and a NUL-separated list for port URLs. The
 * constructor must load the producer and run GCInitLib; after Unload, every forwarder reports the
 * function as missing.
 */
#include "gentl/GenTLLibrary.h"

#include <stdexcept>

namespace zeb::cam {

namespace {

// Reads an ID (or any text) by the size protocol: a size query, then a read into a buffer of
// that size. The result is the reported size minus one characters long, whatever the producer
// wrote.
template <class Query>
std::string ReadId(Query&& query)
{
    std::size_t size = 0;
    CheckStatus(query(nullptr, &size));
    // Without this check, a size of 0 would make reported - 1 wrap in the resize below.
    if (size == 0) CheckStatus(GC_ERR_NO_DATA);  // no room even for the NUL: no ID to make
    const std::size_t reported = size;
    std::string id(reported, '\0');  // room for the producer's NUL as well
    // Whatever size the producer writes back is not used; the length comes from the first answer.
    // Example: a reported 8 for "dev0001" plus its NUL gives a 7-character ID.
    CheckStatus(query(id.data(), &size));
    id.resize(reported - 1);
    return id;
}

}  // namespace

GenTLLibrary::GenTLLibrary(const wchar_t* path)
{
    try {
        // Both failures reach the catch below, so a half-initialised producer is never kept.
        if (!Load(path)) throw std::runtime_error("failed to load cti library");
        InitLib();
    } catch (...) {
        Unload();  // GCCloseLib when exported, then FreeLibrary
        throw;
    }
}

GenTLLibrary::~GenTLLibrary() { Unload(); }

bool GenTLLibrary::Load(const wchar_t* path)
{
    // Reloading closes and frees the previous producer first, including its GCCloseLib.
    if (module_ != nullptr) Unload();
    if (path == nullptr) return false;
    module_ = LoadLibraryExW(path, nullptr, kProducerLoadFlags);
    if (module_ == nullptr) return false;
// Each function named in GENTL_FUNCTIONS is looked up by its own name; an unexported name leaves
// its entry null.
#define GENTL_RESOLVE(group, sharing, name, params, args) table_.name = platform::resolve<name##_t>(module_, #name);
    GENTL_FUNCTIONS(GENTL_RESOLVE)
#undef GENTL_RESOLVE
    return true;
}

void GenTLLibrary::Unload()
{
    // GCCloseLib is called before the table is cleared, since the table holds the only pointer to
    // it.
    if (table_.GCCloseLib != nullptr) table_.GCCloseLib();
    table_ = GenTLFunctionTable{};
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
}

GC_ERROR GenTLLibrary::Missing(Group group) const
{
    // Only a Later-group function on a loaded producer counts as not implemented. A Core function,
    // or any call with nothing loaded, reports GC_ERR_NOT_INITIALIZED.
    if (group == Group::Later && module_ != nullptr) return GC_ERR_NOT_IMPLEMENTED;
    return GC_ERR_NOT_INITIALIZED;
}

// ---- Plain forwarders ---------------------------------------------------------------------

#define GENTL_FORWARD_Plain(group, name, params, args) \
    GC_ERROR GenTLLibrary::name params { return table_.name != nullptr ? table_.name args : Missing(Group::group); }
// The Shared form expands to nothing, so the six hand-written sharing forwarders below are not
// defined twice.
#define GENTL_FORWARD_Shared(group, name, params, args)
#define GENTL_FORWARD(group, sharing, name, params, args) GENTL_FORWARD_##sharing(group, name, params, args)
GENTL_FUNCTIONS(GENTL_FORWARD)
#undef GENTL_FORWARD
#undef GENTL_FORWARD_Shared
#undef GENTL_FORWARD_Plain

// ---- Sharing forwarders -------------------------------------------------------------------

GC_ERROR GenTLLibrary::TLOpen(TL_HANDLE* phTL)
{
    // The missing check comes before the lock and leaves the count untouched.
    if (table_.TLOpen == nullptr) return Missing(Group::Core);
    std::lock_guard<std::mutex> lock(registryLock_);
    if (systemCount_ == 0) {
        GC_ERROR status = table_.TLOpen(phTL);
        // A null handle is not shared: the throwing form refuses it, and the next open asks again.
        if (status == GC_ERR_SUCCESS && phTL != nullptr && *phTL != nullptr) {
            systemCount_ = 1;
            system_ = *phTL;
        }
        return status;
    }
    // Later opens never reach the producer. Example: three OpenSystem calls make one producer
    // TLOpen and leave the count at 3; three closes then make two decrements and one producer
    // TLClose.
    if (phTL == nullptr) return GC_ERR_INVALID_PARAMETER;
    ++systemCount_;
    *phTL = system_;
    return GC_ERR_SUCCESS;
}

// The registry lets a handle go only once the producer has closed it: a close that the producer
// refuses leaves the handle open and counted, so that the holder's second attempt reaches the
// producer again (and until then, later opens share the handle that is still open).
GC_ERROR GenTLLibrary::TLClose(TL_HANDLE hTL)
{
    if (table_.TLClose == nullptr) return Missing(Group::Core);
    std::lock_guard<std::mutex> lock(registryLock_);
    // A handle other than the shared one, or a close with nothing open, is rejected without
    // calling the producer.
    if (systemCount_ == 0 || hTL != system_) return GC_ERR_INVALID_HANDLE;
    if (systemCount_ > 1) {
        --systemCount_;
        return GC_ERR_SUCCESS;
    }
    const GC_ERROR status = table_.TLClose(hTL);
    if (status != GC_ERR_SUCCESS) return status;
    systemCount_ = 0;
    system_ = nullptr;
    // Interfaces whose close the producer refused for good went with the system.
    interfaces_.clear();
    return status;
}

GC_ERROR GenTLLibrary::TLOpenInterface(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface)
{
    if (table_.TLOpenInterface == nullptr) return Missing(Group::Core);
    std::lock_guard<std::mutex> lock(registryLock_);
    // Only the registry's system handle is accepted as the parent.
    if (hTL != system_) return GC_ERR_INVALID_HANDLE;
    if (sIfaceID == nullptr || phIface == nullptr) return GC_ERR_INVALID_PARAMETER;
    for (auto& record : interfaces_) {
        // The ID is compared by text, so a second open of the same ID gets the stored handle and
        // one more count.
        if (record.id == sIfaceID) {
            ++record.openCount;
            *phIface = record.handle;
            return GC_ERR_SUCCESS;
        }
    }
    GC_ERROR status = table_.TLOpenInterface(hTL, sIfaceID, phIface);
    // A null handle reported with success is passed back unrecorded; OpenInterface then rejects it
    // through CheckHandle.
    if (status != GC_ERR_SUCCESS || *phIface == nullptr) return status;
    // The record stores its own copy of the ID text.
    interfaces_.push_back(OpenInterfaceRecord{sIfaceID, 1, *phIface, {}});
    return GC_ERR_SUCCESS;
}

GC_ERROR GenTLLibrary::IFClose(IF_HANDLE hIface)
{
    if (table_.IFClose == nullptr) return Missing(Group::Core);
    std::lock_guard<std::mutex> lock(registryLock_);
    for (auto it = interfaces_.begin(); it != interfaces_.end(); ++it) {
        if (it->handle != hIface) continue;
        // Only the last share reaches the producer; when the producer refuses, the record stays
        // with a count of 1.
        if (it->openCount > 1) {
            --it->openCount;
            return GC_ERR_SUCCESS;
        }
        const GC_ERROR status = table_.IFClose(hIface);
        if (status == GC_ERR_SUCCESS) interfaces_.erase(it);  // its device records go with it, without DevClose
        return status;
    }
    return GC_ERR_INVALID_HANDLE;
}

GC_ERROR GenTLLibrary::IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, std::int32_t iOpenFlag,
                                    DEV_HANDLE* phDevice)
{
    if (table_.IFOpenDevice == nullptr) return Missing(Group::Core);
    if (sDeviceID == nullptr || phDevice == nullptr) return GC_ERR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(registryLock_);
    for (auto& record : interfaces_) {
        if (record.handle != hIface) continue;
        for (const auto& device : record.devices)
            if (device.id == sDeviceID) return GC_ERR_RESOURCE_IN_USE;
        GC_ERROR status = table_.IFOpenDevice(hIface, sDeviceID, iOpenFlag, phDevice);
        if (status != GC_ERR_SUCCESS || *phDevice == nullptr) return status;
        record.devices.push_back(OpenDeviceRecord{sDeviceID, *phDevice});
        return GC_ERR_SUCCESS;
    }
    // Devices are opened only under an interface opened through the registry.
    return GC_ERR_INVALID_HANDLE;
}

// The producer is asked whether or not the device has a record (it may have been opened past the
// registry); the record goes once the producer has closed the device.
GC_ERROR GenTLLibrary::DevClose(DEV_HANDLE hDevice)
{
    if (table_.DevClose == nullptr) return Missing(Group::Core);
    std::lock_guard<std::mutex> lock(registryLock_);
    // The producer is called while the lock is held, so the registry changes together with the
    // producer's state.
    const GC_ERROR status = table_.DevClose(hDevice);
    if (status != GC_ERR_SUCCESS) return status;
    for (auto& record : interfaces_) {
        auto& devices = record.devices;
        // The break ends only the search within this interface; every interface's list is still
        // searched.
        for (auto it = devices.begin(); it != devices.end(); ++it) {
            if (it->handle == hDevice) {
                devices.erase(it);
                break;
            }
        }
    }
    return status;
}

// ---- Throwing forms: library, system, interfaces, devices, ports ---------------------------

void GenTLLibrary::InitLib() { CheckStatus(GCInitLib()); }

void GenTLLibrary::CloseLib() { CheckStatus(GCCloseLib()); }

GenTLSystemHandle GenTLLibrary::OpenSystem()
{
    TL_HANDLE handle = nullptr;
    // A failing status throws first; a success with a null handle is then refused by CheckHandle.
    CheckStatus(TLOpen(&handle));
    return GenTLSystemHandle(this, CheckHandle(handle, "TLOpen"));
}

void GenTLLibrary::CloseSystem(TL_HANDLE system) { CheckStatus(TLClose(system)); }

GenTLInterfaceHandle GenTLLibrary::OpenInterface(TL_HANDLE system, const std::string& id)
{
    return OpenInterface(system, id.c_str());
}

GenTLInterfaceHandle GenTLLibrary::OpenInterface(TL_HANDLE system, const char* id)
{
    IF_HANDLE handle = nullptr;
    CheckStatus(TLOpenInterface(system, id, &handle));
    return GenTLInterfaceHandle(this, CheckHandle(handle, "TLOpenInterface"));
}

GenTLDeviceHandle GenTLLibrary::OpenDevice(IF_HANDLE iface, const std::string& id, std::uint32_t accessFlags)
{
    return OpenDevice(iface, id.c_str(), accessFlags);
}

GenTLDeviceHandle GenTLLibrary::OpenDevice(IF_HANDLE iface, const char* id, std::uint32_t accessFlags)
{
    DEV_HANDLE handle = nullptr;
    // The flags are passed on as the signed 32-bit value that IFOpenDevice takes.
    CheckStatus(IFOpenDevice(iface, id, static_cast<std::int32_t>(accessFlags), &handle));
    return GenTLDeviceHandle(this, CheckHandle(handle, "IFOpenDevice"));
}

GenTLStreamHandle GenTLLibrary::OpenDataStream(DEV_HANDLE device, const std::string& id)
{
    return OpenDataStream(device, id.c_str());
}

GenTLStreamHandle GenTLLibrary::OpenDataStream(DEV_HANDLE device, const char* id)
{
    DS_HANDLE handle = nullptr;
    CheckStatus(DevOpenDataStream(device, id, &handle));
    return GenTLStreamHandle(this, CheckHandle(handle, "DevOpenDataStream"));
}

std::uint32_t GenTLLibrary::GetNumInterfaces(TL_HANDLE system)
{
    std::uint32_t count = 0;
    CheckStatus(TLGetNumInterfaces(system, &count));
    return count;
}

std::string GenTLLibrary::GetInterfaceID(TL_HANDLE system, std::uint32_t index)
{
    return ReadId([&](char* buffer, std::size_t* size) { return TLGetInterfaceID(system, index, buffer, size); });
}

std::uint32_t GenTLLibrary::GetNumDevices(IF_HANDLE iface)
{
    std::uint32_t count = 0;
    CheckStatus(IFGetNumDevices(iface, &count));
    return count;
}

std::string GenTLLibrary::GetDeviceID(IF_HANDLE iface, std::uint32_t index)
{
    return ReadId([&](char* buffer, std::size_t* size) { return IFGetDeviceID(iface, index, buffer, size); });
}

PORT_HANDLE GenTLLibrary::GetDevicePort(DEV_HANDLE device)
{
    PORT_HANDLE port = nullptr;
    CheckStatus(DevGetPort(device, &port));
    return CheckHandle(port, "DevGetPort");
}

std::string GenTLLibrary::GetDataStreamID(DEV_HANDLE device, std::uint32_t index)
{
    return ReadId([&](char* buffer, std::size_t* size) { return DevGetDataStreamID(device, index, buffer, size); });
}

TL_HANDLE GenTLLibrary::GetParentSystem(IF_HANDLE iface)
{
    TL_HANDLE system = nullptr;
    CheckStatus(IFGetParentTL(iface, &system));
    return system;
}

std::size_t GenTLLibrary::ReadPort(PORT_HANDLE port, std::uint64_t address, void* buffer, std::size_t size)
{
    // size goes in as the buffer length and comes back as the byte count the producer reports.
    CheckStatus(GCReadPort(port, address, buffer, &size));
    return size;
}

std::size_t GenTLLibrary::WritePort(PORT_HANDLE port, std::uint64_t address, const void* buffer, std::size_t size)
{
    CheckStatus(GCWritePort(port, address, buffer, &size));
    return size;
}

std::vector<std::string> GenTLLibrary::GetPortURLs(PORT_HANDLE port)
{
    std::size_t size = 0;
    // This is the size query; ReadPortURLList does the read.
    CheckStatus(GCGetPortURL(port, nullptr, &size));
    return ReadPortURLList(port, size);
}

std::vector<std::string> GenTLLibrary::ReadPortURLList(PORT_HANDLE port, std::size_t size)
{
    std::string text(size, '\0');  // the terminating NULs are part of the text
    // The size the producer writes back is not used to shorten the text.
    CheckStatus(GCGetPortURL(port, text.data(), &size));
    return SplitPortUrlList(text);
}

std::string GenTLLibrary::GetFirstPortURL(PORT_HANDLE port)
{
    std::size_t size = 0;
    const GC_ERROR status = GCGetPortURL(port, nullptr, &size);
    // When the function is not exported, the forwarder may answer GC_ERR_NOT_INITIALIZED rather
    // than GC_ERR_NOT_IMPLEMENTED. The check on the table entry catches that case while a module
    // is loaded.
    const bool lacksListForm = status == GC_ERR_NOT_IMPLEMENTED || (table_.GCGetPortURL == nullptr && IsLoaded());
    if (!lacksListForm) {
        CheckStatus(status);
        const std::vector<std::string> urls = ReadPortURLList(port, size);
        return urls.empty() ? std::string() : urls.front();
    }
    // A port with no URL gives an empty string, which ParsePortUrl then rejects.
    if (GetNumPortURLs(port) == 0) return std::string();
    return ReadId([&](char* buffer, std::size_t* bytes) {
        // type is an in/out argument, so it is set to the string type before the query.
        std::int32_t type = INFO_DATATYPE_STRING;
        return GCGetPortURLInfo(port, 0, URL_INFO_URL, &type, buffer, bytes);
    });
}

std::vector<std::string> SplitPortUrlList(const std::string& text)
{
    std::vector<std::string> urls;
    for (std::size_t position = 0;;) {
        // Example: "a\0\0b\0c" gives {"a", "b"}; the empty entry is skipped, and "c" has no
        // closing NUL so it is dropped.
        std::size_t end = text.find('\0', position);
        if (end == std::string::npos) break;  // text after the last NUL is not taken
        if (end > position) urls.push_back(text.substr(position, end - position));
        position = end + 1;
    }
    return urls;
}

std::uint32_t GenTLLibrary::GetNumPortURLs(PORT_HANDLE port)
{
    std::uint32_t count = 0;
    CheckStatus(GCGetNumPortURLs(port, &count));
    return count;
}

void GenTLLibrary::GetPortURLInfo(PORT_HANDLE port, std::uint32_t index, std::int32_t command, std::int32_t* type,
                                  void* buffer, std::size_t* size)
{
    CheckStatus(GCGetPortURLInfo(port, index, command, type, buffer, size));
}

}  // namespace zeb::cam
