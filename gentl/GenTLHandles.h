// Move-only owners of GenTL handles: GenTLSystemHandle, GenTLInterfaceHandle,
// GenTLDeviceHandle and GenTLStreamHandle. Each holds the library it came from (not owning:
// the holder keeps a lease for at least the object's life) and one handle, and closes the
// handle through the library when it is destroyed. System, interface and device handles close
// through the library's sharing forwarders, so a close only drops this holder's use.
#pragma once

#include "gentl/CheckStatus.h"
#include "gentl/GenTLTypes.h"

#include <utility>

namespace zeb::cam {

class GenTLLibrary;

// How each kind of handle is closed. Close returns the status; a missing DSClose gives
// GC_ERR_NOT_INITIALIZED.
struct GenTLSystemKind {
    using Handle = TL_HANDLE;
    static GC_ERROR Close(GenTLLibrary& library, Handle handle);
};
struct GenTLInterfaceKind {
    using Handle = IF_HANDLE;
    static GC_ERROR Close(GenTLLibrary& library, Handle handle);
};
struct GenTLDeviceKind {
    using Handle = DEV_HANDLE;
    static GC_ERROR Close(GenTLLibrary& library, Handle handle);
};
struct GenTLStreamKind {
    using Handle = DS_HANDLE;
    static GC_ERROR Close(GenTLLibrary& library, Handle handle);
};

template <class Kind>
class GenTLOwnedHandle {
public:
    using Handle = typename Kind::Handle;

    GenTLOwnedHandle() noexcept = default;
    GenTLOwnedHandle(GenTLLibrary* library, Handle handle) noexcept : library_(library), handle_(handle) {}
    GenTLOwnedHandle(const GenTLOwnedHandle&) = delete;
    GenTLOwnedHandle& operator=(const GenTLOwnedHandle&) = delete;

    GenTLOwnedHandle(GenTLOwnedHandle&& other) noexcept
        : library_(std::exchange(other.library_, nullptr)), handle_(std::exchange(other.handle_, nullptr))
    {
    }

    // Closes what this object holds (throwing, as Close), then takes the other's pair. When the
    // close throws, both objects keep what they held.
    GenTLOwnedHandle& operator=(GenTLOwnedHandle&& other)
    {
        if (this != &other) {
            Close();
            library_ = std::exchange(other.library_, nullptr);
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }

    // Closes silently: the status is ignored.
    ~GenTLOwnedHandle()
    {
        if (library_ != nullptr && handle_ != nullptr) Kind::Close(*library_, handle_);
    }

    // Closes and empties the object; on a failing status throws (CheckStatus) and keeps the
    // pair, so that the destructor tries once more.
    void Close()
    {
        if (library_ != nullptr && handle_ != nullptr) CheckStatus(Kind::Close(*library_, handle_));
        library_ = nullptr;
        handle_ = nullptr;
    }

    Handle Get() const noexcept { return handle_; }
    GenTLLibrary* Library() const noexcept { return library_; }
    bool IsOpen() const noexcept { return library_ != nullptr && handle_ != nullptr; }
    explicit operator bool() const noexcept { return IsOpen(); }

private:
    GenTLLibrary* library_ = nullptr;
    Handle handle_ = nullptr;
};

using GenTLSystemHandle = GenTLOwnedHandle<GenTLSystemKind>;
using GenTLInterfaceHandle = GenTLOwnedHandle<GenTLInterfaceKind>;
using GenTLDeviceHandle = GenTLOwnedHandle<GenTLDeviceKind>;
using GenTLStreamHandle = GenTLOwnedHandle<GenTLStreamKind>;

}  // namespace zeb::cam
