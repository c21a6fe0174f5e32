/*
 * Turns 16-bit little-endian frames into 8-bit pictures. Levels counts every pixel value into
 * 65536 counts; Bins folds them into the 256-bin display histogram, and Percentile and Automatic
 * pick a contrast window from them. Mapping applies a window, through a per-thread 65536-entry
 * table in ToEightBit and directly on each block mean in Shrink.
 */
#include "frames/Display.h"

#include <algorithm>

namespace camhost::frames {

namespace {

// Low byte first; reading byte by byte works at any alignment.
std::uint16_t Sample(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// The 8-bit value of a sample through the window.
struct Mapping {
    // The span is at least 1, so a window with high at or below low cannot divide by zero: with
    // low = high = 100, value 100 maps to 0 and 101 to 255.
    explicit Mapping(Window w) : low(w.low), span(std::max(1, int(w.high) - int(w.low))) {}
    std::uint8_t operator()(unsigned v) const
    {
        if (v <= low) return 0;
        const unsigned d = v - low;
        // With window 1000..2000, value 1500 gives d = 500 and 500 * 255 / 1000 = 127. Since d <
        // span <= 65535, d * 255 stays below 2^24.
        return d >= span ? 255 : std::uint8_t(d * 255u / span);
    }
    unsigned low, span;
};

}  // namespace

void Levels::Count(const std::uint8_t* pixels, std::size_t count)
{
    std::fill(counts_.begin(), counts_.end(), 0u);
    for (std::size_t i = 0; i < count; ++i)
        ++counts_[Sample(pixels + 2 * i)];
    total_ = count;
}

Histogram Levels::Bins() const
{
    Histogram bins{};
    for (std::size_t v = 0; v < counts_.size(); ++v)
        bins[v >> 8] += counts_[v];
    return bins;
}

std::uint16_t Levels::Percentile(double fraction) const
{
    // Returns the first value at which the running count exceeds the truncated target: 1000 pixels
    // at fraction 0.005 give target 5, so the value where the sixth pixel lies. With no pixels,
    // nothing exceeds 0 and 65535 results.
    const auto target = static_cast<std::size_t>(fraction * double(total_));
    std::size_t below = 0;
    for (std::size_t v = 0; v < counts_.size(); ++v) {
        below += counts_[v];
        if (below > target) return std::uint16_t(v);
    }
    return 65535;
}

Window Levels::Automatic() const
{
    Window w{Percentile(0.005), Percentile(0.995)};
    if (w.high <= w.low) {
        // When both percentiles are 65535, low drops to 65534 so that low + 1 does not wrap.
        if (w.low == 65535) --w.low;
        w.high = std::uint16_t(w.low + 1);
    }
    return w;
}

void ToEightBit(const std::uint8_t* pixels, std::size_t count, Window window, std::vector<std::uint8_t>& out)
{
    // One table for the whole frame: a lookup per pixel instead of a division.
    static thread_local std::vector<std::uint8_t> table(65536);
    const Mapping map(window);
    // The table is rebuilt on every call because the window can change between frames.
    for (unsigned v = 0; v < 65536; ++v)
        table[v] = map(v);
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = table[Sample(pixels + 2 * i)];
}

Thumbnail Shrink(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, Window window,
                 std::uint32_t maxSide)
{
    Thumbnail t;
    if (width == 0 || height == 0 || maxSide == 0) return t;
    // The step is the larger side divided by maxSide, rounded up: 1920 x 1080 at maxSide 256 gives
    // step 8 and a 240 x 135 thumbnail.
    const std::uint32_t step = std::max((std::max(width, height) + maxSide - 1) / maxSide, 1u);
    t.width = std::max(width / step, 1u);
    t.height = std::max(height / step, 1u);
    t.pixels.resize(std::size_t(t.width) * t.height);
    const Mapping map(window);
    for (std::uint32_t ty = 0; ty < t.height; ++ty) {
        for (std::uint32_t tx = 0; tx < t.width; ++tx) {
            std::uint64_t sum = 0, n = 0;
            // Since t.width = width / step, the min only clips a block when a side is shorter than
            // one step and the thumbnail keeps a single pixel there.
            for (std::uint32_t y = ty * step; y < std::min(height, (ty + 1) * step); ++y)
                for (std::uint32_t x = tx * step; x < std::min(width, (tx + 1) * step); ++x, ++n)
                    sum += Sample(pixels + 2 * (std::size_t(y) * width + x));
            t.pixels[std::size_t(ty) * t.width + tx] = map(unsigned(sum / std::max<std::uint64_t>(n, 1)));
        }
    }
    return t;
}

}  // namespace camhost::frames
