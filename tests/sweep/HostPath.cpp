#include "HostPath.h"

#include "support/SimConfig.h"

#include "zeb/Pixel.h"
#include "zeb/cam/DeviceInfo.h"
#include "zeb/cam/gic/GenICam.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace sweep {

namespace {

constexpr const char* kInterfaceId = "PC1633 - Grablink Full XR #0";
// The camera the path opens: a GenCP camera whose frames the test releases one by one, so
// that every run makes the same calls.
constexpr const char* kCameraPort = "Port A";
constexpr unsigned int kRecords = 2;
constexpr unsigned int kFramesPerBurst = 2;
constexpr unsigned short kWidth = 64;
constexpr unsigned short kHeight = 64;
// The longest a burst of frames may take to arrive; far beyond what a working stream needs.
constexpr auto kFrameBound = std::chrono::seconds(20);
const std::string kGrabLinePrefix = "CEuresysGrablinkDevice::GrabThreadProc: ";

support::SimConfig Grabber()
{
    // No SHA-1 in the camera's manifest, so that the host's description cache never stands in
    // for the download: every run reads the description over the link.
    return support::SimConfig()
        .Interface(kInterfaceId)
        .Device(kCameraPort, {{"camera", "gencp"}, {"gencp_xml_sha1", "none"}, {"trigger", "manual"}})
        .Device("Port B", {{"camera", "line"}});
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Lines that every run writes: the device's own notes of a format change, a start and a stop.
bool Routine(const std::string& line)
{
    return line == "CEuresysGrablinkDevice::StopContinuous" ||
           StartsWith(line, "CEuresysGrablinkDevice::StartContinuous: ") ||
           StartsWith(line, "CEuresysGrablinkDevice::SetFrameSize(");
}

std::string Text(const zeb::CVariant& value) { return value.ToString().c_str(); }

// Whether a discovery record is the camera the path opens.
bool IsCamera(zeb::cam::SDeviceInfo record) { return Text(record.parameters["DeviceID"].value()) == kCameraPort; }

// The camera's record among discovery's, or an empty record.
zeb::cam::SDeviceInfo CameraRecord(const std::vector<zeb::cam::SDeviceInfo>& records)
{
    for (const zeb::cam::SDeviceInfo& record : records)
        if (IsCamera(record)) return record;
    return zeb::cam::SDeviceInfo();
}

// The exception's text as the host reads it, with its kind when it is no runtime_error.
std::string Thrown(const std::exception& e)
{
    if (dynamic_cast<const std::runtime_error*>(&e) != nullptr) return e.what();
    return std::string("(not a runtime_error) ") + e.what();
}

}  // namespace

// The host's frame sink: counts the frames, and wakes a waiter when frames arrive or the grab
// thread writes its last line (it ends then).
class FrameCounter {
public:
    static bool Receive(void* context, const void*, unsigned int)
    {
        auto* self = static_cast<FrameCounter*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        ++self->frames_;
        self->changed_.notify_all();
        return true;
    }
    void GrabLine()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++grabLines_;
        changed_.notify_all();
    }
    unsigned int Frames() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    std::size_t GrabLines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return grabLines_;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_ = 0;
        grabLines_ = 0;
    }
    // Until `frames` frames have arrived in all, or the grab thread has written a line since
    // `grabLinesAtStart` (a thread that writes one has ended). False when neither happened.
    bool WaitFor(unsigned int frames, std::size_t grabLinesAtStart)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kFrameBound, [&] { return frames_ >= frames || grabLines_ > grabLinesAtStart; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    unsigned int frames_ = 0;
    std::size_t grabLines_ = 0;
};

const char* PhaseName(Phase phase)
{
    switch (phase) {
        case Phase::Discovery:
            return "discovery";
        case Phase::Create:
            return "create";
        case Phase::SerialOpen:
            return "serial open";
        case Phase::GenCP:
            return "GenCP";
        case Phase::ImageHalf:
            return "image half";
        case Phase::SetFrameSize:
            return "set frame size";
        case Phase::Start:
            return "start";
        case Phase::GrabThread:
            return "grab thread";
        case Phase::Pause:
            return "pause";
        case Phase::Resume:
            return "resume";
        case Phase::Stop:
            return "stop";
        case Phase::Close:
            return "close";
        case Phase::Destroy:
            return "destroy";
    }
    return "?";
}

std::string Fault::Name() const
{
    std::string name;
    switch (kind) {
        case Kind::None:
            name = "no fault";
            break;
        case Kind::Status:
            name = std::string(library == Library::Producer ? "GenTL " : "CL ") + function + "#" +
                   std::to_string(call) + " -> " + std::to_string(status);
            break;
        case Kind::SilentCamera:
            name = "camera silent from GenCP command " + std::to_string(call);
            break;
    }
    if (neverEndingWait) name += " (never-ending waits)";
    return name;
}

std::string GenTLMessage(std::int32_t status)
{
    static const std::map<std::int32_t, const char*> messages = {
        {-1002, "Not Initialized"},
        {-1003, "Not Implemented"},
        {-1004, "Resource In Use"},
        {-1005, "Access Denied"},
        {-1006, "Invalid Handle"},
        {-1007, "Invalid ID"},
        {-1008, "No Data"},
        {-1009, "Invalid Parameter"},
        {-1010, "IO"},
        {-1011, "Timeout"},
        {-1012, "Abort"},
        {-1013, "Invalid Buffer"},
        {-1014, "Not Available"},
        {-1015, "Inalid Address"},
        {-1016, "Buffer Too Small"},
        {-1017, "Invalid Index"},
        {-1018, "Error Parsing Chunk Data"},
        {-1019, "Invalid Value"},
        {-1020, "Resource Exausted"},
        {-1021, "Out of memory"},
        {-1022, "Busy"},
    };
    if (status == 0) return "";
    auto it = messages.find(status);
    return std::string("GenTL: ") + (it == messages.end() ? "Error" : it->second);
}

HostPath::HostPath() : frames_(std::make_unique<FrameCounter>())
{
    log_.setObserver([this](const std::string& line) {
        if (StartsWith(line, kGrabLinePrefix)) frames_->GrabLine();
    });
    error_ = host_.Load(Grabber());
}

HostPath::~HostPath()
{
    log_.setObserver(nullptr);
    host_.Unload();
}

std::uint64_t HostPath::CountedCalls(Library library, const std::string& function) const
{
    return simulator(library).CallCount(function);
}

void HostPath::Reset(const Fault& fault)
{
    producer().ClearFaults();
    producer().ClearTrace();
    serial().ClearFaults();
    serial().Reload();  // the cameras as they start: 9600 bit/s, heartbeat on
    serial().ClearTrace();
    log_.clear();
    logConsumed_ = 0;
    closeLibSeen_ = 0;
    frames_->Reset();
    marks_.clear();
    silentCameraLifted_ = false;
    if (fault.neverEndingWait) producer().AddFaultMode("EventGetData", "never_end");
    switch (fault.kind) {
        case Fault::Kind::None:
            break;
        case Fault::Kind::Status:
            simulator(fault.library).AddFault(fault.function, fault.call, fault.status);
            break;
        case Fault::Kind::SilentCamera:
            serial().AddFaultRule("function = gencp\ncall = " + std::to_string(fault.call) + "\nmode = never");
            break;
    }
}

void HostPath::Mark(Phase phase, const char* step)
{
    step_.store(step);
    marks_.push_back(StepMark{phase, producer().TraceSize(), serial().TraceSize()});
}

// The step's log lines go to the signature (the grab thread's apart, routine ones left out),
// then what the step's results were.
void HostPath::EndStep(PathRun& run, const std::vector<std::string>& results)
{
    const std::vector<std::string> lines = log_.lines();
    for (std::size_t i = logConsumed_; i < lines.size(); ++i) {
        if (StartsWith(lines[i], kGrabLinePrefix))
            run.grabLines.push_back(lines[i]);
        else if (!Routine(lines[i]))
            run.signature.push_back("log: " + lines[i]);
    }
    logConsumed_ = lines.size();
    run.signature.insert(run.signature.end(), results.begin(), results.end());
}

// A camera that went silent answers again once the step that met the silence is over (or
// before the host tries the failed operation again): the link came back.
void HostPath::LiftSilentCamera(const Fault& fault)
{
    if (fault.kind != Fault::Kind::SilentCamera || silentCameraLifted_) return;
    if (serial().CallCount("gencp") < fault.call) return;
    serial().ClearFaults();
    silentCameraLifted_ = true;
}

// Once the plug-in holds no lease, the producer must have been closed. A GCCloseLib that failed
// leaves it initialised: the plug-in ignores that failure and frees the library, which would
// unload a real producer; here the test's own reference keeps it loaded, so the test closes it
// as the unloading would have. Either way nothing may be left open.
void HostPath::FinishLease(PathRun& run, const char* when)
{
    if (producer().Initialized()) {
        auto* closeLib = producer().Resolve<std::int32_t()>("GCCloseLib");
        if (closeLib == nullptr || closeLib() != 0)
            run.problems.push_back(std::string("the producer could not be closed ") + when);
    }
    // The report is the last GCCloseLib's: read it only when the producer was closed since the
    // last look (a producer that failed to initialise was never open).
    bool closed = false;
    const std::vector<support::TraceCall> trace = producer().Trace();
    for (std::size_t i = closeLibSeen_; i < trace.size(); ++i)
        closed = closed || (trace[i].function == "GCCloseLib" && trace[i].status == 0);
    closeLibSeen_ = trace.size();
    if (closed && (producer().LeakCount() != 0 || producer().OrphanCount() != 0))
        run.leftovers.push_back(
            PathRun::Leftover{when, producer().LeakCount(), producer().OrphanCount(), producer().LeakReport()});
}

bool HostPath::WaitForFrames(unsigned int count, std::size_t grabLinesAtStart)
{
    return frames_->WaitFor(count, grabLinesAtStart);
}

// A start (or a resume) and a burst of frames.
void HostPath::Acquire(PathRun& run, zeb::cam::IDevice& device, bool resume, const Fault& fault)
{
    const char* name = resume ? "ResumeContinuous" : "StartContinuous";
    Mark(resume ? Phase::Resume : Phase::Start, name);
    std::vector<std::string> results;
    auto start = [&]() {
        return resume ? device.ResumeContinuous() : device.StartContinuous(&FrameCounter::Receive, frames_.get());
    };
    std::size_t grabLinesAtStart = frames_->GrabLines();
    const bool silentBefore = fault.kind == Fault::Kind::SilentCamera && !silentCameraLifted_;
    bool started = false;
    try {
        started = start();
        if (!started) results.push_back(std::string(name) + " returned false");
    } catch (const std::exception& e) {
        results.push_back(std::string(name) + " threw: " + Thrown(e));
    }
    if (!started) {
        LiftSilentCamera(fault);
        grabLinesAtStart = frames_->GrabLines();
        try {
            started = start();
            if (!started) run.problems.push_back(std::string(name) + " failed again: it returned false");
        } catch (const std::exception& e) {
            run.problems.push_back(std::string(name) + " failed again: " + e.what());
        }
    }
    EndStep(run, results);
    LiftSilentCamera(fault);
    if (!started) return;
    // A camera that fell silent during a resume missed its AcquisitionStart after the pause
    // stopped it, so it sends no frames, as a real camera would: none are awaited.
    if (resume && silentBefore && silentCameraLifted_) return;

    Mark(Phase::GrabThread, "frames");
    const unsigned int target = frames_->Frames() + kFramesPerBurst;
    producer().Trigger(kFramesPerBurst);
    if (!WaitForFrames(target, grabLinesAtStart))
        run.problems.push_back(std::string("after ") + name + " frames stopped at " +
                               std::to_string(frames_->Frames()) + " without the grab thread ending");
    // The host goes on once the thread has queued the last frame's buffer again and waits for
    // the next one (or has ended), so that every run makes the same calls.
    const auto bound = std::chrono::steady_clock::now() + kFrameBound;
    while (frames_->GrabLines() == grabLinesAtStart && !producer().WaitForWaiters(1, 10) &&
           std::chrono::steady_clock::now() < bound) {
    }
    EndStep(run, {});
}

namespace {

// The callback of a raced stop: on the first frame after Arm it waits until the host's side is
// about to stop, then stops acquisition itself.
class StopRacer {
public:
    explicit StopRacer(zeb::cam::IDevice& device) : device_(device) {}

    static bool Receive(void* context, const void*, unsigned int)
    {
        static_cast<StopRacer*>(context)->OnFrame();
        return true;
    }
    void Arm()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        arrived_ = go_ = false;
        result_.clear();
    }
    bool WaitArrived()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kFrameBound, [&] { return arrived_; });
    }
    void Go()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        go_ = true;
        changed_.notify_all();
    }
    // "true", "false" or "threw: <message>"; read once the host's side has returned (it joined
    // the grab thread).
    std::string Result() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return result_;
    }
    unsigned int Frames() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

private:
    void OnFrame()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++frames_;
        if (!armed_) return;
        armed_ = false;
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return go_; });
        lock.unlock();
        std::string result;
        try {
            result = device_.StopContinuous() ? "true" : "false";
        } catch (const std::exception& e) {
            result = std::string("threw: ") + e.what();
        }
        lock.lock();
        result_ = result;
    }

    zeb::cam::IDevice& device_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false, arrived_ = false, go_ = false;
    std::string result_;
    unsigned int frames_ = 0;
};

}  // namespace

PathRun HostPath::RaceStops(unsigned int rounds)
{
    PathRun run;
    const auto began = std::chrono::steady_clock::now();
    Reset(Fault{});
    step_.store("FindDevices");
    zeb::cam::SDeviceInfo info = CameraRecord(host_.Discover());
    if (!IsCamera(info)) {
        run.problems.push_back("discovery missed the camera");
        return run;
    }
    support::HostedPlugin::Choose(info, support::kSerial, 9600);
    zeb::TSharedPtr<zeb::cam::IDevice> device = host_.grablink().CreateDevice();
    step_.store("Open");
    if (!device->Open(info, zeb::cam::kOpenStream)) run.problems.push_back("Open failed");
    device->SetFrameSize(kWidth, kHeight, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y);
    StopRacer racer(*device);
    for (unsigned int round = 0; round < rounds && run.problems.empty(); ++round) {
        const std::string at = "round " + std::to_string(round) + ": ";
        const bool close = round % 4 == 3;
        racer.Arm();
        step_.store("StartContinuous");
        try {
            if (!device->StartContinuous(&StopRacer::Receive, &racer)) run.problems.push_back(at + "the start failed");
        } catch (const std::exception& e) {
            run.problems.push_back(at + "the start threw: " + e.what());
        }
        if (!run.problems.empty()) break;
        const unsigned int frames = racer.Frames();
        producer().Trigger(1);
        if (!racer.WaitArrived()) {
            run.problems.push_back(at + "no frame arrived");
            break;
        }
        step_.store(close ? "Close raced with a stop from the callback"
                          : "StopContinuous raced with a stop from the callback");
        racer.Go();
        std::string host;
        try {
            if (close)
                device->Close();
            else
                host = device->StopContinuous() ? "true" : "false";
        } catch (const std::exception& e) {
            run.problems.push_back(at + "the host's side threw: " + e.what());
        }
        const std::string callback = racer.Result();
        if (callback != "true" && callback != "false") run.problems.push_back(at + "the callback's stop " + callback);
        if (!close && (host == "true") == (callback == "true"))
            run.problems.push_back(at + "the host's stop gave " + host + " and the callback's " + callback);
        producer().Trigger(1);
        if (racer.Frames() != frames + 1) run.problems.push_back(at + "a frame arrived after the stop");
        if (close && !device->Open(info, zeb::cam::kOpenStream)) run.problems.push_back(at + "Open after Close failed");
        try {
            if (device->StopContinuous()) run.problems.push_back(at + "acquisition still ran after the stop");
        } catch (const std::exception& e) {
            run.problems.push_back(at + "a stop after the raced ones threw: " + e.what());
        }
        run.frames += racer.Frames() - frames;
    }
    step_.store("destroy");
    device.reset();
    FinishLease(run, "after the raced stops");
    run.serialReferences = serial().OpenReferences();
    if (run.serialReferences != 0)
        run.problems.push_back(std::to_string(run.serialReferences) + " serial references left open");
    for (const auto& leftover : run.leftovers)
        run.problems.push_back("left " + leftover.when + ": " + leftover.report);
    step_.store("idle");
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return run;
}

PathRun HostPath::Run(const Fault& fault)
{
    PathRun run;
    const auto began = std::chrono::steady_clock::now();
    Reset(fault);

    // Discovery, once more when the camera's record did not come.
    Mark(Phase::Discovery, "FindDevices");
    const std::vector<zeb::cam::SDeviceInfo> records = host_.Discover();
    zeb::cam::SDeviceInfo info = CameraRecord(records);
    FinishLease(run, "after discovery");
    std::vector<std::string> results;
    if (records.size() != kRecords)
        results.push_back("FindDevices delivered " + std::to_string(records.size()) + " of " +
                          std::to_string(kRecords) + " records");
    if (!IsCamera(info)) {
        info = CameraRecord(host_.Discover());
        FinishLease(run, "after the second discovery");
        if (!IsCamera(info)) run.problems.push_back("a second discovery did not find the camera either");
    }
    EndStep(run, results);
    if (!run.problems.empty()) {
        CollectCalls(run, fault);
        return run;
    }
    support::HostedPlugin::Choose(info, support::kGenICam, 9600);

    // A device; a second when the first could not be made.
    Mark(Phase::Create, "CreateDevice");
    results.clear();
    zeb::TSharedPtr<zeb::cam::IDevice> device;
    try {
        device = host_.grablink().CreateDevice();
    } catch (const std::exception& e) {
        results.push_back("CreateDevice threw: " + Thrown(e));
        try {
            device = host_.grablink().CreateDevice();
        } catch (const std::exception& again) {
            run.problems.push_back(std::string("CreateDevice failed again: ") + again.what());
        }
    }
    EndStep(run, results);
    if (!device) {
        if (run.problems.empty()) run.problems.push_back("CreateDevice gave no device");
        FinishLease(run, "when no device could be made");
        CollectCalls(run, fault);
        return run;
    }

    // Open with GenCP and the image half; once more after a failure.
    Mark(Phase::SerialOpen, "Open");
    results.clear();
    if (!device->Open(info, zeb::cam::kOpenStream)) {
        results.push_back(std::string("Open returned false, serial port ") +
                          (serial().OpenReferences() != 0 ? "open" : "closed"));
        LiftSilentCamera(fault);
        if (!device->Open(info, zeb::cam::kOpenStream)) run.problems.push_back("Open failed again");
    }
    if (!device->IsControlOpen() || !device->IsStreamOpen() || !device->GetGenICam())
        run.problems.push_back("after Open the device is not fully open");
    EndStep(run, results);
    LiftSilentCamera(fault);

    Mark(Phase::SetFrameSize, "SetFrameSize");
    results.clear();
    if (!device->SetFrameSize(kWidth, kHeight, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y))
        results.push_back("SetFrameSize returned false");
    EndStep(run, results);
    LiftSilentCamera(fault);

    Acquire(run, *device, false, fault);

    // Pause; a stop finishes a pause that failed.
    Mark(Phase::Pause, "PauseContinuous");
    results.clear();
    try {
        device->PauseContinuous();
    } catch (const std::exception& e) {
        results.push_back("PauseContinuous threw: " + Thrown(e));
        LiftSilentCamera(fault);
        try {
            device->StopContinuous();
        } catch (const std::exception& again) {
            run.problems.push_back(std::string("the stop after a failed pause threw: ") + again.what());
        }
    }
    if (!device->IsPaused()) run.problems.push_back("after PauseContinuous the device is not paused");
    EndStep(run, results);
    LiftSilentCamera(fault);

    Acquire(run, *device, true, fault);

    // Stop; once more after a failure. Then acquisition must not run any more.
    Mark(Phase::Stop, "StopContinuous");
    results.clear();
    try {
        if (!device->StopContinuous()) results.push_back("StopContinuous returned false");
    } catch (const std::exception& e) {
        results.push_back("StopContinuous threw: " + Thrown(e));
        LiftSilentCamera(fault);
        try {
            device->StopContinuous();
        } catch (const std::exception& again) {
            run.problems.push_back(std::string("a second StopContinuous threw: ") + again.what());
        }
    }
    try {
        if (device->StopContinuous()) run.problems.push_back("acquisition still ran after the stop");
    } catch (const std::exception& e) {
        run.problems.push_back(std::string("a stop after the stop threw: ") + e.what());
    }
    EndStep(run, results);
    LiftSilentCamera(fault);

    // Close; once more after a failure. Then both halves are closed and the port is free.
    Mark(Phase::Close, "Close");
    results.clear();
    try {
        device->Close();
    } catch (const std::exception& e) {
        results.push_back("Close threw: " + Thrown(e));
        LiftSilentCamera(fault);
        try {
            device->Close();
        } catch (const std::exception& again) {
            run.problems.push_back(std::string("a second Close threw: ") + again.what());
        }
    }
    if (device->IsControlOpen() || device->IsStreamOpen())
        run.problems.push_back("after Close the device still reports an open half");
    if (serial().OpenReferences() != 0) run.problems.push_back("after Close the serial port is still open");
    EndStep(run, results);

    Mark(Phase::Destroy, "destroy");
    device.reset();
    FinishLease(run, "after the device was destroyed");
    EndStep(run, {});
    step_.store("checks");

    run.frames = frames_->Frames();
    run.serialReferences = serial().OpenReferences();
    if (run.serialReferences != 0)
        run.problems.push_back(std::to_string(run.serialReferences) + " serial references left open");
    CollectCalls(run, fault);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    step_.store("idle");
    return run;
}

// Both traces, each call with its number and phase; then the injected call among them.
void HostPath::CollectCalls(PathRun& run, const Fault& fault)
{
    auto windowOf = [&](std::size_t index, bool serial) {
        Phase phase = Phase::Discovery;
        for (const StepMark& mark : marks_)
            if ((serial ? mark.serialAt : mark.producerAt) <= index) phase = mark.phase;
        return phase;
    };

    std::map<std::string, std::uint64_t> numbers;
    const std::vector<support::TraceCall> producerTrace = producer().Trace();
    for (std::size_t i = 0; i < producerTrace.size(); ++i) {
        const support::TraceCall& traced = producerTrace[i];
        PathCall call;
        call.library = Library::Producer;
        call.function = traced.function;
        call.number = ++numbers["GenTL " + traced.function];
        call.status = traced.status;
        call.line = traced.line;
        call.phase = windowOf(i, false);
        // The grab thread's calls, whenever they come: its waits and buffer queries always, and
        // a queueing outside a start (a start queues its buffers before the thread runs, and
        // frames come only when the test releases them, after the start).
        if (call.function == "EventGetData" || call.function == "DSGetBufferInfo" ||
            (call.function == "DSQueueBuffer" && call.phase != Phase::Start && call.phase != Phase::Resume))
            call.phase = Phase::GrabThread;
        if (call.phase == Phase::SerialOpen) call.phase = Phase::ImageHalf;  // Open's GenTL calls
        run.calls.push_back(call);
    }

    const std::vector<std::string> serialTrace = serial().TraceLines();
    std::string command;
    std::uint64_t commandNumber = 0;
    bool connecting = false;  // within Open: from the supported-rate query on, GenCP
    PathCall* lastWrite = nullptr;
    std::vector<PathCall> serialCalls;
    serialCalls.reserve(serialTrace.size());
    for (std::size_t i = 0; i < serialTrace.size(); ++i) {
        const std::string& line = serialTrace[i];
        const std::string function = line.substr(0, line.find('('));
        if (function == "gencp") {
            // The camera's record of a command comes while the write that carried it runs,
            // right after that write's own line.
            command = line;
            ++commandNumber;
            if (lastWrite != nullptr) {
                lastWrite->gencpCommand = command;
                lastWrite->gencpNumber = commandNumber;
            }
            lastWrite = nullptr;
            continue;
        }
        if (!StartsWith(function, "cl")) continue;  // the camera's other notes
        PathCall call;
        call.library = Library::Serial;
        call.function = function;
        call.number = ++numbers["CL " + function];
        const std::size_t at = line.rfind(") = ");
        call.status = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 4);
        call.line = line;
        call.phase = windowOf(i, true);
        if (call.phase == Phase::SerialOpen) {
            if (function == "clGetNumSerialPorts") connecting = false;
            if (function == "clGetSupportedBaudRates") connecting = true;
            if (connecting) call.phase = Phase::GenCP;
        }
        call.gencpCommand = command;
        call.gencpNumber = commandNumber;
        serialCalls.push_back(call);
        lastWrite = function == "clSerialWrite" ? &serialCalls.back() : nullptr;
    }
    run.calls.insert(run.calls.end(), serialCalls.begin(), serialCalls.end());

    for (const PathCall& call : run.calls) {
        bool match = false;
        if (fault.kind == Fault::Kind::Status)
            match = call.library == fault.library && call.function == fault.function && call.number == fault.call;
        else if (fault.kind == Fault::Kind::SilentCamera)
            match =
                call.library == Library::Serial && call.function == "clSerialWrite" && call.gencpNumber == fault.call;
        if (match) {
            run.faultReached = true;
            run.site = call;
            break;
        }
    }
}

namespace {

PathRun RunWithin(HostPath& path, const std::string& name, unsigned int boundSeconds, std::function<PathRun()> body)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        PathRun run;
    };
    auto shared = std::make_shared<Shared>();
    std::thread runner([body, shared] {
        PathRun run;
        try {
            run = body();
        } catch (const std::exception& e) {
            run.problems.push_back(std::string("the run ended with an exception: ") + e.what());
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->run = std::move(run);
        shared->finished = true;
        shared->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::seconds(boundSeconds), [&] { return shared->finished; })) {
        std::fprintf(stderr,
                     "sweep: scenario \"%s\" did not finish within %u s; it hangs in step %s. The sweep cannot "
                     "go on.\n",
                     name.c_str(), boundSeconds, path.CurrentStep());
        std::fflush(stderr);
        std::fflush(stdout);
        std::_Exit(3);
    }
    lock.unlock();
    runner.join();
    return std::move(shared->run);
}

}  // namespace

PathRun RunBounded(HostPath& path, const Fault& fault, unsigned int boundSeconds)
{
    return RunWithin(path, fault.Name(), boundSeconds, [&path, fault] { return path.Run(fault); });
}

PathRun RaceStopsBounded(HostPath& path, unsigned int rounds, unsigned int boundSeconds)
{
    return RunWithin(path, "stops raced from the callback", boundSeconds,
                     [&path, rounds] { return path.RaceStops(rounds); });
}

}  // namespace sweep
