// The frame formats that camhost asks a device for: 16-bit monochrome frames in one of the
// tap geometries it offers; and the options that grab and view share for them and for the
// length of a run.
#pragma once

#include "zeb/cam/Device.h"

#include <cstdint>
#include <string>
#include <vector>

namespace camhost {

// "1X-1Y, 1X2-1Y or 1X4-1Y", for messages.
constexpr const char* kTapGeometryChoices = "1X-1Y, 1X2-1Y or 1X4-1Y";

// The geometry that `text` names (exactly, else ignoring case): its index among the choices,
// with `geometry` set; -1 for another text.
int ParseTapGeometry(const std::string& text, zeb::cam::ETapGeometry& geometry);
// The choice's name as the device spells it ("1X2-1Y").
const std::string& TapGeometryName(int index);
// Every choice's name, in order.
const std::vector<std::string>& TapGeometryNames();

struct Arguments;

// The frame format a command streams: `width` x `height` 16-bit pixels in the tap geometry
// that `tap` names (as the device spells it) and `tapGeometry` is.
struct FrameFormatChoice {
    std::uint32_t width = 640, height = 480;
    std::string tap = "1X-1Y";
    zeb::cam::ETapGeometry tapGeometry = zeb::cam::eTapGeometry_1X_1Y;
};

// "--width W", "--height H" and "--tap T" where given (the others keep their values). False,
// with a message naming `command`, for a value out of range or an unknown geometry.
bool ParseFrameFormat(const char* command, const Arguments& parsed, FrameFormatChoice& format);

// "--seconds S": a positive number of seconds up to a million. False, with a message naming
// `command`, otherwise.
bool ParseSeconds(const char* command, const std::string& text, double& seconds);

}  // namespace camhost
