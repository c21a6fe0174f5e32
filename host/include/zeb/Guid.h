// A 128-bit identifier in the Windows GUID layout; the host names pixel types with them.
#pragma once

#include "zeb/String.h"

#include <cstdint>

namespace zeb {

struct SGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    constexpr SGuid() = default;
    constexpr SGuid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::uint8_t b0, std::uint8_t b1,
                    std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5, std::uint8_t b6,
                    std::uint8_t b7)
        : data1(d1), data2(d2), data3(d3), data4{b0, b1, b2, b3, b4, b5, b6, b7}
    {
    }

    bool isNull() const;
    // "{6D4A7D67-C5FB-4DE1-9904-E56F067AB126}" form, upper-case hexadecimal.
    CString ToString() const;
    // Accepts the form above, with or without braces, any case. False (and `out`
    // unchanged) on anything else.
    static bool Parse(const char* text, SGuid& out);
};

bool operator==(const SGuid& a, const SGuid& b);
inline bool operator!=(const SGuid& a, const SGuid& b) { return !(a == b); }
bool operator<(const SGuid& a, const SGuid& b);

}  // namespace zeb
