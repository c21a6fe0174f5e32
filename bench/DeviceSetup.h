// Devices of the simulated grabber opened through the plug-in's own classes, for the
// benchmarks that stream through them.
#pragma once

#include "BenchSupport.h"

#include "device/EuresysGrablinkDevice.h"
#include "plugin/EuresysGrablinkInterface.h"
#include "support/EnvGuard.h"
#include "support/SimConfig.h"
#include "zeb/Pixel.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// A grabber of `ports` ports, frames of the given size as fast as buffers allow (or at
// `frameRate` per second).
inline std::string Grabber(int ports, std::uint32_t width, std::uint32_t height, const std::string& more = "",
                           unsigned int frameRate = 0)
{
    const std::string rate = frameRate == 0 ? std::string("max") : std::to_string(frameRate);
    std::string text = "[system]\nframe_rate = " + rate + "\n" + more + "[interface]\nid = Grabber\n";
    for (int i = 0; i < ports; ++i)
        text += "[device]\nid = Port " + std::string(1, char('A' + i)) +
                "\ncamera = line\nwidth = " + std::to_string(width) + "\nheight = " + std::to_string(height) +
                "\npixel_format = Mono16\n";
    return text;
}

// The simulated grabber configured, the producer kept loaded with its trace off, and devices
// opened on its ports through the plug-in's own classes, as the host opens them.
struct Setup {
    // Configured before the lease initialises the producer (members are built in order).
    support::ScopedSimConfig config;
    support::EnvGuard cti{"EURESYS_GRABLINK_GENTL64_CTI", bench::ProducerPath()};
    bench::Producer producer;
    zeb::cam::GenTLLibraryRef lease{bench::ProducerWidePath()};
    zeb::cam::CEuresysGrablinkInterface iface;
    std::vector<zeb::cam::SDeviceInfo> records;

    explicit Setup(const std::string& text) : config(text)
    {
        producer.Trace(false);
        iface.FindDevices(zeb::delegate<void(zeb::cam::SDeviceInfo)>::fromCallable(
            [this](zeb::cam::SDeviceInfo record) { records.push_back(std::move(record)); }));
    }

    std::unique_ptr<zeb::cam::CEuresysGrablinkDevice> Open(std::size_t port, std::uint16_t width, std::uint16_t height)
    {
        auto device = std::make_unique<zeb::cam::CEuresysGrablinkDevice>();
        zeb::cam::SDeviceInfo record = records.at(port);
        record.parameters["BaudRate"].setValue(zeb::CVariant(9600u));
        if (!device->Open(record, zeb::cam::kOpenStream)) throw std::runtime_error("the device does not open");
        device->SetFrameSize(width, height, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y);
        return device;
    }
};

}  // namespace bench
