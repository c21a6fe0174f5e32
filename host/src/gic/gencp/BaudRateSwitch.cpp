// The session's rate: a switch is written at the old rate and acknowledged there; the camera
// then runs at the new rate for 250 ms and returns to the old one unless the confirm arrives
// at the new rate. The map follows the camera through both outcomes.
#include "gic/gencp/Session.h"

#include "gic/gencp/Packet.h"
#include "zeb/Log.h"

#include <exception>
#include <stdexcept>
#include <thread>

namespace zeb::cam::gic::gencp {

namespace bs = bootstrap;

namespace {

// The camera waits this long after acknowledging a new rate for the confirm at that rate.
constexpr auto kConfirmWindow = std::chrono::milliseconds(250);
// After an unconfirmed switch, the camera is surely back at its old rate this long after
// its acknowledge.
constexpr auto kFallBackSettled = std::chrono::milliseconds(300);

}  // namespace

void Session::SetCameraRate(std::uint32_t rate)
{
    cameraRate = rate;
    client->SetBaudRate(rate);
}

void Session::SettleSwitch()
{
    if (pendingRate == 0) return;
    const Clock::time_point settled = pendingSince + kFallBackSettled;
    if (Clock::now() < settled) std::this_thread::sleep_until(settled);
    if (logger()->verbose())
        logger()->WriteLine("CGenICamGenCP: the switch to %u bit/s was not confirmed; the camera is back at %u",
                            pendingRate, previousRate);
    pendingRate = 0;
    SetCameraRate(previousRate);
}

void Session::SetBaudRate(int requested)
{
    RequireOpen();
    const std::uint32_t rate = requested > 0 ? static_cast<std::uint32_t>(requested) : 0;
    const std::uint32_t flag = bs::FlagOfRate(rate);
    if (flag == 0) throw std::runtime_error(std::to_string(requested) + " bit/s is not a Camera Link serial rate");
    if ((supportedRates & flag) == 0)
        throw std::runtime_error(std::to_string(rate) + " bit/s is not a rate of the camera (it supports " +
                                 RateList(supportedRates) + ")");
    std::uint8_t value[4];
    Put32(value, flag);

    if (pendingRate != 0 && rate == pendingRate) {
        // The confirm, at the new rate to which the caller has switched the grabber.
        const auto since = Clock::now() - pendingSince;
        const std::uint32_t oldRate = previousRate;
        pendingRate = 0;
        if (since > kConfirmWindow) {
            SetCameraRate(oldRate);
            throw std::runtime_error(
                "the confirm of " + std::to_string(rate) + " bit/s comes " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) +
                " ms after the camera's acknowledge, past its 250 ms; the camera is back at " +
                std::to_string(oldRate) + " bit/s (switch the grabber back)");
        }
        SetCameraRate(rate);
        try {
            Write("Current Baudrate (the confirm)", sbrmAddress + bs::kCurrentBaudrate, value, sizeof value);
        } catch (const std::exception& e) {
            SetCameraRate(oldRate);
            throw std::runtime_error(std::string(e.what()) + "; the camera is back at " + std::to_string(oldRate) +
                                     " bit/s (switch the grabber back)");
        }
        return;
    }

    Settle();
    if (rate == cameraRate) return;  // nothing to switch (and a single-rate camera refuses the write)
    Write("Current Baudrate", sbrmAddress + bs::kCurrentBaudrate, value, sizeof value);
    // Acknowledged at the old rate; the camera now runs at the new one and waits for the
    // confirm. The client keeps the old rate until the caller confirms.
    previousRate = cameraRate;
    pendingRate = rate;
    pendingSince = client->LastAnswer();
}

}  // namespace zeb::cam::gic::gencp
