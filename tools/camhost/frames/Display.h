// 16-bit frames made fit for a screen: the frame's intensity histogram, a contrast window
// (set by the user, or the frame's own low and high percentiles) and the 8-bit picture
// through that window, whole or shrunk to a thumbnail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace camhost::frames {

// Counts of a frame's 16-bit little-endian pixels in 256 bins of 256 values each.
using Histogram = std::array<std::uint32_t, 256>;

// The window that maps `low` to black and `high` to white.
struct Window {
    std::uint16_t low = 0, high = 65535;
};

// The frame's histogram at full resolution (65536 counts), from which the display histogram
// and the percentiles come. `pixels` holds `count` samples.
class Levels {
public:
    void Count(const std::uint8_t* pixels, std::size_t count);
    Histogram Bins() const;
    // The value below which `fraction` of the pixels lie.
    std::uint16_t Percentile(double fraction) const;
    // The 0.5 % and 99.5 % percentiles, widened to at least 1 apart.
    Window Automatic() const;

private:
    std::vector<std::uint32_t> counts_ = std::vector<std::uint32_t>(65536);
    std::size_t total_ = 0;
};

// The 8-bit picture of `width` x `height` pixels through the window, row after row.
void ToEightBit(const std::uint8_t* pixels, std::size_t count, Window window, std::vector<std::uint8_t>& out);

// A picture at most `maxSide` pixels wide and high (each of its pixels the mean of the
// block it covers), through the window.
struct Thumbnail {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};
Thumbnail Shrink(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, Window window,
                 std::uint32_t maxSide);

}  // namespace camhost::frames
