// The control channel: a Wirelink control bound to the device's Camera Link serial port,
// through which the host's terminal, its GenCP node map and Hivemap reach the camera.
#include "device/EuresysGrablinkDevice.h"

#include "zeb/comm/Wirelink.h"
#include "zeb/res/Hivemap.h"

namespace zeb::cam {

namespace {

// Every serial transfer waits at most this long.
constexpr std::uint32_t kSerialTimeoutMs = 1000;

// Statuses handed back to Wirelink.
constexpr unsigned int kDone = 0;
constexpr unsigned int kTimedOut = 4;
constexpr unsigned int kWriteFailed = 6;
constexpr unsigned int kReadFailed = 7;
constexpr unsigned int kNoDevice = 0xFFFFFFFF;

// The device bound to a control, or null when the control has none.
CEuresysGrablinkDevice* DeviceOf(unsigned int control)
{
    void* param = nullptr;
    commGetControlParam(control, &param);
    return static_cast<CEuresysGrablinkDevice*>(param);
}

}  // namespace

unsigned int CEuresysGrablinkDevice::GetCommControl()
{
    if (commControl != kNoControl) return commControl;
    if (commCreateControl(0, &commControl) != 0) {
        commControl = kNoControl;  // tried again at the next call
        return kNoControl;
    }
    commSetDeviceID(commControl, commControl);
    commSetControlParam(commControl, this);
    commWriteControlFunction(commControl, &CEuresysGrablinkDevice::WriteCallback);
    commReadControlFunction(commControl, &CEuresysGrablinkDevice::ReadCallback);
    commFlushControlFunction(commControl, &CEuresysGrablinkDevice::FlushCallback);
    return commControl;
}

// The serial port and library are read without a lock: they change only in Open and Close,
// which the host does not run while it uses the control.
unsigned int CEuresysGrablinkDevice::WriteCallback(unsigned int control, const void* data, unsigned int* count)
{
    CEuresysGrablinkDevice* device = DeviceOf(control);
    if (device == nullptr) return kNoDevice;
    std::uint32_t moved = *count;
    *count = 0;
    // The serial API takes a mutable buffer but only reads from it when writing.
    char* bytes = const_cast<char*>(static_cast<const char*>(data));
    const std::int32_t status = device->serialLib->clSerialWrite(device->serialPort, bytes, &moved, kSerialTimeoutMs);
    if (status != 0) return status == CL_ERR_TIMEOUT ? kTimedOut : kWriteFailed;
    *count = moved;
    return kDone;
}

// A read that fails, also by its time-out, reports no bytes, whatever arrived meanwhile.
unsigned int CEuresysGrablinkDevice::ReadCallback(unsigned int control, void* data, unsigned int* count)
{
    CEuresysGrablinkDevice* device = DeviceOf(control);
    if (device == nullptr) return kNoDevice;
    std::uint32_t moved = *count;
    *count = 0;
    const std::int32_t status =
        device->serialLib->clSerialRead(device->serialPort, static_cast<char*>(data), &moved, kSerialTimeoutMs);
    if (status != 0) return status == CL_ERR_TIMEOUT ? kTimedOut : kReadFailed;
    *count = moved;
    return kDone;
}

// A flush that the serial library refuses still counts as done.
unsigned int CEuresysGrablinkDevice::FlushCallback(unsigned int control, void*, unsigned int*)
{
    CEuresysGrablinkDevice* device = DeviceOf(control);
    if (device == nullptr) return kNoDevice;
    device->serialLib->clFlushPort(device->serialPort);
    return kDone;
}

HivemapHandle CEuresysGrablinkDevice::GetHivemap()
{
    // Under GenCP the camera is controlled through its node map; no handle is given out.
    if (cameraGenICam) return 0;
    if (hivemap == 0) {
        // The control comes with the first use; a failure is tried again at the next call.
        if (resOpen(&hivemap, GetCommControl()) != 0) hivemap = 0;
    }
    return hivemap;
}

}  // namespace zeb::cam
