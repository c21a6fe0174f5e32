// Discovery against the simulated grabber: the records delivered, the log lines, what a failure
// costs, and that every handle and the producer lease are released whichever way it ends.
#include "gentl/GenTLLibraryRef.h"
#include "plugin/EuresysGrablinkInterface.h"
#include "support/EnvGuard.h"
#include "support/LogCapture.h"
#include "support/SimProducer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using support::SimConfig;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zeb::cam::CEuresysGrablinkInterface;
using zeb::cam::SDeviceInfo;

// Prefixes of the two log lines the tests expect: this one for failures that end the interface
// scan, the next for failures confined to one interface; each is followed by the failure's text.
const char* const kInterfacesLine =
    "CEuresysGrablinkInterface::FindDevices: Caught exception while scanning for interfaces: ";
const char* const kDevicesLine =
    "CEuresysGrablinkInterface::FindDevices: Caught exception while scanning for devices: ";

// What a test reads from one delivered record.
struct Record {
    // Expected to be the interface ID and the device ID joined by one space.
    std::string name;
    unsigned interfaceIndex = 0;
    std::string interfaceId;
    unsigned deviceIndex = 0;
    std::string deviceId;
    unsigned baudRate = 0;
    long long control = -1, tapGeometry = -1;
    std::string interfaceName, busType, connectionType;
};

// Copies every field out of the delivered record into plain values, so later changes to the host's
// copy cannot alter what the test saw.
Record Read(SDeviceInfo& info)
{
    Record r;
    r.name = info.name.c_str();
    r.interfaceIndex = info.parameters["InterfaceIndex"].value().ToUInt32();
    r.interfaceId = info.parameters["InterfaceID"].value().ToString().c_str();
    r.deviceIndex = info.parameters["DeviceIndex"].value().ToUInt32();
    r.deviceId = info.parameters["DeviceID"].value().ToString().c_str();
    r.baudRate = info.parameters["BaudRate"].value().ToUInt32();
    r.control = info.parameters["Control"].value().getEnumValue();
    r.tapGeometry = info.parameters["TapGeometry"].value().getEnumValue();
    r.interfaceName = info.interfaceName.c_str();
    r.busType = info.busType.c_str();
    r.connectionType = info.connectionType.c_str();
    return r;
}

// Key such as "1/0 I1 D0": interface index, device index and name, so a list of keys shows both
// the order and which devices were skipped.
std::string Key(const Record& r)
{
    return std::to_string(r.interfaceIndex) + "/" + std::to_string(r.deviceIndex) + " " + r.name;
}

// Owns one interface object across runs, with the producer variable pointed at the simulated
// producer; records accumulate across runs until a test clears them.
class Discovery : public ::testing::Test {
protected:
    // Runs discovery against a producer with this configuration; the delegate records what it
    // receives and then runs `onRecord` (which may throw).
    bool Run(const SimConfig& config, const std::function<void(SDeviceInfo&)>& onRecord = {})
    {
        config_.reset();  // the earlier file and variable go first, so that they cannot come back
        config_ = std::make_unique<support::ScopedSimConfig>(config);
        return RunAgain(onRecord);
    }

    // Runs discovery with whatever configuration is already in place, as the tests that set
    // config_ themselves or hold their own lease need.
    bool RunAgain(const std::function<void(SDeviceInfo&)>& onRecord = {})
    {
        // Read comes before onRecord, so each record is captured as delivered even when the
        // callback then changes it or throws.
        auto found = zeb::delegate<void(SDeviceInfo)>::fromCallable([this, onRecord](SDeviceInfo info) {
            records.push_back(Read(info));
            if (onRecord) onRecord(info);
        });
        // Returns what FindDevices returns; the tests expect true even when scanning failed and
        // was logged.
        return iface.FindDevices(found);
    }

    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const auto& r : records)
            keys.push_back(Key(r));
        return keys;
    }

    void TearDown() override
    {
        // Whatever happened, discovery let go of the producer: no lease is left (so it was
        // closed), and nothing was left open in it.
        EXPECT_FALSE(sim.Initialized());
        EXPECT_EQ(sim.LeakCount(), 0u) << sim.LeakReport();
        EXPECT_EQ(sim.OrphanCount(), 0u) << sim.LeakReport();
    }

    support::EnvGuard cti{"EURESYS_GRABLINK_GENTL64_CTI", support::SimProducerPath()};
    support::LogCapture log;
    support::SimProducer sim;
    // Keeps the simulated configuration alive for the runs that follow; Run replaces it, tests
    // that use RunAgain set it directly.
    std::unique_ptr<support::ScopedSimConfig> config_;
    CEuresysGrablinkInterface iface;
    std::vector<Record> records;
};

// Two interfaces with two devices each, giving the four expected keys below.
SimConfig TwoByTwo()
{
    return SimConfig()
        .Interface("PC1633 - Grablink Full XR #0")
        .Device("Port A")
        .Device("Port B")
        .Interface("PC1633 - Grablink Full XR #1")
        .Device("Port A")
        .Device("Port B");
}

TEST_F(Discovery, DeliversOneRecordPerDeviceInProducerOrder)
{
    EXPECT_TRUE(Run(TwoByTwo()));
    EXPECT_THAT(Keys(),
                ElementsAre("0/0 PC1633 - Grablink Full XR #0 Port A", "0/1 PC1633 - Grablink Full XR #0 Port B",
                            "1/0 PC1633 - Grablink Full XR #1 Port A", "1/1 PC1633 - Grablink Full XR #1 Port B"));
    for (const auto& r : records) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.interfaceId,
                  r.interfaceIndex == 0 ? "PC1633 - Grablink Full XR #0" : "PC1633 - Grablink Full XR #1");
        EXPECT_EQ(r.deviceId, r.deviceIndex == 0 ? "Port A" : "Port B");
        EXPECT_EQ(r.baudRate, 38400u);
        EXPECT_EQ(r.control, 1);
        EXPECT_EQ(r.tapGeometry, 0);
        EXPECT_EQ(r.interfaceName, "EuresysGrablink");
        EXPECT_EQ(r.busType, "CameraLink");
        EXPECT_EQ(r.connectionType, "CameraLink");
    }
    EXPECT_THAT(log.lines(), IsEmpty());
    // Lists are read as they stand, no device is opened, every handle is closed.
    EXPECT_EQ(sim.Count("TLOpen"), 1u);
    EXPECT_EQ(sim.Count("TLClose"), 1u);
    EXPECT_EQ(sim.Count("TLOpenInterface"), 2u);
    EXPECT_EQ(sim.Count("IFClose"), 2u);
    EXPECT_EQ(sim.Count("TLUpdateInterfaceList") + sim.Count("IFUpdateDeviceList") + sim.Count("IFOpenDevice"), 0u);
    // The first interface's sequence in full, then only the ID, open and close of the second, then
    // the teardown with the system closed before the library.
    EXPECT_TRUE(support::InOrder(
        sim.Functions(),
        {"GCInitLib", "TLOpen", "TLGetNumInterfaces", "TLGetInterfaceID", "TLOpenInterface", "IFGetNumDevices",
         "IFGetDeviceID", "IFClose", "TLGetInterfaceID", "TLOpenInterface", "IFClose", "TLClose", "GCCloseLib"}));
}

// printf-style sequences, quotes, leading spaces, a tab and 500 dashes check that IDs are copied
// whole, not used as format strings, and not cut short.
TEST_F(Discovery, IdsKeepEveryCharacter)
{
    const std::string interfaceId = "  Grabber %s %d \"#1\" " + std::string(500, '-');
    const std::string device = "Port\tA %n";
    EXPECT_TRUE(Run(SimConfig().Interface(interfaceId).Device(device)));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, interfaceId + " " + device);
    EXPECT_EQ(records[0].interfaceId, interfaceId);
    EXPECT_EQ(records[0].deviceId, device);
}

TEST_F(Discovery, EmptyProducerOrInterfaceDeliversNothingAndLogsNothing)
{
    EXPECT_TRUE(Run(SimConfig()));
    // Run twice: the empty producer adds no records, so the only key comes from this run. Full is
    // interface 1 because empty interfaces still take an index.
    EXPECT_TRUE(Run(SimConfig().Interface("Empty").Interface("Full").Device("Port A").Interface("Empty too")));
    EXPECT_THAT(Keys(), ElementsAre("1/0 Full Port A"));
    EXPECT_THAT(log.lines(), IsEmpty());
}

// Each case injects one fault into a three-interface producer; the run still returns true, the
// faulty interface loses only its remaining devices, and interfaces after it keep their own
// indices.
TEST_F(Discovery, FailuresWithinAnInterfaceSkipOnlyThatInterface)
{
    struct Case {
        const char* name;
        std::string rule;
        std::vector<std::string> keys;
        std::string line;
    };
    const auto interfaces = SimConfig()
                                .Interface("I0")
                                .Device("D0")
                                .Device("D1")
                                .Interface("I1")
                                .Device("D0")
                                .Device("D1")
                                .Interface("I2")
                                .Device("D0");
    // For TLOpenInterface and IFGetNumDevices, call 2 belongs to I1, so all of I1 disappears while
    // I2 keeps index 2.
    const Case cases[] = {
        {"interface does not open",
         "function = TLOpenInterface\ncall = 2\nstatus = -1007",
         {"0/0 I0 D0", "0/1 I0 D1", "2/0 I2 D0"},
         "GenTL: Invalid ID"},
        {"device count fails",
         "function = IFGetNumDevices\ncall = 2\nstatus = -1010",
         {"0/0 I0 D0", "0/1 I0 D1", "2/0 I2 D0"},
         "GenTL: IO"},
        // Calls of IFGetDeviceID: I0 takes 1 to 4, I1 starts with 5 and 6 (D0), then 7 (D1).
        {"device ID fails",
         "function = IFGetDeviceID\ncall = 7\nstatus = -1006",
         {"0/0 I0 D0", "0/1 I0 D1", "1/0 I1 D0", "2/0 I2 D0"},
         "GenTL: Invalid Handle"},
        // A producer that reports no room for an ID: the device cannot be named, so it is skipped.
        {"device ID size 0",
         "function = IFGetDeviceID\nmode = size_zero\nindex = 1",
         {"0/0 I0 D0", "1/0 I1 D0", "2/0 I2 D0"},
         "GenTL: No Data"},
    };
    // Faults, records and the log are reset per case, while the fixture's interface object is
    // reused, so state from one case must not reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        records.clear();
        log.clear();
        sim.ClearFaults();
        sim.AddFaultRule(c.rule);
        EXPECT_TRUE(Run(interfaces));
        EXPECT_EQ(Keys(), c.keys);
        // With index 1 faulted, D1 of I0 and D1 of I1 both fail and are each logged once, leaving
        // keys 0/0, 1/0 and 2/0.
        const std::size_t failures =
            std::string(c.name) == "device ID size 0" ? 2 : 1;  // I0 and I1 both have an index 1
        EXPECT_EQ(log.lines(), std::vector<std::string>(failures, kDevicesLine + c.line));
        EXPECT_FALSE(sim.Initialized());
        EXPECT_EQ(sim.LeakCount(), 0u) << sim.LeakReport();
    }
}

// Faults before or during the interface list end the whole scan with one line; devices already
// delivered from interface 0 stay delivered and Run still returns true.
TEST_F(Discovery, FailuresOfTheInterfaceScanEndIt)
{
    struct Case {
        const char* name;
        std::string rule;
        std::vector<std::string> keys;
        std::string line;
    };
    // The first three cases fail before any interface is read, so no records are delivered.
    const Case cases[] = {
        {"producer does not initialise", "function = GCInitLib\nstatus = -1010", {}, "GenTL: IO"},
        {"system does not open", "function = TLOpen\nstatus = -1005", {}, "GenTL: Access Denied"},
        {"interface count fails", "function = TLGetNumInterfaces\nstatus = -1010", {}, "GenTL: IO"},
        // The third call is the size query of interface 1's ID.
        {"ID of interface 1 fails",
         "function = TLGetInterfaceID\ncall = 3\nstatus = -1017",
         {"0/0 I0 D0", "0/1 I0 D1"},
         "GenTL: Invalid Index"},
        {"ID of interface 1 grows",
         "function = TLGetInterfaceID\nmode = size_grows\nindex = 1",
         {"0/0 I0 D0", "0/1 I0 D1"},
         "GenTL: Buffer Too Small"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        records.clear();
        log.clear();
        sim.ClearFaults();
        sim.AddFaultRule(c.rule);
        EXPECT_TRUE(Run(SimConfig().Interface("I0").Device("D0").Device("D1").Interface("I1").Device("D0")));
        EXPECT_EQ(Keys(), c.keys);
        EXPECT_THAT(log.lines(), ElementsAre(kInterfacesLine + c.line));
        EXPECT_FALSE(sim.Initialized());
        EXPECT_EQ(sim.LeakCount(), 0u) << sim.LeakReport();
    }
}

// A producer that cannot be loaded or initialised is logged once per run with the scan prefix and
// delivers nothing.
TEST_F(Discovery, UnloadableProducerIsLoggedAndFindsNothing)
{
    struct Case {
        const char* name;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"missing file", support::SimProducerPath("no_such_producer")},
        {"variable unset", std::nullopt},
        {"producer without GCInitLib", support::SimProducerPath("grablink_sim_no_initlib")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        if (c.path) {
            cti.Set(*c.path);
        } else {
            cti.Unset();
        }
        // Run replaces the configuration each time, yet no producer function is reached.
        EXPECT_TRUE(Run(TwoByTwo()));
        EXPECT_THAT(records, IsEmpty());
        EXPECT_THAT(log.lines(),
                    ElementsAre(std::string(kInterfacesLine) + (std::string(c.name) == "producer without GCInitLib"
                                                                    ? "GenTL: Not Initialized"
                                                                    : "failed to load cti library")));
    }
    // An empty trace over all three cases shows the simulated producer's functions were never
    // entered.
    EXPECT_TRUE(sim.Trace().empty());
}

TEST_F(Discovery, UsesTheLoadedProducerWhenTheVariableIsGone)
{
    // Configuration is set directly and RunAgain used, because the test's own lease has to exist
    // before discovery runs.
    config_ = std::make_unique<support::ScopedSimConfig>(TwoByTwo());
    {
        zeb::cam::GenTLLibraryRef deviceLease(support::SimProducerWidePath());  // as an open device holds one
        // With the variable gone, discovery can only succeed through the producer that the lease
        // already loaded.
        cti.Unset();
        EXPECT_TRUE(RunAgain());
        EXPECT_EQ(records.size(), 4u);
        EXPECT_TRUE(sim.Initialized());  // the device's lease keeps it
    }
    // A single GCInitLib shows discovery joined the device's lease rather than initialising a
    // second time.
    EXPECT_EQ(sim.Count("GCInitLib"), 1u);
    EXPECT_THAT(log.lines(), IsEmpty());
}

// A device holds the system, interface #1 and the device itself open; discovery must reuse those
// handles rather than open its own.
TEST_F(Discovery, SharesTheHandlesOfAnOpenDevice)
{
    config_ = std::make_unique<support::ScopedSimConfig>(TwoByTwo());
    {
        zeb::cam::GenTLLibraryRef deviceLease(support::SimProducerWidePath());
        auto* gentl = deviceLease.Instance();
        auto system = gentl->OpenSystem();
        auto deviceIface = gentl->OpenInterface(system.Get(), "PC1633 - Grablink Full XR #1");
        auto device = gentl->OpenDevice(deviceIface.Get(), "Port B", DEVICE_ACCESS_EXCLUSIVE);

        EXPECT_TRUE(RunAgain());
        EXPECT_EQ(records.size(), 4u);  // the open device is listed too
        EXPECT_EQ(sim.Count("TLOpen"), 1u);
        EXPECT_EQ(sim.Count("TLOpenInterface"), 2u);  // one per interface ID, shared with the device
        EXPECT_EQ(sim.Count("TLClose"), 0u);
        // Of the two interfaces discovery used, only #0 is closed; #1 stays open for the device,
        // and the system likewise is not closed.
        EXPECT_EQ(sim.Calls("IFClose").size(), 1u);  // only the interface the device does not use
        // The device's handles still work.
        EXPECT_EQ(gentl->GetNumDevices(deviceIface.Get()), 2u);
        EXPECT_NE(gentl->GetDevicePort(device.Get()), nullptr);
    }
    EXPECT_THAT(log.lines(), IsEmpty());
}

// The first record's callback throws: that interface's remaining device is skipped and logged,
// while interface 1 is scanned in full.
TEST_F(Discovery, ExceptionFromTheHostSkipsTheRestOfThatInterface)
{
    int calls = 0;
    EXPECT_TRUE(Run(TwoByTwo(), [&](SDeviceInfo& info) {
        // A record changed by the host stays the host's: later records keep the defaults.
        info.parameters["BaudRate"].setValue(zeb::CVariant(115200u));
        if (++calls == 1) throw std::runtime_error("host refused the record");
    }));
    EXPECT_THAT(Keys(),
                ElementsAre("0/0 PC1633 - Grablink Full XR #0 Port A", "1/0 PC1633 - Grablink Full XR #1 Port A",
                            "1/1 PC1633 - Grablink Full XR #1 Port B"));
    // Every record, the first included, was read before its callback set 115200, so a changed
    // value here could only come from an altered template.
    for (const auto& r : records)
        EXPECT_EQ(r.baudRate, 38400u);
    EXPECT_THAT(log.lines(), ElementsAre(std::string(kDevicesLine) + "host refused the record"));
}

// A thrown int is not logged; it leaves FindDevices, and the trace shows the handles were closed
// on the way out.
TEST_F(Discovery, ForeignExceptionLeavesAfterReleasingEverything)
{
    EXPECT_THROW(Run(TwoByTwo(), [](SDeviceInfo&) { throw 42; }), int);
    // Only the first record was read before the throw.
    EXPECT_EQ(records.size(), 1u);
    EXPECT_THAT(log.lines(), IsEmpty());
    // Interface, system and library are closed in that order after the last device ID call, during
    // the unwinding.
    EXPECT_TRUE(support::InOrder(sim.Functions(), {"IFGetDeviceID", "IFClose", "TLClose", "GCCloseLib"}));
}

}  // namespace
