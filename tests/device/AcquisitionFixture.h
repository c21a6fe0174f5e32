// Devices with their image path open, for the frame format and acquisition tests: port A of
// the simulated grabber configured for the test, and the producer's trace read as the calls
// that matter to a stream (the thread's waits and the node map's port reads left out).
#pragma once

#include "DeviceFixture.h"
#include "FrameSink.h"

#include "gtlsim/test_pattern.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devicetest {

class AcquisitionTest : public DeviceTest {
protected:
    // Port A with a line camera and these producer settings (frames as fast as buffers allow
    // unless they say otherwise), opened with its image path.
    TSharedPtr<IDevice> OpenStream(const SimConfig::Settings& portA = {})
    {
        SimConfig::Settings settings = {{"camera", "line"}};
        settings.insert(settings.end(), portA.begin(), portA.end());
        Configure(
            SimConfig().Interface(kInterfaceId).Device("Port A", settings).Device("Port B", {{"camera", "line"}}));
        TSharedPtr<IDevice> device = Create();
        EXPECT_TRUE(device->Open(Record(0), zeb::cam::kOpenStream));
        ClearTraces();
        return device;
    }

    // The stream's calls in order: the grab thread's waits and the port reads that the
    // grabber's node map makes around its writes are left out.
    std::vector<std::string> StreamCalls()
    {
        std::vector<std::string> names;
        for (const auto& call : producer().Trace())
            if (call.function != "EventGetData" && call.function != "GCReadPort") names.push_back(call.function);
        return names;
    }

    // The value of argument `name` in a trace line ("hBuffer_out=0x5100010" gives "0x5100010").
    static std::string Arg(const support::TraceCall& call, const std::string& name)
    {
        const std::string key = name + "=";
        std::size_t at = call.args.find(key);
        if (at == std::string::npos) return "";
        at += key.size();
        return call.args.substr(at, call.args.find(", ", at) - at);
    }

    // The buffer handles that a start announced, in order (a null one handed back is none).
    std::vector<std::string> Announced()
    {
        std::vector<std::string> handles;
        for (const auto& call : producer().Calls("DSAllocAndAnnounceBuffer"))
            if (call.status == 0 && Arg(call, "hBuffer_out") != "null") handles.push_back(Arg(call, "hBuffer_out"));
        return handles;
    }

    // The grabber register writes (address and value) of the trace, in order.
    std::vector<std::string> RegisterWrites()
    {
        std::vector<std::string> writes;
        for (const auto& call : producer().Calls("GCWritePort"))
            writes.push_back(Arg(call, "address") + "=" + Arg(call, "value"));
        return writes;
    }

    bool Logged(const std::string& line) const
    {
        for (const auto& l : log.lines())
            if (l == line) return true;
        return false;
    }

    // Runs `action` on a thread of its own and waits for it with a bound; an action that does
    // not return ends the test program, which would otherwise hang.
    static void Bounded(const char* what, std::function<void()> action)
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::thread runner([&] {
            action();
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            done.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
            std::fprintf(stderr, "%s did not return: the test cannot go on\n", what);
            std::abort();
        }
        lock.unlock();
        runner.join();
    }
};

// How many pixels of a 16-bit frame of the camera named `camera` differ from the simulated
// grabber's test pattern (its eight counter bytes aside); the first few are named in `where`.
inline std::size_t PatternMismatches(const std::vector<std::uint8_t>& frame, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t tapGeometry, const std::string& camera, std::string& where)
{
    if (frame.size() < std::size_t(width) * height * 2) {
        where = " frame of " + std::to_string(frame.size()) + " bytes";
        return std::size_t(width) * height;
    }
    std::uint64_t number = 0;
    std::memcpy(&number, frame.data(), 8);
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = (y == 0 ? 4 : 0); x < width; ++x) {
            const std::size_t at = (std::size_t(y) * width + x) * 2;
            const unsigned pixel = frame[at] | frame[at + 1] << 8;
            const unsigned expected =
                unsigned(gtlsim::pattern::Value(width, height, tapGeometry, number, x, y, camera.c_str())) << 8;
            if (pixel != expected && ++mismatches <= 3)
                where += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(pixel) + " not " +
                         std::to_string(expected);
        }
    return mismatches;
}

}  // namespace devicetest
