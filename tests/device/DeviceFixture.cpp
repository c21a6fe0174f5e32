/*
 * Fixture methods that load the plug-in against two simulated line cameras before each test, then
 * hand out discovery records, filled records and new devices, with the simulators' traces and the
 * captured log cleared. After each test, and only if loading succeeded, TearDown checks that the
 * producer is closed, that nothing leaked, that orphans match expectedOrphans and that no serial
 * reference remains open, then unloads the host.
 */
#include "DeviceFixture.h"

#include "zeb/cam/DeviceInfo.h"

namespace devicetest {

SimConfig TwoLineCameras()
{
    return SimConfig()
        .Interface(kInterfaceId)
        .Device("Port A", {{"camera", "line"}, {"camera_id", "camera A"}})
        .Device("Port B", {{"camera", "line"}, {"camera_id", "camera B"}});
}

void DeviceTest::SetUp()
{
    const std::string error = host_.Load(TwoLineCameras());
    // A load error ends the test here with the loader's message; the loaded() guard keeps TearDown
    // from checking simulators that never came up.
    ASSERT_TRUE(error.empty()) << error;
}

void DeviceTest::TearDown()
{
    // The test's devices are gone: the last lease closed the producer, which then reported
    // what was left open, and no serial reference stayed open.
    if (host_.loaded()) {
        EXPECT_FALSE(producer().Initialized()) << "a producer lease outlived the devices";
        EXPECT_EQ(producer().LeakCount(), 0u) << producer().LeakReport();
        EXPECT_EQ(producer().OrphanCount(), expectedOrphans) << producer().LeakReport();
        EXPECT_EQ(serial().OpenReferences(), 0u);
    }
    host_.Unload();
}

void DeviceTest::Configure(const SimConfig& config)
{
    const std::string error = host_.Configure(config);
    ASSERT_TRUE(error.empty()) << error;
}

std::vector<SDeviceInfo> DeviceTest::Discover() { return host_.Discover(); }

SDeviceInfo DeviceTest::Record(unsigned int index, long long control, unsigned int baudRate)
{
    std::vector<SDeviceInfo> records = Discover();
    // An out-of-range index is a non-fatal failure that returns an empty record, so the calling
    // test goes on and reports its own failures.
    if (index >= records.size()) {
        ADD_FAILURE() << "discovery delivered " << records.size() << " records, no record " << index;
        return SDeviceInfo();
    }
    SDeviceInfo record = records[index];
    EXPECT_TRUE(support::HostedPlugin::Choose(record, control, baudRate));
    return record;
}

SDeviceInfo DeviceTest::RecordFor(const std::string& interfaceId, const std::string& deviceId)
{
    // Fields other than the three written below keep the template's values.
    SDeviceInfo record = host_.grablink().deviceInfo;
    record.parameters["InterfaceID"].setValue(zeb::CVariant(interfaceId.c_str()));
    record.parameters["DeviceID"].setValue(zeb::CVariant(deviceId.c_str()));
    record.parameters["BaudRate"].setValue(zeb::CVariant(9600u));
    return record;
}

TSharedPtr<IDevice> DeviceTest::Create()
{
    TSharedPtr<IDevice> device = host_.grablink().CreateDevice();
    EXPECT_TRUE(device);
    // Clearing after creation leaves only the test's own calls in the traces and log.
    ClearTraces();
    return device;
}

void DeviceTest::ClearTraces()
{
    producer().ClearTrace();
    serial().ClearTrace();
    log.clear();
}

std::vector<std::string> DeviceTest::SerialFunctions() const
{
    std::vector<std::string> names;
    for (const std::string& line : host_.serial().TraceLines())
        names.push_back(line.substr(0, line.find('(')));
    return names;
}

unsigned int DeviceTest::BaudRateProperty(IDevice& device)
{
    zeb::CVariant value;
    EXPECT_TRUE(device.properties.get("/BaudRate", value));
    return value.ToUInt32();
}

}  // namespace devicetest
