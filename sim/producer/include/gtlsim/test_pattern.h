// The test pattern of the simulated grabber's frames: what a person sees in a saved picture,
// and the reference that tests check delivered frames against pixel by pixel. The simulator
// draws the same picture by faster means.
//
// Every pixel has an 8-bit value v, scaled by the camera's brightness b into the bits of the
// pixel format: min(2^bits - 1, round(b * (v << (bits - 8)))), little-endian when wider than
// a byte. The picture, for frame number n:
//  - what the camera sends (its TestPattern): the scene, a diagonal ramp that moves one pixel
//    per frame, v = (x + y + n) mod 256; or a still ramp, v = x, y or x + y (mod 256); on
//    which every tap of the grabber's tap geometry adds its own offset: in a 1XN geometry the
//    pixels of tap k (x mod N = k) add 32 k (mod 256), so that the taps show as fine vertical
//    stripes of period N;
//  - black (0) where the camera sends nothing: right of a camera frame narrower than the
//    grabber's, and below one that is shorter (a wider or taller one is cut);
//  - at the top left, a black box with white 5 x 7 characters, unscaled by the brightness: the
//    frame number in decimal and the tap geometry's name ("1X2-1Y"), Scale() pixels per dot,
//    and under them the camera's name (its interface ID and device ID, joined by a blank, in
//    capitals), smaller when it would not fit the frame's width;
//  - the frame number, little-endian, in the frame's first eight bytes, over the pixels
//    that those bytes belong to.
#pragma once

#include "gtlsim/register_map.h"

#include <algorithm>
#include <cmath>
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

// The rows of a 5 x 7 character, top first; bit 4 is the leftmost dot. Digits, capitals (small
// letters are drawn as capitals), blank and - # . : / _ ( ); anything else is drawn as '?'.
inline const std::uint8_t* Glyph(char c)
{
    static constexpr std::uint8_t kDigits[10][7] = {
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    };
    static constexpr std::uint8_t kLetters[26][7] = {
        {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // A B
        {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // C D
        {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // E F
        {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // G H
        {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // I J
        {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // K L
        {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // M N
        {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // O P
        {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // Q R
        {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // S T
        {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // U V
        {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // W X
        {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Y Z
    };
    static constexpr char kMarks[] = " -#.:/_()";
    static constexpr std::uint8_t kMarkGlyphs[sizeof kMarks - 1][7] = {
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},
        {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},
        {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}, {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},
        {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},
    };
    static constexpr std::uint8_t kUnknown[7] = {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04};
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
    if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
    for (std::size_t i = 0; i + 1 < sizeof kMarks; ++i)
        if (c == kMarks[i]) return kMarkGlyphs[i];
    return kUnknown;
}

// A character cell is 6 x 8 dots (the glyph and a gap to its right and below); the box holds
// its lines with a margin of one dot above and to the left.
constexpr unsigned kCellWidth = 6, kCellHeight = 8, kLines = 3;

// One line of text of the box: its first cell's top left corner and its pixels per dot.
struct TextLine {
    const char* text = "";
    std::size_t length = 0;
    std::uint32_t x = 0, y = 0;
    unsigned scale = 1;

    std::uint32_t Right() const { return x + std::uint32_t(kCellWidth * length) * scale; }
    std::uint32_t Bottom() const { return y + kCellHeight * scale; }
    bool Inked(std::uint32_t px, std::uint32_t py) const
    {
        if (px < x || py < y || px >= Right() || py >= Bottom()) return false;
        const std::uint32_t dx = (px - x) / scale, dy = (py - y) / scale;
        const std::uint32_t cell = dx / kCellWidth, column = dx % kCellWidth, row = dy;
        if (row >= 7 || column >= 5) return false;
        return (Glyph(text[cell])[row] >> (4 - column)) & 1;
    }
};

// The lines of text of a frame, and the box around them, in pixels.
struct Overlay {
    char number[24] = {};
    TextLine lines[kLines];
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;  // [left, right) x [top, bottom)

    Overlay(std::uint32_t width, std::uint32_t height, std::uint32_t tapGeometry, std::uint64_t frame,
            const char* name = "")
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + frame % 10);
            frame /= 10;
        } while (frame != 0);
        for (int i = 0; i < n; ++i)
            number[i] = digits[n - 1 - i];
        const unsigned s = Scale(width, height);
        left = top = 2 * s;
        const char* texts[kLines] = {number, LabelOf(tapGeometry), name};
        std::uint32_t y = top + s;
        for (unsigned i = 0; i < kLines; ++i) {
            TextLine& line = lines[i];
            line.text = texts[i];
            line.length = std::strlen(texts[i]);
            line.scale = s;
            // The name shrinks to fit the frame's width, down to one pixel per dot.
            if (i == 2 && line.length > 0) {
                const std::uint32_t room = width > left + s ? width - left - s : 0;
                line.scale = std::clamp<unsigned>(unsigned(room / (kCellWidth * line.length)), 1, s);
            }
            line.x = left + line.scale;
            line.y = y;
            y = line.length > 0 || i < 2 ? line.Bottom() : y;
            right = std::max(right, line.Right());
        }
        bottom = y;
    }

    bool Contains(std::uint32_t x, std::uint32_t y) const { return x >= left && x < right && y >= top && y < bottom; }

    // Within the box: whether the dot under pixel (x, y) is inked.
    bool Inked(std::uint32_t x, std::uint32_t y) const
    {
        for (const TextLine& line : lines)
            if (line.Inked(x, y)) return true;
        return false;
    }
};

// What the camera sends, as far as the picture goes (the camera's side of the port).
struct CameraView {
    std::uint32_t pattern = 0;            // 0 the scene, 1 horizontal, 2 vertical, 3 diagonal ramp
    std::uint32_t width = 0, height = 0;  // 0: the grabber's
    double brightness = 1;

    bool operator==(const CameraView& o) const
    {
        return pattern == o.pattern && width == o.width && height == o.height && brightness == o.brightness;
    }
};

// The 8-bit value that the camera's pattern gives pixel (x, y) of frame `frame`, before the
// taps' offsets.
inline std::uint8_t Ramp(std::uint32_t pattern, std::uint64_t frame, std::uint32_t x, std::uint32_t y)
{
    switch (pattern) {
        case 1:
            return std::uint8_t(x);
        case 2:
            return std::uint8_t(y);
        case 3:
            return std::uint8_t(x + y);
        default:
            return std::uint8_t(x + y + frame);
    }
}

// An 8-bit value as the pixel format's code, scaled by the brightness and clipped at full scale.
inline std::uint32_t Scaled(std::uint8_t value, unsigned bits, double brightness)
{
    const double full = double((1u << bits) - 1);
    return std::uint32_t(std::min(full, std::round(brightness * double(unsigned(value) << (bits - 8)))));
}

// The code of pixel (x, y) in a pixel format of `bits`, for any camera (the eight counter bytes
// aside).
inline std::uint32_t Pixel(std::uint32_t width, std::uint32_t height, std::uint32_t tapGeometry, unsigned bits,
                           std::uint64_t frame, const char* name, const CameraView& camera, std::uint32_t x,
                           std::uint32_t y)
{
    const Overlay overlay(width, height, tapGeometry, frame, name);
    if (overlay.Contains(x, y)) return Scaled(overlay.Inked(x, y) ? kInk : kPaper, bits, 1);
    if ((camera.width != 0 && x >= camera.width) || (camera.height != 0 && y >= camera.height)) return 0;
    const auto v = std::uint8_t(Ramp(camera.pattern, frame, x, y) + kTapOffset * (x % TapsOf(tapGeometry)));
    return Scaled(v, bits, camera.brightness);
}

// The 8-bit value of pixel (x, y) of frame `frame` of the scene at the reference brightness
// (the eight counter bytes aside).
inline std::uint8_t Value(std::uint32_t width, std::uint32_t height, std::uint32_t tapGeometry, std::uint64_t frame,
                          std::uint32_t x, std::uint32_t y, const char* name = "")
{
    return std::uint8_t(Pixel(width, height, tapGeometry, 8, frame, name, CameraView{}, x, y));
}

}  // namespace gtlsim::pattern
