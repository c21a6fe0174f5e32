// Devices as the host meets them: the plug-in library loaded through the host's plug-in
// loader, its interface made by the host's factory, records from its discovery and devices
// from CreateDevice. The simulated producer and serial library are held beside the plug-in's
// own use of them, so that their traces, faults and reports can be read; after each test every
// device is gone and both report nothing left open.
#pragma once

#include "support/EnvGuard.h"
#include "support/LogCapture.h"
#include "support/SimProducer.h"
#include "support/SimSerial.h"

#include "zeb/cam/Device.h"
#include "zeb/cam/Interface.h"
#include "zeb/cam/gic/GenICam.h"
#include "zeb/host/PluginHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace devicetest {

using support::SimConfig;
using zeb::TSharedPtr;
using zeb::cam::IDevice;
using zeb::cam::SDeviceInfo;

constexpr const char* kInterfaceId = "PC1633 - Grablink Full XR #0";
// The first port's camera as the host names it (and the simulator draws it in the picture).
constexpr const char* kPortA = "PC1633 - Grablink Full XR #0 Port A";

// Two ports, a line camera behind each.
SimConfig TwoLineCameras();

// The "Control" choices.
constexpr long long kHivemap = 0;
constexpr long long kSerial = 1;
constexpr long long kGenICam = 2;

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the simulators' configuration: the producer reads it at its next GCInitLib, the
    // serial library at once. Call before creating devices.
    void Configure(const SimConfig& config);
    // Every record that discovery delivers, in order.
    std::vector<SDeviceInfo> Discover();
    // Discovery's record `index` with the user's choices of "Control" and "BaudRate".
    SDeviceInfo Record(unsigned int index = 0, long long control = kSerial, unsigned int baudRate = 9600);
    // A record for IDs that discovery need not know (the interface's template, filled).
    SDeviceInfo RecordFor(const std::string& interfaceId, const std::string& deviceId);
    // A new device from the interface; both simulators' traces and the log start empty. The
    // test holds the only reference: the device goes with it.
    TSharedPtr<IDevice> Create();

    support::SimProducer& producer() { return *producer_; }
    support::SimSerial& serial() { return *serial_; }
    // The function names of the serial trace, in order.
    std::vector<std::string> SerialFunctions() const;
    // Serial trace lines of one function.
    std::vector<std::string> SerialCalls(const std::string& function) const { return serial_->Calls(function); }
    void ClearTraces();

    // The "/BaudRate" property's value, read through the host's property table.
    unsigned int BaudRateProperty(IDevice& device);

    // What closing a parent module may release for the test's devices at the end (a test that
    // leaves the producer something it refused to take back says how much).
    std::size_t expectedOrphans = 0;

    support::EnvGuard cti{"EURESYS_GRABLINK_GENTL64_CTI"};
    support::EnvGuard rateCap{"ZUZUDO_ZEZ_EVAV_EZED"};
    support::LogCapture log;

private:
    std::unique_ptr<support::ScopedSimConfig> config_;
    std::unique_ptr<support::SimProducer> producer_;
    HMODULE serialModule_ = nullptr;
    std::unique_ptr<support::SimSerial> serial_;
    zeb::host::CPlugin plugin_;
    TSharedPtr<zeb::cam::IInterface> interface_;
};

}  // namespace devicetest
