// One opening of a GenCP camera's node map (CGenICamGenCP): the client, what the bootstrap
// registers tell of the camera, the camera's rate and heartbeat as the map follows them, and
// the downloaded description. Defined in pieces by what they do:
//   Session.cpp              register access naming what it reads or writes; Open (the
//                            bootstrap registers); Settle before each exchange;
//   BaudRateSwitch.cpp       a rate switch and its confirm, and an unconfirmed switch's fall back;
//   Heartbeat.cpp            when the camera's heartbeat runs, its expiry, switching it off and on;
//   DescriptionDownload.cpp  the manifest, the bounded download and the descriptions kept per
//                            process.
// The exchanges themselves (request ids, resends, the PENDING_ACK bound) are the Client's.
// Nothing here locks: CGenICamGenCP holds its `link` around every use (see its locks).
#pragma once

#include "gic/gencp/Bootstrap.h"
#include "gic/gencp/Client.h"
#include "gic/gencp/Manifest.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zeb::cam::gic::gencp {

struct Session {
    using Clock = std::chrono::steady_clock;

    std::unique_ptr<Client> client;  // set by Open

    // From the bootstrap registers.
    std::uint32_t version = 0;
    std::uint64_t capability = 0;
    unsigned int responseTimeMs = 0;
    std::uint64_t manifestAddress = 0;
    bool hasSbrm = false;
    std::uint64_t sbrmAddress = 0;
    std::uint64_t deviceConfiguration = 0;  // as the camera has it now
    unsigned int heartbeatTimeoutMs = 3000;
    std::uint32_t supportedRates = 1;  // Supported Baudrates bits
    std::string manufacturer, model, family, deviceVersion, manufacturerInfo, serialNumber;

    // The camera's rate, and a switch waiting for its confirm.
    std::uint32_t cameraRate = bootstrap::kDefaultRate;
    std::uint32_t pendingRate = 0;
    std::uint32_t previousRate = 0;
    Clock::time_point pendingSince;

    bool heartbeatSwitchedOff = false;  // by Connect, to be switched on again by Disconnect
    bool downloaded = false;
    Description description;
    bool connected = false;

    // Register access with what is being read or written named in the error.
    void Read(const char* what, std::uint64_t address, void* buffer, std::size_t length);
    void Write(const char* what, std::uint64_t address, const void* buffer, std::size_t length);
    std::uint64_t Read64(const char* what, std::uint64_t address);
    void Write64(const char* what, std::uint64_t address, std::uint64_t value);

    void RequireOpen() const;

    // Opens the client on `control` and reads the bootstrap registers.
    void Open(unsigned int control);

    // Brings the map's idea of the camera's rate up to date before any other exchange than
    // a confirm: an unconfirmed switch has fallen back, an expired heartbeat has taken the
    // camera to 9600.
    void Settle();

    // The rate (BaudRateSwitch.cpp): the camera's and the client's together; setBaudRate's
    // switch or confirm; the fall back of a switch left unconfirmed.
    void SetCameraRate(std::uint32_t rate);
    void SetBaudRate(int requested);
    void SettleSwitch();

    // The heartbeat (Heartbeat.cpp).
    bool HeartbeatRuns() const;
    void SettleHeartbeat();
    void SwitchHeartbeat(bool on);
    // Switches the camera's heartbeat back on if Connect switched it off.
    void RestoreHeartbeat();

    // The description (DescriptionDownload.cpp): found through the manifest, read within its
    // bound or taken from the kept ones when `useCache` and its SHA-1 allow.
    void DownloadXml(bool useCache);
};

// The rates of a Supported Baudrates mask, for the session's messages ("9600, 115200 bit/s").
std::string RateList(std::uint32_t mask);

}  // namespace zeb::cam::gic::gencp
