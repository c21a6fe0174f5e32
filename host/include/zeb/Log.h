// The host's log. Lines are printf-style and go to a replaceable sink (standard error
// until a host installs its own); the verbose switch says whether optional lines are
// wanted.
#pragma once

namespace zeb {

// Receives every finished line, without a line end. Called under the log's lock, one
// line at a time, from whatever thread wrote the line; must not write to the log.
class ILogSink {
public:
    virtual ~ILogSink();
    virtual void Write(const char* line) = 0;
};

class CLog {
public:
    CLog();
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    bool verbose() const;
    void setVerbose(bool on);

    // Formats one line and hands it to the sink; returns the line's length in bytes.
    int WriteLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Installs `sink` (null: back to standard error) and returns the one it replaces
    // (null for standard error). The caller keeps the sink alive while installed.
    ILogSink* setSink(ILogSink* sink);

private:
    struct Impl;
    Impl* impl_;
};

// The process's log.
CLog* logger();

}  // namespace zeb
