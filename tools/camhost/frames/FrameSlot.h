// The newest frame of a camera, handed from its grab thread to whoever shows it: a triple
// buffer. The grab thread copies each frame into the buffer it owns and swaps that buffer
// with the published one in one atomic exchange; the reader swaps the published buffer with
// the one it holds when a newer frame is there. Neither side waits for the other and
// nothing is allocated while frames flow, so a slow reader only ever skips frames.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace camhost::frames {

class FrameSlot {
public:
    using Clock = std::chrono::steady_clock;

    struct Frame {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;       // bytes copied (at most the capacity)
        std::uint64_t number = 0;   // as Put numbered it
        Clock::time_point arrived;  // when Put copied it
    };

    FrameSlot() = default;
    FrameSlot(const FrameSlot&) = delete;
    FrameSlot& operator=(const FrameSlot&) = delete;

    // Makes room for frames of up to `capacity` bytes and forgets every frame. Only while
    // no Put and no Take can run (before acquisition starts, with the reader held off).
    void Reserve(std::size_t capacity);
    std::size_t capacity() const { return capacity_; }

    // The grab thread: copies the frame and publishes it as the newest. A frame larger
    // than the capacity is cut to it (and counted). No lock, no allocation.
    void Put(const void* data, std::size_t size, std::uint64_t number) noexcept;

    // The reader (one at a time: callers serialise their Takes): the newest published frame,
    // valid until this reader's next Take or Reserve. False while nothing was published.
    bool Take(Frame& out);

    // Frames larger than the capacity, cut by Put.
    std::uint64_t cut() const { return cut_.load(std::memory_order_relaxed); }

private:
    static constexpr unsigned kFresh = 4;  // set in `published_` beside the index: not taken yet

    struct Buffer {
        std::vector<std::uint8_t> bytes;
        std::size_t size = 0;
        std::uint64_t number = 0;
        Clock::time_point arrived;
        bool filled = false;
    };

    std::array<Buffer, 3> buffers_;
    std::size_t capacity_ = 0;
    unsigned writing_ = 0;                // the grab thread's
    std::atomic<unsigned> published_{1};  // index | kFresh
    unsigned reading_ = 2;                // the reader's
    std::atomic<std::uint64_t> cut_{0};
};

}  // namespace camhost::frames
