/*
 * Measures frame and byte rates for a grab run. FrameRecorder::Record, on the grab thread, updates
 * atomic run totals and pushes one FrameEvent into a power-of-two ring. The reader drains that
 * ring into FrameStatistics, which keeps the events in a deque (trimmed to a time window when one
 * is set) and derives from them the recent rate, per-second throughput, interval quantiles and
 * gaps. RateOf is the shared formula: intervals and bytes divided by the span in seconds.
 */
#include "frames/FrameStatistics.h"

#include <algorithm>
#include <cmath>

namespace camhost::frames {

namespace {

double SecondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::size_t PowerOfTwoAtLeast(std::size_t n)
{
    std::size_t p = 1;
    // Rounds up, so masking with p - 1 picks a slot: 1000 gives 1024 and 1 << 14 stays as it is.
    // Zero gives 1, a ring of one entry with mask 0.
    while (p < n)
        p <<= 1;
    return p;
}

}  // namespace

std::optional<Rate> RateOf(std::uint64_t intervals, std::uint64_t bytes, Clock::duration span)
{
    // No interval, or a span that is not positive, gives no rate instead of a division by zero or
    // a negative rate.
    if (intervals == 0 || span <= Clock::duration::zero()) return std::nullopt;
    const double s = SecondsOf(span);
    return Rate{double(intervals) / s, double(bytes) / 1e6 / s};
}

FrameRecorder::FrameRecorder(std::size_t ringSize)
    : ring_(new FrameEvent[PowerOfTwoAtLeast(ringSize)]), mask_(PowerOfTwoAtLeast(ringSize) - 1)
{
}

void FrameRecorder::Record(std::uint64_t number, std::uint32_t bytes, Clock::time_point arrived) noexcept
{
    const Clock::rep now = arrived.time_since_epoch().count();
    const std::uint64_t n = frames_.load(std::memory_order_relaxed);
    // The first frame only marks the start; its bytes are left out because rates are taken over
    // the intervals after it. Three 1 MB frames at 0, 0.1 and 0.2 s give 2 intervals over 0.2 s:
    // 10 frames/s and 10 MB/s.
    if (n == 0) {
        first_.store(now, std::memory_order_relaxed);
    } else {
        bytesAfterFirst_.fetch_add(bytes, std::memory_order_relaxed);
    }
    last_.store(now, std::memory_order_relaxed);
    // The release pairs with the acquire in frames(), so a reader that sees the new count also
    // sees first_ and last_ as stored before it.
    frames_.store(n + 1, std::memory_order_release);

    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    // head and tail only grow and are masked to find a slot; a difference above mask_ means the
    // ring is full. The entry is then dropped, but the totals above already include the frame.
    if (head - tail_.load(std::memory_order_acquire) > mask_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring_[head & mask_] = FrameEvent{number, arrived, bytes};
    // The release publishes the entry written just above to Drain, which loads head_ with acquire.
    head_.store(head + 1, std::memory_order_release);
}

std::optional<Rate> FrameRecorder::RunRate() const
{
    const std::uint64_t n = frames();
    if (n < 2) return std::nullopt;
    const Clock::duration span(last_.load(std::memory_order_relaxed) - first_.load(std::memory_order_relaxed));
    return RateOf(n - 1, bytesAfterFirst_.load(std::memory_order_relaxed), span);
}

void FrameRecorder::Reset()
{
    head_ = tail_ = 0;
    frames_ = bytesAfterFirst_ = dropped_ = 0;
    first_ = last_ = 0;
}

void FrameStatistics::Add(const FrameEvent& event)
{
    events_.push_back(event);
    if (window_ == Clock::duration::zero()) return;
    // At least two events are kept. The front is trimmed while the second-oldest arrived more than
    // `window` before the new event. With a 1 s window and events at 0, 0.5 and 1.2 s, adding 1.6
    // s removes 0 and keeps 0.5, the last event before the window start at 0.6 s.
    while (events_.size() > 2 && event.arrived - events_[1].arrived > window_)
        events_.pop_front();
}

std::optional<Rate> FrameStatistics::RecentRate(Clock::duration span) const
{
    if (events_.size() < 2) return std::nullopt;
    const Clock::time_point newest = events_.back().arrived;
    std::uint64_t intervals = 0, bytes = 0;
    std::size_t i = events_.size() - 1;
    for (; i > 0; --i) {
        // Walking back from the newest event, the loop stops before an interval that starts more
        // than `span` before the newest, but always takes at least one interval. Each interval
        // counts the bytes of its later frame.
        if (span != Clock::duration::zero() && newest - events_[i - 1].arrived > span && intervals != 0) break;
        ++intervals;
        bytes += events_[i].bytes;
    }
    // The duration runs from events_[i], the start of the oldest interval taken, to the newest
    // event.
    return RateOf(intervals, bytes, newest - events_[i].arrived);
}

std::vector<FrameStatistics::Second> FrameStatistics::Throughput() const
{
    std::vector<Second> seconds;
    if (events_.empty()) return seconds;
    const Clock::time_point origin = events_.front().arrived;
    struct Sum {
        std::uint64_t intervals = 0, bytes = 0;
        Clock::duration span{};
    };
    // One slot for each whole second from the first event up to the second of the last one.
    std::vector<Sum> sums(std::size_t(SecondsOf(events_.back().arrived - origin)) + 1);
    for (std::size_t i = 1; i < events_.size(); ++i) {
        // Each interval goes to the second in which it ends (an event at 1.3 s lands in slot 1)
        // and adds its own duration to that second's span.
        Sum& s = sums[std::size_t(SecondsOf(events_[i].arrived - origin))];
        ++s.intervals;
        s.bytes += events_[i].bytes;
        s.span += events_[i].arrived - events_[i - 1].arrived;
    }
    for (std::size_t k = 0; k < sums.size(); ++k)
        seconds.push_back(Second{double(k), RateOf(sums[k].intervals, sums[k].bytes, sums[k].span)});
    return seconds;
}

std::vector<double> FrameStatistics::IntervalsMs() const
{
    std::vector<double> ms;
    ms.reserve(events_.size());
    for (std::size_t i = 1; i < events_.size(); ++i)
        ms.push_back(SecondsOf(events_[i].arrived - events_[i - 1].arrived) * 1e3);
    return ms;
}

double Quantile(std::vector<double>& values, double q)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, counted from 1: ceil(q * n). With n = 10, q = 0.5 gives rank 5 (values[4]) and
    // q = 0.99 gives rank 10 (values[9]); q = 0 maps to values[0].
    const auto rank = static_cast<std::size_t>(std::ceil(q * double(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

std::optional<FrameStatistics::Summary> FrameStatistics::Intervals() const
{
    std::vector<double> ms = IntervalsMs();
    if (ms.empty()) return std::nullopt;
    Summary s;
    s.medianMs = Quantile(ms, 0.5);
    s.p99Ms = Quantile(ms, 0.99);
    // Quantile has sorted `ms`, so its last element is the maximum.
    s.maxMs = ms.back();
    return s;
}

std::vector<FrameStatistics::Gap> FrameStatistics::Gaps() const
{
    std::vector<Gap> gaps;
    const std::optional<Summary> summary = Intervals();
    if (!summary) return gaps;
    for (std::size_t i = 1; i < events_.size(); ++i) {
        const double ms = SecondsOf(events_[i].arrived - events_[i - 1].arrived) * 1e3;
        // The threshold is relative to this run's own median, so a steady 10 ms stream flags any
        // interval over 20 ms.
        if (ms > 2 * summary->medianMs) gaps.push_back(Gap{events_[i - 1].number, events_[i].number, ms});
    }
    return gaps;
}

}  // namespace camhost::frames
