// The plug-in as the host meets it, against the simulated grabber: the environment pointed at
// the simulated producer, the simulators' configuration written, the producer and the serial
// library held beside the plug-in's own use of them (so that their traces, faults and reports
// can be read and outlive it), the plug-in library loaded through the host's plug-in loader and
// its interface made by the host's factory; and all of it taken down again in reverse order.
// The device tests and the fault sweep stand on it; what they check is their own.
#pragma once

#include "support/EnvGuard.h"
#include "support/SimConfig.h"
#include "support/SimProducer.h"
#include "support/SimSerial.h"

#include "platform/win32.h"
#include "zeb/cam/Interface.h"
#include "zeb/host/PluginHost.h"

#include <memory>
#include <string>
#include <vector>

namespace support {

// The "Control" choices of a discovery record.
constexpr long long kHivemap = 0;
constexpr long long kSerial = 1;
constexpr long long kGenICam = 2;

class HostedPlugin {
public:
    HostedPlugin() = default;
    ~HostedPlugin() { Unload(); }
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    // Points the plug-in at the simulated producer with no serial rate cap, writes `config`,
    // loads the producer and the serial library (which reads the configuration with no faults),
    // loads the plug-in, has it register and makes its interface. Empty when all of it is up,
    // otherwise what failed; what came up before the failure stays until Unload.
    std::string Load(const SimConfig& config);
    // The interface, the plug-in, the serial library, the producer and the configuration go,
    // in that order; what never came up is passed over. The environment stays as it is until
    // this object goes.
    void Unload();
    // Whether Load brought everything up and Unload has not run since.
    bool loaded() const { return static_cast<bool>(interface_); }

    // Writes a new configuration (the earlier one goes first): the producer reads it at its
    // next GCInitLib, the serial library at once, with its faults cleared. Empty, or the serial
    // library's configuration error.
    std::string Configure(const SimConfig& config);

    // Every record that discovery delivers, in order.
    std::vector<zeb::cam::SDeviceInfo> Discover();
    // Sets a record's "Control" and "BaudRate" as a user chooses them; false when the record
    // refused either.
    static bool Choose(zeb::cam::SDeviceInfo& record, long long control, unsigned int baudRate);

    // What Load brought up (the holder is const, not what it holds).
    SimProducer& producer() const { return *producer_; }
    SimSerial& serial() const { return *serial_; }
    zeb::cam::IInterface& grablink() const { return *interface_; }

    // The plug-in's environment: the producer it loads and the serial rate cap. Load sets them;
    // a test may change them after.
    EnvGuard cti{"EURESYS_GRABLINK_GENTL64_CTI"};
    EnvGuard rateCap{"ZUZUDO_ZEZ_EVAV_EZED"};

private:
    std::string ConfigurationError() const;

    std::unique_ptr<ScopedSimConfig> config_;
    std::unique_ptr<SimProducer> producer_;
    HMODULE serialModule_ = nullptr;
    std::unique_ptr<SimSerial> serial_;
    zeb::host::CPlugin plugin_;
    zeb::TSharedPtr<zeb::cam::IInterface> interface_;
};

}  // namespace support
