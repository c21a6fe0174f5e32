/*
 * Spaces frame ticks one period apart from a start time; a rate of 0 or less leaves the period
 * zero.
 */
#include "pacing.h"

namespace gtlsim {

FramePacer::FramePacer(double frameRate, Clock::time_point start) : next_(start)
{
    if (frameRate > 0)
        period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frameRate));
}

FramePacer::Clock::time_point FramePacer::Take(Clock::time_point now)
{
    const Clock::time_point tick = next_;
    next_ += period_;
    // Behind schedule: the next tick is set one period after now, dropping missed ticks.
    if (next_ < now) next_ = now + period_;
    return tick;
}

}  // namespace gtlsim
