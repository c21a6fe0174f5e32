// The device modules' functions (Dev...): their port, data streams, information and parent.
// The port's own functions are in api_port.cpp.
#include "library.h"
#include "module_info.h"

#include <string>

namespace gtlsim {

// Hands back the handle of the Port that IFOpenDevice created with the device and entered in
// lib.handles, so the port functions accept it; the null check sits inside the lambda, so it runs
// only once RunOn has resolved hDevice to a Device.
GC_ERROR DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice)
{
    Call call("DevGetPort");
    call.Handle("hDevice", hDevice).HandsBack("hPort_out", phRemoteDevice);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        if (phRemoteDevice == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *phRemoteDevice = device->port->handle;
        // The handle is traced only once it is written; HandsBack above only named the output.
        call.Handle("hPort_out", *phRemoteDevice);
        return GC_ERR_SUCCESS;
    });
}

// The count is the device's streamCount, which BuildDevices takes from the streams setting (1 when
// unset).
GC_ERROR DevGetNumDataStreams(DEV_HANDLE hDevice, std::uint32_t* piNumDataStreams)
{
    Call call("DevGetNumDataStreams");
    call.Handle("hDevice", hDevice);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        if (piNumDataStreams == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *piNumDataStreams = device->state->streamCount;
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DevGetDataStreamID(DEV_HANDLE hDevice, std::uint32_t iIndex, char* sDataStreamID, std::size_t* piSize)
{
    Call call("DevGetDataStreamID");
    call.Handle("hDevice", hDevice)
        .Num("index", iIndex)
        .Text("buffer", sDataStreamID ? "buffer" : nullptr)
        .SizeIn(piSize);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        if (iIndex >= device->state->streamCount)
            return call.Fail(GC_ERR_INVALID_INDEX, "no data stream at this index");
        // Stream IDs are built from the index, so index 2 gives "Stream2"; DevOpenDataStream
        // accepts only IDs of this form below streamCount.
        return WriteId(call, "Stream" + std::to_string(iIndex), iIndex, sDataStreamID, piSize);
    });
}

GC_ERROR DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream)
{
    Call call("DevOpenDataStream");
    call.Handle("hDevice", hDevice).Text("id", sDataStreamID).HandsBack("hStream_out", phDataStream);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        Library& lib = Lib();
        if (sDataStreamID == nullptr || phDataStream == nullptr)
            return call.Fail(GC_ERR_INVALID_PARAMETER, "null argument");
        // Valid IDs run from Stream0 to Stream(streamCount - 1): with streams = 2, "Stream2" fails
        // with GC_ERR_INVALID_ID.
        bool known = false;
        for (std::uint32_t i = 0; i < device->state->streamCount; ++i)
            if ("Stream" + std::to_string(i) == sDataStreamID) known = true;
        if (!known) return call.Fail(GC_ERR_INVALID_ID, "no data stream with this ID");
        // Each stream ID can be open only once per device; a second open fails while the first is
        // still in device->streams.
        for (const auto& open : device->streams)
            if (open->id == sDataStreamID) return call.Fail(GC_ERR_RESOURCE_IN_USE, "data stream already open");
        // The stream is held both by device->streams and by lib.handles, and keeps a plain pointer
        // to its device.
        auto stream = std::make_shared<Stream>(lib.NewHandle(), sDataStreamID, device->state, device.get());
        device->streams.push_back(stream);
        lib.handles[stream->handle] = stream;
        *phDataStream = stream->handle;
        call.Handle("hStream_out", *phDataStream);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DevGetInfo(DEV_HANDLE hDevice, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    Call call("DevGetInfo");
    call.Handle("hDevice", hDevice).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        // DeviceInfo reads the device's state, the same source IFGetDeviceInfo uses for a device
        // that is not open.
        return DeviceInfo(*device->state, iInfoCmd, piType, pBuffer, piSize);
    });
}

GC_ERROR DevClose(DEV_HANDLE hDevice)
{
    Call call("DevClose");
    call.Handle("hDevice", hDevice);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        Library& lib = Lib();
        // Children the consumer left open are released and listed in lib.orphans, which GCCloseLib
        // moves to lastOrphans; only after that is the device dropped from its interface's list.
        lib.CloseDevice(device, lib.orphans);
        Unlist(device->parent->devices, device);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface)
{
    Call call("DevGetParentIF");
    call.Handle("hDevice", hDevice);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        // The parent is the interface that opened the device.
        if (phIface == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *phIface = device->parent->handle;
        return GC_ERR_SUCCESS;
    });
}

}  // namespace gtlsim
