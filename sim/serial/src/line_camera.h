// A camera with a line-based text protocol, for terminals: each command ends with CR or
// LF, each reply with CR LF.
//
//   id?            the camera's identification (camera_id)
//   temp?          its temperature (camera_temperature)
//   baud?          its current baud rate in bit/s
//   baud=<rate>    replies OK at the old rate, then switches (rates of camera_baud_mask)
//   brightness?    the picture's brightness in percent of the reference (100)
//   brightness=<percent>   1 to 400; replies OK
//   pattern?       what the camera sends: 0 the scene, 1 a horizontal ramp, 2 a vertical
//                  ramp, 3 a diagonal ramp (the GenCP camera's TestPattern values)
//   pattern=<n>    replies OK
//   echo <text>    <text>
//   help?          the list of commands
// An empty line gets no reply; anything else "ERR unknown command". Brightness and pattern
// shape the port's picture (simcore/camera.h); the camera sends frames of the grabber's size.
#pragma once

#include "camera_endpoint.h"

namespace clsim {

class LineCamera : public CameraEndpoint {
public:
    // Keys of the [device] section: camera_baud (initial rate, default 9600),
    // camera_baud_mask (flags of the rates it can switch to, default all eight),
    // camera_id, camera_temperature, camera_brightness (percent, default 100),
    // camera_pattern (default 0). `model` receives brightness and pattern; it outlives the
    // camera.
    LineCamera(const std::string& deviceId, const simcore::Section& settings, simcore::CameraModel& model);

    std::uint32_t BaudRate() const override { return rate_; }
    void Receive(std::string_view bytes, SerialLink& link) override;

private:
    void Execute(const std::string& command, SerialLink& link);

    // Sets a picture setting from its command's digits; false when they are out of range.
    bool SetBrightness(const std::string& digits);
    bool SetPattern(const std::string& digits);

    simcore::CameraModel& model_;
    std::uint32_t rate_;
    std::uint32_t rateMask_;
    std::uint32_t brightness_ = 100;
    std::string id_;
    std::string temperature_;
    std::string line_;
    bool overflow_ = false;
};

}  // namespace clsim
