// The test support's serial-bound control, which other suites trust to move bytes exactly as
// the grabber device's control does.
#include "support/SerialControl.h"

#include "support/SimProducer.h"
#include "support/SimSerial.h"
#include "zeb/comm/Wirelink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using support::SerialControl;
using support::SimSerial;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Two ports on one grabber interface, each with its own camera id; only port B's camera sets a
// baud of 19200.
support::SimConfig TwoLineCameras()
{
    return support::SimConfig()
        .Interface("Grabber")
        .Device("Port A", {{"camera_id", "Camera A"}})
        .Device("Port B", {{"camera_id", "Camera B"}, {"camera_baud", "19200"}});
}

class SerialControlTest : public ::testing::Test {
protected:
    // Declared first, so the simulated configuration is in place before the library and sim below
    // are set up, and is destroyed after both of them.
    support::ScopedSimConfig config{TwoLineCameras()};
    // Keeps the library loaded after the control is gone, so that its trace can be read.
    std::shared_ptr<CLSerLibrary> library = GetSharedSerialLibrary();
    // Reads the trace and fault state of the same loaded module that the controls use.
    SimSerial sim{library->Module()};

    // Writes `text` through the comm library and checks the count it hands back: the whole length
    // on status 0, and zero on any other status. The status is returned for the caller to check.
    static unsigned int Send(unsigned int id, const std::string& text)
    {
        unsigned int count = static_cast<unsigned int>(text.size());
        unsigned int status = commWrite(id, text.data(), &count);
        EXPECT_EQ(count, status == 0 ? text.size() : 0u);
        return status;
    }
};

TEST_F(SerialControlTest, MovesBytesOverThePortWithTheDevicesTimeout)
{
    // Index 1 is port B; the trace below shows the second argument reaching the serial library as
    // flag=2.
    SerialControl control(1, 2);  // Port B's camera runs at 19200
    ASSERT_EQ(Send(control.id(), "id?\r"), 0u);
    std::string reply(10, '\0');
    // Asks for exactly the reply's length. The 64-byte read further down shows that asking for
    // more ends in a timeout.
    unsigned int count = 10;
    EXPECT_EQ(commRead(control.id(), reply.data(), &count), 0u);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(reply, "Camera B\r\n");
    EXPECT_EQ(commFlush(control.id()), 0u);
    // Five serial calls are expected: the init with the index, one carrying flag=2, the write, the
    // read and the flush. Both transfers use this device's 1000 timeout.
    EXPECT_THAT(sim.TraceLines(), ElementsAre(HasSubstr("clSerialInit(index=1, ref=0x"), HasSubstr("flag=2) = 0"),
                                              HasSubstr(R"(data="id?\x0D", timeout=1000) = 0)"),
                                              HasSubstr(R"(size=10, timeout=1000, data="Camera B\x0D\x0A") = 0)"),
                                              HasSubstr("clFlushPort(")));

    // A read that times out reports no bytes, although some came; they stay for the next.
    ASSERT_EQ(Send(control.id(), "temp?\r"), 0u);
    std::string buffer(64, '~');
    count = 64;
    // Status 4 is the same status that a serial -10004 turns into in the next test. The count
    // comes back 0 even though the 8 reply bytes had arrived.
    EXPECT_EQ(commRead(control.id(), buffer.data(), &count), 4u);
    EXPECT_EQ(count, 0u);
    count = 8;
    // The eight bytes left behind by the timed-out read are read now, without sending again.
    EXPECT_EQ(commRead(control.id(), buffer.data(), &count), 0u);
    EXPECT_EQ(buffer.substr(0, 8), "41.5 C\r\n");
}

TEST_F(SerialControlTest, SerialFailuresBecomeTheDevicesStatuses)
{
    enum Op { Write, Read, Flush };
    struct Case {
        const char* function;
        std::int32_t serialStatus;
        Op op;
        unsigned int expected;
    };
    // For both write and read, -10004 maps to 4. On a write, -10006 gives 6; on a read, -10002
    // gives 7. A flush that fails with -10002 still reports 0.
    const Case cases[] = {
        {"clSerialWrite", -10004, Write, 4}, {"clSerialWrite", -10006, Write, 6}, {"clSerialRead", -10004, Read, 4},
        {"clSerialRead", -10002, Read, 7},   {"clFlushPort", -10002, Flush, 0},
    };
    SerialControl control(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.serialStatus));
        // Makes the simulated library fail `function` with the given status. ClearFaults at the
        // end of each round keeps the fault from reaching the next case.
        sim.AddFault(c.function, 0, c.serialStatus);
        char bytes[4] = {'i', 'd', '?', '\r'};
        unsigned int count = 4;
        const unsigned int status = c.op == Write  ? commWrite(control.id(), bytes, &count)
                                    : c.op == Read ? commRead(control.id(), bytes, &count)
                                                   : commFlush(control.id());
        EXPECT_EQ(status, c.expected);
        // A flush has no count to check. A failed write or read must report that zero bytes moved.
        if (c.op != Flush) {
            EXPECT_EQ(count, 0u);
        }
        // Confirms that the sim really returned the injected status, so the result above is the
        // control's translation of that status.
        EXPECT_THAT(sim.Calls(c.function).back(), HasSubstr(") = " + std::to_string(c.serialStatus)));
        sim.ClearFaults();
    }

    // The same callbacks on a control without an owner.
    unsigned int bare = 0xFFFFFFFFu;
    // This control is created directly and given SerialControl's callbacks, but no owner parameter
    // is ever set. Each of its transfers reports 0xFFFFFFFF instead of reaching a port.
    ASSERT_EQ(commCreateControl(0, &bare), 0u);
    commWriteControlFunction(bare, &SerialControl::Write);
    commReadControlFunction(bare, &SerialControl::Read);
    commFlushControlFunction(bare, &SerialControl::Flush);
    char byte = 0;
    unsigned int count = 1;
    EXPECT_EQ(commWrite(bare, &byte, &count), 0xFFFFFFFFu);
    EXPECT_EQ(commRead(bare, &byte, &count), 0xFFFFFFFFu);
    EXPECT_EQ(commFlush(bare), 0xFFFFFFFFu);
    commCloseControl(bare);
}

TEST_F(SerialControlTest, DestructionClosesTheControlThenThePort)
{
    unsigned int id = 0xFFFFFFFFu;
    {
        SerialControl control(0);
        id = control.id();
        EXPECT_EQ(sim.OpenReferences(), 1u);
        // A second control on the same port index throws runtime_error while the first one holds
        // the port.
        EXPECT_THROW(SerialControl(0), std::runtime_error);  // the port is taken
        // A baud flag of 3 is refused with runtime_error.
        EXPECT_THROW(control.SetBaudFlag(3), std::runtime_error);
    }
    // Leaving the scope released the port reference.
    EXPECT_EQ(sim.OpenReferences(), 0u);
    unsigned int count = 0;
    // The destructor also closed the control, so the comm library no longer knows its id.
    EXPECT_EQ(commWrite(id, nullptr, &count), kCommUnknownControl);
}

}  // namespace
