// The frame format: kept in the device (it sizes the acquisition buffers), and written to the
// grabber's features once the image path is open.
#include "device/EuresysGrablinkDevice.h"

#include "zeb/Log.h"
#include "zeb/Pixel.h"

#include <exception>

namespace zeb::cam {

namespace {

// The grabber's "DeviceTapGeometry" value of a tap geometry; the one-tap geometry for every
// value the interface does not offer.
const char* GrabberTapGeometry(std::uint32_t tapGeometry)
{
    switch (tapGeometry) {
        case eTapGeometry_1X2_1Y:
            return "Geometry_1X2_1Y";
        case eTapGeometry_1X4_1Y:
            return "Geometry_1X4_1Y";
        default:
            return "Geometry_1X_1Y";
    }
}

}  // namespace

bool CEuresysGrablinkDevice::GetSupportedFormats(TArray<SFormat>& formats)
{
    formats.RemoveAll();
    formats.Add(SFormat(0, 0, kPixelBaseType));
    return true;
}

bool CEuresysGrablinkDevice::SetFrameSize(unsigned short newWidth, unsigned short newHeight, const SGuid& newPixelType,
                                          ETapGeometry newTapGeometry)
{
    logger()->WriteLine("CEuresysGrablinkDevice::SetFrameSize(%u, %u, \"%s\", %s)", unsigned(newWidth),
                        unsigned(newHeight), PixelTypeToString(newPixelType).c_str(),
                        TapGeometryToString(newTapGeometry).c_str());
    if (!IsPixelBaseType(newPixelType, kPixelBaseType)) return false;
    width = newWidth;
    height = newHeight;
    pixelType = newPixelType;
    tapGeometry = static_cast<std::uint32_t>(newTapGeometry);
    // Without an open image path the format is only kept: a later SetFrameSize writes it, and
    // StartContinuous sizes its buffers from it.
    if (!streamOpen || !deviceGenICam) return true;

    // Acquisition restarts around the writes only when it runs now. The kept callback alone
    // does not count: after a stop it remains, and acquisition must not start behind the
    // host's back.
    const bool restart = AcquisitionRuns();
    if (restart) StopContinuous();
    // The grabber's refusals are not reported: the format stays the device's.
    deviceGenICam->TrySetIntegerValue("Width", width);
    deviceGenICam->TrySetIntegerValue("Height", height);
    deviceGenICam->TrySetEnumValueString("PixelFormat", "Mono16");
    deviceGenICam->TrySetEnumValueString("DeviceTapGeometry", GrabberTapGeometry(tapGeometry));
    if (restart) {
        // Nor is a failed restart: the format was applied. The reason goes to the log.
        try {
            StartContinuous(activeCallback.function, activeCallback.context);
        } catch (const std::exception& e) {
            logger()->WriteLine("CEuresysGrablinkDevice::SetFrameSize: Failed to restart acquisition: %s", e.what());
        }
    }
    return true;
}

bool CEuresysGrablinkDevice::GetFrameFormat(unsigned short& outWidth, unsigned short& outHeight, SGuid& outPixelType,
                                            unsigned int& outTapGeometry)
{
    outWidth = width;
    outHeight = height;
    outPixelType = pixelType;
    outTapGeometry = tapGeometry;
    return true;
}

}  // namespace zeb::cam
