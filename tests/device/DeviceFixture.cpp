#include "DeviceFixture.h"

#include "support/Paths.h"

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
    cti.Set(support::SimProducerPath());
    rateCap.Unset();
    config_ = std::make_unique<support::ScopedSimConfig>(TwoLineCameras());
    producer_ = std::make_unique<support::SimProducer>();
    // The same file the plug-in loads by its bare name, so the same module.
    serialModule_ = LoadLibraryA("clseregl.dll");
    ASSERT_NE(serialModule_, nullptr) << "clseregl.dll not found";
    serial_ = std::make_unique<support::SimSerial>(serialModule_);
    serial_->ClearFaults();
    ASSERT_TRUE(serial_->Reload()) << serial_->ConfigError();

    zeb::CString error;
    ASSERT_TRUE(plugin_.Load(support::PluginLibraryPath(), &error)) << error.c_str();
    ASSERT_TRUE(plugin_.Init());
    interface_ = zeb::cam::interfaceFactory()->CreateInterface("EuresysGrablink");
    ASSERT_TRUE(interface_);
}

void DeviceTest::TearDown()
{
    // The test's devices are gone: the last lease closed the producer, which then reported
    // what was left open, and no serial reference stayed open.
    if (producer_) {
        EXPECT_FALSE(producer_->Initialized()) << "a producer lease outlived the devices";
        EXPECT_EQ(producer_->LeakCount(), 0u) << producer_->LeakReport();
        EXPECT_EQ(producer_->OrphanCount(), expectedOrphans) << producer_->LeakReport();
    }
    if (serial_) {
        EXPECT_EQ(serial_->OpenReferences(), 0u);
    }
    interface_.reset();
    plugin_.Unload();
    serial_.reset();
    if (serialModule_ != nullptr) FreeLibrary(serialModule_);
    producer_.reset();
    config_.reset();
}

void DeviceTest::Configure(const SimConfig& config)
{
    config_.reset();  // the earlier file and variable go first
    config_ = std::make_unique<support::ScopedSimConfig>(config);
    serial_->ClearFaults();
    ASSERT_TRUE(serial_->Reload()) << serial_->ConfigError();
}

std::vector<SDeviceInfo> DeviceTest::Discover()
{
    std::vector<SDeviceInfo> records;
    interface_->FindDevices(zeb::delegate<void(SDeviceInfo)>::fromCallable(
        [&records](SDeviceInfo record) { records.push_back(std::move(record)); }));
    return records;
}

SDeviceInfo DeviceTest::Record(unsigned int index, long long control, unsigned int baudRate)
{
    std::vector<SDeviceInfo> records = Discover();
    if (index >= records.size()) {
        ADD_FAILURE() << "discovery delivered " << records.size() << " records, no record " << index;
        return SDeviceInfo();
    }
    SDeviceInfo record = records[index];
    EXPECT_TRUE(record.parameters["Control"].setValue(zeb::CVariant(control)));
    EXPECT_TRUE(record.parameters["BaudRate"].setValue(zeb::CVariant(baudRate)));
    return record;
}

SDeviceInfo DeviceTest::RecordFor(const std::string& interfaceId, const std::string& deviceId)
{
    SDeviceInfo record = interface_->deviceInfo;
    record.parameters["InterfaceID"].setValue(zeb::CVariant(interfaceId.c_str()));
    record.parameters["DeviceID"].setValue(zeb::CVariant(deviceId.c_str()));
    record.parameters["BaudRate"].setValue(zeb::CVariant(9600u));
    return record;
}

TSharedPtr<IDevice> DeviceTest::Create()
{
    TSharedPtr<IDevice> device = interface_->CreateDevice();
    EXPECT_TRUE(device);
    ClearTraces();
    return device;
}

void DeviceTest::ClearTraces()
{
    producer_->ClearTrace();
    serial_->ClearTrace();
    log.clear();
}

std::vector<std::string> DeviceTest::SerialFunctions() const
{
    std::vector<std::string> names;
    for (const std::string& line : serial_->Trace())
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
