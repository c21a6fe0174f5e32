// What camhost's grab and view share about frames: the newest-frame slot between the grab
// thread and a reader, and the statistics of a run (rates over the intervals between
// frames, per-second throughput, interval quantiles and gaps).
#include "frames/FrameSlot.h"
#include "frames/FrameStatistics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using camhost::frames::Clock;
using camhost::frames::FrameEvent;
using camhost::frames::FrameRecorder;
using camhost::frames::FrameSlot;
using camhost::frames::FrameStatistics;
using std::chrono::milliseconds;

std::vector<std::uint8_t> FrameOf(std::uint64_t number, std::size_t size)
{
    return std::vector<std::uint8_t>(size, std::uint8_t(number));
}

TEST(FrameSlot, NothingToTakeBeforeTheFirstFrame)
{
    FrameSlot slot;
    slot.Reserve(16);
    FrameSlot::Frame frame;
    EXPECT_FALSE(slot.Take(frame));
}

TEST(FrameSlot, TheNewestFrameWinsAndStaysUntilANewerOne)
{
    FrameSlot slot;
    slot.Reserve(16);
    for (std::uint64_t n = 1; n <= 3; ++n)
        slot.Put(FrameOf(n, 16).data(), 16, n);
    FrameSlot::Frame frame;
    ASSERT_TRUE(slot.Take(frame));
    EXPECT_EQ(frame.number, 3u);
    EXPECT_EQ(frame.data[15], 3);
    ASSERT_TRUE(slot.Take(frame));
    EXPECT_EQ(frame.number, 3u);
    slot.Put(FrameOf(4, 16).data(), 16, 4);
    ASSERT_TRUE(slot.Take(frame));
    EXPECT_EQ(frame.number, 4u);
    // Reserve forgets every frame.
    slot.Reserve(16);
    EXPECT_FALSE(slot.Take(frame));
}

TEST(FrameSlot, CutsAFrameLargerThanItsRoom)
{
    FrameSlot slot;
    slot.Reserve(8);
    slot.Put(FrameOf(1, 12).data(), 12, 1);
    slot.Put(FrameOf(2, 6).data(), 6, 2);
    FrameSlot::Frame frame;
    ASSERT_TRUE(slot.Take(frame));
    EXPECT_EQ(frame.size, 6u);
    EXPECT_EQ(slot.cut(), 1u);
}

// A reader taking while frames arrive sees whole frames, never older than the last it saw.
TEST(FrameSlot, AReaderSeesWholeFramesInOrderWhileFramesArrive)
{
    constexpr std::size_t kSize = 4096;
    constexpr std::uint64_t kFrames = 20000;
    FrameSlot slot;
    slot.Reserve(kSize);
    std::atomic<bool> done{false};
    std::thread grab([&] {
        std::vector<std::uint8_t> frame(kSize);
        for (std::uint64_t n = 1; n <= kFrames; ++n) {
            std::fill(frame.begin(), frame.end(), std::uint8_t(n));
            slot.Put(frame.data(), kSize, n);
        }
        done = true;
    });
    std::uint64_t last = 0, taken = 0;
    FrameSlot::Frame frame;
    while (!done || last < kFrames) {
        if (!slot.Take(frame)) continue;
        ASSERT_GE(frame.number, last);
        for (std::size_t i = 0; i < kSize; ++i)
            ASSERT_EQ(frame.data[i], std::uint8_t(frame.number)) << "frame " << frame.number << " byte " << i;
        last = frame.number;
        ++taken;
    }
    grab.join();
    EXPECT_EQ(last, kFrames);
    EXPECT_GT(taken, 0u);
}

// Events of frames 1.. at the given offsets in milliseconds, of 1000 bytes each.
std::vector<FrameEvent> Events(const std::vector<int>& offsetsMs)
{
    const Clock::time_point origin = Clock::now();
    std::vector<FrameEvent> events;
    for (std::size_t i = 0; i < offsetsMs.size(); ++i)
        events.push_back(FrameEvent{i + 1, origin + milliseconds(offsetsMs[i]), 1000});
    return events;
}

TEST(FrameStatistics, RatesComeFromTheIntervalsBetweenFrames)
{
    const struct {
        std::vector<int> offsetsMs;
        bool rate;
        double fps, megabytesPerSecond;
    } cases[] = {
        {{}, false, 0, 0},
        {{0}, false, 0, 0},                 // one frame: no interval, no rate
        {{0, 10, 20, 30}, true, 100, 0.1},  // three intervals of 10 ms, the first frame's bytes not counted
        {{0, 50}, true, 20, 0.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.offsetsMs));
        FrameRecorder recorder;
        FrameStatistics statistics;
        for (const FrameEvent& e : Events(c.offsetsMs)) {
            recorder.Record(e.number, e.bytes, e.arrived);
            statistics.Add(e);
        }
        for (const auto& rate : {recorder.RunRate(), statistics.RecentRate()}) {
            ASSERT_EQ(rate.has_value(), c.rate);
            if (!c.rate) continue;
            EXPECT_NEAR(rate->framesPerSecond, c.fps, 1e-6);
            EXPECT_NEAR(rate->megabytesPerSecond, c.megabytesPerSecond, 1e-9);
        }
    }
}

TEST(FrameStatistics, RecentRateCoversOnlyTheLastSpan)
{
    FrameStatistics statistics;
    // Slow frames (100 ms apart), then fast ones (10 ms apart) for the last 50 ms.
    for (const FrameEvent& e : Events({0, 100, 200, 210, 220, 230, 240, 250}))
        statistics.Add(e);
    EXPECT_NEAR(statistics.RecentRate(milliseconds(50))->framesPerSecond, 100, 1e-6);
    EXPECT_NEAR(statistics.RecentRate()->framesPerSecond, 7 / 0.25, 1e-6);
}

TEST(FrameStatistics, IntervalQuantilesAndGapsWithTheirFrames)
{
    FrameStatistics statistics;
    for (const FrameEvent& e : Events({0, 10, 20, 30, 80, 90, 100}))
        statistics.Add(e);
    const auto summary = statistics.Intervals();
    ASSERT_TRUE(summary);
    EXPECT_NEAR(summary->medianMs, 10, 1e-6);
    EXPECT_NEAR(summary->maxMs, 50, 1e-6);
    EXPECT_NEAR(summary->p99Ms, 50, 1e-6);
    const auto gaps = statistics.Gaps();
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].before, 4u);
    EXPECT_EQ(gaps[0].after, 5u);
    EXPECT_NEAR(gaps[0].ms, 50, 1e-6);
}

TEST(FrameStatistics, ThroughputSecondBySecond)
{
    FrameStatistics statistics;
    // Ten frames a second for the first second, none in the second, two in the third.
    std::vector<int> offsets;
    for (int i = 0; i < 10; ++i)
        offsets.push_back(i * 100);
    offsets.push_back(2500);
    offsets.push_back(2600);
    for (const FrameEvent& e : Events(offsets))
        statistics.Add(e);
    const auto seconds = statistics.Throughput();
    ASSERT_EQ(seconds.size(), 3u);
    EXPECT_NEAR(seconds[0].rate->framesPerSecond, 10, 1e-6);
    EXPECT_FALSE(seconds[1].rate);
    // The interval of 1600 ms that ends in the third second, and one of 100 ms.
    EXPECT_NEAR(seconds[2].rate->framesPerSecond, 2 / 1.7, 1e-6);
}

TEST(FrameStatistics, AWindowKeepsTheLastFramesOnly)
{
    FrameStatistics statistics(milliseconds(100));
    for (const FrameEvent& e : Events({0, 50, 100, 150, 200, 250}))
        statistics.Add(e);
    // The frames of the last 100 ms and the one before them.
    ASSERT_EQ(statistics.size(), 4u);
    EXPECT_EQ(statistics.events().front().number, 3u);
}

TEST(FrameRecorder, DropsWhatFindsTheRingFullAndKeepsItsTotals)
{
    FrameRecorder recorder(4);
    for (const FrameEvent& e : Events({0, 10, 20, 30, 40, 50}))
        recorder.Record(e.number, e.bytes, e.arrived);
    EXPECT_EQ(recorder.dropped(), 2u);
    EXPECT_EQ(recorder.frames(), 6u);
    std::vector<std::uint64_t> drained;
    recorder.Drain([&](const FrameEvent& e) { drained.push_back(e.number); });
    EXPECT_EQ(drained, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_NEAR(recorder.RunRate()->framesPerSecond, 100, 1e-6);
}

}  // namespace
