/*
 * Brings the plug-in up under the simulator, one step at a time. It points cti at the simulated
 * producer, clears rateCap and writes the configuration. It then loads the serial library and
 * reloads it, loads and initializes the plug-in, and creates its EuresysGrablink interface. Load
 * reports any trouble as a message and returns an empty string on success. Unload tears down in
 * close to reverse order. Configure swaps in a new configuration file and reloads it, and Discover
 * and Choose work on the interface's device records.
 */
#include "support/HostedPlugin.h"

#include "support/Paths.h"

#include "zeb/cam/gic/GenICam.h"

#include <stdexcept>
#include <utility>

namespace support {

std::string HostedPlugin::Load(const SimConfig& config)
{
    cti.Set(SimProducerPath());
    rateCap.Unset();
    try {
        config_ = std::make_unique<ScopedSimConfig>(config);
        producer_ = std::make_unique<SimProducer>();
        // The same file the plug-in loads by its bare name, so the same module: its trace and
        // faults outlive the plug-in's use of it.
        serialModule_ = LoadLibraryA("clseregl.dll");
        // A missing library ends loading with a message instead of an exception.
        if (serialModule_ == nullptr) return "clseregl.dll not found";
        serial_ = std::make_unique<SimSerial>(serialModule_);
        serial_->ClearFaults();
        if (!serial_->Reload()) return ConfigurationError();
        zeb::CString error;
        if (!plugin_.Load(PluginLibraryPath(), &error))
            return std::string("the plug-in does not load: ") + error.c_str();
        if (!plugin_.Init()) return "the plug-in registers nothing";
        interface_ = zeb::cam::interfaceFactory()->CreateInterface("EuresysGrablink");
        if (!interface_) return "no EuresysGrablink interface";
    } catch (const std::exception& e) {
        // Exceptions from any step, such as a failed configuration write, also come back as their
        // message.
        return e.what();
    }
    return "";
}

void HostedPlugin::Unload()
{
    interface_.reset();
    plugin_.Unload();
    serial_.reset();
    if (serialModule_ != nullptr) FreeLibrary(serialModule_);
    serialModule_ = nullptr;
    producer_.reset();
    config_.reset();
}

std::string HostedPlugin::Configure(const SimConfig& config)
{
    config_.reset();  // the earlier file and variable go first
    config_ = std::make_unique<ScopedSimConfig>(config);
    serial_->ClearFaults();
    return serial_->Reload() ? "" : ConfigurationError();
}

std::string HostedPlugin::ConfigurationError() const
{
    return "the serial library refuses the configuration: " + serial_->ConfigError();
}

std::vector<zeb::cam::SDeviceInfo> HostedPlugin::Discover()
{
    std::vector<zeb::cam::SDeviceInfo> records;
    interface_->FindDevices(zeb::delegate<void(zeb::cam::SDeviceInfo)>::fromCallable(
        [&records](zeb::cam::SDeviceInfo record) { records.push_back(std::move(record)); }));
    return records;
}

bool HostedPlugin::Choose(zeb::cam::SDeviceInfo& record, long long control, unsigned int baudRate)
{
    // Both setters run before the results are combined, so a failed Control does not skip
    // BaudRate.
    const bool controlSet = record.parameters["Control"].setValue(zeb::CVariant(control));
    const bool baudRateSet = record.parameters["BaudRate"].setValue(zeb::CVariant(baudRate));
    return controlSet && baudRateSet;
}

}  // namespace support
