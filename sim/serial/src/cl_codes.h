// The Camera Link serial API values that the simulated library speaks (the vendor's side
// of the interface; the plug-in has its own declarations).
#pragma once

#include <cstdint>

namespace clsim {

constexpr std::int32_t kNoError = 0;
constexpr std::int32_t kBufferTooSmall = -10001;
constexpr std::int32_t kPortInUse = -10003;
constexpr std::int32_t kTimeout = -10004;
constexpr std::int32_t kInvalidIndex = -10005;
constexpr std::int32_t kInvalidReference = -10006;
constexpr std::int32_t kErrorNotFound = -10007;
constexpr std::int32_t kBaudRateNotSupported = -10008;
constexpr std::int32_t kInvalidPtr = -10011;

constexpr std::uint32_t kDllVersion11 = 3;

// Baud-rate flag i (bit value 1 << i) stands for kBaudRates[i] bit/s.
constexpr std::uint32_t kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
constexpr std::uint32_t kAllRatesMask = 0xFF;

// The rate of a single flag, 0 when `flag` is not exactly one known flag.
std::uint32_t RateOfFlag(std::uint32_t flag);
// The flag of a rate in bit/s, 0 for a rate outside the table.
std::uint32_t FlagOfRate(std::uint32_t rate);

}  // namespace clsim
