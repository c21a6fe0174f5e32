// The pace of a free-running grabber port: frames on the ticks of a fixed period counted from
// the start of acquisition, or unpaced (as fast as queued buffers allow).
#pragma once

#include <chrono>

namespace gtlsim {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // `frameRate` in frames per second; 0 (or less) leaves the frames unpaced. The first
    // tick is due at once.
    explicit FramePacer(double frameRate, Clock::time_point start = Clock::now());

    bool Paced() const { return period_ > Clock::duration::zero(); }
    // Paced: the time of the next tick.
    Clock::time_point Next() const { return next_; }
    // Takes the tick that is due at `now` (Next() <= now) and returns its time; a pacer that
    // fell behind skips the ticks it missed instead of catching up in a burst.
    Clock::time_point Take(Clock::time_point now);

private:
    Clock::duration period_{};
    Clock::time_point next_;
};

}  // namespace gtlsim
