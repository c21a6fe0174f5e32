// camhost's output on a terminal: a command's results on standard output, where grab may
// keep a live progress line that is redrawn in place, and the log lines on standard error.
#pragma once

#include "zeb/Log.h"

namespace camhost {

// Says that a live line (no line end yet) is on standard output, or no longer is.
void SetLiveLine(bool shown);
// Ends a live line that is shown, so that the next output starts on a line of its own. Safe
// from any thread.
void EndLiveLine();

// The plug-in's log lines (and the framework's) go to standard error, marked "[log]", so that
// they stand apart from a command's results; a live line is ended first. The grab thread's
// end at a stop, which the plug-in logs as a caught GenTL abort, is marked as normal.
class LogSink : public zeb::ILogSink {
public:
    void Write(const char* line) override;
};

}  // namespace camhost
