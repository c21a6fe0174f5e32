// The camera behind a grabber port, whose frames the port's streams carry: the simulated
// serial library holds it (clsim_camera), and when that library is loaded in this process the
// producer finds it through the loader by the library's file name. Without it the port's
// camera sends what the grabber expects: the scene, at the reference brightness, always.
#pragma once

#include "gtlsim/test_pattern.h"
#include "platform/win32.h"
#include "simcore/camera.h"

#include <string>

namespace gtlsim {

class CameraLink {
public:
    CameraLink() = default;
    // The camera of the serial port with that identifier; empty when the serial library is
    // not loaded or has no such port. Holds the library loaded until destroyed.
    static CameraLink Find(const std::string& portId);

    CameraLink(CameraLink&& other) noexcept;
    CameraLink& operator=(CameraLink&& other) noexcept;
    CameraLink(const CameraLink&) = delete;
    CameraLink& operator=(const CameraLink&) = delete;
    ~CameraLink();

    // Whether the camera sends frames now.
    bool Sends() const { return model_ == nullptr || model_->acquiring.load(std::memory_order_relaxed); }
    // What the camera's frames look like now.
    pattern::CameraView View() const;

private:
    HMODULE module_ = nullptr;
    const simcore::CameraModel* model_ = nullptr;
};

}  // namespace gtlsim
