// A camera with a line-based text protocol, for terminals: each command ends with CR or
// LF, each reply with CR LF.
//
//   id?            the camera's identification (camera_id)
//   temp?          its temperature (camera_temperature)
//   baud?          its current baud rate in bit/s
//   baud=<rate>    replies OK at the old rate, then switches (rates of camera_baud_mask)
//   echo <text>    <text>
//   help?          the list of commands
// An empty line gets no reply; anything else "ERR unknown command".
#pragma once

#include "camera_endpoint.h"

namespace clsim {

class LineCamera : public CameraEndpoint {
public:
    // Keys of the [device] section: camera_baud (initial rate, default 9600),
    // camera_baud_mask (flags of the rates it can switch to, default all eight),
    // camera_id, camera_temperature.
    LineCamera(const std::string& deviceId, const simcore::Section& settings);

    std::uint32_t BaudRate() const override { return rate_; }
    void Receive(std::string_view bytes, SerialLink& link) override;

private:
    void Execute(const std::string& command, SerialLink& link);

    std::uint32_t rate_;
    std::uint32_t rateMask_;
    std::string id_;
    std::string temperature_;
    std::string line_;
    bool overflow_ = false;
};

}  // namespace clsim
