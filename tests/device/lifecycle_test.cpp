// The device's lifecycle as the host sees it: creation through the interface, the new
// device's state, the "/BaudRate" property, Close and destruction.
#include "DeviceFixture.h"

#include "support/ErrorOf.h"
#include "zeb/comm/Wirelink.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <stdexcept>

namespace devicetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using DeviceLifecycle = DeviceTest;

TEST_F(DeviceLifecycle, NewDeviceIsClosedWithItsDefaultFormatAndProperty)
{
    TSharedPtr<IDevice> device = Create();
    ASSERT_TRUE(device);
    EXPECT_STREQ(device->interfaceName.c_str(), "EuresysGrablink");
    EXPECT_STREQ(device->busType.c_str(), "CameraLink");
    EXPECT_FALSE(device->IsStreamOpen());
    EXPECT_FALSE(device->IsControlOpen());
    EXPECT_FALSE(device->GetGenICam());
    unsigned short width = 1, height = 1;
    zeb::SGuid pixelType;
    unsigned int tapGeometry = 1;
    EXPECT_TRUE(device->GetFrameFormat(width, height, pixelType, tapGeometry));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_STREQ(pixelType.ToString().c_str(), "{6D4A7D67-C5FB-4DE1-9904-E56F067AB126}");
    EXPECT_EQ(tapGeometry, 0u);

    ASSERT_EQ(device->properties.count(), 1u);
    zeb::cam::CProperties::SInfo info;
    ASSERT_TRUE(device->properties.info(0, info));
    EXPECT_STREQ(info.name.c_str(), "/BaudRate");
    EXPECT_EQ(info.group, 1);
    EXPECT_EQ(info.access, 3);
    EXPECT_EQ(static_cast<int>(info.type), 6);
    zeb::CVariant rate;
    ASSERT_TRUE(device->properties.get("/BaudRate", rate));
    EXPECT_EQ(rate.type(), zeb::CVariant::eUInt32);
    EXPECT_EQ(rate.ToUInt32(), 0u);
}

TEST_F(DeviceLifecycle, EachCreationIsADistinctDeviceOwnedByItsPointerAlone)
{
    TSharedPtr<IDevice> first = Create();
    TSharedPtr<IDevice> second = Create();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first.counter()->count(), 1);
    EXPECT_EQ(first.deleterWord(), 0u) << "the last release deletes the device";
    // Both share the one producer: it was initialised once and stays until the second goes.
    EXPECT_EQ(producer().InitCount(), 1u);
    first.reset();
    EXPECT_TRUE(producer().Initialized());
    second.reset();
    EXPECT_FALSE(producer().Initialized());
}

TEST_F(DeviceLifecycle, ProducerThatCannotLoadLeavesCreateDeviceAndNothingBehind)
{
    for (const char* path : {"", "no-such-producer.cti"}) {
        SCOPED_TRACE(path);
        cti.Set(path);
        try {
            Create();
            ADD_FAILURE() << "CreateDevice returned";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "failed to load cti library");
        }
    }
    // Nothing was left: with the path back, a device loads the producer afresh.
    cti.Set(support::SimProducerPath());
    EXPECT_TRUE(Create());
    EXPECT_EQ(producer().InitCount(), 1u);
}

TEST_F(DeviceLifecycle, CloseOfANeverOpenedDeviceCallsNothing)
{
    TSharedPtr<IDevice> device = Create();
    device->Close();
    device->Close();
    EXPECT_THAT(producer().Trace(), IsEmpty());
    EXPECT_THAT(serial().TraceLines(), IsEmpty());
    EXPECT_FALSE(device->IsControlOpen());
}

TEST_F(DeviceLifecycle, BaudRatePropertyKeepsTheOldRateWhenTheSetIsRefused)
{
    TSharedPtr<IDevice> device = Create();
    ASSERT_TRUE(device->Open(Record(0, kSerial, 38400), zeb::cam::kOpenControl));
    EXPECT_EQ(BaudRateProperty(*device), 38400u);
    ClearTraces();

    EXPECT_TRUE(device->properties.set("/BaudRate", zeb::CVariant(115200)));
    EXPECT_EQ(BaudRateProperty(*device), 115200u);
    // A rate outside the table becomes flag 0, which the serial library refuses.
    EXPECT_FALSE(device->properties.set("/BaudRate", zeb::CVariant(12345)));
    EXPECT_EQ(BaudRateProperty(*device), 115200u);
    serial().AddFault("clSetBaudRate", 0, -10008);
    EXPECT_FALSE(device->properties.set("/BaudRate", zeb::CVariant(9600u)));
    EXPECT_EQ(BaudRateProperty(*device), 115200u);
    const std::vector<std::string> calls = SerialCalls("clSetBaudRate");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_THAT(calls[0], ::testing::HasSubstr("flag=16) = 0"));
    EXPECT_THAT(calls[1], ::testing::HasSubstr("flag=0) = -10008"));
    EXPECT_THAT(calls[2], ::testing::HasSubstr("flag=1) = -10008"));
}

TEST_F(DeviceLifecycle, CloseReleasesEverythingInOrderAndTheDeviceOpensAgain)
{
    TSharedPtr<IDevice> device = Create();
    ASSERT_TRUE(device->Open(Record(1), zeb::cam::kOpenStream));
    const unsigned int control = device->GetCommControl();
    ASSERT_NE(control, 0xFFFFFFFFu);
    ClearTraces();

    device->Close();
    EXPECT_FALSE(device->IsControlOpen());
    EXPECT_FALSE(device->IsStreamOpen());
    EXPECT_THAT(SerialFunctions(), ElementsAre("clSerialClose"));
    EXPECT_THAT(producer().Functions(), ElementsAre("DSClose", "DevClose", "IFClose", "TLClose"));
    unsigned int count = 1;
    EXPECT_EQ(commWrite(control, "x", &count), kCommUnknownControl) << "the control is gone";
    EXPECT_EQ(producer().OpenObjects(), 0u);
    EXPECT_EQ(serial().OpenReferences(), 0u);

    // A second Close finds nothing to do.
    ClearTraces();
    device->Close();
    EXPECT_THAT(producer().Trace(), IsEmpty());
    EXPECT_THAT(serial().TraceLines(), IsEmpty());

    // The lease and the serial library stayed: the device opens again.
    EXPECT_TRUE(device->Open(Record(1), zeb::cam::kOpenStream));
    EXPECT_TRUE(device->IsStreamOpen());
}

// A handle that the producer refuses to close once does not keep Close from releasing the rest:
// the refused close is tried again, Close reports the refusal, the device is closed (a second
// Close has nothing to do) and opens again, and nothing is left to the producer.
TEST_F(DeviceLifecycle, CloseGoesOnPastAHandleTheProducerRefusesToClose)
{
    const char* const refused[] = {"DSClose", "DevClose", "IFClose", "TLClose"};
    for (const char* function : refused) {
        SCOPED_TRACE(function);
        {
            TSharedPtr<IDevice> device = Create();
            ASSERT_TRUE(device->Open(Record(0), zeb::cam::kOpenStream));
            producer().ClearFaults();  // the next call of the function is the first one counted
            producer().AddFaultRule(std::string("function = ") + function + "\ncall = 1\nstatus = -1010");
            ClearTraces();

            EXPECT_EQ(support::ErrorOf([&] { device->Close(); }), "GenTL: IO");
            EXPECT_FALSE(device->IsControlOpen());
            EXPECT_FALSE(device->IsStreamOpen());
            std::vector<std::string> closes = {"DSClose", "DevClose", "IFClose", "TLClose"};
            closes.insert(std::find(closes.begin(), closes.end(), function), function);
            EXPECT_EQ(producer().Functions(), closes);
            EXPECT_EQ(producer().OpenObjects(), 0u);
            EXPECT_EQ(serial().OpenReferences(), 0u);

            ClearTraces();
            EXPECT_EQ(support::ErrorOf([&] { device->Close(); }), "");
            EXPECT_THAT(producer().Trace(), IsEmpty());
            EXPECT_TRUE(device->Open(Record(0), zeb::cam::kOpenStream));
        }
        EXPECT_FALSE(producer().Initialized());
        EXPECT_EQ(producer().LeakCount(), 0u) << producer().LeakReport();
        EXPECT_EQ(producer().OrphanCount(), 0u) << producer().LeakReport();
    }
}

TEST_F(DeviceLifecycle, DestructionClosesEveryHandleBeforeTheProducerGoes)
{
    TSharedPtr<IDevice> device = Create();
    ASSERT_TRUE(device->Open(Record(0), zeb::cam::kOpenStream));
    ClearTraces();
    device.reset();
    EXPECT_THAT(SerialFunctions(), ElementsAre("clSerialClose"));
    EXPECT_THAT(producer().Functions(), ElementsAre("DSClose", "DevClose", "IFClose", "TLClose", "GCCloseLib"));
}

}  // namespace
}  // namespace devicetest
