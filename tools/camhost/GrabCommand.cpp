// camhost grab: streams frames from one or several cameras at once, as the host does: each
// camera opened with its image path, its frame size set, continuous acquisition started with
// a callback that counts the frames (and copies the ones to be saved); progress while it
// runs, a summary at the end, and the pictures written on a thread of their own.
#include "Arguments.h"
#include "Camera.h"
#include "Command.h"
#include "Console.h"
#include "Match.h"
#include "FrameFormat.h"
#include "Session.h"
#include "frames/FrameStatistics.h"
#include "pictures/Pictures.h"
#include "report/GrabReport.h"

#include "platform/process.h"
#include "zeb/Pixel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace camhost {

namespace {

using Clock = std::chrono::steady_clock;

// A camera that delivers nothing for this long has stalled.
constexpr std::chrono::seconds kStall(5);
constexpr std::uint64_t kDefaultFrames = 100;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A frame copied out inside the callback, to be written as a picture.
struct Picture {
    std::string path;
    std::uint64_t frame = 0;
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0;
};

// Writes pictures on a thread of its own, so that the callbacks only copy. At most
// kPending pictures wait: a callback that finds the queue full waits for the writer, as a
// slow host would.
class PictureWriter {
public:
    // With `thumbnails`, each picture written is also shrunk for the report.
    PictureWriter(pictures::Format format, bool thumbnails)
        : format_(format), thumbnails_(thumbnails), thread_([this] { Run(); })
    {
    }
    ~PictureWriter() { Finish(); }
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // From the grab threads.
    void Push(Picture picture)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return queue_.size() < kPending; });
        queue_.push_back(std::move(picture));
        changed_.notify_all();
    }
    // Writes what is queued and ends the thread.
    void Finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finishing_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }
    // After Finish: the pictures written, and the first failure.
    const std::vector<std::string>& written() const { return written_; }
    const std::string& error() const { return error_; }
    const std::vector<report::Thumbnail>& thumbnails() const { return madeThumbnails_; }

private:
    static constexpr std::size_t kPending = 8;

    void Run()
    {
        for (;;) {
            Picture picture;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || finishing_; });
                if (queue_.empty()) return;
                picture = std::move(queue_.front());
                queue_.pop_front();
                changed_.notify_all();
            }
            // Written under a temporary name and renamed when complete: an interrupted run leaves
            // no picture cut off under its final name.
            std::string why;
            const std::string partial = picture.path + ".part";
            std::error_code renamed;
            if (pictures::Write(format_, partial, picture.pixels.data(), picture.width, picture.height, why)) {
                std::filesystem::rename(std::filesystem::u8path(partial), std::filesystem::u8path(picture.path),
                                        renamed);
                if (!renamed) {
                    written_.push_back(picture.path);
                    if (thumbnails_)
                        madeThumbnails_.push_back(report::MakeThumbnail(picture.pixels.data(), picture.width,
                                                                        picture.height, picture.frame, picture.path));
                    continue;
                }
                why = "cannot rename " + partial + ": " + renamed.message();
                std::filesystem::remove(std::filesystem::u8path(partial), renamed);
            }
            if (error_.empty()) error_ = why;
        }
    }

    const pictures::Format format_;
    const bool thumbnails_;
    std::vector<report::Thumbnail> madeThumbnails_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Picture> queue_;
    bool finishing_ = false;
    std::vector<std::string> written_;
    std::string error_;
    std::thread thread_;  // last: it starts once the rest is built
};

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
    PictureWriter* writer = nullptr;
    Monitor* monitor = nullptr;

    // Written by the callback. The recorder's rates count the intervals between frames: from
    // the first frame's arrival to the last one's.
    std::atomic<std::uint64_t> frames{0}, bytes{0};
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
        const std::uint64_t n = g.frames.load(std::memory_order_relaxed);
        if (g.limit != 0 && n >= g.limit) return true;  // past the run's end: left alone until the stop
        g.bytes.fetch_add(size, std::memory_order_relaxed);
        g.frameSize.store(size, std::memory_order_relaxed);
        g.frames.store(n + 1, std::memory_order_release);
        g.recorder.Record(n + 1, size);
        if (g.writer != nullptr && (n + 1) % g.every == 0) {
            const std::size_t bytes = std::size_t(g.width) * g.height * 2;
            if (size >= bytes) {
                // The buffer goes back to the grabber when the callback returns: copy it now.
                Picture picture;
                char number[32];
                std::snprintf(number, sizeof number, "%06llu.", static_cast<unsigned long long>(n + 1));
                picture.path = g.picturePrefix + number + g.extension;
                picture.frame = n + 1;
                const auto* bytesIn = static_cast<const std::uint8_t*>(data);
                picture.pixels.assign(bytesIn, bytesIn + bytes);
                picture.width = g.width;
                picture.height = g.height;
                g.writer->Push(std::move(picture));
            } else {
                g.shortFrames.fetch_add(1, std::memory_order_relaxed);
            }
        }
        if (n + 1 == g.limit || n + 1 == g.pauseAt) g.monitor->Wake();
        return true;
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
    std::uint32_t width = 640, height = 480;
    std::string tap = "1X-1Y";
    zeb::cam::ETapGeometry tapGeometry = zeb::cam::eTapGeometry_1X_1Y;
    std::optional<std::string> saveDir;
    unsigned int every = 1;
    pictures::Format format = pictures::Format::Png;
    std::uint64_t pauseAt = 0;
    std::optional<std::string> report;
    CameraChoices choices;
};

bool Check(const Arguments& parsed, GrabOptions& o)
{
    o.cameras = parsed.positional;
    if (o.cameras.empty()) {
        std::fprintf(stderr, "camhost: grab takes at least one CAMERA (a number from \"camhost list\" or a name)\n");
        return false;
    }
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
    if (!ParseFrameFormat("grab", parsed, o.width, o.height, o.tap, o.tapGeometry)) return false;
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
            o.format = pictures::Format::Png;
        } else if (*text == "tiff" || *text == "tif") {
            o.format = pictures::Format::Tiff;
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
    o.choices = ChoicesFrom(parsed);
    o.choices.openFlags = zeb::cam::kOpenStream;
    o.choices.tapGeometry = o.tap;
    return true;
}

// The live line on a terminal, plain lines once a second otherwise.
class Progress {
public:
    Progress() : live_(platform::IsTerminal(stdout)), last_(Clock::now()) {}

    void Show(Clock::time_point now, const std::vector<std::unique_ptr<Grab>>& grabs)
    {
        if (now - last_ < (live_ ? std::chrono::milliseconds(200) : std::chrono::milliseconds(1000))) return;
        last_ = now;
        std::string line;
        for (const auto& g : grabs) {
            char part[160];
            std::snprintf(part, sizeof part, "camera %u: %llu frames, %.1f fps, %.1f MB/s", g->camera->record().number,
                          static_cast<unsigned long long>(g->frames.load()), g->Rate(), g->MegabytesPerSecond());
            if (!live_) {
                std::printf("%s\n", part);
                continue;
            }
            if (!line.empty()) line += " | ";
            line += part;
        }
        if (live_) {
            // Redrawn in place; blanks cover what a longer earlier line left.
            std::printf("\r%-*s", static_cast<int>(std::max(width_, line.size())), line.c_str());
            width_ = line.size();
            SetLiveLine(true);
        }
        std::fflush(stdout);
    }
    // Ends the live line before other output (a log line ends it by itself).
    void Break() { EndLiveLine(); }

private:
    const bool live_;
    Clock::time_point last_;
    std::size_t width_ = 0;
};

// Whether a file can be made in `folder`, tried with one that is removed again.
bool CanWriteInto(const std::string& folder, std::string& why)
{
    const std::filesystem::path probe = std::filesystem::u8path(folder) / "camhost-write-test.part";
    errno = 0;
    std::ofstream file(probe, std::ios::binary);
    if (!file) {
        why = errno != 0 ? std::strerror(errno) : "the file cannot be created";
        return false;
    }
    file.close();
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return true;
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
    g.pausedAfter = g.frames.load();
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

bool WriteReport(const std::string& path, const GrabOptions& o, const std::vector<std::unique_ptr<Grab>>& grabs,
                 const PictureWriter* writer)
{
    std::vector<report::Camera> cameras;
    for (const auto& g : grabs) {
        if (!g->started) continue;
        g->statistics.DrainFrom(g->recorder);
        report::Camera c;
        c.title = "camera " + g->camera->Title();
        c.width = o.width;
        c.height = o.height;
        c.frames = g->frames.load();
        c.rate = g->recorder.RunRate();
        c.statistics = &g->statistics;
        if (writer != nullptr) {
            for (const report::Thumbnail& t : writer->thumbnails())
                if (t.path.compare(0, g->picturePrefix.size(), g->picturePrefix) == 0) c.thumbnails.push_back(t);
        }
        cameras.push_back(std::move(c));
    }
    std::string run = "camhost grab of " + std::to_string(cameras.size()) + " camera" +
                      (cameras.size() == 1 ? "" : "s") + ", frames of " + std::to_string(o.width) + " x " +
                      std::to_string(o.height) + " 16-bit, tap geometry " + o.tap;
    std::string error;
    if (!report::Write(path, run, cameras, error)) {
        std::fprintf(stderr, "camhost: grab: %s\n", error.c_str());
        return false;
    }
    std::printf("report written to %s\n", path.c_str());
    return true;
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

    std::unique_ptr<PictureWriter> writer;
    if (o.saveDir) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::u8path(*o.saveDir), error);
        if (error) {
            std::fprintf(stderr, "camhost: grab: cannot create the folder %s: %s\n", o.saveDir->c_str(),
                         error.message().c_str());
            return kExitFailure;
        }
        std::string why;
        if (!CanWriteInto(*o.saveDir, why)) {
            std::fprintf(stderr, "camhost: grab: cannot write into the folder %s: %s\n", o.saveDir->c_str(),
                         why.c_str());
            return kExitFailure;
        }
        if (o.frames != 0 && o.every > o.frames)
            std::fprintf(stderr, "camhost: grab: --every %u is more than the %llu frames: no picture will be saved\n",
                         o.every, static_cast<unsigned long long>(o.frames));
        writer = std::make_unique<PictureWriter>(o.format, o.report.has_value());
    }

    Monitor monitor;
    std::vector<std::unique_ptr<Grab>> grabs;
    for (const CameraRecord* record : records) {
        bool usageError = false;
        auto g = std::make_unique<Grab>();
        g->camera = host.Open(*record, o.choices, &usageError);
        if (usageError) return kExitUsage;
        if (!g->camera) return kExitFailure;
        if (!g->camera->device().SetFrameSize(static_cast<unsigned short>(o.width),
                                              static_cast<unsigned short>(o.height), zeb::kPixelMono16,
                                              o.tapGeometry)) {
            std::fprintf(stderr, "camhost: camera %s refused the frame size %u x %u\n", g->camera->Title().c_str(),
                         o.width, o.height);
            return kExitFailure;
        }
        g->limit = o.frames;
        g->pauseAt = o.pauseAt;
        g->width = o.width;
        g->height = o.height;
        g->monitor = &monitor;
        if (writer) {
            g->writer = writer.get();
            g->every = o.every;
            g->extension = pictures::Extension(o.format);
            g->picturePrefix = (std::filesystem::u8path(*o.saveDir) /
                                std::filesystem::u8path("camera" + std::to_string(record->number) + "_frame"))
                                   .u8string();
        }
        grabs.push_back(std::move(g));
    }

    bool failed = false;
    bool interrupted = platform::InterruptRequested();  // while the cameras opened
    for (auto& g : grabs) {
        if (interrupted) break;
        try {
            if (!g->camera->device().StartContinuous(&Grab::OnFrame, g.get())) {
                std::fprintf(stderr, "camhost: camera %s: StartContinuous found acquisition running already\n",
                             g->camera->Title().c_str());
                failed = true;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "camhost: camera %s: StartContinuous failed: %s\n", g->camera->Title().c_str(),
                         e.what());
            failed = true;
        }
        if (failed) break;
        g->started = g->running = true;
        g->startedAt = g->lastChange = Clock::now();
    }

    const Clock::time_point begin = Clock::now();
    const Clock::time_point deadline =
        o.seconds ? begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*o.seconds))
                  : Clock::time_point::max();
    Progress progress;
    for (;;) {
        bool anyRunning = false;
        for (auto& g : grabs)
            anyRunning = anyRunning || g->running;
        if (!anyRunning) break;
        monitor.WaitFor(std::chrono::milliseconds(50));
        interrupted = interrupted || platform::InterruptRequested();
        const Clock::time_point now = Clock::now();
        for (auto& g : grabs) {
            if (o.report) g->statistics.DrainFrom(g->recorder);
            if (!g->running) continue;
            const std::uint64_t n = g->frames.load(std::memory_order_acquire);
            if (n != g->lastFrames) {
                g->lastFrames = n;
                g->lastChange = now;
            }
            if (failed || interrupted || now >= deadline || (g->limit != 0 && n >= g->limit)) {
                failed = !Stop(*g, now) || failed;
                continue;
            }
            if (g->pauseAt != 0 && !g->paused && n >= g->pauseAt) {
                if (!PauseAndResume(*g, progress)) failed = true;
                g->lastChange = Clock::now();
                continue;
            }
            if (now - g->lastChange >= kStall) {
                progress.Break();
                std::fprintf(stderr, "camhost: camera %s delivered no frame for %lld s; giving up\n",
                             g->camera->Title().c_str(), static_cast<long long>(kStall.count()));
                failed = true;
                Stop(*g, now);
            }
        }
        progress.Show(now, grabs);
    }
    progress.Break();
    if (writer) writer->Finish();

    for (auto& g : grabs) {
        if (!g->started) continue;
        const std::uint64_t frames = g->frames.load();
        char rate[80] = "no frame, no rate";
        if (frames == 1)
            std::snprintf(rate, sizeof rate, "a single frame, no rate");
        else if (frames >= 2)
            std::snprintf(rate, sizeof rate, "%.1f fps, %.1f MB/s", g->Rate(), g->MegabytesPerSecond());
        std::printf("camera %s: %llu frame%s of %u x %u (%u bytes each) in %.2f s: %s%s\n", g->camera->Title().c_str(),
                    static_cast<unsigned long long>(frames), frames == 1 ? "" : "s", o.width, o.height,
                    g->frameSize.load(), Seconds(g->ended - g->startedAt), rate, interrupted ? " (interrupted)" : "");
        if (g->paused)
            std::printf("camera %s: paused after %llu frames and resumed\n", g->camera->Title().c_str(),
                        static_cast<unsigned long long>(g->pausedAfter));
        if (frames == 0 && !failed && !interrupted) {
            std::fprintf(stderr, "camhost: camera %s delivered no frame\n", g->camera->Title().c_str());
            failed = true;
        }
        if (g->shortFrames.load() != 0) {
            std::fprintf(stderr, "camhost: camera %s: %llu frames smaller than %u x %u were not saved\n",
                         g->camera->Title().c_str(), static_cast<unsigned long long>(g->shortFrames.load()), o.width,
                         o.height);
            failed = true;
        }
    }
    if (writer) {
        const std::size_t count = writer->written().size();
        std::printf("%zu picture%s saved in %s\n", count, count == 1 ? "" : "s", o.saveDir->c_str());
        for (const std::string& path : writer->written())
            std::printf("saved %s\n", path.c_str());
        if (!writer->error().empty()) {
            std::fprintf(stderr, "camhost: grab: %s\n", writer->error().c_str());
            failed = true;
        }
    }
    if (o.report && !WriteReport(*o.report, o, grabs, writer.get())) failed = true;
    std::fflush(stdout);
    for (auto& g : grabs)
        if (!g->camera->Close()) failed = true;
    if (interrupted) return platform::kExitInterrupted;
    return failed ? kExitFailure : kExitOk;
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
    "  --format F       png (default), or tiff or tif (files ending in .tif); needs --save\n"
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
