// The control channel: one Wirelink control per device, bound to its serial port, with the
// serial statuses mapped to Wirelink's.
#include "DeviceFixture.h"

#include "zeb/comm/Wirelink.h"
#include "zeb/res/Hivemap.h"

#include <gmock/gmock.h>

#include <string>

namespace devicetest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixture for a device whose control half is open. Write and Read work only after OpenLineCamera
// has set control; until then it holds 0xFFFFFFFF, the value GetCommControl is checked against for
// "no control".
class ControlChannel : public DeviceTest {
protected:
    // A device with the control half open on Port B's line camera, and its control.
    void OpenLineCamera()
    {
        device = Create();
        ASSERT_TRUE(device->Open(Record(1), zeb::cam::kOpenControl));
        control = device->GetCommControl();
        ASSERT_NE(control, 0xFFFFFFFFu);
        // Clears the open's own serial traffic so each test's trace assertions see only the calls
        // it makes.
        ClearTraces();
    }

    void TearDown() override
    {
        // Releases the device before the base fixture's teardown, so the device's closing calls
        // come first.
        device.reset();
        DeviceTest::TearDown();
    }

    // count goes in as the text's length and comes back as the bytes commWrite reports moved; for
    // "id?\r" it goes in as 4.
    unsigned int Write(const std::string& text, unsigned int& count)
    {
        count = static_cast<unsigned int>(text.size());
        return commWrite(control, text.data(), &count);
    }

    // Sizes the buffer to wanted, then shrinks it to the count commRead reports. A read that moves
    // nothing leaves an empty string, as at the timeout test.
    unsigned int Read(std::string& text, unsigned int wanted)
    {
        text.assign(wanted, '\0');
        unsigned int count = wanted;
        const unsigned int status = commRead(control, text.data(), &count);
        text.resize(count);
        return status;
    }

    TSharedPtr<IDevice> device;
    unsigned int control = 0xFFFFFFFF;
};

// Repeated GetCommControl calls on one device return the same id, and a second device gets a
// different one. The control's param is the device pointer.
TEST_F(ControlChannel, OneControlPerDeviceCarryingTheDevice)
{
    TSharedPtr<IDevice> first = Create();
    TSharedPtr<IDevice> second = Create();
    const unsigned int id = first->GetCommControl();
    ASSERT_NE(id, 0xFFFFFFFFu);
    EXPECT_EQ(first->GetCommControl(), id);
    EXPECT_NE(second->GetCommControl(), id);
    void* param = nullptr;
    EXPECT_EQ(commGetControlParam(id, &param), 0u);
    EXPECT_EQ(param, static_cast<void*>(first.get()));
    // Made before Open: no serial reference stands behind it yet.
    unsigned int count = 1;
    // Before Open the write still reaches the serial layer with a null reference, returns 6 and
    // reports no bytes moved.
    EXPECT_EQ(commWrite(id, "x", &count), 6u);
    EXPECT_EQ(count, 0u);
    EXPECT_THAT(serial().TraceLines(), ElementsAre(HasSubstr("clSerialWrite(ref=null")));
}

TEST_F(ControlChannel, CarriesBytesBothWaysWithOneSecondTimeouts)
{
    OpenLineCamera();
    unsigned int count = 0;
    EXPECT_EQ(Write("id?\r", count), 0u);
    EXPECT_EQ(count, 4u);
    std::string answer;
    EXPECT_EQ(Read(answer, 10), 0u);
    EXPECT_EQ(answer, "camera B\r\n");
    EXPECT_EQ(commFlush(control), 0u);
    EXPECT_THAT(serial().TraceLines(), ElementsAre(HasSubstr("data=\"id?\\x0D\", timeout=1000) = 0"),
                                                   HasSubstr("size=10, timeout=1000, data=\"camera B\\x0D\\x0A\") = 0"),
                                                   HasSubstr("clFlushPort(")));
}

TEST_F(ControlChannel, SerialFailuresBecomeWirelinkStatusesWithNoBytesMoved)
{
    OpenLineCamera();
    struct Case {
        const char* function;
        int status;
        unsigned int expected;
    };
    // Each case pairs the serial function to fail and its status with the Wirelink status
    // expected. For example, clSerialWrite failing with -10004 gives 4, and clFlushPort failing
    // with -10006 gives 0.
    const Case cases[] = {
        {"clSerialWrite", -10004, 4}, {"clSerialWrite", -10003, 6}, {"clSerialRead", -10004, 4},
        {"clSerialRead", -10006, 7},  {"clFlushPort", -10006, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.status));
        serial().ClearFaults();
        serial().AddFault(c.function, 1, c.status);
        unsigned int count = 5;
        unsigned int status;
        if (std::string(c.function) == "clSerialWrite") {
            status = Write("echo\r", count);
        } else if (std::string(c.function) == "clSerialRead") {
            status = commRead(control, std::string(5, '\0').data(), &count);
        } else {
            status = commFlush(control);
            // commFlush has no count, so count is zeroed here to keep the shared "no bytes moved"
            // check valid for this case.
            count = 0;
        }
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(count, 0u);
    }
    serial().ClearFaults();
    // The flush case is the only flush run in the loop, so exactly one clFlushPort call is
    // recorded.
    EXPECT_EQ(SerialCalls("clFlushPort").size(), 1u);
}

TEST_F(ControlChannel, ReadThatTimesOutReportsNoBytesEvenWhenSomeArrived)
{
    OpenLineCamera();
    unsigned int count = 0;
    ASSERT_EQ(Write("id?\r", count), 0u);
    std::string answer;
    // Asking for 64 bytes when 10 arrive makes the serial read time out with -10004, which maps to
    // 4. The count comes back 0, so the 10 bytes that did arrive are dropped.
    EXPECT_EQ(Read(answer, 64), 4u);  // "camera B\r\n" is 10 bytes
    EXPECT_EQ(answer, "");
    EXPECT_THAT(SerialCalls("clSerialRead"), ElementsAre(HasSubstr("size=64, timeout=1000) = -10004")));
}

TEST_F(ControlChannel, ControlWithoutItsDeviceAnswersNoDevice)
{
    OpenLineCamera();
    // Clearing the control's param detaches it from its device. All three calls then return
    // 0xFFFFFFFF and nothing reaches the serial layer.
    ASSERT_EQ(commSetControlParam(control, nullptr), 0u);
    unsigned int count = 1;
    EXPECT_EQ(commWrite(control, "x", &count), 0xFFFFFFFFu);
    char byte = 0;
    count = 1;
    EXPECT_EQ(commRead(control, &byte, &count), 0xFFFFFFFFu);
    EXPECT_EQ(commFlush(control), 0xFFFFFFFFu);
    EXPECT_THAT(serial().TraceLines(), ::testing::IsEmpty());
}

TEST_F(ControlChannel, HivemapHandleReadsOverTheDevicesControlUntilClose)
{
    OpenLineCamera();
    // The hivemap handle is created once and reused. It reads over the same control, sending
    // "help?\r" before "id?\r".
    const HivemapHandle handle = device->GetHivemap();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(device->GetHivemap(), handle);
    EXPECT_EQ(device->GetCommControl(), control);
    char value[kResMaxValueSize];
    unsigned int size = sizeof value;
    EXPECT_EQ(resReadValue(handle, "id", value, &size), 0u);
    EXPECT_STREQ(value, "camera B");
    EXPECT_THAT(SerialCalls("clSerialWrite"),
                ElementsAre(HasSubstr("data=\"help?\\x0D\""), HasSubstr("data=\"id?\\x0D\"")));

    device->Close();
    unsigned int count = 0;
    // After Close the handle is no longer valid, so the query returns kResInvalidHandle.
    EXPECT_EQ(resGetChildCount(handle, "", &count), kResInvalidHandle);
}

TEST_F(ControlChannel, CloseEndsTheControl)
{
    OpenLineCamera();
    device->Close();
    unsigned int count = 0;
    EXPECT_EQ(Write("id?\r", count), kCommUnknownControl);
    // A new control comes with the next use.
    const unsigned int next = device->GetCommControl();
    EXPECT_NE(next, 0xFFFFFFFFu);
    EXPECT_NE(next, control);
}

}  // namespace
}  // namespace devicetest
