// What sits behind a simulated serial port: a camera that receives bytes at its own baud
// rate and sends bytes back through the link. The line camera (line_camera.h) and the GenCP
// camera (gencp_camera.h) are the two kinds.
#pragma once

#include "simcore/camera.h"
#include "simcore/config.h"
#include "simcore/model.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace clsim {

// The simulator's clock: the steady clock, moved forward by clsim_advance_clock.
using SimClock = std::chrono::steady_clock;
using SimTime = SimClock::time_point;

// The camera's view of its port and of the library. Valid for one call into the camera.
class SerialLink {
public:
    virtual ~SerialLink() = default;
    // The time of the event the camera handles: when the bytes given to Receive have fully
    // arrived, or the present for Advance.
    virtual SimTime Now() const = 0;
    // Sends bytes at the camera's current rate, starting at `start` (or when the camera's
    // previous bytes are out, if later); the port receives them converted to its own rate.
    // Returns when the last byte is out: with wire timing 10 bit times per byte later, else
    // `start`.
    virtual SimTime Send(std::string_view bytes, SimTime start) = 0;
    SimTime Send(std::string_view bytes) { return Send(bytes, Now()); }
    // The index of the port, for trace lines.
    virtual std::size_t PortIndex() const = 0;
    // Adds "function(args) = result" to the library's trace.
    virtual void Record(const std::string& function, const std::string& args, const std::string& result) = 0;
    // Counts a call of `function` for fault injection and returns its number (from 1), and
    // the library's fault rules that name it.
    virtual std::uint64_t CountCall(const std::string& function) = 0;
    virtual std::vector<simcore::FaultRule> FaultRules(const std::string& function) const = 0;
};

class CameraEndpoint {
public:
    virtual ~CameraEndpoint() = default;
    // The rate in bit/s at which the camera sends and receives right now.
    virtual std::uint32_t BaudRate() const = 0;
    // Bytes as the camera sampled them at its rate (garbage when the port sent at another
    // rate). Called with the library's lock held; must not block.
    virtual void Receive(std::string_view bytes, SerialLink& link) = 0;
    // Lets time pass up to link.Now(): answers that are due go out, time-outs that expired
    // take effect. The library calls it before the camera samples new bytes and before the
    // port looks at what has arrived, so nothing needs a thread of its own.
    virtual void Advance(SerialLink& link) { (void)link; }
    // When Advance will next send something, SimTime::max() when nothing is scheduled.
    virtual SimTime NextDue() const { return SimTime::max(); }
};

// Builds the camera of a [device] section: "camera = line" (the default) or "camera = gencp",
// which shapes the port's picture through `model` (reset to power-up first; it outlives the
// camera). Throws simcore::ConfigError for an unknown kind or malformed settings.
std::unique_ptr<CameraEndpoint> MakeCamera(const std::string& deviceId, const simcore::Section& settings,
                                           simcore::CameraModel& model);

// What the receiver of `bytes` sees when the sender sends at `senderRate` and the receiver
// samples at `receiverRate`: the bytes unchanged when the rates agree, else garbage bytes
// (high bit set, never a line end or a GenCP preamble), fewer of them when the receiver is
// slower.
std::string CrossRates(std::string_view bytes, std::uint32_t senderRate, std::uint32_t receiverRate);

}  // namespace clsim
