/*
 * Draws the simulated camera's test frames. Prepare fixes the geometry and per-format sizes of a
 * run. Tune rebuilds the 256-entry code table and the per-phase ramp lines whenever the camera
 * view passed to Fill changes. Fill builds up to 256 rows with Row and repeats that block down the
 * camera's rows. It then blackens the rest, paints the text overlay and finally stamps the frame
 * ID into the first bytes.
 */
#include "pattern.h"

#include "registers.h"

#include <algorithm>
#include <cstring>

namespace gtlsim {

void TestPattern::Prepare(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFormat,
                          std::uint32_t tapGeometry, std::string name)
{
    width_ = width;
    height_ = height;
    tapGeometry_ = tapGeometry;
    name_ = std::move(name);
    bits_ = PixelBits(pixelFormat);
    // Rounds up to whole bytes: 10 bits gives (10 + 7) / 8 = 2 bytes per pixel.
    bytesPerPixel_ = (bits_ + 7) / 8;
    rowBytes_ = std::size_t(width) * bytesPerPixel_;
    imageSize_ = rowBytes_ * height;
    taps_ = pattern::TapsOf(tapGeometry);
    // The 256 extra pixels per line leave room for a row's shift, so a row is one copy out of a
    // line.
    lines_.assign(taps_, std::vector<std::uint8_t>((std::size_t(width) + 256) * bytesPerPixel_));
    // Tuning for a default view makes the lines and codes valid before the first Fill.
    Tune(pattern::CameraView{});
}

void TestPattern::Tune(const pattern::CameraView& camera)
{
    tuned_ = camera;
    // A camera width or height of 0 means the whole frame. For example, width 2000 with camera
    // width 1500 paints 1500 columns and leaves 500 black.
    const std::uint32_t columns = camera.width != 0 ? std::min(camera.width, width_) : width_;
    cameraRowBytes_ = std::size_t(columns) * bytesPerPixel_;
    cameraRows_ = camera.height != 0 ? std::min(camera.height, height_) : height_;
    for (unsigned v = 0; v < 256; ++v)
        codes_[v] = pattern::Scaled(std::uint8_t(v), bits_, camera.brightness);
    const std::size_t pixels = std::size_t(width_) + 256;
    for (unsigned p = 0; p < taps_; ++p)
        for (std::size_t j = 0; j < pixels; ++j)
            Put(&lines_[p][j * bytesPerPixel_], codes_[std::uint8_t(j + p + pattern::kTapOffset * (j % taps_))]);
}

void TestPattern::Put(std::uint8_t* pixel, std::uint32_t code) const
{
    pixel[0] = std::uint8_t(code);
    // Pixels wider than 8 bits are stored as two bytes, low byte first.
    if (bytesPerPixel_ == 2) pixel[1] = std::uint8_t(code >> 8);
}

void TestPattern::Row(std::uint8_t* out, std::size_t bytes, std::uint32_t y, std::uint64_t frameId) const
{
    const std::size_t picture = std::min(bytes, cameraRowBytes_);
    if (tuned_.pattern == 2) {
        // A vertical ramp: one value along the row, apart from the taps' offsets.
        for (std::size_t at = 0, x = 0; at < picture; at += bytesPerPixel_, ++x)
            Put(out + at, codes_[std::uint8_t(y + pattern::kTapOffset * (x % taps_))]);
    } else {
        // A ramp along x shifted by the row's part of the pattern, copied out of the lines.
        const std::size_t shift = pattern::Ramp(tuned_.pattern, frameId, 0, y), phase = shift % taps_;
        // shift - phase is a multiple of the tap count, so starting line `phase` at that pixel
        // gives each column x the value x + shift plus the offset of x's own tap.
        std::memcpy(out, lines_[phase].data() + (shift - phase) * bytesPerPixel_, picture);
    }
    // The part of the row beyond the camera's width is black.
    std::memset(out + picture, 0, bytes - picture);
}

void TestPattern::Fill(std::uint8_t* out, std::size_t bytes, std::uint64_t frameId, const pattern::CameraView& camera)
{
    // Rebuilds only when the view differs from the tuned one, so repeated frames of one view skip
    // Tune.
    if (!(camera == tuned_)) Tune(camera);
    // A buffer bigger than a frame is written only up to the frame's size.
    bytes = std::min(bytes, imageSize_);
    // Every pattern repeats every 256 rows: the first 256 are made row by row, the rest copied
    // as large blocks of that first one, which run at the speed of memory rather than of many
    // small copies. Rows below the camera's frame are black.
    const std::size_t picture = std::min(bytes, rowBytes_ * cameraRows_);
    // Example: 1024-byte rows and 1000 camera rows give a 262144-byte block (256 rows). The rest
    // of the picture is then copied as 262144, 262144 and 237568 bytes.
    const std::size_t block = std::min(picture, rowBytes_ * 256);
    for (std::size_t y = 0, done = 0; done < block; ++y) {
        // A block cut short by a small buffer ends with a partial row.
        const std::size_t n = std::min(rowBytes_, block - done);
        Row(out + done, n, std::uint32_t(y), frameId);
        done += n;
    }
    for (std::size_t done = block; done < picture;) {
        const std::size_t n = std::min(block, picture - done);
        // The source is [0, n) and the destination starts at done ≥ block ≥ n, so the two never
        // overlap and memcpy is valid.
        std::memcpy(out + done, out, n);
        done += n;
    }
    std::memset(out + picture, 0, bytes - picture);
    // The overlay is clipped to the frame, not the camera view, so it can cover rows that were
    // just blackened.
    DrawOverlay(out, bytes, frameId);
    // Written last so the overlay cannot hide it. The frame ID is stored low byte first, and a
    // buffer under 8 bytes keeps only its low bytes.
    for (std::size_t i = 0; i < 8 && i < bytes; ++i)
        out[i] = std::uint8_t(frameId >> (8 * i));
}

void TestPattern::DrawOverlay(std::uint8_t* out, std::size_t bytes, std::uint64_t frameId) const
{
    const pattern::Overlay overlay(width_, height_, tapGeometry_, frameId, name_.c_str());
    const std::uint32_t right = std::min(overlay.right, width_), bottom = std::min(overlay.bottom, height_);
    if (overlay.left >= right || overlay.top >= bottom) return;
    const std::uint32_t ink = pattern::Scaled(pattern::kInk, bits_, 1);
    // Paints pixels [x0, x1) of row y, within the buffer.
    auto span = [&](std::uint32_t y, std::uint32_t x0, std::uint32_t x1, std::uint32_t code) {
        // Only the end is clipped to the buffer, so a span wholly past it gives begin ≥ end and is
        // skipped.
        const std::size_t begin = y * rowBytes_ + x0 * bytesPerPixel_;
        const std::size_t end = std::min(bytes, y * rowBytes_ + std::size_t(x1) * bytesPerPixel_);
        if (begin >= end) return;
        if (code == 0) {
            std::memset(out + begin, 0, end - begin);
            return;
        }
        for (std::size_t at = begin; at < end; at += bytesPerPixel_)
            Put(out + at, code);
    };
    for (std::uint32_t y = overlay.top; y < bottom; ++y)
        span(y, overlay.left, right, pattern::Scaled(pattern::kPaper, bits_, 1));
    for (const pattern::TextLine& line : overlay.lines) {
        const unsigned s = line.scale;
        for (std::size_t cell = 0; cell < line.length; ++cell) {
            const std::uint8_t* glyph = pattern::Glyph(line.text[cell]);
            const std::uint32_t x0 = line.x + std::uint32_t(pattern::kCellWidth * cell) * s;
            for (unsigned row = 0; row < 7; ++row)
                for (unsigned column = 0; column < 5; ++column) {
                    // Glyphs are 5×7 bitmaps, one byte per row, with column 0 in bit 4.
                    if (!((glyph[row] >> (4 - column)) & 1)) continue;
                    const std::uint32_t x = x0 + column * s;
                    if (x >= right) continue;
                    // Each set glyph bit becomes an s×s square, clipped at the right edge and the
                    // bottom.
                    for (std::uint32_t y = line.y + row * s; y < line.y + (row + 1) * s && y < bottom; ++y)
                        span(y, x, std::min(x + s, right), ink);
                }
        }
    }
}

}  // namespace gtlsim
