/*
 * Loads a simulated GenTL producer from its .cti file beside the test executable and reads it back
 * for tests. The producer's own control functions are looked up through Need on every call, so a
 * missing export throws only when that accessor is used. Trace lines are parsed into TraceCall
 * records, and Calls, Count and Functions each take a fresh snapshot through Trace.
 * CallGivenNullHandle and InOrder then check such snapshots.
 */
#include "support/SimProducer.h"

#include "support/Paths.h"

#include "gtlsim/control.h"
#include "platform/process.h"
#include "platform/text.h"

#include <stdexcept>

namespace support {

namespace {

// Splits "function(args) = status" at the first '(' and the last ") = ". For example,
// "GCInitLib(x=1) = 0" gives open 9 and close 13, so the function is "GCInitLib", the args are
// "x=1" and the status is 0. A line without both markers keeps only `line`, with an empty function
// and status 0. A non-numeric status makes std::stoi throw.
TraceCall Parse(const std::string& line)
{
    TraceCall call;
    call.line = line;
    auto open = line.find('(');
    auto close = line.rfind(") = ");
    if (open == std::string::npos || close == std::string::npos || close < open) return call;
    call.function = line.substr(0, open);
    call.args = line.substr(open + 1, close - open - 1);
    call.status = std::stoi(line.substr(close + 4));
    return call;
}

HMODULE Load(const std::string& name)
{
    HMODULE module = LoadLibraryExW(SimProducerWidePath(name).c_str(), nullptr, 0x1100);
    if (module == nullptr) throw std::runtime_error("cannot load " + SimProducerPath(name));
    return module;
}

}  // namespace

std::string SimProducerPath(const std::string& name) { return BinaryPath(name + ".cti"); }

std::wstring SimProducerWidePath(const std::string& name) { return platform::Widen(SimProducerPath(name)); }

// Load runs in the base initializer, so the module exists before SimControl resolves from it.
// Passing true hands ownership to SimControl. Tracing is switched on and then cleared, so the
// trace starts empty.
SimProducer::SimProducer(const std::string& name)
    : SimControl(Load(name), true, gtlsim::kControlPrefix, "simulated producer")
{
    ClearFaults();
    EnableTrace(true);
    ClearTrace();
}

// Reads every trace line again on each call; nothing is cached between calls.
std::vector<TraceCall> SimProducer::Trace() const
{
    std::vector<TraceCall> calls;
    for (const auto& line : TraceLines())
        calls.push_back(Parse(line));
    return calls;
}

std::vector<TraceCall> SimProducer::Calls(const std::string& function) const
{
    std::vector<TraceCall> out;
    for (auto& call : Trace())
        if (call.function == function) out.push_back(call);
    return out;
}

std::size_t SimProducer::Count(const std::string& function) const { return Calls(function).size(); }

std::vector<std::string> SimProducer::Functions() const
{
    std::vector<std::string> out;
    for (auto& call : Trace())
        out.push_back(call.function);
    return out;
}

std::size_t SimProducer::LeakCount() const { return Need<gtlsim::LeakCountFn>(gtlsim::kLeakCount)(); }

// Same function type as LeakCount, resolved under a different export name.
std::size_t SimProducer::OrphanCount() const { return Need<gtlsim::LeakCountFn>(gtlsim::kOrphanCount)(); }

// Two-call size query: the first call with a null buffer only reports the size, which includes the
// terminating null. The second call fills the buffer, and the terminator is then dropped. A
// reported size of 0 yields "".
std::string SimProducer::LeakReport() const
{
    auto report = Need<gtlsim::LeakReportFn>(gtlsim::kLeakReport);
    std::size_t size = 0;
    report(nullptr, &size);
    std::string text(size, '\0');
    report(text.data(), &size);
    text.resize(size > 0 ? size - 1 : 0);
    return text;
}

bool SimProducer::Initialized() const { return Need<gtlsim::InitializedFn>(gtlsim::kInitialized)() == 1; }

std::uint64_t SimProducer::InitCount() const { return Need<gtlsim::InitCountFn>(gtlsim::kInitCount)(); }

std::size_t SimProducer::OpenObjects() const { return Need<gtlsim::OpenObjectsFn>(gtlsim::kOpenObjects)(); }

bool SimProducer::WaitForWaiters(std::size_t count, std::uint64_t timeoutMs)
{
    return Need<gtlsim::WaitForWaitersFn>(gtlsim::kWaitForWaiters)(count, timeoutMs) == 1;
}

bool SimProducer::WaitForCalls(const std::string& function, std::size_t count, std::uint64_t timeoutMs)
{
    return Need<gtlsim::WaitForCallsFn>(gtlsim::kWaitForCalls)(function.c_str(), count, timeoutMs) == 1;
}

std::size_t SimProducer::ReleaseWaits() { return Need<gtlsim::ReleaseWaitsFn>(gtlsim::kReleaseWaits)(); }

void SimProducer::Trigger(std::uint64_t frames) { Need<gtlsim::TriggerFn>(gtlsim::kTrigger)(frames); }

// The outer loop is over calls, so the earliest offending call wins, whichever handle name it
// matched.
std::string CallGivenNullHandle(const std::vector<TraceCall>& trace)
{
    for (const auto& call : trace)
        for (const char* argument : {"hTL=null", "hIface=null", "hDevice=null", "hPort=null", "hStream=null",
                                     "hSource=null", "hEvent=null", "hBuffer=null"})
            if (call.Has(argument)) return call.line;
    return "";
}

::testing::AssertionResult InOrder(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    // Greedy subsequence match: `next` advances only on the expected entry it waits for. For
    // actual {A, X, B}: expected {A, B} reaches 2 and succeeds, while expected {B, A} stops at 1
    // and reports "A". An empty `expected` always succeeds.
    std::size_t next = 0;
    for (const auto& entry : actual)
        if (next < expected.size() && entry == expected[next]) ++next;
    if (next == expected.size()) return ::testing::AssertionSuccess();
    std::string seen;
    for (const auto& entry : actual)
        seen += entry + " ";
    return ::testing::AssertionFailure() << "missing \"" << expected[next] << "\" (entry " << next
                                         << " of the expected order) in: " << seen;
}

}  // namespace support
