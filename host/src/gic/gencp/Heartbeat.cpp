// The session and the camera's heartbeat: while it runs, a camera away from 9600 bit/s that
// hears no command for its timeout returns to 9600. Connect switches it off through Device
// Configuration; Disconnect switches it back on.
#include "gic/gencp/Session.h"

#include "zeb/Log.h"

#include <exception>

namespace zeb::cam::gic::gencp {

namespace bs = bootstrap;

bool Session::HeartbeatRuns() const
{
    // This map never takes Access Privilege, so the heartbeat runs only away from 9600.
    return (capability & bs::kCapHeartbeat) && (deviceConfiguration & bs::kConfigHeartbeatEnable) &&
           cameraRate != bs::kDefaultRate;
}

void Session::SettleHeartbeat()
{
    if (HeartbeatRuns() && Clock::now() - client->LastAnswer() > std::chrono::milliseconds(heartbeatTimeoutMs)) {
        if (logger()->verbose())
            logger()->WriteLine("CGenICamGenCP: no command for %u ms; the camera's heartbeat took it to %u bit/s",
                                heartbeatTimeoutMs, bs::kDefaultRate);
        SetCameraRate(bs::kDefaultRate);
    }
}

void Session::SwitchHeartbeat(bool on)
{
    const std::uint64_t config =
        on ? deviceConfiguration | bs::kConfigHeartbeatEnable : deviceConfiguration & ~bs::kConfigHeartbeatEnable;
    Write64("Device Configuration", bs::kDeviceConfiguration, config);
    deviceConfiguration = config;
}

void Session::RestoreHeartbeat()
{
    if (!heartbeatSwitchedOff) return;
    heartbeatSwitchedOff = false;
    try {
        Settle();
        SwitchHeartbeat(true);
    } catch (const std::exception& e) {
        logger()->WriteLine("CGenICamGenCP::Disconnect: the camera's heartbeat stays off: %s", e.what());
    }
}

}  // namespace zeb::cam::gic::gencp
