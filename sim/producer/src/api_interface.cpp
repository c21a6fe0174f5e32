// The interface modules' functions (IF...): closing them, their information and their
// devices.
#include "library.h"
#include "module_info.h"

namespace gtlsim {

GC_ERROR IFClose(IF_HANDLE hIface)
{
    Call call("IFClose");
    call.Handle("hIface", hIface);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        Library& lib = Lib();
        // As in DevClose: released children go to lib.orphans, then the interface leaves the
        // system's list.
        lib.CloseInterface(iface, lib.orphans);
        Unlist(lib.system->interfaces, iface);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR IFGetInfo(IF_HANDLE hIface, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    Call call("IFGetInfo");
    call.Handle("hIface", hIface).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        // The answer comes from the interface's configuration model, not from any open device.
        return InterfaceInfo(*iface->model, iInfoCmd, piType, pBuffer, piSize);
    });
}

GC_ERROR IFGetNumDevices(IF_HANDLE hIface, std::uint32_t* piNumDevices)
{
    Call call("IFGetNumDevices");
    call.Handle("hIface", hIface);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        // Counts the devices the configuration lists for this interface, whether open or not, and
        // traces the count.
        if (piNumDevices == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *piNumDevices = static_cast<std::uint32_t>(iface->model->devices.size());
        call.Num("count", *piNumDevices);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR IFGetDeviceID(IF_HANDLE hIface, std::uint32_t iIndex, char* sIDeviceID, std::size_t* piSize)
{
    Call call("IFGetDeviceID");
    call.Handle("hIface", hIface).Num("index", iIndex).Text("buffer", sIDeviceID ? "buffer" : nullptr).SizeIn(piSize);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        // Indexes follow the configuration's order of devices, and the ID is the configured one,
        // not one built from the index.
        if (iIndex >= iface->model->devices.size()) return call.Fail(GC_ERR_INVALID_INDEX, "no device at this index");
        return WriteId(call, iface->model->devices[iIndex].id, iIndex, sIDeviceID, piSize);
    });
}

// The device list is fixed by the configuration read at GCInitLib, so it never changes: pbChanged,
// which may be null, is set to 0 and the time-out is only traced.
GC_ERROR IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, std::uint64_t iTimeout)
{
    Call call("IFUpdateDeviceList");
    call.Handle("hIface", hIface).Num("timeout", iTimeout);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>&) -> GC_ERROR {
        if (pbChanged != nullptr) *pbChanged = 0;
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, std::int32_t iInfoCmd, std::int32_t* piType,
                         void* pBuffer, std::size_t* piSize)
{
    Call call("IFGetDeviceInfo");
    call.Handle("hIface", hIface).Text("id", sDeviceID).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        Library& lib = Lib();
        if (sDeviceID == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "ID is null");
        const auto& devices = iface->model->devices;
        // A linear search by ID; if two configured devices shared an ID, the first one would
        // answer.
        for (std::size_t j = 0; j < devices.size(); ++j)
            if (devices[j].id == sDeviceID)
                return DeviceInfo(*lib.State(iface->index, j), iInfoCmd, piType, pBuffer, piSize);
        return call.Fail(GC_ERR_INVALID_ID, "no device with this ID");
    });
}

GC_ERROR IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, std::int32_t iOpenFlag, DEV_HANDLE* phDevice)
{
    Call call("IFOpenDevice");
    call.Handle("hIface", hIface).Text("id", sDeviceID).Int("flags", iOpenFlag).HandsBack("hDevice_out", phDevice);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        Library& lib = Lib();
        if (sDeviceID == nullptr || phDevice == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "null argument");
        // Any flag from DEVICE_ACCESS_READONLY to DEVICE_ACCESS_EXCLUSIVE is accepted, and none is
        // used further: every open is exclusive through state->open.
        if (iOpenFlag < DEVICE_ACCESS_READONLY || iOpenFlag > DEVICE_ACCESS_EXCLUSIVE)
            return call.Fail(GC_ERR_INVALID_PARAMETER, "unsupported access flags");
        const auto& devices = iface->model->devices;
        for (std::size_t j = 0; j < devices.size(); ++j) {
            if (devices[j].id != sDeviceID) continue;
            DeviceState* state = lib.State(iface->index, j);
            // One open at a time: the grabber port belongs to whoever opened it.
            if (state->open) return call.Fail(GC_ERR_RESOURCE_IN_USE, "device already open");
            // The device and its port each get a new handle, and both go into lib.handles so that
            // the handle DevGetPort returns resolves; the device also joins iface->devices.
            auto device = std::make_shared<Device>(lib.NewHandle(), iface.get(), state);
            device->port = std::make_shared<Port>(lib.NewHandle(), state, device.get());
            state->open = true;
            iface->devices.push_back(device);
            lib.handles[device->handle] = device;
            lib.handles[device->port->handle] = device->port;
            *phDevice = device->handle;
            call.Handle("hDevice_out", *phDevice);
            return GC_ERR_SUCCESS;
        }
        // Reached only when no configured device of this interface has the ID.
        return call.Fail(GC_ERR_INVALID_ID, "no device with this ID");
    });
}

GC_ERROR IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem)
{
    Call call("IFGetParentTL");
    call.Handle("hIface", hIface);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>&) -> GC_ERROR {
        Library& lib = Lib();
        if (phSystem == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *phSystem = lib.system->handle;
        return GC_ERR_SUCCESS;
    });
}

}  // namespace gtlsim
