// The GenICam library under concurrent use, meant for ThreadSanitizer as much as for the
// native build: features read on one thread while another disconnects and connects the GenCP
// map (to the simulated camera, through the real serial library), or loads a description
// into a node map again.
#include "support/SerialControl.h"
#include "support/SimConfig.h"
#include "support/SimSerial.h"
#include "zeb/cam/gic/GenICam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using zeb::cam::gic::CGenICamGenCP;
using zeb::cam::gic::CNodeBridge;
using zeb::cam::gic::IGenICam;

constexpr int kCycles = 20;

// Ends the process when a test's threads do not finish in time: a deadlock would otherwise
// hold the test until ctest's own time-out, and say nothing about where.
class Watchdog {
public:
    explicit Watchdog(const char* what) : what_(what)
    {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; })) {
                std::fprintf(stderr, "%s did not end within 60 s: the threads wait for each other\n", what_);
                std::fflush(stderr);
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    const char* what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// Reads one integer feature of `map` over and over on a thread of its own until stopped.
class Reader {
public:
    Reader(IGenICam& map, const char* feature)
    {
        thread_ = std::thread([this, &map, feature] {
            while (!stop_) {
                long long value = 0;
                if (map.TryGetIntegerValue(feature, value)) ++succeeded_;
                ++attempts_;
            }
        });
    }
    ~Reader() { Stop(); }

    // Returns once the reader has finished another read after this call began.
    void AwaitProgress() const
    {
        const unsigned long before = attempts_;
        while (attempts_ < before + 2)
            std::this_thread::yield();
    }
    // Returns once a read has succeeded.
    void AwaitSuccess() const
    {
        while (succeeded_ == 0)
            std::this_thread::yield();
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    unsigned long Attempts() const { return attempts_; }
    unsigned long Succeeded() const { return succeeded_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> attempts_{0};
    std::atomic<unsigned long> succeeded_{0};
    std::thread thread_;
};

TEST(GenICamConcurrency, FeaturesAreReadWhileTheGenCPMapDisconnectsAndConnects)
{
    support::ScopedSimConfig config(
        support::SimConfig().Interface("Grabber").Device("Cam", {{"camera", "gencp"}, {"gencp_xml_format", "plain"}}));
    support::SerialControl control(0);
    support::SimSerial sim(control.SerialModule());
    sim.EnableTrace(false);
    auto map = std::make_unique<CGenICamGenCP>();
    map->Open(static_cast<int>(control.id()));
    map->DownloadXml(false);
    map->Connect();

    {
        Watchdog watchdog("reading features while disconnecting and connecting");
        Reader reader(*map, "Width");
        reader.AwaitSuccess();
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            map->Disconnect();
            reader.AwaitProgress();
            map->Connect();
            reader.AwaitProgress();
        }
        reader.Stop();
        EXPECT_GT(reader.Succeeded(), 0u);
        EXPECT_GE(reader.Attempts(), 4u * kCycles);
    }
    long long width = 0;
    EXPECT_TRUE(map->TryGetIntegerValue("Width", width));
    EXPECT_EQ(width, 2048);
}

// A port whose registers all read as the same value.
class ConstantPort : public zeb::cam::gic::IPort {
public:
    bool Read(unsigned long long, void* buffer, unsigned int length) override
    {
        auto* out = static_cast<unsigned char*>(buffer);
        for (unsigned int i = 0; i < length; ++i)
            out[i] = i == 0 ? 42 : 0;
        return true;
    }
    bool Write(unsigned long long, const void*, unsigned int) override { return true; }
};

TEST(GenICamConcurrency, FeaturesAreReadWhileTheDescriptionIsLoadedAgain)
{
    const std::string xml =
        "<RegisterDescription><Port Name=\"Device\"/>"
        "<IntReg Name=\"Value\"><Address>0x10</Address><Length>4</Length><AccessMode>RO</AccessMode>"
        "<pPort>Device</pPort></IntReg></RegisterDescription>";
    ConstantPort port;
    CNodeBridge bridge;
    bridge.LoadXMLFromString(xml.c_str(), "first.xml");
    bridge.Connect(&port, nullptr);
    {
        Watchdog watchdog("reading features while loading descriptions");
        Reader reader(bridge, "Value");
        reader.AwaitSuccess();
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            bridge.LoadXMLFromString(xml.c_str(), ("cycle" + std::to_string(cycle) + ".xml").c_str());
            reader.AwaitProgress();
            bridge.Connect(&port, nullptr);
            reader.AwaitProgress();
            EXPECT_GT(bridge.featureCount(), 0u);
        }
        reader.Stop();
        EXPECT_GT(reader.Succeeded(), 0u);
    }
    long long value = 0;
    EXPECT_TRUE(bridge.TryGetIntegerValue("Value", value));
    EXPECT_EQ(value, 42);
    EXPECT_STREQ(bridge.xmlFilename().c_str(), "cycle19.xml");
}

}  // namespace
