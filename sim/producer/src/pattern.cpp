#include "pattern.h"

#include "registers.h"

#include <algorithm>
#include <cstring>

namespace gtlsim {

void TestPattern::Prepare(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFormat)
{
    const unsigned bits = PixelBits(pixelFormat);
    width_ = width;
    bytesPerPixel_ = (bits + 7) / 8;
    imageSize_ = std::size_t(width) * height * bytesPerPixel_;

    // One line of the moving gradient plus one period: row y of frame f is the line starting
    // at pixel (y + f) mod 256, so that every row is a single copy.
    const std::size_t pixels = std::size_t(width) + 256;
    line_.assign(pixels * bytesPerPixel_, 0);
    for (std::size_t x = 0; x < pixels; ++x) {
        unsigned value = unsigned(x & 0xFF);
        if (bytesPerPixel_ == 1) {
            line_[x] = std::uint8_t(value);
        } else {
            unsigned v = value << (bits - 8);
            line_[2 * x] = std::uint8_t(v);
            line_[2 * x + 1] = std::uint8_t(v >> 8);
        }
    }
}

void TestPattern::Fill(std::uint8_t* out, std::size_t bytes, std::uint64_t frameId) const
{
    const std::size_t rowBytes = width_ * bytesPerPixel_;
    bytes = std::min(bytes, imageSize_);
    // The gradient repeats every 256 rows: the first 256 are copied row by row from the
    // pattern line, the rest as large copies of that first block, which run at the speed of
    // memory rather than of many small copies.
    const std::size_t block = std::min(bytes, rowBytes * 256);
    for (std::size_t y = 0, done = 0; done < block; ++y) {
        std::size_t n = std::min(rowBytes, block - done);
        std::memcpy(out + done, line_.data() + ((y + frameId) & 0xFF) * bytesPerPixel_, n);
        done += n;
    }
    for (std::size_t done = block; done < bytes;) {
        std::size_t n = std::min(block, bytes - done);
        std::memcpy(out + done, out, n);
        done += n;
    }
    // The frame counter, little-endian, in the first eight bytes.
    for (std::size_t i = 0; i < 8 && i < bytes; ++i)
        out[i] = std::uint8_t(frameId >> (8 * i));
}

}  // namespace gtlsim
