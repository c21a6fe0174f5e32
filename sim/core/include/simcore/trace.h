// The per-call record that tests read back: each simulator records every exported call
// with its arguments and the status it returned.
#pragma once

#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace simcore {

struct TraceEntry {
    std::string function;
    std::string args;  // "name=value" pairs separated by ", "
    std::int32_t status = 0;
    std::string result;  // replaces the decimal status in Line() when not empty

    // "function(args) = status", or "function(args) = result"
    std::string Line() const;
};

class Trace {
public:
    void Add(std::string function, std::string args, std::int32_t status);
    // A line whose outcome is a text rather than a status (e.g. "0x8003 dropped").
    void Add(std::string function, std::string args, std::string result);
    std::size_t Size() const;
    // The entry at a position, or an empty entry past the end.
    TraceEntry At(std::size_t index) const;
    std::vector<TraceEntry> Snapshot() const;
    // Waits until the trace holds at least `count` finished calls of `function`, or the
    // time-out passes; true when reached.
    bool WaitFor(const std::string& function, std::size_t count, std::chrono::milliseconds timeout) const;
    void Clear();
    // Recording can be switched off (benchmarks); calls still count for fault injection.
    void SetEnabled(bool enabled);
    bool Enabled() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<TraceEntry> entries_;
    bool enabled_ = true;
};

// Formats a pointer or handle for a trace line ("0x..." or "null").
std::string FormatHandle(const void* handle);
// Formats text for a trace line: quoted, with non-printable bytes escaped, so that IDs with
// blanks or odd characters can be matched exactly.
std::string FormatText(const char* text);
std::string FormatText(const char* text, std::size_t length);

}  // namespace simcore
