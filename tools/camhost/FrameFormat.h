// The frame formats that camhost asks a device for: 16-bit monochrome frames in one of the
// tap geometries it offers; and the options that grab and view share for them and for the
// length of a run.
#pragma once

#include "zeb/cam/Device.h"

#include <cstdint>
#include <string>

namespace camhost {

// "1X-1Y, 1X2-1Y or 1X4-1Y", for messages.
constexpr const char* kTapGeometryChoices = "1X-1Y, 1X2-1Y or 1X4-1Y";

// The geometry that `text` names (exactly, else ignoring case): its index among the choices,
// with `geometry` set; -1 for another text.
int ParseTapGeometry(const std::string& text, zeb::cam::ETapGeometry& geometry);
// The choice's name as the device spells it ("1X2-1Y").
const std::string& TapGeometryName(int index);

struct Arguments;

// "--width W", "--height H" and "--tap T" where given (the others keep their values). False,
// with a message naming `command`, for a value out of range or an unknown geometry.
bool ParseFrameFormat(const char* command, const Arguments& parsed, std::uint32_t& width, std::uint32_t& height,
                      std::string& tap, zeb::cam::ETapGeometry& geometry);

// "--seconds S": a positive number of seconds up to a million. False, with a message naming
// `command`, otherwise.
bool ParseSeconds(const char* command, const std::string& text, double& seconds);

}  // namespace camhost
