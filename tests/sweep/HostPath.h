// The whole host path, as the host drives the plug-in, run against the simulated grabber with
// at most one fault injected: discover; create a device; open it with GenCP and the image half;
// set the frame size; start; some frames; pause; resume; some frames; stop; close; destroy.
//
// The path goes on past a failure the way a careful host does: it scans again when discovery
// missed the camera, creates and opens the device again, starts again, finishes a failed stop,
// and closes twice when a close throws. So every run also shows that the device stays usable
// after the failure. What the host saw fail is kept as the run's signature (results, exception
// texts and the log lines that are not routine, in order); the grab thread's log lines are kept
// apart, since they come on their own thread.
//
// Every GenTL and Camera Link serial call of the run is taken from the simulators' traces, with
// its number among the calls of its function (the number by which a fault is injected) and the
// phase of the path it belongs to. At the end the run reads what the simulators report as left
// open. Nothing here asserts: a run returns what it saw, and the checks belong to the caller.
#pragma once

#include "support/HostedPlugin.h"
#include "support/LogCapture.h"

#include "zeb/cam/Device.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sweep {

class FrameCounter;

enum class Library { Producer, Serial };

// Where on the path a call was made. Open is split into its parts; the grab thread's calls
// form a phase of their own, whenever they happen.
enum class Phase {
    Discovery,
    Create,
    SerialOpen,
    GenCP,
    ImageHalf,
    SetFrameSize,
    Start,
    GrabThread,
    Pause,
    Resume,
    Stop,
    Close,
    Destroy,
};
constexpr int kPhaseCount = 13;
const char* PhaseName(Phase phase);

// One GenTL or Camera Link call of a run.
struct PathCall {
    Library library = Library::Producer;
    std::string function;
    std::uint64_t number = 0;  // among the run's calls of this function, from 1
    Phase phase = Phase::Discovery;
    std::int32_t status = 0;
    std::string line;  // the simulator's trace line
    // For serial calls: the GenCP command under way (the camera's trace line), empty outside
    // GenCP exchanges.
    std::string gencpCommand;
    // For serial calls: the number of that GenCP command, from 1 (0 outside exchanges).
    std::uint64_t gencpNumber = 0;
};

// The fault injected into a run.
struct Fault {
    enum class Kind {
        None,
        Status,        // call `call` of `function` returns `status`
        SilentCamera,  // the GenCP camera answers nothing from its command `call` on
    };
    Kind kind = Kind::None;
    Library library = Library::Producer;
    std::string function;
    std::uint64_t call = 0;
    std::int32_t status = 0;
    // The producer never ends a pending EventGetData wait when the event is flushed or
    // unregistered (its waits end only by their time-out), from the start of the run.
    bool neverEndingWait = false;

    // "GenTL DSQueueBuffer#5 -> -1010", "camera silent from GenCP command 7", with
    // " (never-ending waits)" when set.
    std::string Name() const;
};

struct PathRun {
    std::vector<PathCall> calls;  // GenTL calls first, then Camera Link calls, each in order
    // What the host saw fail, in order: "Open returned false, serial port closed",
    // "StartContinuous threw: GenTL: IO", "log: <line>", ...
    std::vector<std::string> signature;
    // The grab thread's "CEuresysGrablinkDevice::GrabThreadProc: ..." lines, in order.
    std::vector<std::string> grabLines;
    // Where the run did not go as a usable device must: a retry that failed, frames that
    // stopped without the grab thread ending, something left open, a step that did not return.
    std::vector<std::string> problems;
    // The injected call, when it was made (the first call of the run that matches the fault).
    bool faultReached = false;
    PathCall site;

    // What the producer reported at a GCCloseLib (after discovery, after the device) when it
    // found handles, buffers or events that the plug-in had not closed, or had to release them
    // with their parent.
    struct Leftover {
        std::string when;
        std::size_t leftOpen = 0;
        std::size_t withParent = 0;
        std::string report;
    };
    std::vector<Leftover> leftovers;
    // Serial references the simulator still counts as open at the end.
    std::size_t serialReferences = 0;
    unsigned int frames = 0;  // delivered to the host's callback in all
    double seconds = 0;
};

// The plug-in brought up against the simulated grabber (support::HostedPlugin) with the log
// kept quiet, and the runs over it. One per process at a time: runs share it one after another.
class HostPath {
public:
    HostPath();
    ~HostPath();
    HostPath(const HostPath&) = delete;
    HostPath& operator=(const HostPath&) = delete;

    // False, with the reason, when the plug-in or a simulator could not be loaded.
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Runs the path once with the fault. Returns only when the path is over; the caller bounds
    // the time (see RunBounded).
    PathRun Run(const Fault& fault);

    // Rounds of a start whose callback, on its first frame, stops acquisition at the moment the
    // host's thread stops it too (every fourth round the host closes the device instead, and
    // opens it again), on the camera opened without GenCP. Problems: a call that threw, both or
    // neither of the two stops having run, a frame after the stop, a start or an open that
    // failed, anything left open at the end.
    PathRun RaceStops(unsigned int rounds);

    // How many calls of a function the simulator has counted for fault injection since the last
    // run began (the number a fault's `call` refers to).
    std::uint64_t CountedCalls(Library library, const std::string& function) const;

    // The step under way, for a watchdog's message.
    const char* CurrentStep() const { return step_.load(); }

private:
    void Reset(const Fault& fault);
    void Mark(Phase phase, const char* step);
    void EndStep(PathRun& run, const std::vector<std::string>& results);
    void LiftSilentCamera(const Fault& fault);
    void FinishLease(PathRun& run, const char* when);
    void CollectCalls(PathRun& run, const Fault& fault);
    bool WaitForFrames(unsigned int count, std::size_t grabLinesAtStart);
    void Acquire(PathRun& run, zeb::cam::IDevice& device, bool resume, const Fault& fault);

    support::SimProducer& producer() const { return host_.producer(); }
    support::SimSerial& serial() const { return host_.serial(); }
    // The simulator that serves the library: its trace, faults and call counts.
    support::SimControl& simulator(Library library) const
    {
        if (library == Library::Serial) return serial();
        return producer();
    }

    std::string error_;
    support::VerboseGuard quiet_{false};
    support::HostedPlugin host_;
    support::LogCapture log_;

    std::unique_ptr<FrameCounter> frames_;
    std::atomic<const char*> step_{"idle"};
    bool silentCameraLifted_ = false;
    // The trace sizes at the start of each step, with the step's phase.
    struct StepMark {
        Phase phase;
        std::size_t producerAt;
        std::size_t serialAt;
    };
    std::vector<StepMark> marks_;
    std::size_t logConsumed_ = 0;
    std::size_t closeLibSeen_ = 0;  // producer trace lines looked at for GCCloseLib
};

// Runs `path.Run(fault)` on a thread of its own and waits at most `boundSeconds` for it. A run
// that does not finish in time cannot be abandoned (it holds the plug-in and the simulators):
// the scenario's name and the step it hangs in are written to standard error and the process
// ends with status 3.
PathRun RunBounded(HostPath& path, const Fault& fault, unsigned int boundSeconds);
// The same for path.RaceStops(rounds).
PathRun RaceStopsBounded(HostPath& path, unsigned int rounds, unsigned int boundSeconds);

// The message of the runtime_error that the plug-in makes of a GenTL status, as the host reads
// it; empty for a status this table does not know.
std::string GenTLMessage(std::int32_t status);

}  // namespace sweep
