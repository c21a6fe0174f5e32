// The camera framework's interfaces (one per kind of camera connection) and the factory
// in which plug-ins register them.
#pragma once

#include "zeb/Delegate.h"
#include "zeb/SharedPtr.h"
#include "zeb/String.h"
#include "zeb/cam/Device.h"
#include "zeb/cam/DeviceInfo.h"

namespace zeb::cam {

class IInterface {
public:
    IInterface();
    virtual ~IInterface();
    IInterface(const IInterface&) = delete;
    IInterface& operator=(const IInterface&) = delete;

    // A new device of this interface, owned by the returned pointer.
    virtual TSharedPtr<IDevice> CreateDevice() = 0;
    // Calls `found` once per device found; the result says whether the search ran.
    virtual bool FindDevices(delegate<void(SDeviceInfo)> found) = 0;

    CString category;
    CString name;
    CString displayName;
    CString description;
    CString busType;
    unsigned int order = 0;  // position among the interfaces the host lists, ascending
    bool flagA = false;      // offered to the user
    bool flagB = false;      // supports discovery
    SDeviceInfo deviceInfo;  // the record template of this interface's devices
};

using CreateInterfaceFn = IInterface* (*)();
using DestroyInterfaceFn = void (*)(IInterface*);

class IInterfaceFactory {
public:
    virtual ~IInterfaceFactory();
    virtual unsigned int Count() const = 0;
    // The name of the index-th registration (in registration order); empty when out of
    // range.
    virtual CString Name(unsigned int index) const = 0;
    // A new interface object of that name, destroyed by its registered destroy routine
    // on the last release; empty when the name is unknown or creation fails.
    virtual TSharedPtr<IInterface> CreateInterface(const CString& name) = 0;
    // Registers an interface's create and destroy routines under its name. False, and
    // nothing registered, when the name is empty or taken or a routine is null.
    virtual bool RegisterInterface(const CString& name, CreateInterfaceFn create, DestroyInterfaceFn destroy) = 0;
    virtual bool UnregisterInterface(const CString& name) = 0;
};

// The process's interface factory.
IInterfaceFactory* interfaceFactory();

}  // namespace zeb::cam
