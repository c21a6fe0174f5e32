// Open: the control half (the Camera Link serial port that belongs to the grabber port, its
// rate, and GenCP at the fastest common rate under "Gen<i>cam"), then the image half (the
// GenTL device with exclusive access, the grabber's node map and data stream 0).
#include "device/EuresysGrablinkDevice.h"

#include "gentl/GenTLGenICam.h"
#include "zeb/Log.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>

namespace zeb::cam {

namespace {

// The serial library writes port identifiers into a buffer of this size.
constexpr std::uint32_t kPortIdSize = 256;
// The "Control" choice that connects a GenCP node map.
constexpr long long kControlGenICam = 2;
// The variable that caps the GenCP baud rate.
constexpr const char* kBaudRateCapVariable = "ZUZUDO_ZEZ_EVAV_EZED";

// The rates of a supported-rate mask, slowest first; bits above 921600 are ignored.
TArray<int> RatesOfMask(std::uint32_t mask)
{
    TArray<int> rates;
    for (std::uint32_t bit = 0; bit < std::size(kClBaudRates); ++bit)
        if (mask & (1u << bit)) rates.Add(static_cast<int>(kClBaudRates[bit]));
    return rates;
}

bool Contains(const TArray<int>& rates, int rate)
{
    for (int r : rates)
        if (r == rate) return true;
    return false;
}

// The cap from the environment, read as strtol reads it in base 0 (text that is no number
// gives 0); unset, no cap. A value beyond 32 bits is held at the nearest 32-bit limit, as
// where long has 32 bits.
int BaudRateCap()
{
    const char* text = std::getenv(kBaudRateCapVariable);
    if (text == nullptr) return INT_MAX;
    const long value = std::strtol(text, nullptr, 0);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

std::string SerialPortIdFor(const std::string& interfaceId, const std::string& deviceId)
{
    return interfaceId + " - " + deviceId;
}

std::int32_t ReadSerialPortId(const CLSerLibrary& library, std::uint32_t index, std::string& id, bool& terminated)
{
    char buffer[kPortIdSize];
    std::uint32_t size = kPortIdSize;
    const std::int32_t status = library.clGetSerialPortIdentifier(index, buffer, &size);
    if (status != 0) return status;
    // A library that filled the whole buffer without a terminating zero gets no identifier
    // read past the buffer's end.
    const void* end = std::memchr(buffer, '\0', kPortIdSize);
    terminated = end != nullptr;
    id.assign(buffer, terminated ? static_cast<const char*>(end) - buffer : kPortIdSize);
    return status;
}

bool CEuresysGrablinkDevice::Open(SDeviceInfo info, unsigned int flags)
{
    if (!controlOpen && !OpenControl(info)) return false;
    if ((flags & kOpenStream) != 0 && !streamOpen && !OpenImage(info)) return false;
    return true;
}

bool CEuresysGrablinkDevice::OpenControl(SDeviceInfo& info)
{
    CParameters& parameters = info.parameters;
    const unsigned int initialRate = parameters["BaudRate"].value();
    const CString interfaceId = parameters["InterfaceID"].value().ToString();
    const CString deviceId = parameters["DeviceID"].value().ToString();
    const std::string expected = SerialPortIdFor(interfaceId.c_str(), deviceId.c_str());
    baudRate = initialRate;
    const std::uint32_t flag = BaudRateToCLFlag(baudRate);

    std::uint32_t count = 0;
    if (serialLib->clGetNumSerialPorts(&count) != 0) {
        logger()->WriteLine("CEuresysGrablinkDevice::Open: Failed to enumerate serial ports.");
        return false;
    }
    // Every port is read; the last one whose identifier equals the expected one wins.
    std::string id;
    bool terminated = false;
    bool found = false;
    std::uint32_t index = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (ReadSerialPortId(*serialLib, i, id, terminated) != 0) {
            logger()->WriteLine("CEuresysGrablinkDevice::Open: Failed to get serial port id.");
            return false;
        }
        if (id == expected && terminated) {
            found = true;
            index = i;
        }
    }
    if (!found) {
        std::string detected;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i != 0) detected += ", ";
            if (ReadSerialPortId(*serialLib, i, id, terminated) != 0) {
                detected += strprintf("read failed at index %u", i).c_str();
            } else {
                detected += id;
            }
        }
        logger()->WriteLine(
            "CEuresysGrablinkDevice::Open: Could not determine serial port for interface id: %s, "
            "device id: %s. Expected port id is: %s. Detected port id(s) are: %s.",
            interfaceId.c_str(), deviceId.c_str(), expected.c_str(), detected.c_str());
        return false;
    }

    // The reference is taken only from a successful open, so that serialPort is non-null
    // exactly while a port is open.
    void* port = nullptr;
    if (serialLib->clSerialInit(index, &port) != 0) {
        logger()->WriteLine("CEuresysGrablinkDevice::Open: Failed to open serial port.");
        return false;
    }
    serialPort = port;
    if (serialLib->clSetBaudRate(serialPort, flag) != 0) {
        logger()->WriteLine("CEuresysGrablinkDevice::Open: Failed to set initial baud rate.");
        serialLib->clSerialClose(serialPort);
        serialPort = nullptr;
        return false;
    }

    // The host marks a "Control" entry that holds a choice with isSet; any other method than
    // GenCP leaves the camera to the host's own use of the control (GetCommControl,
    // GetHivemap).
    const CParameters::CEntry& control = parameters["Control"];
    if (control.isSet && control.value().getEnumValue() == kControlGenICam) {
        if (!ConnectGenCP()) return false;
    }
    controlOpen = true;
    return true;
}

bool CEuresysGrablinkDevice::ConnectGenCP()
{
    std::uint32_t mask = 0;
    if (serialLib->clGetSupportedBaudRates(serialPort, &mask) != 0) {
        logger()->WriteLine("CEuresysGrablinkDevice::Open: Failed to get supported baud rates.");
        serialLib->clSerialClose(serialPort);
        serialPort = nullptr;
        return false;
    }
    const TArray<int> grabberRates = RatesOfMask(mask);
    TSharedPtr<gic::CGenICamGenCP> gencp(new gic::CGenICamGenCP());
    const int cap = BaudRateCap();
    try {
        gencp->Open(static_cast<int>(GetCommControl()));
        TArray<int> cameraRates;
        gencp->GetSupportedBaudRates(cameraRates);
        int rate = -1;
        for (int candidate : cameraRates)
            if (Contains(grabberRates, candidate) && candidate <= cap && candidate > rate) rate = candidate;
        if (rate != -1) {
            // The camera switches first, then the port; after a pause the camera is told the
            // rate once more, now at that rate.
            gencp->setBaudRate(rate);
            if (!properties.set("/BaudRate", CVariant(rate))) {
                logger()->WriteLine("CEuresysGrablinkDevice::Open: Failed to set baud rate to %d.", rate);
                CThread::Sleep(500);
            } else {
                CThread::Sleep(50);
                gencp->setBaudRate(rate);
            }
        }
        gencp->DownloadXml(true);
        gencp->Connect();
        cameraGenICam = gencp;
    } catch (const std::exception& e) {
        logger()->WriteLine("CEuresysGrablinkDevice::Open: Caught exception while connecting GenCP: %s", e.what());
        Close();
        return false;
    } catch (...) {
        Close();
        return false;
    }
    return true;
}

bool CEuresysGrablinkDevice::OpenImage(SDeviceInfo& info)
{
    const CString interfaceId = info.parameters["InterfaceID"].value().ToString();
    const CString deviceId = info.parameters["DeviceID"].value().ToString();
    try {
        // What an earlier, failed attempt left open goes first: the device is opened
        // exclusively, so it could not be opened again while its old handle is held.
        CloseImagePath();

        systemHandle = gentl->OpenSystem();
        interfaceHandle = gentl->OpenInterface(systemHandle.Get(), interfaceId.c_str());
        deviceHandle = gentl->OpenDevice(interfaceHandle.Get(), deviceId.c_str(), DEVICE_ACCESS_EXCLUSIVE);
        devicePort = gentl->GetDevicePort(deviceHandle.Get());
        deviceGenICam = TSharedPtr<gic::IGenICam>(new GenTLGenICam(gentl, devicePort));
        const std::string streamId = gentl->GetDataStreamID(deviceHandle.Get(), 0);
        streamHandle = gentl->OpenDataStream(deviceHandle.Get(), streamId);
        streamOpen = true;
    } catch (const std::exception& e) {
        // What was opened stays in its member until the next Open or Close.
        logger()->WriteLine("CEuresysGrablinkDevice::Open: Caught exception while opening the image path: %s",
                            e.what());
        return false;
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace zeb::cam
