// The simulated GenTL producer as a test sees it: loaded through the platform loader beside
// the plug-in's own load (so its trace and leak report outlive the plug-in's use of it), with
// its control functions (the trace and faults of SimControl, and the producer's own) and its
// call trace read as calls; its configuration is written with SimConfig.
#pragma once

#include "platform/win32.h"
#include "support/EnvGuard.h"
#include "support/SimConfig.h"
#include "support/SimControl.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

// Full path of a producer built beside the test executable: "grablink_sim" gives
// .../grablink_sim.cti.
std::string SimProducerPath(const std::string& name = "grablink_sim");
std::wstring SimProducerWidePath(const std::string& name = "grablink_sim");

// One recorded producer call.
struct TraceCall {
    std::string function;
    std::string args;  // "name=value, ..."
    std::int32_t status = 0;
    std::string line;  // "function(args) = status"

    // Whether the arguments hold the fragment, e.g. Has("id=\"Port A\"").
    bool Has(const std::string& fragment) const { return args.find(fragment) != std::string::npos; }
};

class SimProducer : public SimControl {
public:
    // Loads the named producer (a second reference when the plug-in has it loaded too). The
    // trace is cleared and switched on, and faults added at run time are cleared.
    explicit SimProducer(const std::string& name = "grablink_sim");

    std::vector<TraceCall> Trace() const;
    // The calls of one function, in order.
    std::vector<TraceCall> Calls(const std::string& function) const;
    std::size_t Count(const std::string& function) const;
    // Function names of the whole trace, in order.
    std::vector<std::string> Functions() const;

    std::size_t LeakCount() const;
    std::size_t OrphanCount() const;
    std::string LeakReport() const;
    bool Initialized() const;
    std::uint64_t InitCount() const;
    std::size_t OpenObjects() const;

    // Waits (on the simulator's own signal) until `count` EventGetData calls are pending.
    bool WaitForWaiters(std::size_t count, std::uint64_t timeoutMs = 20000);
    // Waits (on the simulator's own signal) until the trace holds `count` finished calls of
    // `function`.
    bool WaitForCalls(const std::string& function, std::size_t count, std::uint64_t timeoutMs = 20000);
    std::size_t ReleaseWaits();
    // Releases frames of manually triggered devices; returns once the frame thread has
    // handled them.
    void Trigger(std::uint64_t frames);
};

// The first traced call that was given a null handle (a module, port, buffer or event handle
// argument of "null"), or "" when none was.
std::string CallGivenNullHandle(const std::vector<TraceCall>& trace);

// Whether `expected` occurs within `actual` in this order (other entries may lie between).
::testing::AssertionResult InOrder(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

}  // namespace support
