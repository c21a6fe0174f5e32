// The lease on the process's one producer: sharing, the load and reload cycle, failures.
#include "ProducerFixture.h"

#include "gentl/GenTLLibraryRef.h"

namespace gentltest {
namespace {

using zeb::cam::GenTLLibraryRef;

TEST(GenTLLibraryRef, LeasesShareOneProducerLoadedFromTheFirstPath)
{
    support::ScopedSimConfig config(SimConfig().Interface("A").Device("B"));
    support::SimProducer sim;
    {
        GenTLLibraryRef first(support::SimProducerWidePath());
        GenTLLibraryRef second(L"path of no producer at all.cti");  // ignored: one is loaded
        ASSERT_NE(first.Instance(), nullptr);
        EXPECT_EQ(first.Instance(), second.Instance());
        EXPECT_EQ(sim.Count("GCInitLib"), 1u);
    }
    EXPECT_EQ(sim.Functions(), (std::vector<std::string>{"GCInitLib", "GCCloseLib"}));
    EXPECT_EQ(sim.LeakCount(), 0u);
}

TEST(GenTLLibraryRef, LastLeaseUnloadsAndTheNextLoadsAfresh)
{
    support::ScopedSimConfig config(SimConfig().Interface("A").Device("B"));
    {
        support::SimProducer sim;
        for (int cycle = 0; cycle < 2; ++cycle) {
            GenTLLibraryRef lease(support::SimProducerWidePath());
            EXPECT_TRUE(sim.Initialized());
        }
        EXPECT_EQ(sim.Functions(), (std::vector<std::string>{"GCInitLib", "GCCloseLib", "GCInitLib", "GCCloseLib"}));
        EXPECT_EQ(sim.InitCount(), 2u);
    }
    // With nobody else holding the file, the last lease really unloads it: a later load finds
    // a copy that has never been initialised.
    {
        GenTLLibraryRef lease(support::SimProducerWidePath());
    }
    support::SimProducer fresh;
    EXPECT_EQ(fresh.InitCount(), 0u);
}

TEST(GenTLLibraryRef, FailedLoadLeavesNoLeaseBehind)
{
    support::ScopedSimConfig config(SimConfig().Interface("A").Device("B"));
    support::SimProducer sim;
    EXPECT_EQ(ErrorOf([] { GenTLLibraryRef lease(L""); }), "failed to load cti library");
    sim.AddFaultRule("function = GCInitLib\ncall = 1\nstatus = -1005");
    EXPECT_EQ(ErrorOf([] { GenTLLibraryRef lease(support::SimProducerWidePath()); }), "GenTL: Access Denied");
    {
        GenTLLibraryRef lease(support::SimProducerWidePath());  // tries again, from its own path
        EXPECT_NE(lease.Instance(), nullptr);
    }
    EXPECT_EQ(sim.Functions(), (std::vector<std::string>{"GCInitLib", "GCCloseLib", "GCInitLib", "GCCloseLib"}));
}

}  // namespace
}  // namespace gentltest
