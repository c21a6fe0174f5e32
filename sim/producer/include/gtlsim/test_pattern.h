// The test pattern of the simulated grabber's frames: what a person sees in a saved picture,
// and the reference that tests check delivered frames against pixel by pixel. The simulator
// draws the same picture by faster means.
//
// Every pixel has an 8-bit value v, stored as v << (bits - 8) in the bits of the pixel format
// (little-endian when wider than a byte). The picture, for frame number n:
//  - a diagonal ramp that moves one pixel per frame, v = (x + y + n) mod 256, on which every
//    tap of the grabber's tap geometry adds its own offset: in a 1XN geometry the pixels of
//    tap k (x mod N = k) add 32 k (mod 256), so that the taps show as fine vertical stripes
//    of period N;
//  - at the top left, a black box with two lines of white 5 x 7 characters drawn Scale()
//    pixels per dot: the frame number in decimal, and the tap geometry's name ("1X2-1Y");
//  - the frame number, little-endian, in the frame's first eight bytes, over the pixels
//    that those bytes belong to.
#pragma once

#include "gtlsim/register_map.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace gtlsim::pattern {

constexpr unsigned kTapOffset = 32;
constexpr std::uint8_t kInk = 255, kPaper = 0;

// Taps side by side in a line of a DeviceTapGeometry value that the pattern marks: N for a
// 1XN geometry, 1 for the others.
inline unsigned TapsOf(std::uint32_t geometry)
{
    switch (geometry) {
        case tap::Geometry_1X2_1Y:
            return 2;
        case tap::Geometry_1X3_1Y:
            return 3;
        case tap::Geometry_1X4_1Y:
            return 4;
        case tap::Geometry_1X8_1Y:
            return 8;
        case tap::Geometry_1X10_1Y:
            return 10;
        default:
            return 1;
    }
}

// The geometry's name as the picture shows it, in the host's spelling.
inline const char* LabelOf(std::uint32_t geometry)
{
    switch (geometry) {
        case tap::Geometry_1X_1Y:
            return "1X-1Y";
        case tap::Geometry_1X2_1Y:
            return "1X2-1Y";
        case tap::Geometry_1X4_1Y:
            return "1X4-1Y";
        case tap::Geometry_2X_1Y:
            return "2X-1Y";
        case tap::Geometry_1X3_1Y:
            return "1X3-1Y";
        case tap::Geometry_1X8_1Y:
            return "1X8-1Y";
        case tap::Geometry_1X10_1Y:
            return "1X10-1Y";
        default:
            return "?";
    }
}

// Pixels per dot of the characters: one per 64 pixels of the frame's smaller side, 1 to 16.
inline unsigned Scale(std::uint32_t width, std::uint32_t height)
{
    return std::clamp<unsigned>(std::min(width, height) / 64, 1, 16);
}

// The rows of a 5 x 7 character, top first; bit 4 is the leftmost dot. Digits, 'X', 'Y', '-';
// anything else is drawn as '?'.
inline const std::uint8_t* Glyph(char c)
{
    static constexpr std::uint8_t kDigits[10][7] = {
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    };
    static constexpr std::uint8_t kX[7] = {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11};
    static constexpr std::uint8_t kY[7] = {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04};
    static constexpr std::uint8_t kDash[7] = {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00};
    static constexpr std::uint8_t kUnknown[7] = {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04};
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    if (c == 'X') return kX;
    if (c == 'Y') return kY;
    if (c == '-') return kDash;
    return kUnknown;
}

// A character cell is 6 x 8 dots (the glyph and a gap); the box holds two lines with a margin
// of one dot all round.
constexpr unsigned kCellWidth = 6, kCellHeight = 8, kLines = 2;

// The two lines of text of a frame, and the box around them, in pixels.
struct Overlay {
    char number[24] = {};
    const char* label = "";
    unsigned scale = 1;
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;  // [left, right) x [top, bottom)

    Overlay(std::uint32_t width, std::uint32_t height, std::uint32_t tapGeometry, std::uint64_t frame)
        : label(LabelOf(tapGeometry)), scale(Scale(width, height))
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + frame % 10);
            frame /= 10;
        } while (frame != 0);
        for (int i = 0; i < n; ++i)
            number[i] = digits[n - 1 - i];
        const std::size_t chars = std::max(std::strlen(number), std::strlen(label));
        left = top = 2 * scale;
        right = left + std::uint32_t(1 + kCellWidth * chars) * scale;
        bottom = top + (1 + kCellHeight * kLines) * scale;
    }

    const char* Line(unsigned line) const { return line == 0 ? number : label; }

    bool Contains(std::uint32_t x, std::uint32_t y) const { return x >= left && x < right && y >= top && y < bottom; }

    // Within the box: whether the dot under pixel (x, y) is inked.
    bool Inked(std::uint32_t x, std::uint32_t y) const
    {
        const std::uint32_t dx = (x - left) / scale, dy = (y - top) / scale;
        if (dx < 1 || dy < 1) return false;
        const std::uint32_t line = (dy - 1) / kCellHeight, row = (dy - 1) % kCellHeight;
        const std::uint32_t cell = (dx - 1) / kCellWidth, column = (dx - 1) % kCellWidth;
        if (line >= kLines || row >= 7 || column >= 5 || cell >= std::strlen(Line(line))) return false;
        return (Glyph(Line(line)[cell])[row] >> (4 - column)) & 1;
    }
};

// The 8-bit value of pixel (x, y) of frame `frame` (the eight counter bytes aside).
inline std::uint8_t Value(std::uint32_t width, std::uint32_t height, std::uint32_t tapGeometry, std::uint64_t frame,
                          std::uint32_t x, std::uint32_t y)
{
    const Overlay overlay(width, height, tapGeometry, frame);
    if (overlay.Contains(x, y)) return overlay.Inked(x, y) ? kInk : kPaper;
    return std::uint8_t(x + y + frame + kTapOffset * (x % TapsOf(tapGeometry)));
}

}  // namespace gtlsim::pattern
