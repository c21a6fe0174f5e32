#include "pattern.h"

#include "registers.h"

#include "gtlsim/test_pattern.h"

#include <algorithm>
#include <cstring>

namespace gtlsim {

void TestPattern::Prepare(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFormat,
                          std::uint32_t tapGeometry)
{
    width_ = width;
    height_ = height;
    tapGeometry_ = tapGeometry;
    bits_ = PixelBits(pixelFormat);
    bytesPerPixel_ = (bits_ + 7) / 8;
    rowBytes_ = std::size_t(width) * bytesPerPixel_;
    imageSize_ = rowBytes_ * height;
    taps_ = pattern::TapsOf(tapGeometry);

    const std::size_t pixels = std::size_t(width) + 256;
    lines_.assign(taps_, std::vector<std::uint8_t>(pixels * bytesPerPixel_));
    for (unsigned p = 0; p < taps_; ++p)
        for (std::size_t j = 0; j < pixels; ++j)
            Put(&lines_[p][j * bytesPerPixel_], std::uint8_t(j + p + pattern::kTapOffset * (j % taps_)));
}

void TestPattern::Put(std::uint8_t* pixel, std::uint8_t value) const
{
    if (bytesPerPixel_ == 1) {
        pixel[0] = value;
        return;
    }
    const unsigned v = unsigned(value) << (bits_ - 8);
    pixel[0] = std::uint8_t(v);
    pixel[1] = std::uint8_t(v >> 8);
}

void TestPattern::Fill(std::uint8_t* out, std::size_t bytes, std::uint64_t frameId) const
{
    bytes = std::min(bytes, imageSize_);
    // The ramp repeats every 256 rows: the first 256 are copied row by row from the lines, the
    // rest as large copies of that first block, which run at the speed of memory rather than
    // of many small copies.
    const std::size_t block = std::min(bytes, rowBytes_ * 256);
    for (std::size_t y = 0, done = 0; done < block; ++y) {
        const std::size_t shift = (y + frameId) & 0xFF, phase = shift % taps_;
        const std::size_t n = std::min(rowBytes_, block - done);
        std::memcpy(out + done, lines_[phase].data() + (shift - phase) * bytesPerPixel_, n);
        done += n;
    }
    for (std::size_t done = block; done < bytes;) {
        const std::size_t n = std::min(block, bytes - done);
        std::memcpy(out + done, out, n);
        done += n;
    }
    DrawOverlay(out, bytes, frameId);
    for (std::size_t i = 0; i < 8 && i < bytes; ++i)
        out[i] = std::uint8_t(frameId >> (8 * i));
}

void TestPattern::DrawOverlay(std::uint8_t* out, std::size_t bytes, std::uint64_t frameId) const
{
    const pattern::Overlay overlay(width_, height_, tapGeometry_, frameId);
    const std::uint32_t right = std::min(overlay.right, width_), bottom = std::min(overlay.bottom, height_);
    if (overlay.left >= right || overlay.top >= bottom) return;
    // Paints pixels [x0, x1) of row y, within the buffer.
    auto span = [&](std::uint32_t y, std::uint32_t x0, std::uint32_t x1, std::uint8_t value) {
        const std::size_t begin = y * rowBytes_ + x0 * bytesPerPixel_;
        const std::size_t end = std::min(bytes, y * rowBytes_ + std::size_t(x1) * bytesPerPixel_);
        if (begin >= end) return;
        if (value == 0) {
            std::memset(out + begin, 0, end - begin);
            return;
        }
        for (std::size_t at = begin; at < end; at += bytesPerPixel_)
            Put(out + at, value);
    };
    for (std::uint32_t y = overlay.top; y < bottom; ++y)
        span(y, overlay.left, right, pattern::kPaper);
    const unsigned s = overlay.scale;
    for (unsigned line = 0; line < pattern::kLines; ++line) {
        const char* text = overlay.Line(line);
        for (std::size_t cell = 0; text[cell] != '\0'; ++cell) {
            const std::uint8_t* glyph = pattern::Glyph(text[cell]);
            const std::uint32_t x0 = overlay.left + std::uint32_t(1 + pattern::kCellWidth * cell) * s;
            const std::uint32_t y0 = overlay.top + (1 + pattern::kCellHeight * line) * s;
            for (unsigned row = 0; row < 7; ++row)
                for (unsigned column = 0; column < 5; ++column) {
                    if (!((glyph[row] >> (4 - column)) & 1)) continue;
                    const std::uint32_t x = x0 + column * s;
                    for (std::uint32_t y = y0 + row * s; y < y0 + (row + 1) * s && y < bottom; ++y)
                        span(y, x, std::min(x + s, right), pattern::kInk);
                }
        }
    }
}

}  // namespace gtlsim
