// One simulated camera as both simulators see it: the camera behind a serial port and the
// frames on that port's image stream. The serial library owns one per port and changes it as
// the camera's features change (clsim_camera hands it out by port identifier); the producer
// reads it for every frame it makes (sim/producer/src/camera_link.h finds it).
//
// The two libraries each link this code, so an instance made by one is read by the other's
// code: it holds plain data and lock-free atomics only, and it lives as long as the serial
// library stays loaded (a reload of the configuration resets it in place).
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace simcore {

// What the camera sends in place of its sensor's picture (the GenCP camera's TestPattern).
enum class Pattern : std::uint32_t {
    Scene = 0,           // the sensor's view: a diagonal ramp that moves a pixel per frame
    HorizontalRamp = 1,  // still ramps
    VerticalRamp = 2,
    DiagonalRamp = 3,
};
constexpr std::uint32_t kPatternCount = 4;

// The exposure at which a brightness of 1 is reached with no gain, in microseconds.
constexpr double kReferenceExposureUs = 5000;

// How bright the picture is against the reference, as a sensor's response: linear in the
// exposure time, gain in decibels of amplitude.
inline double Brightness(double gainDb, double exposureUs)
{
    return std::pow(10.0, gainDb / 20) * exposureUs / kReferenceExposureUs;
}

struct CameraModel {
    // Free-running from power-up, as Camera Link cameras are; AcquisitionStop ends the frames.
    std::atomic<bool> acquiring{true};
    std::atomic<std::uint32_t> pattern{0};  // a Pattern
    // The frame the camera sends, in pixels; 0 where the camera sends what the grabber expects.
    std::atomic<std::uint32_t> width{0}, height{0};
    // The brightness factor (see Brightness), as the bits of a float.
    std::atomic<std::uint32_t> brightnessBits{0x3F800000u};  // 1.0f

    void SetBrightness(double factor)
    {
        const float value = static_cast<float>(factor);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        brightnessBits.store(bits, std::memory_order_relaxed);
    }
    double BrightnessFactor() const
    {
        const std::uint32_t bits = brightnessBits.load(std::memory_order_relaxed);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Back to power-up: free-running, the scene, the grabber's frame size, brightness 1.
    void Reset()
    {
        acquiring = true;
        pattern = 0;
        width = 0;
        height = 0;
        SetBrightness(1);
    }
};

// The sensor board's temperature: it warms toward `base + rise` while the camera acquires and
// cools back toward `base` while it is stopped, each exponentially with time constant `tau`.
// Reported to a tenth of a degree, as a camera's sensor reads it.
class Thermal {
public:
    using Clock = std::chrono::steady_clock;

    Thermal(double base, double rise, std::chrono::seconds tau, Clock::time_point start)
        : base_(base), rise_(rise), tau_(std::chrono::duration<double>(tau).count()), since_(start)
    {
    }
    void SetAcquiring(bool acquiring, Clock::time_point now)
    {
        heat_ = HeatAt(now);
        since_ = now;
        acquiring_ = acquiring;
    }
    double At(Clock::time_point now) const { return std::round((base_ + rise_ * HeatAt(now)) * 10) / 10; }

private:
    // 0 cold, 1 at the warm end.
    double HeatAt(Clock::time_point now) const
    {
        const double t = std::chrono::duration<double>(now - since_).count();
        if (t <= 0 || tau_ <= 0) return heat_;
        const double target = acquiring_ ? 1 : 0;
        return target + (heat_ - target) * std::exp(-t / tau_);
    }

    double base_, rise_, tau_;
    double heat_ = 0;
    bool acquiring_ = true;
    Clock::time_point since_;
};

}  // namespace simcore
