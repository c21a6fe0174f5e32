#include "gentl/GenTLLibraryRef.h"

#include "zeb/Thread.h"

#include <atomic>
#include <cstdint>

namespace zeb::cam {

namespace {

// The lease lock: around every acquisition and release of a lease, including the
// producer's loading and unloading that they may do; nothing else takes it. The library's
// only dynamically initialised static: built while the library loads, destroyed when it
// unloads.
zeb::CCriticalSection gGenTLLeaseLock;

// Both written only under the lease lock. The instance is atomic because Instance() reads it
// without the lock.
std::atomic<GenTLLibrary*> gInstance{nullptr};
std::uint32_t gLeaseCount = 0;

}  // namespace

GenTLLibraryRef::GenTLLibraryRef(const std::wstring& path)
{
    CAutoCriticalSection lock(&gGenTLLeaseLock);
    if (gInstance.load() == nullptr) gInstance = new GenTLLibrary(path.c_str());  // may throw: nothing changes
    ++gLeaseCount;
}

GenTLLibraryRef::~GenTLLibraryRef()
{
    CAutoCriticalSection lock(&gGenTLLeaseLock);
    if (--gLeaseCount == 0) delete gInstance.exchange(nullptr);
}

GenTLLibrary* GenTLLibraryRef::Instance() const { return gInstance.load(std::memory_order_acquire); }

}  // namespace zeb::cam
