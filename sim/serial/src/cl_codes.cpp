/*
 * Maps between single baud-rate flag bits and rates in bit/s by scanning kBaudRates; unmatched
 * inputs give 0.
 */
#include "cl_codes.h"

namespace clsim {

std::uint32_t RateOfFlag(std::uint32_t flag)
{
    for (std::uint32_t i = 0; i < 8; ++i)
        if (flag == (1u << i)) return kBaudRates[i];
    return 0;
}

std::uint32_t FlagOfRate(std::uint32_t rate)
{
    for (std::uint32_t i = 0; i < 8; ++i)
        if (kBaudRates[i] == rate) return 1u << i;
    return 0;
}

}  // namespace clsim
