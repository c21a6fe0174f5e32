// Discovery on several threads while other holders take and drop producer leases: the producer
// is loaded and initialised once per period in which any lease exists, its system handle and
// each interface handle are opened once per period in which anyone holds them, and nothing is
// left open.
#include "gentl/GenTLLibraryRef.h"
#include "plugin/EuresysGrablinkInterface.h"
#include "support/EnvGuard.h"
#include "support/LogCapture.h"
#include "support/SimProducer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::IsEmpty;

// Lets every thread start at once.
class StartGate {
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Checks that the calls of `open` and `close` in the trace alternate, starting with an open,
// ending with a close, all successful: one open per period of use.
::testing::AssertionResult Alternate(const std::vector<support::TraceCall>& trace, const std::string& open,
                                     const std::string& close)
{
    bool isOpen = false;
    std::size_t periods = 0;
    for (const auto& call : trace) {
        if (call.function != open && call.function != close) continue;
        if (call.status != 0) return ::testing::AssertionFailure() << "failed: " << call.line;
        if (call.function == open) {
            if (isOpen) return ::testing::AssertionFailure() << "opened twice: " << call.line;
            isOpen = true;
            ++periods;
        } else {
            if (!isOpen) return ::testing::AssertionFailure() << "closed while not open: " << call.line;
            isOpen = false;
        }
    }
    if (isOpen) return ::testing::AssertionFailure() << "left open";
    if (periods == 0) return ::testing::AssertionFailure() << "never opened";
    return ::testing::AssertionSuccess() << periods << " periods";
}

TEST(DiscoveryConcurrency, LeasesAndHandlesAreSharedAcrossThreads)
{
    support::ScopedSimConfig config(support::SimConfig()
                                        .Interface("Grabber #0")
                                        .Device("Port A")
                                        .Device("Port B")
                                        .Interface("Grabber #1")
                                        .Device("Port A")
                                        .Device("Port B"));
    support::EnvGuard cti("EURESYS_GRABLINK_GENTL64_CTI", support::SimProducerPath());
    support::LogCapture log;
    support::SimProducer sim;

    constexpr int kScanners = 4, kScans = 50, kHolders = 2, kHolds = 100;
    StartGate gate;
    std::atomic<int> incomplete{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kScanners; ++t) {
        threads.emplace_back([&] {
            zeb::cam::CEuresysGrablinkInterface iface;
            gate.Wait();
            for (int n = 0; n < kScans; ++n) {
                std::atomic<int> found{0};
                iface.FindDevices(zeb::delegate<void(zeb::cam::SDeviceInfo)>::fromCallable(
                    [&found](zeb::cam::SDeviceInfo) { ++found; }));
                if (found != 4) ++incomplete;
            }
        });
    }
    for (int t = 0; t < kHolders; ++t) {
        threads.emplace_back([&, t] {
            gate.Wait();
            for (int n = 0; n < kHolds; ++n) {
                // A holder such as an open device: lease, system, its interface.
                zeb::cam::GenTLLibraryRef lease(support::SimProducerWidePath());
                auto* gentl = lease.Instance();
                auto system = gentl->OpenSystem();
                auto iface = gentl->OpenInterface(system.Get(), t == 0 ? "Grabber #0" : "Grabber #1");
                if (gentl->GetNumDevices(iface.Get()) != 2) ++incomplete;
            }
        });
    }
    gate.Open();
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(incomplete, 0);
    EXPECT_THAT(log.lines(), IsEmpty());
    auto trace = sim.Trace();
    EXPECT_TRUE(Alternate(trace, "GCInitLib", "GCCloseLib"));
    EXPECT_TRUE(Alternate(trace, "TLOpen", "TLClose"));
    // Each interface ID: never opened again in the producer while it is open.
    for (const char* id : {"Grabber #0", "Grabber #1"}) {
        SCOPED_TRACE(id);
        std::string handle;
        bool isOpen = false;
        for (const auto& call : trace) {
            if (call.function == "TLOpenInterface" && call.Has(std::string("id=\"") + id + "\"")) {
                ASSERT_EQ(call.status, 0) << call.line;
                ASSERT_FALSE(isOpen) << "opened twice: " << call.line;
                isOpen = true;
                handle = call.args.substr(call.args.find("hIface_out=") + 11);
            } else if (call.function == "IFClose" && isOpen && call.Has("hIface=" + handle)) {
                isOpen = false;
            } else if (call.function == "TLClose") {
                ASSERT_FALSE(isOpen) << "system closed with the interface open";
            }
        }
    }
    EXPECT_FALSE(sim.Initialized());
    EXPECT_EQ(sim.LeakCount(), 0u) << sim.LeakReport();
    EXPECT_EQ(sim.OrphanCount(), 0u) << sim.LeakReport();
}

}  // namespace
