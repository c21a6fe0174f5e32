/*
 * Implements the process-wide interface factory. Plug-ins register a create/destroy pair under a
 * unique name. Callers create interfaces by name and get back a shared pointer that is given the
 * matching destroy routine. Each registration is tagged with the owner set at that moment, so a
 * loader can list or remove what one plug-in added. A mutex guards the registry, and two relaxed
 * atomic counters track factory fetches and live IInterface objects.
 */
#include "cam/InterfaceFactory.h"

#include "zeb/host/PluginHost.h"

#include <atomic>

namespace zeb::cam {

namespace {
std::atomic<unsigned long long> gFactoryFetches{0};
std::atomic<unsigned long long> gLiveInterfaces{0};
}  // namespace

// Each IInterface construction counts up and each destruction counts down, so LiveInterfaceCount
// reports the objects not yet destroyed.
IInterface::IInterface() { gLiveInterfaces.fetch_add(1, std::memory_order_relaxed); }

IInterface::~IInterface() { gLiveInterfaces.fetch_sub(1, std::memory_order_relaxed); }

IInterfaceFactory::~IInterfaceFactory() = default;

CInterfaceFactory& CInterfaceFactory::Instance()
{
    // Allocated once and never deleted, so it stays usable during static destruction.
    static CInterfaceFactory* factory = new CInterfaceFactory();
    return *factory;
}

unsigned int CInterfaceFactory::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned int>(registrations_.size());
}

CString CInterfaceFactory::Name(unsigned int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index < registrations_.size() ? registrations_[index].name : CString();
}

TSharedPtr<IInterface> CInterfaceFactory::CreateInterface(const CString& name)
{
    // Only the function pointers are copied out under the lock, so an unregistration during the
    // call does not affect this creation.
    CreateInterfaceFn create = nullptr;
    DestroyInterfaceFn destroy = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Registration& r : registrations_) {
            if (r.name == name) {
                create = r.create;
                destroy = r.destroy;
                break;
            }
        }
    }
    // The routines run outside the lock: they are the plug-in's code.
    if (!create) return TSharedPtr<IInterface>();
    IInterface* object = create();
    // A null result from the plug-in yields an empty pointer without calling destroy.
    if (!object) return TSharedPtr<IInterface>();
    return TSharedPtr<IInterface>(object, CReferenceCounter::Create(), destroy);
}

bool CInterfaceFactory::RegisterInterface(const CString& name, CreateInterfaceFn create, DestroyInterfaceFn destroy)
{
    if (name.empty() || !create || !destroy) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Registration& r : registrations_)
        if (r.name == name) return false;
    // owner_ is whatever SetOwner last set, null by default.
    registrations_.push_back({name, create, destroy, owner_});
    return true;
}

bool CInterfaceFactory::UnregisterInterface(const CString& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
        if (it->name == name) {
            // Names are unique, so the first match is the only one.
            registrations_.erase(it);
            return true;
        }
    }
    return false;
}

const void* CInterfaceFactory::SetOwner(const void* owner)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const void* previous = owner_;
    owner_ = owner;
    return previous;
}

std::vector<CString> CInterfaceFactory::NamesOwnedBy(const void* owner) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CString> names;
    for (const Registration& r : registrations_)
        if (r.owner == owner) names.push_back(r.name);
    return names;
}

void CInterfaceFactory::RemoveOwnedBy(const void* owner)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // erase returns the next element, so the loop advances only when nothing was removed.
    for (auto it = registrations_.begin(); it != registrations_.end();) {
        if (it->owner == owner)
            it = registrations_.erase(it);
        else
            ++it;
    }
}

IInterfaceFactory* interfaceFactory()
{
    gFactoryFetches.fetch_add(1, std::memory_order_relaxed);
    return &CInterfaceFactory::Instance();
}

}  // namespace zeb::cam

namespace zeb::host {

// Relaxed loads suffice because the counts are standalone statistics and order no other memory.
unsigned long long InterfaceFactoryFetchCount() { return zeb::cam::gFactoryFetches.load(std::memory_order_relaxed); }

unsigned long long LiveInterfaceCount() { return zeb::cam::gLiveInterfaces.load(std::memory_order_relaxed); }

}  // namespace zeb::host
