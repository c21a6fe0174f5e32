// The sweep's scenarios, made from the calls of a reference run of the host path, and what the
// host must see in each.
//
// A scenario is one fault: a recorded call failing with one status (GenTL: a generic error, an
// I/O error, a time-out, an invalid handle; Camera Link: an error the serial layer has no name
// for, a time-out, an invalid reference), the GenCP camera going silent from one of its
// commands on, or a producer whose pending waits never end at a flush.
//
// What the host must see follows from where the failing call is made (its phase and function):
// the result of the operation the host called, the log lines the device writes for it, and
// nothing else. Where a recovery may or may not succeed (a lost answer around the camera's
// baud-rate switch), exactly the outcomes that are possible are allowed.
#pragma once

#include "HostPath.h"

#include <string>
#include <vector>

namespace sweep {

struct Scenario {
    Fault fault;
    Phase phase = Phase::Discovery;  // where the call was made in the reference run
    std::string call;                // the reference's trace line of that call
};

// Every scenario of the whole sweep, in the order of the reference's calls. The grab thread's
// waits that ended by their time-out are left out (whether a run has any depends on timing).
std::vector<Scenario> AllScenarios(const PathRun& reference);

// The fixed sample that the test command runs: every recorded call once, with one of its
// library's statuses (taken in turn by the call's number, so that every phase sees each); the
// silent camera at the last command of the open, of the start and of the close; the
// never-ending waits alone and with the first stop failing.
std::vector<Scenario> SampleScenarios(const PathRun& reference);

// The checks of one run against its scenario. Empty when the run is as it must be.
struct Verdict {
    std::vector<std::string> failures;
    // A short description of what happened: "recovered", "Open returned false, ...", or
    // "not reached" when the failing call did not come in this run (only the grab thread's
    // calls, whose number depends on timing, may miss).
    std::string outcome;
    bool reached = true;
};
Verdict Check(const Scenario& scenario, const PathRun& run);

// The grab thread's lines that the run's calls call for: one per failing call of the thread
// (a wait that timed out is none), with the message of its status.
std::vector<std::string> ExpectedGrabLines(const PathRun& run);

// The statuses injected into each library.
const std::vector<std::int32_t>& GenTLStatuses();
const std::vector<std::int32_t>& SerialStatuses();

}  // namespace sweep
