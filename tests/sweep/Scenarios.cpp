#include "Scenarios.h"

#include <algorithm>

namespace sweep {

namespace {

constexpr std::int32_t GC_ERR_ERROR = -1001;
constexpr std::int32_t GC_ERR_INVALID_HANDLE = -1006;
constexpr std::int32_t GC_ERR_IO = -1010;
constexpr std::int32_t GC_ERR_TIMEOUT = -1011;
// Camera Link has no generic error code: -10009 is one that the serial layer gives no name of
// its own ("Unknown error (-10009)"), so it stands for any failure the library may report.
constexpr std::int32_t kClOtherError = -10009;
constexpr std::int32_t CL_ERR_TIMEOUT = -10004;
constexpr std::int32_t CL_ERR_INVALID_REFERENCE = -10006;

const char* const kOpenLine = "log: CEuresysGrablinkDevice::Open: ";
const char* const kScanLine = "log: CEuresysGrablinkInterface::FindDevices: Caught exception while scanning for ";

// One expected entry of a signature: any of its forms (a trailing '*' matches any rest), once
// or, with `repeat`, one or more times in a row.
struct Pattern {
    std::vector<std::string> forms;
    bool repeat = false;

    bool Matches(const std::string& entry) const
    {
        for (const std::string& form : forms) {
            if (!form.empty() && form.back() == '*') {
                if (entry.compare(0, form.size() - 1, form, 0, form.size() - 1) == 0) return true;
            } else if (entry == form) {
                return true;
            }
        }
        return false;
    }
};

using Outcome = std::vector<Pattern>;

Pattern Exactly(std::string entry) { return Pattern{{std::move(entry)}, false}; }
Pattern Prefix(std::string entry) { return Pattern{{std::move(entry) + "*"}, false}; }

bool Match(const std::vector<std::string>& seen, std::size_t i, const Outcome& outcome, std::size_t j)
{
    if (j == outcome.size()) return i == seen.size();
    if (i == seen.size() || !outcome[j].Matches(seen[i])) return false;
    if (outcome[j].repeat && Match(seen, i + 1, outcome, j)) return true;
    return Match(seen, i + 1, outcome, j + 1);
}

std::string Describe(const Outcome& outcome)
{
    if (outcome.empty()) return "[nothing]";
    std::string text = "[";
    for (std::size_t j = 0; j < outcome.size(); ++j) {
        if (j != 0) text += " | ";
        for (std::size_t k = 0; k < outcome[j].forms.size(); ++k)
            text += (k != 0 ? " or " : "") + outcome[j].forms[k];
        if (outcome[j].repeat) text += " (one or more)";
    }
    return text + "]";
}

std::string Describe(const std::vector<std::string>& signature)
{
    if (signature.empty()) return "[nothing]";
    std::string text = "[";
    for (std::size_t i = 0; i < signature.size(); ++i)
        text += (i != 0 ? " | " : "") + signature[i];
    return text + "]";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool OneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// What the host must see, and what the producer may report at its GCCloseLib: a handle still
// open (`leftOpen`) or something it had to release with its parent (`withParent`). Only a
// release that the producer refused may leave either.
struct Expectation {
    std::vector<Outcome> outcomes;
    bool leftOpen = false;
    bool withParent = false;
};

// Whether a stream flush of a stop comes after the grab thread was joined (the stop's second
// flush, before the buffers are revoked), rather than before the event is unregistered.
bool AfterJoin(const PathRun& run, const PathCall& site)
{
    std::size_t at = 0;
    while (at < run.calls.size() && !(run.calls[at].library == site.library &&
                                      run.calls[at].function == site.function && run.calls[at].number == site.number))
        ++at;
    for (std::size_t i = at; i-- > 0;) {
        const PathCall& call = run.calls[i];
        if (call.library != Library::Producer || call.function == "DSStopAcquisition") return false;
        if (call.function == "GCUnregisterEvent" && call.phase == site.phase) return true;
    }
    return false;
}

// A GenTL call of the path failing with `status`.
Expectation ExpectGenTL(const PathRun& run, const PathCall& site, std::int32_t status)
{
    const std::string message = GenTLMessage(status);
    const std::string& f = site.function;
    Expectation e;
    switch (site.phase) {
        case Phase::Discovery: {
            // Opening the system, counting interfaces and reading an interface's ID end the scan;
            // opening the interface, counting its devices and reading a device's ID end that
            // interface's scan, after the records delivered so far. A close that fails is
            // ignored: the handle's holder closes silently, once. A refused interface goes with
            // the system; a refused system stays open until the producer is closed.
            if (OneOf(f, {"GCInitLib", "TLOpen", "TLGetNumInterfaces", "TLGetInterfaceID"})) {
                e.outcomes = {{Exactly(std::string(kScanLine) + "interfaces: " + message),
                               Exactly("FindDevices delivered 0 of 2 records")}};
            } else if (OneOf(f, {"TLOpenInterface", "IFGetNumDevices", "IFGetDeviceID"})) {
                // The device whose ID failed, and the records before it.
                const bool second = f == "IFGetDeviceID" && Contains(site.line, "index=1,");
                e.outcomes = {
                    {Exactly(std::string(kScanLine) + "devices: " + message),
                     Exactly(std::string("FindDevices delivered ") + (second ? "1" : "0") + " of 2 records")}};
            } else {
                e.outcomes = {{}};
                e.withParent = f == "IFClose";
                e.leftOpen = f == "TLClose";
            }
            break;
        }
        case Phase::Create:
            // The device's lease loads the producer: its GCInitLib failing leaves CreateDevice.
            e.outcomes = {{Exactly("CreateDevice threw: " + message)}};
            break;
        case Phase::ImageHalf:
            // Open catches, logs and returns false; the control half stays open. A failed read
            // of the grabber's description is reported by the node map in its own words.
            e.outcomes = {{Exactly(std::string(kOpenLine) + "Caught exception while opening the image path: " +
                                   (f == "GCReadPort" ? std::string("Failed to download xml.") : message)),
                           Exactly("Open returned false, serial port open")}};
            break;
        case Phase::SetFrameSize:
            // The grabber's refusals of the format are not reported.
            e.outcomes = {{}};
            break;
        case Phase::Start:
        case Phase::Resume: {
            // The grabber's AcquisitionStart goes through the node map's Try helper; every other
            // call's failure leaves the start as the GenTL error, and the start is undone.
            const char* name = site.phase == Phase::Start ? "StartContinuous" : "ResumeContinuous";
            if (OneOf(f, {"GCWritePort", "GCReadPort"}))
                e.outcomes = {{}};
            else
                e.outcomes = {{Exactly(std::string(name) + " threw: " + message)}};
            break;
        }
        case Phase::GrabThread:
            // The host's calls see nothing: the thread logs its end (checked apart) and a later
            // stop joins it.
            e.outcomes = {{}};
            break;
        case Phase::Pause:
        case Phase::Stop: {
            const char* name = site.phase == Phase::Pause ? "PauseContinuous" : "StopContinuous";
            if (OneOf(f, {"GCWritePort", "GCReadPort"})) {
                e.outcomes = {{}};
            } else {
                e.outcomes = {{Exactly(std::string(name) + " threw: " + message)}};
                // A stop that fails before the thread is joined is taken up again where it
                // failed. After the join, a buffer that could not be revoked (or that a failed
                // flush kept queued) is released when the stream closes.
                e.withParent = f == "DSRevokeBuffer" || (f == "DSFlushQueue" && AfterJoin(run, site));
            }
            break;
        }
        case Phase::Close:
            // A handle whose close is refused is closed again at once; Close releases the rest
            // and then throws the refusal.
            e.outcomes = {{Exactly("Close threw: " + message)}};
            break;
        case Phase::Destroy:
            // GCCloseLib's status is ignored.
            e.outcomes = {{}};
            break;
        case Phase::SerialOpen:
        case Phase::GenCP:
            break;
    }
    return e;
}

// Whether a serial call belongs to the camera's baud-rate switch: the first write of Current
// Baudrate, which the camera answers at the old rate before it switches. A lost answer there
// cannot always be asked for again: the resend may reach the camera at the wrong rate, or the
// camera may repeat its answer to a switch it has since given up.
bool InBaudRateSwitch(const PathRun& run, const PathCall& site)
{
    std::uint64_t first = 0;
    for (const PathCall& call : run.calls)
        if (call.library == Library::Serial && Contains(call.gencpCommand, "register=CurrentBaudrate") &&
            (first == 0 || call.gencpNumber < first))
            first = call.gencpNumber;
    return first != 0 && site.gencpNumber == first;
}

// A Camera Link call of the path failing with `status`.
Expectation ExpectSerial(const PathRun& run, const PathCall& site, std::int32_t status)
{
    const std::string& f = site.function;
    Expectation e;
    const Pattern closed = Exactly("Open returned false, serial port closed");
    const Pattern gencpFailed =
        Prefix(std::string(kOpenLine) + "Caught exception while connecting GenCP: CGenICamGenCP::");
    switch (site.phase) {
        case Phase::SerialOpen:
            if (f == "clGetNumSerialPorts")
                e.outcomes = {{Exactly(std::string(kOpenLine) + "Failed to enumerate serial ports."), closed}};
            else if (f == "clGetSerialPortIdentifier")
                e.outcomes = {{Exactly(std::string(kOpenLine) + "Failed to get serial port id."), closed}};
            else if (f == "clSerialInit")
                e.outcomes = {{Exactly(std::string(kOpenLine) + "Failed to open serial port."), closed}};
            else if (f == "clSetBaudRate")
                e.outcomes = {{Exactly(std::string(kOpenLine) + "Failed to set initial baud rate."), closed}};
            break;
        case Phase::GenCP:
            if (f == "clGetSupportedBaudRates") {
                e.outcomes = {{Exactly(std::string(kOpenLine) + "Failed to get supported baud rates."), closed}};
            } else if (f == "clSetBaudRate") {
                // The port refuses the camera's new rate: logged, and GenCP goes on at the old
                // rate once the camera has fallen back to it.
                e.outcomes = {{Exactly(std::string(kOpenLine) + "Failed to set baud rate to 115200.")}};
            } else if (f == "clSerialRead" && status != CL_ERR_TIMEOUT && InBaudRateSwitch(run, site)) {
                // The answer is lost (a read that times out is only read again): the resend may
                // or may not reach the camera at the rate it listens at.
                e.outcomes = {{}, {gencpFailed, closed}};
            } else {
                // A failed transfer is sent again, and a read that times out is read again: the
                // exchange recovers.
                e.outcomes = {{}};
            }
            break;
        default:
            // The camera's features touched by start, stop and close: their exchanges recover.
            e.outcomes = {{}};
            break;
    }
    return e;
}

// The camera answers nothing from the command that `site` carries, until the step is over.
Expectation ExpectSilentCamera(const PathCall& site)
{
    Expectation e;
    switch (site.phase) {
        case Phase::GenCP:
            e.outcomes = {{Prefix(std::string(kOpenLine) + "Caught exception while connecting GenCP: CGenICamGenCP::"),
                           Exactly("Open returned false, serial port closed")}};
            break;
        case Phase::Start:
        case Phase::Resume:
        case Phase::Pause:
        case Phase::Stop:
            // The camera's features are set through the node map's Try helpers: each failed
            // register access is logged by the node map, and the operation goes on.
            e.outcomes = {{Pattern{{"log: CGenICamGenCP::Read: *", "log: CGenICamGenCP::Write: *"}, true}}};
            break;
        case Phase::Close:
            // Disconnecting turns the camera's heartbeat back on; that it cannot is logged.
            e.outcomes = {{Prefix("log: CGenICamGenCP::Disconnect: the camera's heartbeat stays off: ")}};
            break;
        default:
            break;
    }
    return e;
}

Expectation Expect(const Scenario& scenario, const PathRun& run)
{
    if (scenario.fault.kind == Fault::Kind::None || !run.faultReached) return Expectation{{{}}, false, false};
    if (scenario.fault.kind == Fault::Kind::SilentCamera) return ExpectSilentCamera(run.site);
    if (scenario.fault.library == Library::Producer) return ExpectGenTL(run, run.site, scenario.fault.status);
    return ExpectSerial(run, run.site, scenario.fault.status);
}

// The calls the sweep makes fail: every recorded call that reports a status (clSerialClose
// returns nothing), except the grab thread's waits that ended by their time-out: whether there
// are any depends on timing, and failing one is failing a wait like the others.
bool Swept(const PathCall& call)
{
    return call.function != "clSerialClose" && !(call.function == "EventGetData" && call.status == GC_ERR_TIMEOUT);
}

// The sample's status for a call, taken in turn by the call's number and spread over the
// functions by their names, so that a call keeps its status whatever other calls a run makes.
std::int32_t SampleStatus(const PathCall& call)
{
    const auto& statuses = call.library == Library::Producer ? GenTLStatuses() : SerialStatuses();
    std::size_t spread = 0;
    for (char c : call.function)
        spread = spread * 31 + static_cast<unsigned char>(c);
    return statuses[(spread + call.number) % statuses.size()];
}

}  // namespace

const std::vector<std::int32_t>& GenTLStatuses()
{
    static const std::vector<std::int32_t> statuses = {GC_ERR_ERROR, GC_ERR_IO, GC_ERR_TIMEOUT, GC_ERR_INVALID_HANDLE};
    return statuses;
}

const std::vector<std::int32_t>& SerialStatuses()
{
    static const std::vector<std::int32_t> statuses = {kClOtherError, CL_ERR_TIMEOUT, CL_ERR_INVALID_REFERENCE};
    return statuses;
}

namespace {

Scenario StatusScenario(const PathCall& call, std::int32_t status)
{
    Scenario s;
    s.fault.kind = Fault::Kind::Status;
    s.fault.library = call.library;
    s.fault.function = call.function;
    s.fault.call = call.number;
    s.fault.status = status;
    s.phase = call.phase;
    s.call = call.line;
    return s;
}

// The clSerialWrite that carried each GenCP command, in order.
std::vector<const PathCall*> CommandWrites(const PathRun& reference)
{
    std::vector<const PathCall*> writes;
    for (const PathCall& call : reference.calls)
        if (call.library == Library::Serial && call.function == "clSerialWrite" && call.gencpNumber > writes.size())
            writes.push_back(&call);
    return writes;
}

Scenario SilentScenario(const PathCall& write)
{
    Scenario s;
    s.fault.kind = Fault::Kind::SilentCamera;
    s.fault.library = Library::Serial;
    s.fault.function = "gencp";
    s.fault.call = write.gencpNumber;
    s.phase = write.phase;
    s.call = write.gencpCommand;
    return s;
}

Scenario NeverEndingWaits(const PathCall* failing = nullptr, std::int32_t status = 0)
{
    Scenario s;
    if (failing != nullptr) s = StatusScenario(*failing, status);
    s.fault.neverEndingWait = true;
    if (failing == nullptr) s.phase = Phase::GrabThread;
    return s;
}

// The stop's own GenTL calls (those that make it throw when they fail), in both stops.
std::vector<const PathCall*> StopCalls(const PathRun& reference)
{
    std::vector<const PathCall*> calls;
    for (const PathCall& call : reference.calls)
        if (call.library == Library::Producer && (call.phase == Phase::Pause || call.phase == Phase::Stop) &&
            call.function != "GCWritePort" && call.function != "GCReadPort")
            calls.push_back(&call);
    return calls;
}

}  // namespace

std::vector<Scenario> AllScenarios(const PathRun& reference)
{
    std::vector<Scenario> scenarios;
    for (const PathCall& call : reference.calls) {
        if (!Swept(call)) continue;
        for (std::int32_t status : call.library == Library::Producer ? GenTLStatuses() : SerialStatuses())
            scenarios.push_back(StatusScenario(call, status));
    }
    for (const PathCall* write : CommandWrites(reference))
        scenarios.push_back(SilentScenario(*write));
    scenarios.push_back(NeverEndingWaits());
    for (const PathCall* call : StopCalls(reference))
        scenarios.push_back(NeverEndingWaits(call, GC_ERR_ERROR));
    return scenarios;
}

std::vector<Scenario> SampleScenarios(const PathRun& reference)
{
    std::vector<Scenario> scenarios;
    for (const PathCall& call : reference.calls)
        if (Swept(call)) scenarios.push_back(StatusScenario(call, SampleStatus(call)));
    // The camera silent at the last command of the open, of the start and of the close (a silent
    // command costs the client's four attempts of a second each).
    const std::vector<const PathCall*> writes = CommandWrites(reference);
    for (Phase phase : {Phase::GenCP, Phase::Start, Phase::Close}) {
        const PathCall* last = nullptr;
        for (const PathCall* write : writes)
            if (write->phase == phase) last = write;
        if (last != nullptr) scenarios.push_back(SilentScenario(*last));
    }
    scenarios.push_back(NeverEndingWaits());
    const std::vector<const PathCall*> stops = StopCalls(reference);
    if (!stops.empty()) scenarios.push_back(NeverEndingWaits(stops.front(), GC_ERR_ERROR));
    return scenarios;
}

std::vector<std::string> ExpectedGrabLines(const PathRun& run)
{
    std::vector<std::string> lines;
    for (const PathCall& call : run.calls) {
        if (call.phase != Phase::GrabThread || call.status == 0) continue;
        if (call.function == "EventGetData" && call.status == GC_ERR_TIMEOUT) continue;  // a wait's slice
        lines.push_back("CEuresysGrablinkDevice::GrabThreadProc: Caught exception: " + GenTLMessage(call.status));
    }
    return lines;
}

Verdict Check(const Scenario& scenario, const PathRun& run)
{
    Verdict verdict;
    for (const std::string& problem : run.problems)
        verdict.failures.push_back(problem);
    if (scenario.fault.kind != Fault::Kind::None && !run.faultReached) {
        // Only the grab thread's calls come in a number that depends on timing (its waits end
        // by their time-out while nothing arrives).
        verdict.reached = false;
        if (scenario.phase != Phase::GrabThread)
            verdict.failures.push_back("the failing call was not made: " + scenario.call);
    }
    if (run.faultReached && run.site.status != scenario.fault.status && scenario.fault.kind == Fault::Kind::Status)
        verdict.failures.push_back("the failing call returned " + std::to_string(run.site.status) + ": " +
                                   run.site.line);

    const Expectation expected = Expect(scenario, run);
    if (expected.outcomes.empty()) {
        verdict.failures.push_back(std::string("no expectation for a failure in phase ") + PhaseName(run.site.phase) +
                                   ": " + run.site.line);
    } else {
        bool matched = false;
        for (const Outcome& outcome : expected.outcomes)
            matched = matched || Match(run.signature, 0, outcome, 0);
        if (!matched) {
            std::string allowed;
            for (const Outcome& outcome : expected.outcomes)
                allowed += (allowed.empty() ? "" : " or ") + Describe(outcome);
            verdict.failures.push_back("the host saw " + Describe(run.signature) + ", allowed: " + allowed);
        }
    }

    std::vector<std::string> grabLines = run.grabLines;
    std::vector<std::string> expectedGrabLines = ExpectedGrabLines(run);
    std::sort(grabLines.begin(), grabLines.end());
    std::sort(expectedGrabLines.begin(), expectedGrabLines.end());
    if (grabLines != expectedGrabLines)
        verdict.failures.push_back("the grab thread logged " + Describe(run.grabLines) + ", its calls call for " +
                                   Describe(ExpectedGrabLines(run)));

    for (const PathRun::Leftover& leftover : run.leftovers)
        if ((leftover.leftOpen != 0 && !expected.leftOpen) || (leftover.withParent != 0 && !expected.withParent))
            verdict.failures.push_back("the producer reported " + leftover.when + ": " + leftover.report);

    verdict.outcome = !verdict.reached ? "not reached" : run.signature.empty() ? "recovered" : Describe(run.signature);
    return verdict;
}

}  // namespace sweep
