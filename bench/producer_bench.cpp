// The simulated producer's delivery rate to a direct consumer loop: the loop the plug-in's grab
// thread runs (wait for a filled buffer, read its address and size, queue it again), made
// straight on the producer's exported functions, with the simulator's trace off. The frame
// thread fills each buffer with the test pattern, so large frames measure memory bandwidth; a
// plain copy of the same size is measured beside it for reference.
#include "BenchSupport.h"
#include "support/SimConfig.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using bench::Producer;

void ProducerDelivery(benchmark::State& state)
{
    const auto width = state.range(0), height = state.range(1), bufferCount = state.range(2);
    const std::size_t payload = std::size_t(width) * std::size_t(height);
    const support::ScopedSimConfig config(
        "[system]\nframe_rate = max\n[interface]\nid = Grabber\n[device]\nid = Port A\nwidth = " +
        std::to_string(width) + "\nheight = " + std::to_string(height) + "\npixel_format = Mono8\n");
    Producer p;
    p.Trace(false);
    TL_HANDLE system = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE device = nullptr;
    DS_HANDLE stream = nullptr;
    EVENT_HANDLE event = nullptr;
    if (p.GCInitLib() != 0 || p.TLOpen(&system) != 0 || p.TLOpenInterface(system, "Grabber", &iface) != 0 ||
        p.IFOpenDevice(iface, "Port A", DEVICE_ACCESS_EXCLUSIVE, &device) != 0 ||
        p.DevOpenDataStream(device, "Stream0", &stream) != 0) {
        state.SkipWithError("cannot open the simulated grabber");
        return;
    }
    std::vector<BUFFER_HANDLE> buffers(static_cast<std::size_t>(bufferCount));
    for (auto& b : buffers)
        p.DSAllocAndAnnounceBuffer(stream, payload, nullptr, &b);
    for (auto b : buffers)
        p.DSQueueBuffer(stream, b);
    p.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event);
    p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);

    for (auto _ : state) {
        if (!p.TakeFrame(stream, event)) {
            state.SkipWithError("no frame delivered");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * std::int64_t(payload));
    state.counters["frame_bytes"] = double(payload);

    p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
    p.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
    p.GCUnregisterEvent(stream, EVENT_NEW_BUFFER);
    for (auto b : buffers)
        p.DSRevokeBuffer(stream, b, nullptr, nullptr);
    p.DSClose(stream);
    p.DevClose(device);
    p.IFClose(iface);
    p.TLClose(system);
    p.GCCloseLib();
}
// width, height (Mono8), buffers
BENCHMARK(ProducerDelivery)->Args({64, 64, 4})->Args({64, 64, 16})->Args({4096, 4096, 4})->UseRealTime();

// A plain copy of a frame into four buffers in turn (as the frames rotate through four
// buffers), for the memory bandwidth of this machine.
void FrameCopyReference(benchmark::State& state)
{
    const std::size_t size = std::size_t(state.range(0));
    std::vector<char> from(size, 1);
    std::vector<std::vector<char>> to(4, std::vector<char>(size));
    std::size_t next = 0;
    for (auto _ : state) {
        std::memcpy(to[next++ % 4].data(), from.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}
BENCHMARK(FrameCopyReference)->Arg(64 * 64)->Arg(4096 * 4096);

}  // namespace
