// The simulated grabber's register map: where its device port keeps each feature, how each
// may be accessed, and the values its enumerations take. One table for the three that must
// agree on it: the simulator's port, the grabber's GenICam description (grabber.xml names
// these entries in {{...}} placeholders that the simulator fills in when it serves the file)
// and the tests that read and write the registers directly.
//
// Registers are little-endian 32-bit words; the description lies at XmlBase.
#pragma once

#include <cstdint>

namespace gtlsim {

namespace reg {
constexpr std::uint64_t Width = 0x1000;
constexpr std::uint64_t Height = 0x1004;
constexpr std::uint64_t PixelFormat = 0x1008;
constexpr std::uint64_t DeviceTapGeometry = 0x100C;
constexpr std::uint64_t AcquisitionStart = 0x1010;  // write 1
constexpr std::uint64_t AcquisitionStop = 0x1014;   // write 1
constexpr std::uint64_t AcquisitionActive = 0x1018;
constexpr std::uint64_t SensorWidth = 0x1020;
constexpr std::uint64_t SensorHeight = 0x1024;
constexpr std::uint64_t XmlBase = 0x100000;
}  // namespace reg

enum class Access { RW, RO, WO };

struct Register {
    const char* name;  // the feature's name; "{{Width}}" in the description is its address
    std::uint64_t address;
    Access access;  // "{{Width.AccessMode}}" in the description
};

constexpr Register kRegisters[] = {
    {"Width", reg::Width, Access::RW},
    {"Height", reg::Height, Access::RW},
    {"PixelFormat", reg::PixelFormat, Access::RW},
    {"DeviceTapGeometry", reg::DeviceTapGeometry, Access::RW},
    {"AcquisitionStart", reg::AcquisitionStart, Access::WO},
    {"AcquisitionStop", reg::AcquisitionStop, Access::WO},
    {"AcquisitionActive", reg::AcquisitionActive, Access::RO},
    {"SensorWidth", reg::SensorWidth, Access::RO},
    {"SensorHeight", reg::SensorHeight, Access::RO},
};

// PFNC codes of the pixel formats the grabber produces ("PixelFormat" entries).
namespace pfnc {
constexpr std::uint32_t Mono8 = 0x01080001;
constexpr std::uint32_t Mono10 = 0x01100003;
constexpr std::uint32_t Mono12 = 0x01100005;
constexpr std::uint32_t Mono16 = 0x01100007;
}  // namespace pfnc

// "DeviceTapGeometry" entries: how many taps share a line, side by side in the X direction.
namespace tap {
constexpr std::uint32_t Geometry_1X_1Y = 0;
constexpr std::uint32_t Geometry_1X2_1Y = 1;
constexpr std::uint32_t Geometry_1X4_1Y = 2;
constexpr std::uint32_t Geometry_2X_1Y = 3;
constexpr std::uint32_t Geometry_1X3_1Y = 4;
constexpr std::uint32_t Geometry_1X8_1Y = 5;
constexpr std::uint32_t Geometry_1X10_1Y = 6;
constexpr std::uint32_t Count = 7;
}  // namespace tap

// An enumeration entry of the description: "{{Mono16}}" there is its value.
struct EnumValue {
    const char* name;
    std::uint32_t value;
};

constexpr EnumValue kEnumValues[] = {
    {"Mono8", pfnc::Mono8},
    {"Mono10", pfnc::Mono10},
    {"Mono12", pfnc::Mono12},
    {"Mono16", pfnc::Mono16},
    {"Geometry_1X_1Y", tap::Geometry_1X_1Y},
    {"Geometry_1X2_1Y", tap::Geometry_1X2_1Y},
    {"Geometry_1X4_1Y", tap::Geometry_1X4_1Y},
    {"Geometry_2X_1Y", tap::Geometry_2X_1Y},
    {"Geometry_1X3_1Y", tap::Geometry_1X3_1Y},
    {"Geometry_1X8_1Y", tap::Geometry_1X8_1Y},
    {"Geometry_1X10_1Y", tap::Geometry_1X10_1Y},
};

}  // namespace gtlsim
