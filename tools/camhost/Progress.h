// grab's progress while cameras stream: on a terminal one live line for every camera,
// redrawn in place five times a second; otherwise a plain line per camera every second.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace camhost {

// One camera's figures so far.
struct CameraFigures {
    unsigned int number = 0;  // as "camhost list" numbers it
    std::uint64_t frames = 0;
    double framesPerSecond = 0, megabytesPerSecond = 0;
};

class Progress {
public:
    using Clock = std::chrono::steady_clock;

    Progress();

    // Whether figures are due at `now`; true starts the next period.
    bool Due(Clock::time_point now);
    // Shows the figures: the live line redrawn, or a plain line per camera.
    void Show(const std::vector<CameraFigures>& cameras);
    // Ends the live line before other output (a log line ends it by itself).
    void Break();

private:
    const bool live_;
    Clock::time_point last_;
    std::size_t width_ = 0;
};

}  // namespace camhost
