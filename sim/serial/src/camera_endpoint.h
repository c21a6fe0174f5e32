// What sits behind a simulated serial port: a camera that receives bytes at its own baud
// rate and sends bytes back through the link. The line-based responder is one kind; a GenCP
// camera is another kind behind the same interface.
#pragma once

#include "simcore/config.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace clsim {

// The camera's side of the wire. Send takes bytes at the camera's current rate; the port
// receives them converted to its own rate.
class SerialLink {
public:
    virtual ~SerialLink() = default;
    virtual void Send(std::string_view bytes) = 0;
};

class CameraEndpoint {
public:
    virtual ~CameraEndpoint() = default;
    // The rate in bit/s at which the camera sends and receives right now.
    virtual std::uint32_t BaudRate() const = 0;
    // Bytes as the camera sampled them at its rate (garbage when the port sent at another
    // rate). Called with the library's lock held; must not block.
    virtual void Receive(std::string_view bytes, SerialLink& link) = 0;
};

// Builds the camera of a [device] section ("camera = line" is the only kind so far).
// Throws simcore::ConfigError for an unknown kind or malformed settings.
std::unique_ptr<CameraEndpoint> MakeCamera(const std::string& deviceId, const simcore::Section& settings);

// What the receiver of `bytes` sees when the sender sends at `senderRate` and the receiver
// samples at `receiverRate`: the bytes unchanged when the rates agree, else garbage bytes
// (high bit set, never a line end), fewer of them when the receiver is slower.
std::string CrossRates(std::string_view bytes, std::uint32_t senderRate, std::uint32_t receiverRate);

}  // namespace clsim
