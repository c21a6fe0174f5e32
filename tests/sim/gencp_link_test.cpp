// The simulated GenCP camera's side of the link: baud-rate switches with their confirm,
// garbage between mismatched rates, the heartbeat, and wire timing. Time-outs are let pass
// with the simulator's clock, never waited for.
#include "GenCPCameraPort.h"

#include "clser/ClTypes.h"
#include "support/Paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using gencptest::CameraPort;
using gencptest::OneCamera;
using namespace support::gencp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::uint64_t kCurrentBaudrate = 0x10004;
constexpr std::uint64_t kAccessPrivilege = 0x204;
constexpr std::uint64_t kDeviceConfiguration = 0x1E0;

std::string U32(std::uint32_t value) { return BigEndian(value, 4); }

// Sends a command that the camera must not understand: nothing comes back, and the camera
// records no command, only discarded bytes.
void ExpectNotUnderstood(CameraPort& cam)
{
    std::size_t commands = cam.sim().Calls("gencp").size();
    std::size_t discarded = cam.sim().Calls("gencp_discarded").size();
    cam.Send(ReadMem(cam.NextId(), 0x0, 4));
    EXPECT_EQ(cam.Available(), 0u);
    EXPECT_EQ(cam.sim().Calls("gencp").size(), commands);
    EXPECT_EQ(cam.sim().Calls("gencp_discarded").size(), discarded + 1);
}

// Switches camera and port to `flag` the way a host does: the write at the old rate, then
// the port, then the confirm at the new rate.
void Switch(CameraPort& cam, std::uint32_t flag)
{
    EXPECT_EQ(cam.Write(kCurrentBaudrate, U32(flag)).status, 0);
    cam.SetPortRate(flag);
    EXPECT_EQ(cam.Write(kCurrentBaudrate, U32(flag)).status, 0);
}

TEST(GenCPLink, BaudSwitchAcknowledgesAtTheOldRateAndNeedsAConfirm)
{
    CameraPort cam(OneCamera({{"gencp_confirm_ms", "10000"}}));
    EXPECT_EQ(cam.Write(kDeviceConfiguration, BigEndian(0, 8)).status, 0);  // no heartbeat here
    EXPECT_EQ(cam.Value(0x10000), 0x1Fu);
    EXPECT_EQ(cam.Value(kCurrentBaudrate), 0x01u);

    // The acknowledge reaches the port still at 9600; after it the camera listens at 115200.
    EXPECT_EQ(cam.Write(kCurrentBaudrate, U32(0x10)).status, 0);
    ExpectNotUnderstood(cam);
    cam.SetPortRate(0x10);
    EXPECT_EQ(cam.Write(kCurrentBaudrate, U32(0x10)).status, 0);
    EXPECT_EQ(cam.Value(kCurrentBaudrate), 0x10u);

    // A confirmed rate outlasts the window.
    cam.sim().AdvanceClock(10001);
    EXPECT_EQ(cam.Value(kCurrentBaudrate), 0x10u);

    // Without a confirm, the camera returns to the rate it came from once the window is over.
    EXPECT_EQ(cam.Write(kCurrentBaudrate, U32(0x08)).status, 0);
    cam.SetPortRate(0x08);
    cam.sim().AdvanceClock(10001);
    ExpectNotUnderstood(cam);
    cam.SetPortRate(0x10);
    EXPECT_EQ(cam.Value(kCurrentBaudrate), 0x10u);

    // Writing the rate it runs at changes nothing.
    EXPECT_EQ(cam.Write(kCurrentBaudrate, U32(0x10)).status, 0);
    EXPECT_EQ(cam.Value(kCurrentBaudrate), 0x10u);

    EXPECT_THAT(cam.sim().Calls("gencp_event"),
                ElementsAre("gencp_event(port=0, event=baud_switched, rate=115200) = 0",
                            "gencp_event(port=0, event=baud_confirmed, rate=115200) = 0",
                            "gencp_event(port=0, event=baud_switched, rate=57600) = 0",
                            "gencp_event(port=0, event=baud_fallback, rate=115200) = 0"));
}

TEST(GenCPLink, MismatchedRatesCarryGarbageOnly)
{
    CameraPort cam(OneCamera({{"camera_baud", "19200"}, {"gencp_confirm_ms", "10000"}}));
    // The camera was left at 19200: a port at 9600 gets no answer at all.
    ExpectNotUnderstood(cam);
    cam.SetPortRate(0x02);
    EXPECT_EQ(cam.Value(kCurrentBaudrate), 0x02u);

    // An answer sent while the port listens at another rate arrives as garbage.
    cam.sim().AddFaultRule("function = gencp\ncall = 0\nmode = pending\npending_ms = 100");
    EXPECT_EQ(cam.Exchange(ReadMem(cam.NextId(), 0x0, 64)).commandId, kPendingAck);
    cam.SetPortRate(0x01);
    cam.sim().AdvanceClock(100);
    std::string garbage = cam.Drain();
    EXPECT_FALSE(garbage.empty());
    EXPECT_LT(garbage.size(), 16u + 64u);  // a slower receiver sees fewer bytes
    for (char c : garbage)
        EXPECT_NE(c & 0x80, 0) << "a byte that could start a packet";
}

TEST(GenCPLink, HeartbeatExpiryReturnsTo9600AndReleasesAccess)
{
    CameraPort cam(OneCamera({{"gencp_confirm_ms", "10000"}}));
    // At 9600 with nobody holding access, no heartbeat runs.
    cam.sim().AdvanceClock(60000);
    EXPECT_EQ(cam.Value(kAccessPrivilege), 0u);

    // Holding access: every command restarts the 3 s.
    EXPECT_EQ(cam.Write(kAccessPrivilege, U32(1)).status, 0);
    Switch(cam, 0x10);
    for (int i = 0; i < 3; ++i) {
        cam.sim().AdvanceClock(2500);
        EXPECT_EQ(cam.Value(kAccessPrivilege), 1u);
    }
    cam.sim().AdvanceClock(3001);
    ExpectNotUnderstood(cam);
    cam.SetPortRate(0x01);
    EXPECT_EQ(cam.Value(kAccessPrivilege), 0u);
    EXPECT_EQ(cam.Value(kCurrentBaudrate), 0x01u);

    // Away from 9600 the heartbeat runs without access too, with the timeout of 0x1E8.
    EXPECT_EQ(cam.Write(0x1E8, U32(500)).status, 0);
    Switch(cam, 0x04);
    cam.sim().AdvanceClock(501);
    ExpectNotUnderstood(cam);
    cam.SetPortRate(0x01);

    // Heartbeat Enable cleared: the rate stays.
    EXPECT_EQ(cam.Write(kDeviceConfiguration, BigEndian(0, 8)).status, 0);
    Switch(cam, 0x04);
    cam.sim().AdvanceClock(60000);
    EXPECT_EQ(cam.Value(kCurrentBaudrate), 0x04u);

    // Giving access back returns to 9600 right after the acknowledge.
    EXPECT_EQ(cam.Write(kAccessPrivilege, U32(0)).status, 0);
    cam.SetPortRate(0x01);
    EXPECT_EQ(cam.Value(kCurrentBaudrate), 0x01u);

    EXPECT_THAT(cam.sim().Calls("gencp_event"),
                testing::IsSupersetOf({"gencp_event(port=0, event=heartbeat_expired, rate=9600) = 0",
                                       "gencp_event(port=0, event=access_released, rate=9600) = 0"}));
}

TEST(GenCPLink, WireTimingDeliversTheAnswerAfterItsTransferTime)
{
    support::SimConfig config;
    config.System("wire_timing", "on")
        .Interface("Grabber")
        .Device("Cam", {{"camera", "gencp"}, {"gencp_xml_format", "plain"}});
    CameraPort cam(config);
    // 1024 bytes at 9600 baud take about 1.07 s after the command has arrived.
    cam.Send(ReadMem(1, 0x100000, 1008));
    EXPECT_LT(cam.Available(), 1024u);
    // A read that asks for all of it before then times out and takes nothing.
    std::string bytes;
    EXPECT_EQ(cam.RawRead(bytes, 1024, 0), CL_ERR_TIMEOUT);
    EXPECT_TRUE(bytes.empty());
    cam.sim().AdvanceClock(1100);
    EXPECT_EQ(cam.Available(), 1024u);
    std::optional<Ack> ack = cam.Receive(0);
    ASSERT_TRUE(ack.has_value());
    EXPECT_TRUE(ack->ccdValid && ack->scdValid);
    std::ifstream file(support::BinaryPath("gencp/LumenstoneImaging_LS2048CL.xml"), std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ack->scd, xml.substr(0, 1008));
}

}  // namespace
