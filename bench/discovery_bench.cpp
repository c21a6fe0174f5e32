// Discovery over 16 interfaces of 8 devices: through the plug-in (records built and handed to
// a delegate, with the shared-handle registry) against a direct enumeration of the same IDs on
// the same producer, both with the producer kept loaded by a lease as an open device keeps it,
// and the simulator's trace off. DiscoveryRatio alternates the two and reports the ratio.
#include "BenchSupport.h"

#include "gentl/GenTLLibraryRef.h"
#include "plugin/EuresysGrablinkInterface.h"
#include "support/EnvGuard.h"
#include "support/SimConfig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr int kInterfaces = 16, kDevices = 8;

std::string Topology()
{
    std::string text = "[system]\n";
    for (int i = 0; i < kInterfaces; ++i) {
        text += "[interface]\nid = PC1633 - Grablink Full XR #" + std::to_string(i) + "\n";
        for (int j = 0; j < kDevices; ++j)
            text += "[device]\nid = Port " + std::string(1, char('A' + j)) + "\n";
    }
    return text;
}

// The producer set up for discovery and kept loaded for the benchmark's run.
struct DiscoverySetup {
    // Configured before the lease initialises the producer (members are built in order).
    support::ScopedSimConfig config{Topology()};
    support::EnvGuard cti{"EURESYS_GRABLINK_GENTL64_CTI", bench::ProducerPath()};
    bench::Producer producer;
    zeb::cam::GenTLLibraryRef lease{bench::ProducerWidePath()};
    zeb::cam::CEuresysGrablinkInterface iface;

    DiscoverySetup() { producer.Trace(false); }
};

std::size_t ThroughPlugin(DiscoverySetup& s)
{
    std::size_t found = 0;
    s.iface.FindDevices(
        zeb::delegate<void(zeb::cam::SDeviceInfo)>::fromCallable([&found](zeb::cam::SDeviceInfo) { ++found; }));
    return found;
}

std::string Id(bench::Producer& p, GC_ERROR (*query)(bench::Producer&, void*, std::uint32_t, char*, std::size_t*),
               void* handle, std::uint32_t index)
{
    std::size_t size = 0;
    query(p, handle, index, nullptr, &size);
    std::string id(size, '\0');
    query(p, handle, index, id.data(), &size);
    id.resize(size > 0 ? size - 1 : 0);
    return id;
}

std::size_t Direct(DiscoverySetup& s)
{
    bench::Producer& p = s.producer;
    std::size_t found = 0;
    TL_HANDLE system = nullptr;
    p.TLOpen(&system);
    std::uint32_t interfaces = 0;
    p.TLGetNumInterfaces(system, &interfaces);
    for (std::uint32_t i = 0; i < interfaces; ++i) {
        std::string interfaceId = Id(
            p,
            [](bench::Producer& q, void* h, std::uint32_t n, char* b, std::size_t* z) {
                return q.TLGetInterfaceID(h, n, b, z);
            },
            system, i);
        IF_HANDLE iface = nullptr;
        p.TLOpenInterface(system, interfaceId.c_str(), &iface);
        std::uint32_t devices = 0;
        p.IFGetNumDevices(iface, &devices);
        for (std::uint32_t j = 0; j < devices; ++j) {
            std::string deviceId = Id(
                p,
                [](bench::Producer& q, void* h, std::uint32_t n, char* b, std::size_t* z) {
                    return q.IFGetDeviceID(h, n, b, z);
                },
                iface, j);
            benchmark::DoNotOptimize(deviceId.data());
            ++found;
        }
        p.IFClose(iface);
    }
    p.TLClose(system);
    return found;
}

void DiscoveryThroughPlugin(benchmark::State& state)
{
    DiscoverySetup s;
    for (auto _ : state)
        if (ThroughPlugin(s) != kInterfaces * kDevices) state.SkipWithError("incomplete discovery");
    state.SetItemsProcessed(state.iterations() * kInterfaces * kDevices);
}
BENCHMARK(DiscoveryThroughPlugin)->UseRealTime();

void DiscoveryDirect(benchmark::State& state)
{
    DiscoverySetup s;
    for (auto _ : state)
        if (Direct(s) != kInterfaces * kDevices) state.SkipWithError("incomplete enumeration");
    state.SetItemsProcessed(state.iterations() * kInterfaces * kDevices);
}
BENCHMARK(DiscoveryDirect)->UseRealTime();

// Both in one run, alternating, so that the ratio compares like with like.
void DiscoveryRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    DiscoverySetup s;
    Clock::duration plugin{}, direct{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        ThroughPlugin(s);
        auto t1 = Clock::now();
        Direct(s);
        auto t2 = Clock::now();
        plugin += t1 - t0;
        direct += t2 - t1;
    }
    auto us = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / double(state.iterations());
    };
    state.counters["plugin_us"] = us(plugin);
    state.counters["direct_us"] = us(direct);
    state.counters["plugin_over_direct"] = us(plugin) / us(direct);
}
BENCHMARK(DiscoveryRatio)->UseRealTime();

}  // namespace
