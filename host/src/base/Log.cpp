/*
 * A process-wide log that formats printf-style lines and passes each one to a replaceable sink, or
 * to standard error when none is set. A mutex keeps each line's delivery whole against other
 * threads and against setSink swapping the sink. The verbose flag is a separate atomic and is read
 * without the lock.
 */
#include "zeb/Log.h"

#include "zeb/String.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zeb {

ILogSink::~ILogSink() = default;

struct CLog::Impl {
    std::atomic<bool> verbose{false};
    std::mutex mutex;
    ILogSink* sink = nullptr;
};

CLog::CLog() : impl_(new Impl) {}

CLog::~CLog() { delete impl_; }

bool CLog::verbose() const { return impl_->verbose.load(std::memory_order_relaxed); }

void CLog::setVerbose(bool on) { impl_->verbose.store(on, std::memory_order_relaxed); }

int CLog::WriteLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The copy is spent on measuring, so args is still unused for a second formatting pass when
    // the line needs more than 512 bytes.
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format ? format : "", copy);
    va_end(copy);
    CString line;
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        line = CString(small, n);
    } else if (n >= 0) {
        char* big = static_cast<char*>(std::malloc(static_cast<std::size_t>(n) + 1));
        if (big) {
            std::vsnprintf(big, static_cast<std::size_t>(n) + 1, format, args);
            line = CString(big, n);
            std::free(big);
        }
    }
    va_end(args);

    // Formatting runs outside the lock; only the sink call or the stderr write is held under it.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->sink) {
        impl_->sink->Write(line.c_str());
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
    return static_cast<int>(line.length());
}

ILogSink* CLog::setSink(ILogSink* sink)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    ILogSink* previous = impl_->sink;
    impl_->sink = sink;
    return previous;
}

CLog* logger()
{
    // Built on first use and never destroyed, so that lines written while the process
    // ends (from other libraries' static destructors) still have a log.
    static CLog* log = new CLog();
    return log;
}

}  // namespace zeb
