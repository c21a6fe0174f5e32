// Continuous acquisition through the plug-in's device, measured side by side with references
// in the same run, against the simulated producer with its trace off:
//  - AcquisitionVsBareLoop: frames through the device to a counting callback against a bare
//    GenTL consumer loop (the grab thread's loop, made straight on the producer's functions)
//    on another port of the same producer, alternating bursts; per-frame costs and their
//    ratio, for 64 x 64 and 4096 x 4096 16-bit frames;
//  - EightCameras: eight devices streaming at once against one alone, and against a plain
//    memory copy of as many bytes;
//  - StartStopLatency: start and stop times (median and worst of many) with a producer that
//    ends the pending wait, and stop times with one that never does.
#include "BenchSupport.h"
#include "DeviceSetup.h"

#include "device/EuresysGrablinkDevice.h"
#include "gtlsim/control.h"
#include "plugin/EuresysGrablinkInterface.h"
#include "support/EnvGuard.h"
#include "support/SimConfig.h"
#include "zeb/Pixel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Grabber;
using bench::Setup;
using zeb::cam::CEuresysGrablinkDevice;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Frames taken after a start before timing begins: two passes through the four buffers, so
// that the producer's fresh buffers have been touched once (a start allocates them anew).
constexpr std::uint64_t kWarmUp = 8;

// Counts frames; marks the time of the frame that ends the warm-up and of the `target`-th
// frame after it.
struct Counter {
    std::atomic<std::uint64_t> frames{0};
    std::uint64_t warmUp = 0, target = 0;
    Clock::time_point first, last;
    std::mutex mutex;
    std::condition_variable reached;

    static bool Receive(void* context, const void*, unsigned int)
    {
        auto& c = *static_cast<Counter*>(context);
        const std::uint64_t n = c.frames.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n == c.warmUp + 1) c.first = Clock::now();
        if (n == c.warmUp + c.target + 1) {
            c.last = Clock::now();
            std::lock_guard<std::mutex> lock(c.mutex);
            c.reached.notify_all();
        }
        return true;
    }
    void Arm(std::uint64_t count, std::uint64_t skip = 0)
    {
        frames = 0;
        warmUp = skip;
        target = count;
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return reached.wait_for(lock, std::chrono::seconds(60), [&] { return frames.load() > warmUp + target; });
    }
};

// The grab thread's loop made straight on the producer's functions, on a port of its own
// (opened through the plug-in's library, which shares the system and interface handles with
// the devices).
struct BareLoop {
    bench::Producer& p;
    zeb::cam::GenTLLibrary& gentl;
    TL_HANDLE system = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE device = nullptr;
    DS_HANDLE stream = nullptr;
    EVENT_HANDLE event = nullptr;
    std::vector<BUFFER_HANDLE> buffers = std::vector<BUFFER_HANDLE>(4);

    BareLoop(bench::Producer& producer, zeb::cam::GenTLLibrary& library, const char* port, std::size_t size)
        : p(producer), gentl(library)
    {
        if (gentl.TLOpen(&system) != 0 || gentl.TLOpenInterface(system, "Grabber", &iface) != 0 ||
            gentl.IFOpenDevice(iface, port, DEVICE_ACCESS_EXCLUSIVE, &device) != 0 ||
            p.DevOpenDataStream(device, "Stream0", &stream) != 0)
            throw std::runtime_error("cannot open the bare loop's port");
        for (auto& b : buffers)
            p.DSAllocAndAnnounceBuffer(stream, size, nullptr, &b);
    }
    ~BareLoop()
    {
        for (auto b : buffers)
            p.DSRevokeBuffer(stream, b, nullptr, nullptr);
        p.DSClose(stream);
        gentl.DevClose(device);
        gentl.IFClose(iface);
        gentl.TLClose(system);
    }
    // Starts, takes the warm-up frames and one more, then `count` more; the time of those.
    Clock::duration Burst(std::uint64_t count)
    {
        for (auto b : buffers)
            p.DSQueueBuffer(stream, b);
        p.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event);
        p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
        Clock::time_point first;
        for (std::uint64_t n = 0; n <= kWarmUp + count; ++n) {
            if (!p.TakeFrame(stream, event)) throw std::runtime_error("no frame");
            if (n == kWarmUp) first = Clock::now();
        }
        const Clock::time_point last = Clock::now();
        p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
        p.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
        p.EventFlush(event);
        p.GCUnregisterEvent(stream, EVENT_NEW_BUFFER);
        p.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
        return last - first;
    }
};

// Per-frame cost through the device against the bare loop, in alternating bursts.
void AcquisitionVsBareLoop(benchmark::State& state)
{
    const auto side = static_cast<std::uint16_t>(state.range(0));
    const std::uint64_t burst = static_cast<std::uint64_t>(state.range(1));
    const std::size_t frameBytes = std::size_t(side) * side * 2;
    Setup s(Grabber(2, side, side));
    auto device = s.Open(0, side, side);
    BareLoop bare(s.producer, *s.lease.Instance(), "Port B", frameBytes);
    Counter counter;
    Clock::duration throughDevice{}, direct{};
    std::uint64_t frames = 0;
    for (auto _ : state) {
        counter.Arm(burst, kWarmUp);
        device->StartContinuous(&Counter::Receive, &counter);
        if (!counter.Wait()) {
            state.SkipWithError("the device delivered too few frames");
            break;
        }
        device->StopContinuous();
        throughDevice += counter.last - counter.first;
        direct += bare.Burst(burst);
        frames += burst;
    }
    if (frames == 0) return;
    const double deviceUs = Micros(throughDevice) / double(frames), bareUs = Micros(direct) / double(frames);
    state.counters["device_us_per_frame"] = deviceUs;
    state.counters["bare_us_per_frame"] = bareUs;
    state.counters["device_over_bare"] = deviceUs / bareUs;
    state.counters["frame_bytes"] = double(frameBytes);
}
BENCHMARK(AcquisitionVsBareLoop)->Args({64, 5000})->Args({4096, 16})->Iterations(10)->Unit(benchmark::kMillisecond);

// Streams `count` devices for `duration`; aggregate frames and bytes per second.
std::pair<double, double> Stream(std::vector<std::unique_ptr<CEuresysGrablinkDevice>>& devices, std::size_t count,
                                 std::chrono::milliseconds duration, std::size_t frameBytes)
{
    std::vector<Counter> counters(count);
    for (std::size_t i = 0; i < count; ++i) {
        counters[i].Arm(~std::uint64_t(0) - 1);
        devices[i]->StartContinuous(&Counter::Receive, &counters[i]);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all streams under way
    std::vector<std::uint64_t> before(count);
    for (std::size_t i = 0; i < count; ++i)
        before[i] = counters[i].frames.load();
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(duration);
    std::uint64_t frames = 0;
    for (std::size_t i = 0; i < count; ++i)
        frames += counters[i].frames.load() - before[i];
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    for (std::size_t i = 0; i < count; ++i)
        devices[i]->StopContinuous();
    return {double(frames) / seconds, double(frames) * double(frameBytes) / seconds};
}

void EightCameras(benchmark::State& state)
{
    const auto side = static_cast<std::uint16_t>(state.range(0));
    const std::size_t frameBytes = std::size_t(side) * side * 2;
    Setup s(Grabber(8, side, side));
    std::vector<std::unique_ptr<CEuresysGrablinkDevice>> devices;
    for (std::size_t i = 0; i < 8; ++i)
        devices.push_back(s.Open(i, side, side));
    // The same bytes copied by one thread, frame by frame through four buffers.
    std::vector<char> from(frameBytes, 1);
    std::vector<std::vector<char>> to(4, std::vector<char>(frameBytes));
    double one = 0, eight = 0, oneBytes = 0, eightBytes = 0, copyBytes = 0;
    for (auto _ : state) {
        auto [f1, b1] = Stream(devices, 1, std::chrono::milliseconds(500), frameBytes);
        auto [f8, b8] = Stream(devices, 8, std::chrono::milliseconds(500), frameBytes);
        const Clock::time_point t0 = Clock::now();
        std::size_t copies = 0;
        while (Clock::now() - t0 < std::chrono::milliseconds(500)) {
            std::memcpy(to[copies++ % 4].data(), from.data(), frameBytes);
            benchmark::ClobberMemory();
        }
        copyBytes += double(copies) * double(frameBytes) / std::chrono::duration<double>(Clock::now() - t0).count();
        one += f1;
        eight += f8;
        oneBytes += b1;
        eightBytes += b8;
    }
    const double n = double(state.iterations());
    state.counters["one_fps"] = one / n;
    state.counters["eight_fps"] = eight / n;
    state.counters["one_MBps"] = oneBytes / n / 1e6;
    state.counters["eight_MBps"] = eightBytes / n / 1e6;
    state.counters["eight_over_one"] = eight / one;
    state.counters["memcpy_MBps"] = copyBytes / n / 1e6;
    state.counters["eight_over_memcpy"] = eightBytes / copyBytes;
}
BENCHMARK(EightCameras)->Arg(64)->Arg(1024)->Iterations(2)->Unit(benchmark::kMillisecond);

// Start and stop times, median and worst of many; the producer ends the pending wait
// (range 0 = 0) or never does (1).
void StartStopLatency(benchmark::State& state)
{
    const bool neverEnd = state.range(0) != 0;
    const int runs = neverEnd ? 40 : 200;
    Setup s(Grabber(1, 640, 480));
    auto device = s.Open(0, 640, 480);
    auto addFaultRule = platform::resolve<simcore::control::AddFaultRuleFn>(s.producer.module, gtlsim::kAddFaultRule);
    auto clearFaults = platform::resolve<simcore::control::ClearFaultsFn>(s.producer.module, gtlsim::kClearFaults);
    if (neverEnd) addFaultRule("function = EventGetData\nmode = never_end");
    std::vector<double> starts, stops;
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            Counter counter;
            counter.Arm(2);
            const Clock::time_point t0 = Clock::now();
            device->StartContinuous(&Counter::Receive, &counter);
            const Clock::time_point t1 = Clock::now();
            counter.Wait();
            const Clock::time_point t2 = Clock::now();
            device->StopContinuous();
            const Clock::time_point t3 = Clock::now();
            starts.push_back(Micros(t1 - t0));
            stops.push_back(Micros(t3 - t2));
        }
    }
    clearFaults();
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["start_median_us"] = median(starts);
    state.counters["start_worst_us"] = *std::max_element(starts.begin(), starts.end());
    state.counters["stop_median_us"] = median(stops);
    state.counters["stop_worst_us"] = *std::max_element(stops.begin(), stops.end());
    state.counters["runs"] = double(starts.size());
}
BENCHMARK(StartStopLatency)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
