// The control functions that tests and benchmarks use to read and steer the simulator
// (gtlsim/control.h).
#include "export.h"
#include "library.h"

#include "gtlsim/control.h"
#include "simcore/config.h"

#include <cstring>
#include <type_traits>

using namespace gtlsim;

namespace {

// Adds the prefix before every line and a newline after each; an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines, const char* prefix)
{
    std::string text;
    for (const auto& line : lines) {
        text += prefix;
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace

GTLSIM_API void gtlsim_trace_enable(int on)
{
    // The library flag and the trace's own switch are set one after the other, with no lock around
    // the pair.
    Lib().tracing = on != 0;
    Lib().trace.SetEnabled(on != 0);
}

GTLSIM_API void gtlsim_trace_clear() { Lib().trace.Clear(); }

GTLSIM_API std::size_t gtlsim_trace_count() { return Lib().trace.Size(); }

GTLSIM_API int gtlsim_trace_line(std::size_t index, char* buffer, std::size_t* size)
{
    auto& trace = Lib().trace;
    // Returns -1 for an index past the end; otherwise 1 or 0, depending on whether CopyOut
    // succeeds.
    if (index >= trace.Size()) return -1;
    return simcore::CopyOut(trace.At(index).Line(), buffer, size) ? 1 : 0;
}

GTLSIM_API int gtlsim_add_fault_rule(const char* rule)
{
    if (rule == nullptr) return 0;
    try {
        // Putting the rule under a [fault] header lets the config parser read a single rule line.
        // Input that yields no fault or more than one, or that makes the parser throw, returns 0
        // and adds nothing.
        auto model = simcore::Model::From(simcore::Config::Parse(std::string("[fault]\n") + rule));
        if (model.faults.size() != 1) return 0;
        Library& lib = Lib();
        {
            std::lock_guard<std::mutex> lock(lib.rulesMutex);
            // The rule is kept in runtimeRules under rulesMutex and is also handed to the live
            // fault set below.
            lib.runtimeRules.push_back(model.faults[0]);
        }
        lib.faults.Add(model.faults[0]);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

GTLSIM_API void gtlsim_clear_faults()
{
    Library& lib = Lib();
    {
        std::lock_guard<std::mutex> lock(lib.rulesMutex);
        lib.runtimeRules.clear();
        // Rules that came from the configuration are dropped too, not only those added at run
        // time.
        lib.configRules.clear();
    }
    lib.faults.Clear();  // rules and call counts
}

GTLSIM_API std::uint64_t gtlsim_calls(const char* function)
{
    return function == nullptr ? 0 : Lib().faults.Calls(function);
}

GTLSIM_API std::size_t gtlsim_leak_count()
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    return Lib().leaks.size();
}

GTLSIM_API std::size_t gtlsim_orphan_count()
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    return Lib().lastOrphans.size();
}

GTLSIM_API int gtlsim_leak_report(char* buffer, std::size_t* size)
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(Lib().mutex);
        // Leaks come first, then orphans. The text is built under lib.mutex, and CopyOut runs only
        // after the lock is released.
        text = Joined(Lib().leaks, "left open: ") + Joined(Lib().lastOrphans, "released with its parent: ");
    }
    return simcore::CopyOut(text, buffer, size) ? 1 : 0;
}

GTLSIM_API int gtlsim_initialized()
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    return Lib().initialized ? 1 : 0;
}

GTLSIM_API std::uint64_t gtlsim_init_count()
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    return Lib().initCount;
}

// Counts each registered object except ports, and adds every buffer of each stream. For example, a
// system, an interface, a device with its port and one stream with three buffers give 1 + 1 + 1 +
// 1 + 3 = 7.
GTLSIM_API std::size_t gtlsim_open_objects()
{
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    std::size_t count = 0;
    for (const auto& entry : lib.handles) {
        if (entry.second->kind == Kind::Port) continue;  // belongs to its device
        ++count;
        if (entry.second->kind == Kind::Stream) {
            auto* stream = static_cast<Stream*>(entry.second.get());
            // Each stream's mutex is taken while lib.mutex is held, so library-then-stream is the
            // lock order other code must keep to avoid deadlock.
            std::lock_guard<std::mutex> streamLock(stream->mutex);
            count += stream->buffers.size();
        }
    }
    return count;
}

GTLSIM_API int gtlsim_wait_for_waiters(std::size_t count, std::uint64_t timeoutMs)
{
    Library& lib = Lib();
    std::unique_lock<std::mutex> lock(lib.waitMutex);
    // Returns 1 as soon as pendingWaits reaches count, and 0 on timeout. The condition is checked
    // at once and again on each wakeup from waitChanged, so a count of 0 returns 1 immediately.
    return lib.waitChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return lib.pendingWaits >= count; })
               ? 1
               : 0;
}

GTLSIM_API int gtlsim_wait_for_calls(const char* function, std::size_t count, std::uint64_t timeoutMs)
{
    if (function == nullptr) return 0;
    return Lib().trace.WaitFor(function, count, std::chrono::milliseconds(timeoutMs)) ? 1 : 0;
}

GTLSIM_API std::size_t gtlsim_release_waits() { return Lib().ReleaseWaits(); }

GTLSIM_API void gtlsim_trigger(std::uint64_t frames)
{
    // Streams are collected under lib.mutex but triggered only after it is released. The
    // shared_ptr copies keep each stream alive even if it is closed in between.
    std::vector<std::shared_ptr<Stream>> streams;
    {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        for (const auto& entry : lib.handles)
            if (entry.second->kind == Kind::Stream) streams.push_back(std::static_pointer_cast<Stream>(entry.second));
    }
    for (auto& stream : streams)
        stream->Trigger(frames);
}

// The trace and fault functions have the types that both simulators share.
static_assert(std::is_same_v<decltype(gtlsim_trace_enable), simcore::control::TraceEnableFn>);
static_assert(std::is_same_v<decltype(gtlsim_trace_clear), simcore::control::TraceClearFn>);
static_assert(std::is_same_v<decltype(gtlsim_trace_count), simcore::control::TraceCountFn>);
static_assert(std::is_same_v<decltype(gtlsim_trace_line), simcore::control::TraceLineFn>);
static_assert(std::is_same_v<decltype(gtlsim_add_fault_rule), simcore::control::AddFaultRuleFn>);
static_assert(std::is_same_v<decltype(gtlsim_clear_faults), simcore::control::ClearFaultsFn>);
static_assert(std::is_same_v<decltype(gtlsim_calls), simcore::control::CallsFn>);
