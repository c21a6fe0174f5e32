// camhost grab: streams frames from one or several cameras at once, as the host does. A run
// opens each camera with its image path and sets its frame size, starts continuous
// acquisition with a callback that counts the frames (and copies the ones to be saved for the
// picture writer), watches the cameras until each has stopped, with progress while it runs,
// and ends with a summary, the pictures' names and the report.
#include "Arguments.h"
#include "Camera.h"
#include "Command.h"
#include "FrameFormat.h"
#include "Progress.h"
#include "Session.h"
#include "frames/FrameStatistics.h"
#include "pictures/PictureWriter.h"
#include "pictures/Pictures.h"
#include "report/GrabReport.h"

#include "platform/process.h"
#include "zeb/Pixel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace camhost {

namespace {

using Clock = std::chrono::steady_clock;

// A camera that delivers nothing for this long has stalled.
constexpr std::chrono::seconds kStall(5);
constexpr std::uint64_t kDefaultFrames = 100;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Wakes the command's loop early when a camera reaches a mark (its last frame, the pause).
class Monitor {
public:
    void Wake()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
        changed_.notify_all();
    }
    void WaitFor(Clock::duration bound)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, bound, [&] { return woken_; });
        woken_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
};

// One camera's run: what its callback shares with the command's loop, and the loop's own
// bookkeeping.
struct Grab {
    std::unique_ptr<OpenCamera> camera;

    // Set before the start, read by the callback.
    std::uint64_t limit = 0;    // frames to take; 0: until the time is up
    std::uint64_t pauseAt = 0;  // 0: no pause
    unsigned int every = 0;     // every how many frames a picture is saved; 0: none
    std::uint32_t width = 0, height = 0;
    std::string picturePrefix;  // folder and "cameraN_frame"
    const char* extension = "";
    pictures::PictureWriter* writer = nullptr;
    Monitor* monitor = nullptr;

    // Written by the callback. The recorder counts the frames; its rates count the intervals
    // between them: from the first frame's arrival to the last one's.
    std::atomic<unsigned int> frameSize{0};
    std::atomic<std::uint64_t> shortFrames{0};  // smaller than the frame format: not saved
    frames::FrameRecorder recorder;

    // The loop's.
    bool started = false;  // acquisition was started (the summary covers it)
    bool running = false;
    Clock::time_point startedAt, ended, lastChange;
    std::uint64_t lastFrames = 0;
    bool paused = false;
    std::uint64_t pausedAfter = 0;
    frames::FrameStatistics statistics;  // every frame, for the report

    static bool OnFrame(void* context, const void* data, unsigned int size)
    {
        Grab& g = *static_cast<Grab*>(context);
        const std::uint64_t n = g.recorder.frames();
        if (g.limit != 0 && n >= g.limit) return true;  // past the run's end: left alone until the stop
        g.frameSize.store(size, std::memory_order_relaxed);
        g.recorder.Record(n + 1, size);
        if (g.writer != nullptr && (n + 1) % g.every == 0) g.Keep(n + 1, data, size);
        if (n + 1 == g.limit || n + 1 == g.pauseAt) g.monitor->Wake();
        return true;
    }

    // Copies frame `number` for the writer: the buffer goes back to the grabber when the
    // callback returns.
    void Keep(std::uint64_t number, const void* data, unsigned int size)
    {
        const std::size_t pictureBytes = std::size_t(width) * height * 2;
        if (size < pictureBytes) {
            shortFrames.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        pictures::Picture picture;
        char digits[32];
        std::snprintf(digits, sizeof digits, "%06llu.", static_cast<unsigned long long>(number));
        picture.path = picturePrefix + digits + extension;
        picture.frame = number;
        const auto* bytesIn = static_cast<const std::uint8_t*>(data);
        picture.pixels.assign(bytesIn, bytesIn + pictureBytes);
        picture.width = width;
        picture.height = height;
        writer->Push(std::move(picture));
    }

    // Frames and megabytes per second over the intervals between the frames so far; 0 before
    // the second frame.
    double Rate() const
    {
        const auto rate = recorder.RunRate();
        return rate ? rate->framesPerSecond : 0.0;
    }
    double MegabytesPerSecond() const
    {
        const auto rate = recorder.RunRate();
        return rate ? rate->megabytesPerSecond : 0.0;
    }
};

bool ParseCount(const char* option, const std::string& text, std::uint64_t low, std::uint64_t high,
                std::uint64_t& value)
{
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (!text.empty() && text[0] >= '0' && text[0] <= '9' && *end == '\0' && v >= low && v <= high) {
        value = v;
        return true;
    }
    std::fprintf(stderr, "camhost: grab: %s takes a whole number from %llu to %llu, not \"%s\"\n", option,
                 static_cast<unsigned long long>(low), static_cast<unsigned long long>(high), text.c_str());
    return false;
}

// The choices of the grab command, checked.
struct GrabOptions {
    std::vector<std::string> cameras;
    std::uint64_t frames = 0;  // 0 with seconds set
    std::optional<double> seconds;
    FrameFormatChoice frame;
    std::optional<std::string> saveDir;
    unsigned int every = 1;
    pictures::Format pictureFormat = pictures::Format::Png;
    std::uint64_t pauseAt = 0;
    std::optional<std::string> report;
    CameraChoices choices;
};

bool Check(const Arguments& parsed, GrabOptions& o)
{
    if (!CamerasFrom("grab", parsed, o.cameras)) return false;
    if (parsed.Has("--frames") && parsed.Has("--seconds")) {
        std::fprintf(stderr, "camhost: grab: give either --frames or --seconds, not both\n");
        return false;
    }
    std::uint64_t value = 0;
    o.frames = kDefaultFrames;
    if (const std::string* text = parsed.Value("--frames")) {
        if (!ParseCount("--frames", *text, 1, 1000000000, o.frames)) return false;
    }
    if (const std::string* text = parsed.Value("--seconds")) {
        double s = 0;
        if (!ParseSeconds("grab", *text, s)) return false;
        o.seconds = s;
        o.frames = 0;
    }
    if (!ParseFrameFormat("grab", parsed, o.frame)) return false;
    if (const std::string* text = parsed.Value("--save")) {
        if (text->empty()) {
            std::fprintf(stderr, "camhost: grab: --save needs a folder\n");
            return false;
        }
        o.saveDir = *text;
    }
    for (const char* option : {"--every", "--format"}) {
        if (parsed.Has(option) && !o.saveDir) {
            std::fprintf(stderr, "camhost: grab: %s applies to pictures: give --save DIR as well\n", option);
            return false;
        }
    }
    if (const std::string* text = parsed.Value("--every")) {
        if (!ParseCount("--every", *text, 1, 1000000000, value)) return false;
        o.every = static_cast<unsigned int>(value);
    }
    if (const std::string* text = parsed.Value("--format")) {
        if (*text == "png") {
            o.pictureFormat = pictures::Format::Png;
        } else if (*text == "tiff" || *text == "tif") {
            o.pictureFormat = pictures::Format::Tiff;
        } else {
            std::fprintf(stderr, "camhost: grab: --format takes png, tiff or tif, not \"%s\"\n", text->c_str());
            return false;
        }
    }
    if (const std::string* text = parsed.Value("--report")) {
        if (text->empty()) {
            std::fprintf(stderr, "camhost: grab: --report needs a file name\n");
            return false;
        }
        o.report = *text;
    }
    if (const std::string* text = parsed.Value("--pause-at")) {
        if (!ParseCount("--pause-at", *text, 1, 1000000000, o.pauseAt)) return false;
        if (o.frames != 0 && o.pauseAt >= o.frames) {
            std::fprintf(stderr, "camhost: grab: --pause-at must be below the number of frames (%llu)\n",
                         static_cast<unsigned long long>(o.frames));
            return false;
        }
    }
    o.choices = StreamChoicesFrom(parsed, o.frame.tap);
    return true;
}

// A run of the command: its options, the cameras' grabs and what they share, and the outcome
// so far. Declared in the order the pieces must outlive each other: the grabs' callbacks reach
// the monitor and the writer, and the writer's thread fills the thumbnails.
struct Run {
    explicit Run(const GrabOptions& options) : o(options) {}

    const GrabOptions& o;
    std::vector<report::Thumbnail> thumbnails;  // the saved frames shrunk, with --report
    std::unique_ptr<pictures::PictureWriter> writer;
    Monitor monitor;
    std::vector<std::unique_ptr<Grab>> grabs;
    bool failed = false;
    bool interrupted = false;
};

// The folder made and tried, and the writer that fills it. False, with a message, when the
// folder cannot take pictures.
bool PrepareSaving(Run& run)
{
    const GrabOptions& o = run.o;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::u8path(*o.saveDir), error);
    if (error) {
        std::fprintf(stderr, "camhost: grab: cannot create the folder %s: %s\n", o.saveDir->c_str(),
                     error.message().c_str());
        return false;
    }
    std::string why;
    if (!pictures::CanWriteInto(*o.saveDir, why)) {
        std::fprintf(stderr, "camhost: grab: cannot write into the folder %s: %s\n", o.saveDir->c_str(), why.c_str());
        return false;
    }
    if (o.frames != 0 && o.every > o.frames)
        std::fprintf(stderr, "camhost: grab: --every %u is more than the %llu frames: no picture will be saved\n",
                     o.every, static_cast<unsigned long long>(o.frames));
    pictures::PictureWriter::Saved saved;
    if (o.report) {
        saved = [&thumbnails = run.thumbnails](const pictures::Picture& p) {
            thumbnails.push_back(report::MakeThumbnail(p.pixels.data(), p.width, p.height, p.frame, p.path));
        };
    }
    run.writer = std::make_unique<pictures::PictureWriter>(o.pictureFormat, std::move(saved));
    return true;
}

// Opens CAMERA with its image path and sets its frame size; null, with a message, when either
// fails (`usageError` set for a choice that names no value).
std::unique_ptr<Grab> OpenGrab(CameraHost& host, const CameraRecord& record, Run& run, bool& usageError)
{
    const GrabOptions& o = run.o;
    auto g = std::make_unique<Grab>();
    g->camera = host.Open(record, o.choices, &usageError);
    if (!g->camera) return nullptr;
    if (!g->camera->device().SetFrameSize(static_cast<unsigned short>(o.frame.width),
                                          static_cast<unsigned short>(o.frame.height), zeb::kPixelMono16,
                                          o.frame.tapGeometry)) {
        std::fprintf(stderr, "camhost: camera %s refused the frame size %u x %u\n", g->camera->Title().c_str(),
                     o.frame.width, o.frame.height);
        return nullptr;
    }
    g->limit = o.frames;
    g->pauseAt = o.pauseAt;
    g->width = o.frame.width;
    g->height = o.frame.height;
    g->monitor = &run.monitor;
    if (run.writer) {
        g->writer = run.writer.get();
        g->every = o.every;
        g->extension = pictures::Extension(o.pictureFormat);
        g->picturePrefix = (std::filesystem::u8path(*o.saveDir) /
                            std::filesystem::u8path("camera" + std::to_string(record.number) + "_frame"))
                               .u8string();
    }
    return g;
}

// The folder for pictures, then every camera opened. Returns an exit code.
int Open(CameraHost& host, const std::vector<const CameraRecord*>& records, Run& run)
{
    if (run.o.saveDir && !PrepareSaving(run)) return kExitFailure;
    for (const CameraRecord* record : records) {
        bool usageError = false;
        std::unique_ptr<Grab> g = OpenGrab(host, *record, run, usageError);
        if (usageError) return kExitUsage;
        if (!g) return kExitFailure;
        run.grabs.push_back(std::move(g));
    }
    return kExitOk;
}

// Starts the cameras one after the other, up to the first that fails; none after an
// interrupt (that came while they opened).
void Start(Run& run)
{
    run.interrupted = platform::InterruptRequested();
    for (auto& g : run.grabs) {
        if (run.interrupted) break;
        try {
            if (!g->camera->device().StartContinuous(&Grab::OnFrame, g.get())) {
                std::fprintf(stderr, "camhost: camera %s: StartContinuous found acquisition running already\n",
                             g->camera->Title().c_str());
                run.failed = true;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "camhost: camera %s: StartContinuous failed: %s\n", g->camera->Title().c_str(),
                         e.what());
            run.failed = true;
        }
        if (run.failed) break;
        g->started = g->running = true;
        g->startedAt = g->lastChange = Clock::now();
    }
}

bool Stop(Grab& g, Clock::time_point now)
{
    g.running = false;
    g.ended = now;
    try {
        if (g.camera->device().StopContinuous()) return true;
        std::fprintf(stderr, "camhost: camera %s: StopContinuous found no acquisition running\n",
                     g.camera->Title().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camhost: camera %s: StopContinuous failed: %s\n", g.camera->Title().c_str(), e.what());
    }
    return false;
}

// Pauses a running camera and resumes it at once; true when both worked.
bool PauseAndResume(Grab& g, Progress& progress)
{
    zeb::cam::IDevice& device = g.camera->device();
    g.paused = true;
    g.pausedAfter = g.recorder.frames();
    progress.Break();
    try {
        device.PauseContinuous();
        if (!device.IsPaused()) {
            std::fprintf(stderr, "camhost: camera %s: not paused after PauseContinuous\n", g.camera->Title().c_str());
            return false;
        }
        std::printf("camera %s: paused after %llu frames\n", g.camera->Title().c_str(),
                    static_cast<unsigned long long>(g.pausedAfter));
        if (!device.ResumeContinuous()) {
            std::fprintf(stderr, "camhost: camera %s: ResumeContinuous refused\n", g.camera->Title().c_str());
            return false;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camhost: camera %s: pause and resume failed: %s\n", g.camera->Title().c_str(), e.what());
        return false;
    }
    std::printf("camera %s: resumed\n", g.camera->Title().c_str());
    std::fflush(stdout);
    return true;
}

// One look at a camera: its frames drained for the report; a running one stopped at its end
// (its last frame, the deadline, a failure or an interrupt), paused where asked, or given up
// when it has stalled.
void Watch(Run& run, Grab& g, Clock::time_point now, Clock::time_point deadline, Progress& progress)
{
    if (run.o.report) g.statistics.DrainFrom(g.recorder);
    if (!g.running) return;
    const std::uint64_t n = g.recorder.frames();
    if (n != g.lastFrames) {
        g.lastFrames = n;
        g.lastChange = now;
    }
    if (run.failed || run.interrupted || now >= deadline || (g.limit != 0 && n >= g.limit)) {
        run.failed = !Stop(g, now) || run.failed;
        return;
    }
    if (g.pauseAt != 0 && !g.paused && n >= g.pauseAt) {
        if (!PauseAndResume(g, progress)) run.failed = true;
        g.lastChange = Clock::now();
        return;
    }
    if (now - g.lastChange >= kStall) {
        progress.Break();
        std::fprintf(stderr, "camhost: camera %s delivered no frame for %lld s; giving up\n", g.camera->Title().c_str(),
                     static_cast<long long>(kStall.count()));
        run.failed = true;
        Stop(g, now);
    }
}

std::vector<CameraFigures> Figures(const Run& run)
{
    std::vector<CameraFigures> figures;
    for (const auto& g : run.grabs)
        figures.push_back({g->camera->record().number, g->recorder.frames(), g->Rate(), g->MegabytesPerSecond()});
    return figures;
}

// Watches the cameras until every one has stopped, with progress meanwhile; then the pictures
// still queued are written.
void Loop(Run& run)
{
    const Clock::time_point deadline =
        run.o.seconds
            ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*run.o.seconds))
            : Clock::time_point::max();
    Progress progress;
    for (;;) {
        bool anyRunning = false;
        for (const auto& g : run.grabs)
            anyRunning = anyRunning || g->running;
        if (!anyRunning) break;
        run.monitor.WaitFor(std::chrono::milliseconds(50));
        run.interrupted = run.interrupted || platform::InterruptRequested();
        const Clock::time_point now = Clock::now();
        for (auto& g : run.grabs)
            Watch(run, *g, now, deadline, progress);
        if (progress.Due(now)) progress.Show(Figures(run));
    }
    progress.Break();
    if (run.writer) run.writer->Finish();
}

// A started camera's summary line (and its pause); a camera without frames, or with frames
// too small to save, fails the run.
void Summarize(Run& run, const Grab& g)
{
    const GrabOptions& o = run.o;
    const std::uint64_t frames = g.recorder.frames();
    char rate[80] = "no frame, no rate";
    if (frames == 1)
        std::snprintf(rate, sizeof rate, "a single frame, no rate");
    else if (frames >= 2)
        std::snprintf(rate, sizeof rate, "%.1f fps, %.1f MB/s", g.Rate(), g.MegabytesPerSecond());
    std::printf("camera %s: %llu frame%s of %u x %u (%u bytes each) in %.2f s: %s%s\n", g.camera->Title().c_str(),
                static_cast<unsigned long long>(frames), frames == 1 ? "" : "s", o.frame.width, o.frame.height,
                g.frameSize.load(), Seconds(g.ended - g.startedAt), rate, run.interrupted ? " (interrupted)" : "");
    if (g.paused)
        std::printf("camera %s: paused after %llu frames and resumed\n", g.camera->Title().c_str(),
                    static_cast<unsigned long long>(g.pausedAfter));
    if (frames == 0 && !run.failed && !run.interrupted) {
        std::fprintf(stderr, "camhost: camera %s delivered no frame\n", g.camera->Title().c_str());
        run.failed = true;
    }
    if (g.shortFrames.load() != 0) {
        std::fprintf(stderr, "camhost: camera %s: %llu frames smaller than %u x %u were not saved\n",
                     g.camera->Title().c_str(), static_cast<unsigned long long>(g.shortFrames.load()), o.frame.width,
                     o.frame.height);
        run.failed = true;
    }
}

// The pictures saved, one line each, and the writer's first failure.
void SummarizePictures(Run& run)
{
    const pictures::PictureWriter& writer = *run.writer;
    const std::size_t count = writer.written().size();
    std::printf("%zu picture%s saved in %s\n", count, count == 1 ? "" : "s", run.o.saveDir->c_str());
    for (const std::string& path : writer.written())
        std::printf("saved %s\n", path.c_str());
    if (!writer.error().empty()) {
        std::fprintf(stderr, "camhost: grab: %s\n", writer.error().c_str());
        run.failed = true;
    }
}

bool WriteReport(const std::string& path, Run& run)
{
    const GrabOptions& o = run.o;
    std::vector<report::Camera> cameras;
    for (const auto& g : run.grabs) {
        if (!g->started) continue;
        g->statistics.DrainFrom(g->recorder);
        report::Camera c;
        c.title = "camera " + g->camera->Title();
        c.width = o.frame.width;
        c.height = o.frame.height;
        c.frames = g->recorder.frames();
        c.rate = g->recorder.RunRate();
        c.statistics = &g->statistics;
        for (const report::Thumbnail& t : run.thumbnails)
            if (t.path.compare(0, g->picturePrefix.size(), g->picturePrefix) == 0) c.thumbnails.push_back(t);
        cameras.push_back(std::move(c));
    }
    std::string title = "camhost grab of " + std::to_string(cameras.size()) + " camera" +
                        (cameras.size() == 1 ? "" : "s") + ", frames of " + std::to_string(o.frame.width) + " x " +
                        std::to_string(o.frame.height) + " 16-bit, tap geometry " + o.frame.tap;
    std::string error;
    if (!report::Write(path, title, cameras, error)) {
        std::fprintf(stderr, "camhost: grab: %s\n", error.c_str());
        return false;
    }
    std::printf("report written to %s\n", path.c_str());
    return true;
}

// The summary: a line per started camera, the pictures, the report; then every camera closed.
// Returns the exit code.
int Finish(Run& run)
{
    for (const auto& g : run.grabs)
        if (g->started) Summarize(run, *g);
    if (run.writer) SummarizePictures(run);
    if (run.o.report && !WriteReport(*run.o.report, run)) run.failed = true;
    std::fflush(stdout);
    for (auto& g : run.grabs)
        if (!g->camera->Close()) run.failed = true;
    if (run.interrupted) return platform::kExitInterrupted;
    return run.failed ? kExitFailure : kExitOk;
}

int RunGrab(Session& session, const std::vector<std::string>& arguments)
{
    Arguments parsed;
    if (!ParseArguments("grab", arguments,
                        {"--frames", "--seconds", "--width", "--height", "--tap", "--save", "--every", "--format",
                         "--pause-at", "--report", "--control", "--baud"},
                        {}, parsed))
        return kExitUsage;
    GrabOptions o;
    if (!Check(parsed, o)) return kExitUsage;
    // From here the first Ctrl-C ends the run in order (a second ends the process at once).
    platform::InstallInterruptHandler();

    // The cameras, each once.
    CameraHost host(session);
    std::vector<const CameraRecord*> records;
    if (const int found = host.FindEach("grab", o.cameras, records); found != kExitOk) return found;

    Run run(o);
    if (const int opened = Open(host, records, run); opened != kExitOk) return opened;
    Start(run);
    Loop(run);
    return Finish(run);
}

const CommandRegistration kGrab{{
    "grab",
    "CAMERA... [--frames N | --seconds S] [--width W] [--height H] [--tap 1X-1Y|1X2-1Y|1X4-1Y] [--save DIR] "
    "[--every K] [--format png|tiff|tif] [--pause-at N] [--report FILE.html] [--control VALUE] [--baud RATE|auto]",
    "Streams frames from one or several cameras at once, as the host does, and saves pictures.",
    RunGrab,
    "Each CAMERA (a number that \"camhost list\" prints, or a camera's name) is opened on a device\n"
    "of its own with its image path (open flag 2), given the frame size (16-bit monochrome) and\n"
    "streamed to a callback that counts the frames; all cameras stream at the same time.\n"
    "  --frames N       stop each camera after N frames (default 100)\n"
    "  --seconds S      stop after S seconds instead (a decimal number)\n"
    "  --width W        frame width in pixels (default 640)\n"
    "  --height H       frame height in lines (default 480)\n"
    "  --tap GEOMETRY   tap geometry: 1X-1Y (default), 1X2-1Y or 1X4-1Y\n"
    "  --save DIR       write frames as 16-bit greyscale pictures into DIR (created if need be),\n"
    "                   named cameraC_frameNNNNNN.png or .tif (C: the camera's number, N: the\n"
    "                   frame's); the folder must be writable, which is checked first\n"
    "  --every K        save every K-th frame (default 1: every frame); needs --save; a K above\n"
    "                   the number of frames is warned about (no picture would be saved)\n"
    "  --format F       png (default, compressed), or tiff or tif (uncompressed, files ending in\n"
    "                   .tif); needs --save\n"
    "  --pause-at N     pause each camera after N frames and resume it at once\n"
    "  --report FILE    write FILE, one self-contained HTML page: per camera the frames, frames/s,\n"
    "                   MB/s, throughput over time, the frame-interval histogram (median, 99th\n"
    "                   percentile, maximum), the gaps (intervals over twice the median) and\n"
    "                   thumbnails of the saved frames\n"
    "  --control VALUE  \"Control\": Hivemap (0), Serial (1) or Gen<i>cam (2) (default: Serial)\n"
    "  --baud RATE      \"BaudRate\": the serial port's rate in bit/s (default 38400), or auto\n"
    "                   (see \"camhost open --help\"); the image path does not depend on it\n"
    "On a terminal a live line shows each camera's frames, frames per second and megabytes\n"
    "(10^6 bytes) per second; otherwise a plain line per camera comes every second. The rates\n"
    "count the intervals between frames (a single frame has no rate). A summary follows, then\n"
    "one \"saved PATH\" line per picture. A frame is copied inside the callback and written\n"
    "afterwards, on a thread of its own, under a temporary name (ending in .part) that it loses\n"
    "once complete. A camera that delivers no frame for 5 s fails the command.\n"
    "Ctrl-C (or SIGTERM; on Windows also Ctrl-Break or closing the console) stops every camera,\n"
    "writes the pictures already taken and prints the summary marked \"(interrupted)\"; a second\n"
    "Ctrl-C ends camhost at once. Exit status: 0 when every camera delivered its frames, 1 on any\n"
    "failure (the plug-in's log lines show why), 2 for a bad command line, 130 when interrupted.\n"
    "\n"
    "Examples (the simulated grabber's cameras 1 and 2 send 30 frames per second; camera 1 is a\n"
    "GenCP camera at 9600 baud, which \"Gen<i>cam\" control needs the port to start at):\n"
    "  camhost grab 1\n"
    "  camhost grab 1 --frames 30 --width 1024 --height 768 --save pictures --every 10\n"
    "  camhost grab 1 2 --seconds 3 --tap 1X2-1Y\n"
    "  camhost grab 1 2 --seconds 5 --save pictures --every 30 --report grab.html\n"
    "  camhost grab 2 --frames 60 --pause-at 30 --save pictures --format tif --every 60\n"
    "  camhost grab 1 --control 2 --baud 9600 --frames 10\n"
    "  camhost grab \"PC1633 - Grablink Full XR #0 Port B\" --frames 10 --baud 9600",
}};

}  // namespace

}  // namespace camhost
