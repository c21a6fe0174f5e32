// One grabber port's settings and registers (the device port's register space), and the
// grabber's GenICam description that the port serves.
#pragma once

#include "gentl_abi.h"

#include "gtlsim/register_map.h"
#include "simcore/model.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gtlsim {

// Bits per pixel of a supported format, 0 for any other value.
unsigned PixelBits(std::uint32_t format);

// The grabber's GenICam description as its port serves it: grabber.xml, embedded at build
// time, with its placeholders filled in from the register map.
const std::string& GrabberXml();

// The settings and registers of one grabber port; lives from GCInitLib to GCCloseLib,
// whether or not the device is open, so that register values survive a close and reopen.
struct DeviceState {
    const simcore::DeviceModel* model = nullptr;
    // As the host names the camera, and as the device's display name and its port's ID report it:
    // interface ID and device ID, joined by a blank.
    std::string cameraName;
    bool open = false;  // under the library mutex

    // Frame production settings, fixed for a session.
    double frameRate = 0;        // frames per second, 0 = as fast as buffers allow
    bool manualTrigger = false;  // frames only on gtlsim_trigger
    bool waitForAcquisitionStart = false;
    bool definesPayloadSize = true;
    std::optional<std::uint64_t> payloadSizeOverride;
    std::uint32_t streamCount = 1;
    std::vector<std::string> urls;

    std::mutex mutex;  // the registers
    std::uint32_t width = 640, height = 480, pixelFormat = pfnc::Mono8, tapGeometry = 0;
    std::uint32_t sensorWidth = 4096, sensorHeight = 4096;
    std::atomic<bool> acquisitionActive{false};
    std::atomic<int> acquiringStreams{0};

    // Reads or writes the port's register space. Status as GCReadPort/GCWritePort return it.
    GC_ERROR Read(std::uint64_t address, void* buffer, std::size_t size, std::string& why);
    GC_ERROR Write(std::uint64_t address, const void* buffer, std::size_t size, std::string& why);
    std::uint64_t PayloadSize();
};

}  // namespace gtlsim
