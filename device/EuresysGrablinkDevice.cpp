// The device's construction, its "/BaudRate" property, Close and destruction.
#include "device/EuresysGrablinkDevice.h"

#include "device/FirstFailure.h"
#include "device/InterfaceName.h"
#include "gentl/ProducerPath.h"
#include "zeb/comm/Wirelink.h"
#include "zeb/res/Hivemap.h"

#include <iterator>
#include <utility>

namespace zeb::cam {

std::uint32_t BaudRateToCLFlag(std::uint32_t rate)
{
    for (std::uint32_t bit = 0; bit < std::size(kClBaudRates); ++bit)
        if (kClBaudRates[bit] == rate) return 1u << bit;
    return 0;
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
    properties.add("/BaudRate", 1, 3, CVariant::eUInt32,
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
    FirstFailure failure;
    failure.Run([&] {
        try {
            StopContinuous();
        } catch (...) {
            AbandonAcquisition();
            throw;
        }
    });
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
    failure.Run([&] { CloseImagePath(); });
    cameraGenICam.reset();
    controlOpen = false;
    streamOpen = false;
    failure.Rethrow();
}

namespace {

// Closes what a holder holds. When the producer refuses, the close is tried once more at once
// (as the holder's destructor would) and the holder lets the handle go either way: a handle the
// producer keeps is released with its parent or with the library. The refusal is kept.
template <class Holder>
void CloseHolder(Holder& holder, FirstFailure& failure) noexcept
{
    failure.Run([&] {
        try {
            holder.Close();
        } catch (...) {
            Holder refused(std::move(holder));  // its destructor makes the second attempt
            throw;
        }
    });
}

}  // namespace

void CEuresysGrablinkDevice::CloseImagePath()
{
    deviceGenICam.reset();
    devicePort = nullptr;
    FirstFailure failure;
    CloseHolder(streamHandle, failure);
    CloseHolder(deviceHandle, failure);
    CloseHolder(interfaceHandle, failure);
    CloseHolder(systemHandle, failure);
    failure.Rethrow();
}

}  // namespace zeb::cam
