/*
 * Records calls in order under one mutex and wakes waiters on each new entry, so a test thread can
 * block in WaitFor until a simulator thread has recorded enough calls. Readers get copies from At
 * and Snapshot, not references into the list. FormatHandle and FormatText build the argument text
 * of the entries.
 */
#include "simcore/trace.h"

#include <cstdio>

namespace simcore {

std::string TraceEntry::Line() const
{
    // For function Open with args "a=1" and status -1, the line is "Open(a=1) = -1".
    return function + "(" + args + ") = " + (result.empty() ? std::to_string(status) : result);
}

void Trace::Add(std::string function, std::string args, std::int32_t status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // When recording is disabled, the entry is dropped and no waiter is woken.
    if (!enabled_) return;
    entries_.push_back(TraceEntry{std::move(function), std::move(args), status, {}});
    added_.notify_all();
}

void Trace::Add(std::string function, std::string args, std::string result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_) return;
    entries_.push_back(TraceEntry{std::move(function), std::move(args), 0, std::move(result)});
    added_.notify_all();
}

std::size_t Trace::Size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

TraceEntry Trace::At(std::size_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index < entries_.size() ? entries_[index] : TraceEntry{};
}

std::vector<TraceEntry> Trace::Snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

bool Trace::WaitFor(const std::string& function, std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first wait, so entries already recorded return true at
    // once, and a count of 0 always does. After each wake-up, all entries are counted again.
    return added_.wait_for(lock, timeout, [&] {
        std::size_t found = 0;
        for (const auto& entry : entries_)
            if (entry.function == function) ++found;
        return found >= count;
    });
}

void Trace::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Waiters are not woken here; they see the shorter list on the next Add or at their time-out.
    entries_.clear();
}

void Trace::SetEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = enabled;
}

bool Trace::Enabled() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_;
}

std::string FormatHandle(const void* handle)
{
    if (handle == nullptr) return "null";
    // Handles are printed in lowercase hex.
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
    return text;
}

std::string FormatText(const char* text, std::size_t length)
{
    if (text == nullptr) return "null";
    // Quote and backslash get a backslash before them. Bytes below 0x20 and from 0x7F up become
    // \xHH in uppercase, so a tab becomes \x09, a form that Unquote reads back.
    static const char* hex = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string FormatText(const char* text)
{
    if (text == nullptr) return "null";
    // Counts up to the terminating NUL, then escapes as the overload with a length does.
    std::size_t n = 0;
    while (text[n])
        ++n;
    return FormatText(text, n);
}

}  // namespace simcore
