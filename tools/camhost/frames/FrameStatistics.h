// What a run of frames looked like in time: the recorder that the grab thread writes one
// entry per frame into (no lock, no allocation), and the statistics read from it on another
// thread: frames/s and MB/s over the intervals between frames (one frame gives no rate),
// throughput second by second, the frame intervals with their median, 99th percentile and
// maximum, and the gaps (intervals over twice the median).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace camhost::frames {

using Clock = std::chrono::steady_clock;

// One frame: its number, when it arrived and its size.
struct FrameEvent {
    std::uint64_t number = 0;
    Clock::time_point arrived;
    std::uint32_t bytes = 0;
};

// Frames/s and MB/s (10^6 bytes) of frames that arrived at the ends of intervals whose
// durations add up to `seconds`: `intervals` / seconds, `bytes` / seconds.
struct Rate {
    double framesPerSecond = 0;
    double megabytesPerSecond = 0;
};
std::optional<Rate> RateOf(std::uint64_t intervals, std::uint64_t bytes, Clock::duration span);

// Written by one grab thread, read by one other thread. Totals are atomics that anyone may
// read at any time; the entries go through a ring that the reader drains, and entries that
// find the ring full are dropped (counted) rather than waited for.
class FrameRecorder {
public:
    explicit FrameRecorder(std::size_t ringSize = 1 << 14);
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    // The grab thread: one frame of `bytes`, arrived now (or at `arrived`).
    void Record(std::uint64_t number, std::uint32_t bytes) noexcept { Record(number, bytes, Clock::now()); }
    void Record(std::uint64_t number, std::uint32_t bytes, Clock::time_point arrived) noexcept;

    // The reader: hands every entry recorded since the last call to `sink`, oldest first.
    template <class Sink>
    void Drain(Sink&& sink)
    {
        const std::uint64_t head = head_.load(std::memory_order_acquire);
        for (std::uint64_t i = tail_.load(std::memory_order_relaxed); i != head; ++i)
            sink(ring_[i & mask_]);
        tail_.store(head, std::memory_order_release);
    }

    // The whole run so far: frames, and the rate over every interval between them.
    std::uint64_t frames() const { return frames_.load(std::memory_order_acquire); }
    std::optional<Rate> RunRate() const;
    // Entries dropped because the reader was behind.
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

    // Forgets everything. Only while no Record and no Drain can run.
    void Reset();

private:
    std::unique_ptr<FrameEvent[]> ring_;
    std::uint64_t mask_;
    std::atomic<std::uint64_t> head_{0}, tail_{0};
    std::atomic<std::uint64_t> frames_{0}, bytesAfterFirst_{0}, dropped_{0};
    std::atomic<Clock::rep> first_{0}, last_{0};
};

// The entries of a run, kept on the reader's side: all of them, or those of the last
// `window` (with the one before, so that the window's first interval is whole).
class FrameStatistics {
public:
    explicit FrameStatistics(Clock::duration window = Clock::duration::zero()) : window_(window) {}

    void Add(const FrameEvent& event);
    void Clear() { events_.clear(); }
    template <class Recorder>
    void DrainFrom(Recorder& recorder)
    {
        recorder.Drain([this](const FrameEvent& e) { Add(e); });
    }

    std::size_t size() const { return events_.size(); }
    const std::deque<FrameEvent>& events() const { return events_; }

    // Over the intervals that end within `span` before the newest frame (all kept ones for a
    // zero span); empty without an interval.
    std::optional<Rate> RecentRate(Clock::duration span = Clock::duration::zero()) const;

    // Throughput per whole second from the first kept frame: each second's rate over the
    // intervals that end in it (empty for a second without one).
    struct Second {
        double start = 0;  // seconds from the first kept frame
        std::optional<Rate> rate;
    };
    std::vector<Second> Throughput() const;

    // The intervals between consecutive kept frames, in milliseconds.
    std::vector<double> IntervalsMs() const;

    struct Summary {
        double medianMs = 0, p99Ms = 0, maxMs = 0;
    };
    // Empty without an interval.
    std::optional<Summary> Intervals() const;

    // Intervals over twice the median, with the numbers of the frames on either side.
    struct Gap {
        std::uint64_t before = 0, after = 0;
        double ms = 0;
    };
    std::vector<Gap> Gaps() const;

private:
    Clock::duration window_;
    std::deque<FrameEvent> events_;
};

// The q-quantile (0..1) of `values` by the nearest rank; 0 for none. Sorts `values`.
double Quantile(std::vector<double>& values, double q);

}  // namespace camhost::frames
