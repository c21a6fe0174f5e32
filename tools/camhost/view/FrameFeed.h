// One camera's frames on their way to the browsers. The device's callback (OnFrame) copies
// each frame into the slot and records it, and returns: no allocation, no encoding, no lock.
// Everything else happens on the server's threads and only when asked for: the newest frame
// through a contrast window as a JPEG picture (kept until a newer frame or another window is
// asked for, so that several browsers share one encoding), the frame as a 16-bit PNG file,
// and the statistics of the last minute.
#pragma once

#include "frames/Display.h"
#include "frames/FrameSlot.h"
#include "frames/FrameStatistics.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace camhost::view {

// A frame as the browsers see it: at most 720 pixels wide (every n-th pixel of every n-th
// line of a wider frame).
struct Picture {
    std::uint64_t number = 0;
    std::uint32_t width = 0, height = 0;
    frames::Window window;
    frames::Histogram histogram{};
    std::vector<std::uint8_t> jpeg;
};

// The last minute of a camera's frames.
struct FeedStatistics {
    std::uint64_t frames = 0;            // every frame since the feed was made
    std::optional<frames::Rate> recent;  // over the last second's intervals
    std::vector<frames::FrameStatistics::Second> throughput;
    double throughputEnd = 0;  // seconds from the window's first frame to now
    std::vector<double> intervalsMs;
    std::optional<frames::FrameStatistics::Summary> intervals;
    std::shared_ptr<const Picture> shown;  // the last picture encoded
};

class FrameFeed {
public:
    FrameFeed();
    ~FrameFeed();
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

    // Makes room for frames of `width` x `height` 16-bit pixels and starts a new run of
    // statistics. Only while the camera does not acquire.
    void Prepare(std::uint32_t width, std::uint32_t height);

    // The device's frame callback; `context` is the feed.
    static bool OnFrame(void* context, const void* data, unsigned int size);

    // Frames that arrived since the feed was made (not reset by Prepare).
    std::uint64_t frames() const { return count_.load(std::memory_order_acquire); }

    // The newest frame through `window` (the frame's own percentiles when empty); null while
    // no frame has arrived, or when the picture cannot be encoded.
    std::shared_ptr<const Picture> Newest(std::optional<frames::Window> window);
    // The newest frame as the 16-bit PNG file that "grab --save" writes; false without one.
    bool Snapshot(std::vector<std::uint8_t>& png, std::uint64_t& number, std::uint32_t& width, std::uint32_t& height);
    FeedStatistics Statistics();

private:
    // Frame callback side.
    frames::FrameSlot slot_;
    frames::FrameRecorder recorder_;
    std::atomic<std::uint64_t> count_{0};

    // Reader side: `reader_` guards the slot's reading end, the format and the encoder;
    // `statistics_` guards the recorder's reading end and what was drained from it. Never
    // both at once.
    std::mutex reader_;
    std::uint32_t width_ = 0, height_ = 0;
    frames::Levels levels_;
    std::vector<std::uint8_t> shown_;  // the pixels shown, when fewer than the frame's
    std::vector<std::uint8_t> eightBit_;
    void* encoder_ = nullptr;  // turbojpeg's compressor
    std::shared_ptr<const Picture> last_;
    std::optional<frames::Window> lastAsked_;

    std::mutex statistics_;
    frames::FrameStatistics window_{std::chrono::seconds(60)};
};

}  // namespace camhost::view
