/*
 * Prints grab's progress figures. Whether output is live is decided once, in the constructor, from
 * whether standard output is a terminal. Due limits output to one update per 200 ms when live and
 * per second otherwise. Show either redraws one combined line or prints a line per camera. Break
 * ends the live line through the console helpers.
 */
#include "Progress.h"

#include "Console.h"

#include "platform/process.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace camhost {

Progress::Progress() : live_(platform::IsTerminal(stdout)), last_(Clock::now()) {}

bool Progress::Due(Clock::time_point now)
{
    // Live, with 150 ms since the last update, the result is false and last_ stays as it was. This
    // way the period is measured from the last update that was due.
    if (now - last_ < (live_ ? std::chrono::milliseconds(200) : std::chrono::milliseconds(1000))) return false;
    last_ = now;
    return true;
}

void Progress::Show(const std::vector<CameraFigures>& cameras)
{
    std::string line;
    for (const CameraFigures& c : cameras) {
        char part[160];
        std::snprintf(part, sizeof part, "camera %u: %llu frames, %.1f fps, %.1f MB/s", c.number,
                      static_cast<unsigned long long>(c.frames), c.framesPerSecond, c.megabytesPerSecond);
        if (!live_) {
            std::printf("%s\n", part);
            continue;
        }
        if (!line.empty()) line += " | ";
        line += part;
    }
    if (live_) {
        // Redrawn in place; blanks cover what a longer earlier line left.
        std::printf("\r%-*s", static_cast<int>(std::max(width_, line.size())), line.c_str());
        width_ = line.size();
        // The console is told that a live line is open, so that Break, or other output, can end it
        // first.
        SetLiveLine(true);
    }
    std::fflush(stdout);
}

void Progress::Break() { EndLiveLine(); }

}  // namespace camhost
