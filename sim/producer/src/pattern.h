// The test pattern that the simulated grabber writes into its buffers (gtlsim/test_pattern.h
// says what it shows), drawn fast enough for frames at memory speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gtlsim {

class TestPattern {
public:
    // Prepares the frames of one acquisition run (allocates; not on the frame path).
    void Prepare(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFormat, std::uint32_t tapGeometry);
    // Bytes of a whole frame.
    std::size_t ImageSize() const { return imageSize_; }
    // Writes frame `frameId` into `out`; a buffer of fewer bytes than a frame gets its
    // beginning. Allocates nothing.
    void Fill(std::uint8_t* out, std::size_t bytes, std::uint64_t frameId) const;

private:
    void Put(std::uint8_t* pixel, std::uint8_t value) const;
    void DrawOverlay(std::uint8_t* out, std::size_t bytes, std::uint64_t frameId) const;

    std::uint32_t width_ = 0, height_ = 0, tapGeometry_ = 0;
    unsigned bits_ = 8, taps_ = 1;
    std::size_t bytesPerPixel_ = 1, rowBytes_ = 0, imageSize_ = 0;
    // The ramp for each phase p of a row's shift against the taps: line p holds pixel j at
    // ((j + p) + tap offset of j) mod 256, for j up to width + 256, so that every row of the
    // picture is a single copy out of one of them.
    std::vector<std::vector<std::uint8_t>> lines_;
};

}  // namespace gtlsim
