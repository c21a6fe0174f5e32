#include "Console.h"

#include "platform/process.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace camhost {

namespace {

std::atomic<bool> liveLine{false};

// The line that the plug-in writes when StopContinuous ends its grab thread's wait.
constexpr const char* kStopEnd = "CEuresysGrablinkDevice::GrabThreadProc: Caught exception: GenTL: Abort";

}  // namespace

void SetLiveLine(bool shown) { liveLine.store(shown); }

void EndLiveLine()
{
    if (liveLine.exchange(false)) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

void LogSink::Write(const char* line)
{
    if (platform::IsTerminal(stderr)) EndLiveLine();  // both on one screen
    std::fprintf(stderr, "[log] %s%s\n", line, std::strcmp(line, kStopEnd) == 0 ? " (normal at stop)" : "");
    std::fflush(stderr);
}

}  // namespace camhost
