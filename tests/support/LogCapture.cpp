/*
 * Captures log lines. The constructor installs itself as the logger's sink and keeps the former
 * sink, which the destructor restores. Write stores each line under the mutex and passes it to the
 * observer while still holding the lock. VerboseGuard saves and restores verbosity the same way.
 */
#include "support/LogCapture.h"

namespace support {

LogCapture::LogCapture() : previous_(zeb::logger()->setSink(this)) {}

LogCapture::~LogCapture() { zeb::logger()->setSink(previous_); }

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

void LogCapture::setObserver(std::function<void(const std::string&)> observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void LogCapture::Write(const char* line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(line);
    if (observer_) observer_(lines_.back());
}

VerboseGuard::VerboseGuard(bool on) : previous_(zeb::logger()->verbose()) { zeb::logger()->setVerbose(on); }

VerboseGuard::~VerboseGuard() { zeb::logger()->setVerbose(previous_); }

}  // namespace support
