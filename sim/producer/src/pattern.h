// The test pattern that the simulated grabber writes into its buffers (gtlsim/test_pattern.h
// says what it shows), drawn fast enough for frames at memory speed.
#pragma once

#include "gtlsim/test_pattern.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gtlsim {

class TestPattern {
public:
    // Prepares the frames of one acquisition run of the camera called `name` (allocates; not
    // on the frame path).
    void Prepare(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFormat, std::uint32_t tapGeometry,
                 std::string name);
    // Bytes of a whole frame.
    std::size_t ImageSize() const { return imageSize_; }
    // Writes frame `frameId` as `camera` sends it into `out`; a buffer of fewer bytes than a
    // frame gets its beginning. Allocates nothing. For one thread at a time.
    void Fill(std::uint8_t* out, std::size_t bytes, std::uint64_t frameId, const pattern::CameraView& camera);

private:
    // Makes the lines and codes hold what `camera` sends.
    void Tune(const pattern::CameraView& camera);
    void Put(std::uint8_t* pixel, std::uint32_t code) const;
    // Row y of the camera's picture, its first `bytes` bytes (within the row).
    void Row(std::uint8_t* out, std::size_t bytes, std::uint32_t y, std::uint64_t frameId) const;
    void DrawOverlay(std::uint8_t* out, std::size_t bytes, std::uint64_t frameId) const;

    std::uint32_t width_ = 0, height_ = 0, tapGeometry_ = 0;
    unsigned bits_ = 8, taps_ = 1;
    std::size_t bytesPerPixel_ = 1, rowBytes_ = 0, imageSize_ = 0;
    std::string name_;
    // What the lines and codes were made for.
    pattern::CameraView tuned_;
    std::size_t cameraRowBytes_ = 0;  // bytes of a row that the camera fills
    std::uint32_t cameraRows_ = 0;    // rows that the camera fills
    // Each 8-bit value as the pixel format's code at the camera's brightness.
    std::array<std::uint32_t, 256> codes_{};
    // The ramp for each phase p of a row's shift against the taps: line p holds pixel j at
    // ((j + p) + tap offset of j) mod 256, for j up to width + 256, so that every row of a
    // ramp along x is a single copy out of one of them.
    std::vector<std::vector<std::uint8_t>> lines_;
};

}  // namespace gtlsim
