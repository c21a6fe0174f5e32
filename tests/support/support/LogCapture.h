// Captures the host log's lines for a test: installs itself as the log's sink while it
// lives and puts the previous sink back afterwards.
#pragma once

#include "zeb/Log.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace support {

class LogCapture : public zeb::ILogSink {
public:
    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written so far, in order.
    std::vector<std::string> lines() const;
    void clear();
    // Called with each line as it is written (on the writing thread, under the log's
    // lock: it must not write to the log).
    void setObserver(std::function<void(const std::string&)> observer);

    void Write(const char* line) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::function<void(const std::string&)> observer_;
    zeb::ILogSink* previous_;
};

// Sets the log's verbose switch for a test and restores it afterwards.
class VerboseGuard {
public:
    explicit VerboseGuard(bool on);
    ~VerboseGuard();
    VerboseGuard(const VerboseGuard&) = delete;
    VerboseGuard& operator=(const VerboseGuard&) = delete;

private:
    bool previous_;
};

}  // namespace support
