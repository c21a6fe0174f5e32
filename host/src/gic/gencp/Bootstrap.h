// The bootstrap registers of a GenCP camera on a serial link (big-endian): the
// technology-agnostic map in the first 64 KiB and the serial map (SBRM) at the address it
// gives, and the baud-rate bits of the serial map.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb::cam::gic::gencp::bootstrap {

constexpr std::uint64_t kVersion = 0x0000;  // major in bits 31-16, minor in 15-0
constexpr std::uint64_t kManufacturerName = 0x0004;
constexpr std::uint64_t kModelName = 0x0044;
constexpr std::uint64_t kFamilyName = 0x0084;  // with kCapFamilyName
constexpr std::uint64_t kDeviceVersion = 0x00C4;
constexpr std::uint64_t kManufacturerInfo = 0x0104;
constexpr std::uint64_t kSerialNumber = 0x0144;
constexpr std::uint64_t kCapability = 0x01C4;           // 8 bytes
constexpr std::uint64_t kMaxResponseTime = 0x01CC;      // 4 bytes, ms
constexpr std::uint64_t kManifestAddress = 0x01D0;      // 8 bytes
constexpr std::uint64_t kSbrmAddress = 0x01D8;          // 8 bytes, with kCapSbrm
constexpr std::uint64_t kDeviceConfiguration = 0x01E0;  // 8 bytes
constexpr std::uint64_t kHeartbeatTimeout = 0x01E8;     // 4 bytes, ms, with kCapHeartbeat
constexpr std::size_t kStringSize = 64;

// Device Capability bits.
constexpr std::uint64_t kCapHeartbeat = 1u << 1;  // Access Privilege and heartbeat
constexpr std::uint64_t kCapFamilyName = 1u << 8;
constexpr std::uint64_t kCapSbrm = 1u << 9;
// Device Configuration bits.
constexpr std::uint64_t kConfigHeartbeatEnable = 1u << 0;

// Serial map offsets: Supported Baudrates (bit field) and Current Baudrate (one bit).
constexpr std::uint64_t kSupportedBaudrates = 0x0;
constexpr std::uint64_t kCurrentBaudrate = 0x4;

// The rates in bit/s by bit, lowest first; the bits are those of the Camera Link serial API.
constexpr std::uint32_t kRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
constexpr std::uint32_t kDefaultRate = 9600;

// The bit of a rate, 0 when it is not one of kRates.
constexpr std::uint32_t FlagOfRate(std::uint32_t rate)
{
    for (std::size_t i = 0; i < sizeof kRates / sizeof kRates[0]; ++i)
        if (kRates[i] == rate) return 1u << i;
    return 0;
}
// The rate of a single bit, 0 for anything else.
constexpr std::uint32_t RateOfFlag(std::uint32_t flag)
{
    for (std::size_t i = 0; i < sizeof kRates / sizeof kRates[0]; ++i)
        if (flag == 1u << i) return kRates[i];
    return 0;
}

}  // namespace zeb::cam::gic::gencp::bootstrap
