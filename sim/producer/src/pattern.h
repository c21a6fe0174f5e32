// The test pattern that the simulated grabber writes into its buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gtlsim {

class TestPattern {
public:
    // Prepares the frames of one acquisition run (allocates; not on the frame path).
    void Prepare(std::uint32_t width, std::uint32_t height, std::uint32_t pixelFormat);
    // Bytes of a whole frame.
    std::size_t ImageSize() const { return imageSize_; }
    // Writes frame `frameId` into `out`; a buffer of fewer bytes than a frame gets its
    // beginning. Allocates nothing.
    void Fill(std::uint8_t* out, std::size_t bytes, std::uint64_t frameId) const;

private:
    std::size_t width_ = 0, bytesPerPixel_ = 1, imageSize_ = 0;
    std::vector<std::uint8_t> line_;  // one line plus a period of the moving gradient
};

}  // namespace gtlsim
