// The device's construction, its "/BaudRate" property, Close and destruction.
#include "device/EuresysGrablinkDevice.h"

#include "plugin/Plugin.h"
#include "zeb/comm/Wirelink.h"
#include "zeb/res/Hivemap.h"

#include <exception>
#include <utility>

namespace zeb::cam {

std::uint32_t BaudRateToCLFlag(std::uint32_t rate)
{
    switch (rate) {
        case 9600:
            return 1;
        case 19200:
            return 2;
        case 38400:
            return 4;
        case 57600:
            return 8;
        case 115200:
            return 16;
        case 230400:
            return 32;
        case 460800:
            return 64;
        case 921600:
            return 128;
        default:
            return 0;
    }
}

// The members are built in declaration order: the lease (and with it the producer) first,
// then the serial library; when either throws, what was built is destroyed again and the
// exception leaves.
CEuresysGrablinkDevice::CEuresysGrablinkDevice()
    : gentlRef(GetCtiPath()), gentl(gentlRef.Instance()), serialLib(GetSharedSerialLibrary())
{
    interfaceName = kEuresysGrablinkInterfaceName;
    busType = "CameraLink";
    // Group 1 and access 3 (read and write) as the host expects them; 6 is an unsigned
    // 32-bit value.
    properties.add("/BaudRate", 1, 3, CVariant::EType(6),
                   CProperties::Getter::member<&CEuresysGrablinkDevice::GetBaudRateProperty>(this),
                   CProperties::Setter::member<&CEuresysGrablinkDevice::SetBaudRateProperty>(this));
}

CEuresysGrablinkDevice::~CEuresysGrablinkDevice()
{
    // Not through the virtual table: this class's Close, whatever derives from it. Members go
    // afterwards in reverse order, the serial library and then the producer lease last.
    try {
        CEuresysGrablinkDevice::Close();
    } catch (...) {
        // A failing close must not end the process; the handle holders' destructors try once
        // more, silently.
    }
}

bool CEuresysGrablinkDevice::GetBaudRateProperty(CString, CVariant& value)
{
    value = static_cast<unsigned int>(baudRate);
    return true;
}

bool CEuresysGrablinkDevice::SetBaudRateProperty(CString, CVariant value)
{
    const std::uint32_t rate = value.ToUInt32();
    if (serialLib->clSetBaudRate(serialPort, BaudRateToCLFlag(rate)) != 0) return false;
    baudRate = rate;
    return true;
}

bool CEuresysGrablinkDevice::IsStreamOpen() { return streamOpen; }

bool CEuresysGrablinkDevice::IsControlOpen() { return controlOpen; }

TSharedPtr<gic::IGenICam> CEuresysGrablinkDevice::GetGenICam() { return cameraGenICam; }

// Every step tests first whether there is something to release, so that a closed device
// calls nothing outside itself. The camera's control goes before the serial port that it
// runs over, the grabber's node map before the device that owns its port, and the GenTL
// handles from the stream back to the system. A stop that fails, or a handle that the producer
// refuses to close, does not keep the rest from closing: the grab thread is let go, and the
// first failure leaves once everything else is released (the stop's before a close's).
void CEuresysGrablinkDevice::Close()
{
    std::exception_ptr stopFailure;
    try {
        StopContinuous();
    } catch (...) {
        stopFailure = std::current_exception();
        AbandonAcquisition();
    }
    if (cameraGenICam) {
        if (auto* bridge = dynamic_cast<gic::CNodeBridge*>(cameraGenICam.get())) bridge->Disconnect();
    }
    if (hivemap != 0) {
        resDestroy(hivemap);
        hivemap = 0;
    }
    if (commControl != kNoControl) {
        commCloseControl(commControl);
        commControl = kNoControl;
    }
    if (serialPort != nullptr) {
        serialLib->clSerialClose(serialPort);
        serialPort = nullptr;
    }
    std::exception_ptr closeFailure;
    try {
        CloseImagePath();
    } catch (...) {
        closeFailure = std::current_exception();
    }
    cameraGenICam.reset();
    controlOpen = false;
    streamOpen = false;
    if (stopFailure) std::rethrow_exception(stopFailure);
    if (closeFailure) std::rethrow_exception(closeFailure);
}

namespace {

// Closes what a holder holds. When the producer refuses, the close is tried once more at once
// (as the holder's destructor would) and the holder lets the handle go either way: a handle the
// producer keeps is released with its parent or with the library. The first failure is kept.
template <class Holder>
void CloseHolder(Holder& holder, std::exception_ptr& failure) noexcept
{
    try {
        holder.Close();
    } catch (...) {
        if (!failure) failure = std::current_exception();
        Holder refused(std::move(holder));  // its destructor makes the second attempt
    }
}

}  // namespace

void CEuresysGrablinkDevice::CloseImagePath()
{
    deviceGenICam.reset();
    devicePort = nullptr;
    std::exception_ptr failure;
    CloseHolder(streamHandle, failure);
    CloseHolder(deviceHandle, failure);
    CloseHolder(interfaceHandle, failure);
    CloseHolder(systemHandle, failure);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zeb::cam
