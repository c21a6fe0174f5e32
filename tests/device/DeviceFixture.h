// Devices as the host meets them, for gtest: the plug-in brought up against the simulated
// grabber for each test (support::HostedPlugin), records from its discovery and devices from
// CreateDevice, the simulators' traces and faults at hand; after each test every device is gone
// and both simulators report nothing left open.
#pragma once

#include "support/EnvGuard.h"
#include "support/HostedPlugin.h"
#include "support/LogCapture.h"
#include "support/SimProducer.h"
#include "support/SimSerial.h"

#include "zeb/cam/Device.h"
#include "zeb/cam/Interface.h"
#include "zeb/cam/gic/GenICam.h"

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
using support::kGenICam;
using support::kHivemap;
using support::kSerial;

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

    support::SimProducer& producer() { return host_.producer(); }
    support::SimSerial& serial() { return host_.serial(); }
    // The function names of the serial trace, in order.
    std::vector<std::string> SerialFunctions() const;
    // Serial trace lines of one function.
    std::vector<std::string> SerialCalls(const std::string& function) const { return host_.serial().Calls(function); }
    void ClearTraces();

    // The "/BaudRate" property's value, read through the host's property table.
    unsigned int BaudRateProperty(IDevice& device);

    // What closing a parent module may release for the test's devices at the end (a test that
    // leaves the producer something it refused to take back says how much).
    std::size_t expectedOrphans = 0;

private:
    support::HostedPlugin host_;

protected:
    // The plug-in's environment (the producer it loads, the serial rate cap), as SetUp set it.
    support::EnvGuard& cti = host_.cti;
    support::EnvGuard& rateCap = host_.rateCap;
    support::LogCapture log;
};

}  // namespace devicetest
