// camhost view's frame path, measured:
//  - ViewerCallbackVsCopy: the frame callback (copy into the newest-frame slot, record the
//    frame) against a plain copy of the same bytes into buffers of the same number, with an
//    encoder taking pictures from the slot meanwhile; median and 99th percentile per frame;
//  - ViewerFourCameras: four cameras of 2048 x 1088 16-bit at 30 frames/s streaming through
//    the plug-in's devices into frame feeds while two browsers' worth of readers ask every
//    camera for its newest picture (JPEG) and its statistics: frames lost according to the
//    simulator's counters, and how many frames behind the newest the served picture was.
#include "DeviceSetup.h"

#include "gentl/GenTLTypes.h"
#include "gtlsim/control.h"
#include "frames/FrameStatistics.h"
#include "view/FrameFeed.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using camhost::frames::Quantile;
using camhost::view::FrameFeed;

constexpr std::uint32_t kWidth = 2048, kHeight = 1088;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 2;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void ViewerCallbackVsCopy(benchmark::State& state)
{
    FrameFeed feed;
    feed.Prepare(kWidth, kHeight);
    std::vector<std::uint8_t> frame(kFrameBytes);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::uint8_t(i * 7);
    std::vector<std::vector<std::uint8_t>> copies(3, std::vector<std::uint8_t>(kFrameBytes, 1));
    // A browser's encoder reading the slot all along.
    std::atomic<bool> done{false};
    std::thread encoder([&] {
        while (!done.load())
            feed.Newest(std::nullopt);
    });
    std::vector<double> callback, copy;
    std::size_t n = 0;
    for (auto _ : state) {
        // Alternating, so that both meet the same machine.
        Clock::time_point t0 = Clock::now();
        FrameFeed::OnFrame(&feed, frame.data(), unsigned(frame.size()));
        Clock::time_point t1 = Clock::now();
        std::memcpy(copies[n++ % 3].data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
        Clock::time_point t2 = Clock::now();
        callback.push_back(Micros(t1 - t0));
        copy.push_back(Micros(t2 - t1));
    }
    done = true;
    encoder.join();
    state.counters["callback_median_us"] = Quantile(callback, 0.5);
    state.counters["callback_p99_us"] = Quantile(callback, 0.99);
    state.counters["copy_median_us"] = Quantile(copy, 0.5);
    state.counters["copy_p99_us"] = Quantile(copy, 0.99);
    state.counters["p99_ratio"] = Quantile(callback, 0.99) / Quantile(copy, 0.99);
}
BENCHMARK(ViewerCallbackVsCopy)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The stream handles of the devices, read from the simulator's trace of their starts.
std::vector<DS_HANDLE> StartedStreams(bench::Producer& producer)
{
    auto count = platform::resolve<simcore::control::TraceCountFn>(producer.module, gtlsim::kTraceCount);
    auto line = platform::resolve<simcore::control::TraceLineFn>(producer.module, gtlsim::kTraceLine);
    std::vector<DS_HANDLE> streams;
    for (std::size_t i = 0; i < count(); ++i) {
        char text[512];
        std::size_t size = sizeof text;
        if (line(i, text, &size) != 1) continue;
        const std::string call(text);
        const std::size_t at = call.find("hStream=0x");
        if (call.rfind("DSStartAcquisition(", 0) == 0 && at != std::string::npos)
            streams.push_back(reinterpret_cast<DS_HANDLE>(std::stoull(call.substr(at + 8), nullptr, 16)));
    }
    return streams;
}

std::uint64_t StreamCount(bench::Producer& producer, DS_HANDLE stream, std::int32_t what)
{
    std::uint64_t value = 0;
    std::size_t size = sizeof value;
    std::int32_t type = 0;
    if (producer.DSGetInfo(stream, what, &type, &value, &size) != 0) return ~std::uint64_t(0);
    return value;
}

void ViewerFourCameras(benchmark::State& state)
{
    constexpr std::size_t kCameras = 4;
    const auto kBrowsers = static_cast<std::size_t>(state.range(1));
    const auto seconds = std::chrono::seconds(state.range(0));
    bench::Setup s(bench::Grabber(int(kCameras), kWidth, kHeight, "", 30));
    std::vector<std::unique_ptr<zeb::cam::CEuresysGrablinkDevice>> devices;
    std::vector<std::unique_ptr<FrameFeed>> feeds;
    for (std::size_t i = 0; i < kCameras; ++i) {
        devices.push_back(s.Open(i, kWidth, kHeight));
        feeds.push_back(std::make_unique<FrameFeed>());
    }
    std::uint64_t delivered = 0, underruns = 0, received = 0, encoded = 0;
    std::vector<double> allBehind, answers;  // frames between the served picture and the newest, at each answer
    for (auto _ : state) {
        s.producer.Trace(true);
        for (std::size_t i = 0; i < kCameras; ++i) {
            feeds[i]->Prepare(kWidth, kHeight);
            devices[i]->StartContinuous(&FrameFeed::OnFrame, feeds[i].get());
        }
        const std::vector<DS_HANDLE> streams = StartedStreams(s.producer);
        s.producer.Trace(false);
        std::vector<std::uint64_t> framesBefore(kCameras);
        for (std::size_t i = 0; i < kCameras; ++i)
            framesBefore[i] = feeds[i]->frames();
        // Each browser asks each camera for its newest picture as soon as it has shown the last,
        // and for the statistics once a second, as the page does.
        std::atomic<bool> done{false};
        std::atomic<std::uint64_t> newPictures{0};
        std::vector<std::vector<double>> behindOf(kBrowsers * kCameras), answerOf(kBrowsers * kCameras);
        std::vector<std::thread> browsers;
        for (std::size_t b = 0; b < kBrowsers; ++b) {
            for (std::size_t i = 0; i < kCameras; ++i) {
                browsers.emplace_back(
                    [&, i, &behind = behindOf[b * kCameras + i], &answer = answerOf[b * kCameras + i]] {
                        std::uint64_t last = 0;
                        Clock::time_point statistics = Clock::now();
                        while (!done.load()) {
                            const Clock::time_point asked = Clock::now();
                            auto picture = feeds[i]->Newest(std::nullopt);
                            const std::uint64_t newest = feeds[i]->frames();
                            answer.push_back(Micros(Clock::now() - asked) / 1e3);
                            if (picture) {
                                behind.push_back(double(newest - picture->number));
                                if (picture->number != last) ++newPictures;
                                last = picture->number;
                            }
                            if (Clock::now() - statistics >= std::chrono::seconds(1)) {
                                feeds[i]->Statistics();
                                statistics = Clock::now();
                            }
                            // A browser shows the picture before asking again: about a frame's time
                            // when nothing new came.
                            if (!picture || picture->number == last)
                                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        }
                    });
            }
        }
        std::this_thread::sleep_for(seconds);
        done = true;
        for (auto& t : browsers)
            t.join();
        for (std::size_t i = 0; i < streams.size(); ++i) {
            delivered += StreamCount(s.producer, streams[i], STREAM_INFO_NUM_DELIVERED);
            underruns += StreamCount(s.producer, streams[i], STREAM_INFO_NUM_UNDERRUN);
        }
        for (std::size_t i = 0; i < kCameras; ++i) {
            devices[i]->StopContinuous();
            received += feeds[i]->frames() - framesBefore[i];
        }
        for (const auto& list : behindOf)
            allBehind.insert(allBehind.end(), list.begin(), list.end());
        for (const auto& list : answerOf)
            answers.insert(answers.end(), list.begin(), list.end());
        encoded += newPictures;
    }
    const double total = double(seconds.count()) * double(state.iterations());
    state.counters["streams"] = double(kCameras);
    state.counters["browsers"] = double(kBrowsers);
    state.counters["frames_per_s_all_cameras"] = double(received) / total;
    state.counters["delivered_by_simulator"] = double(delivered);
    state.counters["received_by_callbacks"] = double(received);
    state.counters["lost_underruns"] = double(underruns);
    state.counters["pictures_served_per_s"] = double(allBehind.size()) / total;
    state.counters["new_pictures_per_s"] = double(encoded) / total;
    state.counters["answer_median_ms"] = Quantile(answers, 0.5);
    state.counters["answer_p99_ms"] = Quantile(answers, 0.99);
    state.counters["served_median_frames_behind"] = Quantile(allBehind, 0.5);
    state.counters["served_p99_frames_behind"] = Quantile(allBehind, 0.99);
    state.counters["served_max_frames_behind"] = Quantile(allBehind, 1.0);
    state.counters["served_over_2_behind"] =
        double(std::count_if(allBehind.begin(), allBehind.end(), [](double v) { return v > 2; }));
}
// Ten seconds without browsers, then with two: what the browsers' requests cost the cameras.
BENCHMARK(ViewerFourCameras)->Args({10, 0})->Args({10, 2})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
