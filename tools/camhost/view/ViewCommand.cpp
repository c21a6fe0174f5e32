// camhost view: a live viewer in the browser. Each camera is opened (control and image),
// streamed into a FrameFeed, and served on one page: its picture, figures and plots, its
// acquisition and frame-size controls, its features (GenCP) or resource tree and terminal
// (text commands), and the log. Requests reach a camera only through the device interface,
// one at a time per camera, as the host calls a device.
#include "Arguments.h"
#include "Camera.h"
#include "Command.h"
#include "Features.h"
#include "FrameFormat.h"
#include "ResourceTree.h"
#include "SerialLink.h"
#include "Session.h"
#include "view/FrameFeed.h"
#include "web/WebAssets.h"

#include "platform/process.h"
#include "zeb/Log.h"
#include "zeb/Pixel.h"
#include "zeb/cam/gic/GenICam.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace camhost {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using view::FeedStatistics;
using view::FrameFeed;

constexpr int kDefaultPort = 8080;
// The default bind address, reached only from this machine; RunView warns for any address but this
// and "localhost".
constexpr const char* kLoopback = "127.0.0.1";
// Camera Link cameras listen at 9600 baud after power-on.
constexpr const char* kDefaultBaud = "9600";
// Server threads: enough for two browsers' connections to every tile.
constexpr std::size_t kServerThreads = 16;
// Log lines kept for the page; older ones drop off the front.
constexpr std::size_t kLogLines = 1000;

// The log's lines, passed on to the sink that was there before and kept for the page.
class LogTee : public zeb::ILogSink {
public:
    // setSink installs this tee, and its return is kept as the sink to pass lines on to; the
    // destructor puts that sink back.
    LogTee() : previous_(zeb::logger()->setSink(this)) {}
    ~LogTee() override { zeb::logger()->setSink(previous_); }
    LogTee(const LogTee&) = delete;
    LogTee& operator=(const LogTee&) = delete;

    void Write(const char* line) override
    {
        // Without an earlier sink, each line goes to stderr on a line of its own.
        if (previous_ != nullptr) {
            previous_->Write(line);
        } else {
            std::fprintf(stderr, "%s\n", line);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(line);
        if (lines_.size() > kLogLines) {
            lines_.pop_front();
            ++first_;
        }
    }
    // The lines from number `since` on, and the number of the next line.
    json Since(std::uint64_t since)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        json out = {{"lines", json::array()}};
        // Starts at the oldest line kept when since is older, so since 3 with first_ 5 starts at
        // 5; a since at or past the end gives no lines.
        for (std::uint64_t n = std::max(since, first_); n < first_ + lines_.size(); ++n)
            out["lines"].push_back(lines_[std::size_t(n - first_)]);
        // The number to pass as since next time, to get only new lines.
        out["next"] = first_ + lines_.size();
        return out;
    }

private:
    zeb::ILogSink* previous_;
    std::mutex mutex_;
    std::deque<std::string> lines_;
    std::uint64_t first_ = 0;
};

struct ViewOptions {
    std::vector<std::string> cameras;
    int port = kDefaultPort;
    std::string bind = kLoopback;
    std::optional<double> seconds;
    FrameFormatChoice frame;
    std::vector<std::string> controls;  // tried in turn
    CameraChoices choices;
};

// Fills the options from the parsed arguments. It prints the reason and returns false on a bad
// value, which RunView turns into the usage exit status.
bool Check(const Arguments& parsed, ViewOptions& o)
{
    if (!CamerasFrom("view", parsed, o.cameras)) return false;
    if (const std::string* text = parsed.Value("--port")) {
        char* end = nullptr;
        const long port = std::strtol(text->c_str(), &end, 10);
        // The first character must be a digit, which refuses signs, spaces and "-1", and *end must
        // be the end, which refuses "80x". An overflowing number comes back from strtol as
        // LONG_MAX and fails the 65535 bound. 0 passes and means any free port.
        if (text->empty() || (*text)[0] < '0' || (*text)[0] > '9' || *end != '\0' || port > 65535) {
            std::fprintf(stderr, "camhost: view: --port takes a whole number from 0 to 65535, not \"%s\"\n",
                         text->c_str());
            return false;
        }
        o.port = int(port);
    }
    if (const std::string* text = parsed.Value("--bind")) o.bind = *text;
    if (const std::string* text = parsed.Value("--seconds")) {
        double s = 0;
        if (!ParseSeconds("view", *text, s)) return false;
        o.seconds = s;
    }
    if (!ParseFrameFormat("view", parsed, o.frame)) return false;
    // The stream choices take the tap geometry from the frame format.
    o.choices = StreamChoicesFrom(parsed, o.frame.tap);
    // 9600 unless --baud gave a rate.
    if (!o.choices.baudRate) o.choices.baudRate = kDefaultBaud;
    if (o.choices.control) {
        o.controls = {*o.choices.control};
    } else {
        // Without --control, Bring tries both methods in this order.
        o.controls = {"Gen<i>cam", "Hivemap"};
    }
    return true;
}

// A failed request: its message for the tile.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One camera on the page. `device_` serialises every call into the device.
class LiveCamera {
public:
    LiveCamera(std::unique_ptr<OpenCamera> camera, std::string control)
        : control_(std::move(control)), camera_(std::move(camera))
    {
    }

    unsigned int number() const { return camera_->record().number; }
    const OpenCamera& camera() const { return *camera_; }
    FrameFeed& feed() { return feed_; }

    // The tile's description. The terminal is offered for every control but Gen<i>cam, whose link
    // carries GenCP.
    json Describe()
    {
        std::lock_guard<std::mutex> lock(device_);
        return {{"id", number()},
                {"title", "camera " + camera_->Title()},
                {"control", control_},
                {"terminal", control_ != "Gen<i>cam"},
                {"tapGeometries", TapGeometryNames()}};
    }

    // The geometry of a frame format, checked before anything is stopped for it.
    static zeb::cam::ETapGeometry CheckFormat(std::uint32_t width, std::uint32_t height, const std::string& tap)
    {
        zeb::cam::ETapGeometry geometry;
        // SetFrameSize takes unsigned short sides, hence 1 to 65535.
        if (width == 0 || width > 65535 || height == 0 || height > 65535)
            throw Failure("width and height take whole numbers from 1 to 65535");
        // ParseTapGeometry returns a negative number for a name it does not know.
        if (ParseTapGeometry(tap, geometry) < 0)
            throw Failure(std::string("the tap geometry is one of ") + kTapGeometryChoices + ", not \"" + tap + "\"");
        return geometry;
    }

    // Sets the frame format of a stopped camera; a refusal leaves it stopped.
    void SetFormat(std::uint32_t width, std::uint32_t height, const std::string& tap)
    {
        // Checked again, so a call that did not go through Run's check gets the same Failure.
        const zeb::cam::ETapGeometry geometry = CheckFormat(width, height, tap);
        // The pixel format is always 16-bit mono; the sides fit the casts after the check.
        if (!device().SetFrameSize(static_cast<unsigned short>(width), static_cast<unsigned short>(height),
                                   zeb::kPixelMono16, geometry))
            throw Failure("the device refused the frame size " + std::to_string(width) + " x " +
                          std::to_string(height) + " (see the log)");
        // Recorded only once the device accepts them, so State and Statistics show the last
        // accepted format.
        width_ = width;
        height_ = height;
        tap_ = tap;
    }

    void Start()
    {
        if (running_) throw Failure("the camera is acquiring already");
        // Prepare sizes the slot for the current format and needs the camera stopped, so it comes
        // before StartContinuous. The feed is passed as the callback's context, which OnFrame
        // casts back.
        feed_.Prepare(width_, height_);
        if (!device().StartContinuous(&FrameFeed::OnFrame, &feed_))
            throw Failure("StartContinuous found acquisition running already");
        // Set only after the device starts, so a refusal leaves the camera counted as stopped.
        running_ = true;
        paused_ = false;
    }

    void Stop()
    {
        if (!running_) throw Failure("the camera is not acquiring");
        // Cleared before the call, so the camera counts as stopped even when StopContinuous
        // reports no acquisition.
        running_ = paused_ = false;
        if (!device().StopContinuous()) throw Failure("StopContinuous found no acquisition running");
    }

    json Run(const std::string& action, const json& body)
    {
        // Held through the whole action, so the stop, set and start of a format change run as one
        // step that no other request into this camera can come between.
        std::lock_guard<std::mutex> lock(device_);
        try {
            if (action == "start") {
                Start();
            } else if (action == "stop") {
                Stop();
            } else if (action == "pause") {
                if (!running_ || paused_) throw Failure("only a running camera pauses");
                // Whether the pause worked is judged by reading IsPaused back, not by this call.
                device().PauseContinuous();
                paused_ = device().IsPaused();
                if (!paused_) throw Failure("the device did not pause (see the log)");
            } else if (action == "resume") {
                if (!paused_) throw Failure("the camera is not paused");
                if (!device().ResumeContinuous()) throw Failure("ResumeContinuous refused (see the log)");
                paused_ = false;
            } else if (action == "format") {
                const auto width = body.value("width", 0u), height = body.value("height", 0u);
                const auto tap = body.value("tap", std::string());
                // Checked before stopping, so a bad format is refused while the camera keeps
                // running; a device refusal in SetFormat leaves it stopped.
                CheckFormat(width, height, tap);
                const bool wasRunning = running_;
                if (wasRunning) Stop();
                SetFormat(width, height, tap);
                if (wasRunning) Start();
            } else {
                throw Failure("no action \"" + action + "\"");
            }
        } catch (const Failure&) {
            throw;
        } catch (const std::exception& e) {
            throw Failure(action + " failed: " + e.what());
        }
        return {{"state", State()}};
    }

    json Statistics()
    {
        // Taken before device_, since the feed has its own locks; device_ is held only for the
        // state and format.
        const FeedStatistics s = feed_.Statistics();
        json out;
        {
            std::lock_guard<std::mutex> lock(device_);
            out = {{"state", State()}, {"width", width_}, {"height", height_}, {"tap", tap_}};
        }
        out["frames"] = s.frames;
        // null while the camera has sent nothing in the last second.
        out["fps"] = s.recent ? json(s.recent->framesPerSecond) : json();
        out["mbps"] = s.recent ? json(s.recent->megabytesPerSecond) : json();
        json throughput = json::array();
        for (const auto& second : s.throughput)
            throughput.push_back({{"t", second.start},
                                  {"fps", second.rate ? json(second.rate->framesPerSecond) : json()},
                                  {"mbps", second.rate ? json(second.rate->megabytesPerSecond) : json()}});
        out["throughput"] = throughput;
        out["throughputEnd"] = s.throughputEnd;
        out["intervalsMs"] = s.intervalsMs;
        out["intervalSummary"] = s.intervals ? json{{"medianMs", s.intervals->medianMs},
                                                    {"p99Ms", s.intervals->p99Ms},
                                                    {"maxMs", s.intervals->maxMs}}
                                             : json();
        // Intensities appear only once a picture has been encoded, and they are that picture's
        // histogram and window.
        if (s.shown)
            out["intensity"] = {{"frame", s.shown->number},
                                {"counts", s.shown->histogram},
                                {"low", s.shown->window.low},
                                {"high", s.shown->window.high}};
        return out;
    }

    json Features()
    {
        std::lock_guard<std::mutex> lock(device_);
        // NodeMap throws a Failure when the camera was not opened with Gen<i>cam.
        zeb::TSharedPtr<zeb::cam::gic::IGenICam> nodeMap = NodeMap();
        json list = json::array();
        const unsigned int count = nodeMap->featureCount();
        for (unsigned int i = 0; i < count; ++i) {
            zeb::TSharedPtr<zeb::cam::gic::IFeature> f = nodeMap->feature(i);
            // Null entries are skipped.
            if (!f) continue;
            const bool category = f->kind() == zeb::cam::gic::IFeature::eCategory;
            list.push_back({{"name", f->name().c_str()},
                            {"type", f->typeName().c_str()},
                            {"access", f->accessMode().c_str()},
                            {"value", f->isReadable() ? f->valueText().c_str() : ""},
                            {"writable", f->isWritable() && !category}});
        }
        return list;
    }

    json SetFeature(const std::string& name, const std::string& value)
    {
        std::lock_guard<std::mutex> lock(device_);
        zeb::TSharedPtr<zeb::cam::gic::IFeature> f = NodeMap()->feature(name.c_str());
        if (!f) throw Failure("the camera has no feature \"" + name + "\"");
        std::string error;
        if (WriteFeature(*f, value, error) != kExitOk) throw Failure(error);
        // The value is read back when readable, so the page shows what the camera holds; otherwise
        // the value sent is echoed.
        return {{"name", name}, {"value", f->isReadable() ? f->valueText().c_str() : value}};
    }

    json Resources()
    {
        std::lock_guard<std::mutex> lock(device_);
        const HivemapHandle handle = device().GetHivemap();
        // A handle of 0 means the camera has no resource tree.
        if (handle == 0) throw Failure("the camera has no resource tree (it was not opened with Hivemap)");
        // Learnt again: the camera's list may have changed, and a first try at GenCP on the
        // link may have garbled the answer it was learnt from at the open.
        unsigned int status = resRefresh(handle);
        std::vector<ResourceNode> nodes;
        // The tree is read only when the refresh succeeded; whichever status is nonzero is
        // reported with its text.
        if (status == 0) status = ReadResourceTree(handle, nodes);
        if (status != 0) throw Failure(std::string("reading the resource tree failed: ") + resStatusText(status));
        json list = json::array();
        for (const ResourceNode& n : nodes)
            list.push_back({{"path", n.path},
                            {"name", n.name},
                            {"depth", n.depth},
                            {"access", n.access},
                            {"value", n.value},
                            {"error", n.readError}});
        return list;
    }

    json Serial(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(device_);
        if (control_ == "Gen<i>cam") throw Failure("the link carries GenCP: no terminal on it");
        const unsigned int control = device().GetCommControl();
        // All ones means the device gave no communication control.
        if (control == 0xFFFFFFFFu) throw Failure("the camera gave no communication control");
        std::string answer, error;
        if (!ExchangeLine(control, text, answer, error)) throw Failure(error);
        // An empty answer is replaced by a note, so the terminal always shows a line.
        return {{"answer", answer.empty() ? "(no answer)" : Printable(answer)}};
    }

    // Stops acquisition (if running) and closes the device; false on a failure, said.
    bool Close()
    {
        std::lock_guard<std::mutex> lock(device_);
        bool ok = true;
        // A failed stop is printed and remembered, and the device is still closed.
        if (running_) {
            try {
                Stop();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "camhost: camera %s: %s\n", camera_->Title().c_str(), e.what());
                ok = false;
            }
        }
        // Close runs even when the stop failed; the result is false when either failed.
        return camera_->Close() && ok;
    }

private:
    zeb::cam::IDevice& device() { return camera_->device(); }
    // paused_ is only set while running_ is, so stopped is checked first.
    const char* State() const { return !running_ ? "stopped" : paused_ ? "paused" : "running"; }
    zeb::TSharedPtr<zeb::cam::gic::IGenICam> NodeMap()
    {
        zeb::TSharedPtr<zeb::cam::gic::IGenICam> nodeMap = device().GetGenICam();
        if (!nodeMap) throw Failure("the camera has no GenICam node map (it was not opened with Gen<i>cam)");
        return nodeMap;
    }

    const std::string control_;
    std::mutex device_;  // held for every call into the device, and for what follows
    std::uint32_t width_ = 0, height_ = 0;
    std::string tap_;
    bool running_ = false, paused_ = false;
    // Before the camera, so that it outlives the device: the callback reaches it until the stop.
    FrameFeed feed_;
    std::unique_ptr<OpenCamera> camera_;
};

// Opens CAMERA with the first control method that works, sets its frame size and starts it.
std::unique_ptr<LiveCamera> Bring(CameraHost& host, const CameraRecord& record, const ViewOptions& o, bool& usageError)
{
    std::unique_ptr<OpenCamera> camera;
    std::string control;
    // Each control method in turn, with the same choices otherwise; the first that opens wins, and
    // a usage error ends the search at once.
    for (const std::string& c : o.controls) {
        CameraChoices choices = o.choices;
        choices.control = c;
        camera = host.Open(record, choices, &usageError);
        if (usageError) return nullptr;
        if (camera) {
            control = c;
            break;
        }
    }
    if (!camera) return nullptr;
    // Only when an earlier method was tried and failed.
    if (control != o.controls.front()) {
        // The tries before left a text camera a partial line of GenCP bytes: an empty line ends
        // it, so that its answer ("unknown command") does not meet the first real command.
        const unsigned int link = camera->device().GetCommControl();
        std::string answer, error;
        if (link != 0xFFFFFFFFu) ExchangeLine(link, "", answer, error);
    }
    auto live = std::make_unique<LiveCamera>(std::move(camera), control);
    try {
        // The format and start go through Run, with its lock and checks; if either fails, the
        // camera is closed and left out.
        live->Run("format", {{"width", o.frame.width}, {"height", o.frame.height}, {"tap", o.frame.tap}});
        live->Run("start", {});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camhost: view: camera %s: %s\n", live->camera().Title().c_str(), e.what());
        live->Close();
        return nullptr;
    }
    std::printf("camera %s: open with %s control, streaming %u x %u\n", live->camera().Title().c_str(), control.c_str(),
                o.frame.width, o.frame.height);
    return live;
}

// Every JSON answer goes through here, with 200 unless another status is given.
void Reply(httplib::Response& response, const json& body, int status = 200)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void Routes(httplib::Server& server, std::vector<std::unique_ptr<LiveCamera>>& cameras, LogTee& log)
{
    auto find = [&cameras](const httplib::Request& request) -> LiveCamera* {
        // The id is the route's first capture, digits by the patterns; a camera is found by its
        // record number, and nullptr when none matches.
        const unsigned long id = std::strtoul(request.matches[1].str().c_str(), nullptr, 10);
        for (auto& c : cameras)
            if (c->number() == id) return c.get();
        return nullptr;
    };
    // Runs `handle` for the camera the path names; a failure becomes its message for the tile.
    auto on = [find](auto handle) {
        return [find, handle](const httplib::Request& request, httplib::Response& response) {
            LiveCamera* camera = find(request);
            if (camera == nullptr) return Reply(response, {{"error", "no such camera"}}, 404);
            try {
                handle(*camera, request, response);
            } catch (const json::exception& e) {
                Reply(response, {{"error", std::string("bad request: ") + e.what()}}, 400);
            } catch (const std::exception& e) {
                Reply(response, {{"error", e.what()}}, 409);
            }
        };
    };

    // The page itself, from the built-in assets.
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        const std::string_view page = web::Find("view.html");
        response.set_content(page.data(), page.size(), web::MediaType("view.html"));
    });
    // Only lowercase names ending in .js or .css reach the assets; a name not found gives 404.
    server.Get(R"(/([a-z]+\.(?:js|css)))", [](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        const std::string_view text = web::Find(name);
        if (text.empty()) {
            response.status = 404;
            return;
        }
        response.set_content(text.data(), text.size(), web::MediaType(name));
    });
    server.Get("/api/cameras", [&cameras](const httplib::Request&, httplib::Response& response) {
        json list = json::array();
        for (auto& c : cameras)
            list.push_back(c->Describe());
        Reply(response, list);
    });
    server.Get("/api/log", [&log](const httplib::Request& request, httplib::Response& response) {
        // A missing since reads as 0, which returns every line kept.
        Reply(response, log.Since(std::strtoull(request.get_param_value("since").c_str(), nullptr, 10)));
    });
    server.Get(R"(/api/cameras/(\d+)/frame\.jpg)",
               on([](LiveCamera& c, const httplib::Request& request, httplib::Response& response) {
                   // No window unless both low and high are given; the picture then uses the
                   // frame's automatic window.
                   std::optional<frames::Window> window;
                   if (request.has_param("low") && request.has_param("high")) {
                       const long low = std::strtol(request.get_param_value("low").c_str(), nullptr, 10);
                       const long high = std::strtol(request.get_param_value("high").c_str(), nullptr, 10);
                       // Low is clamped to 0..65534, and high is raised to at least one above the
                       // requested low, so low 100 with high 50 gives the window 100 to 101.
                       window = frames::Window{std::uint16_t(std::clamp(low, 0L, 65534L)),
                                               std::uint16_t(std::clamp(high, low + 1, 65535L))};
                   }
                   std::shared_ptr<const view::Picture> picture = c.feed().Newest(window);
                   if (!picture) {
                       response.status = 204;  // no frame yet
                       return;
                   }
                   // The headers tell the page which frame and window the picture shows, an
                   // automatic window included; no-store keeps the browser from reusing an older
                   // picture.
                   response.set_header("X-Frame-Number", std::to_string(picture->number));
                   response.set_header("X-Window-Low", std::to_string(picture->window.low));
                   response.set_header("X-Window-High", std::to_string(picture->window.high));
                   response.set_header("Cache-Control", "no-store");
                   response.set_content(reinterpret_cast<const char*>(picture->jpeg.data()), picture->jpeg.size(),
                                        "image/jpeg");
               }));
    server.Get(R"(/api/cameras/(\d+)/snapshot\.png)",
               on([](LiveCamera& c, const httplib::Request&, httplib::Response& response) {
                   std::vector<std::uint8_t> png;
                   std::uint64_t number = 0;
                   std::uint32_t width = 0, height = 0;
                   // The Failure becomes a 409 answer through on.
                   if (!c.feed().Snapshot(png, number, width, height)) throw Failure("no frame to save yet");
                   char name[64];
                   // The frame number is padded to six digits: camera 1, frame 42 gives
                   // camera1_frame000042.png.
                   std::snprintf(name, sizeof name, "camera%u_frame%06llu.png", c.number(),
                                 static_cast<unsigned long long>(number));
                   response.set_header("Content-Disposition", std::string("attachment; filename=\"") + name + "\"");
                   response.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
               }));
    server.Get(R"(/api/cameras/(\d+)/stats)", on([](LiveCamera& c, const httplib::Request&,
                                                    httplib::Response& response) { Reply(response, c.Statistics()); }));
    server.Post(R"(/api/cameras/(\d+)/(start|stop|pause|resume|format))",
                on([](LiveCamera& c, const httplib::Request& request, httplib::Response& response) {
                    // An empty body counts as an empty object; the action is the route's second
                    // capture, one of the five names the pattern allows.
                    const json body = request.body.empty() ? json::object() : json::parse(request.body);
                    Reply(response, c.Run(request.matches[2], body));
                }));
    server.Get(
        R"(/api/cameras/(\d+)/features)",
        on([](LiveCamera& c, const httplib::Request&, httplib::Response& response) { Reply(response, c.Features()); }));
    server.Post(R"(/api/cameras/(\d+)/features/([^/]+))",
                on([](LiveCamera& c, const httplib::Request& request, httplib::Response& response) {
                    // The feature's name comes from the path. The body needs a string value, or
                    // at() and get throw a json::exception and the answer is 400.
                    const json body = json::parse(request.body);
                    Reply(response, c.SetFeature(request.matches[2], body.at("value").get<std::string>()));
                }));
    server.Get(R"(/api/cameras/(\d+)/resources)",
               on([](LiveCamera& c, const httplib::Request&, httplib::Response& response) {
                   Reply(response, c.Resources());
               }));
    server.Post(R"(/api/cameras/(\d+)/serial)",
                on([](LiveCamera& c, const httplib::Request& request, httplib::Response& response) {
                    const json body = json::parse(request.body);
                    // The text must be a string under "text", or the answer is 400.
                    Reply(response, c.Serial(body.at("text").get<std::string>()));
                }));
}

int RunView(Session& session, const std::vector<std::string>& arguments)
{
    Arguments parsed;
    if (!ParseArguments("view", arguments,
                        {"--port", "--bind", "--seconds", "--control", "--baud", "--width", "--height", "--tap"}, {},
                        parsed))
        return kExitUsage;
    ViewOptions o;
    if (!Check(parsed, o)) return kExitUsage;

    CameraHost host(session);
    std::vector<const CameraRecord*> records;
    // Every named camera is looked up before the server or any camera is set up; a failed lookup
    // returns its status.
    if (const int found = host.FindEach("view", o.cameras, records); found != kExitOk) return found;

    httplib::Server server;
    // A pool of 16 threads replaces the server's default task queue.
    server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // Port 0 asks for any free port and takes the one bound; otherwise the given port is used, or
    // -1 when binding fails. Binding comes before any camera opens, so a busy port ends the
    // command with no camera to stop.
    const int port =
        o.port == 0 ? server.bind_to_any_port(o.bind) : (server.bind_to_port(o.bind, o.port) ? o.port : -1);
    if (port <= 0) {
        std::fprintf(stderr, "camhost: view: cannot listen on %s port %d\n", o.bind.c_str(), o.port);
        return kExitFailure;
    }
    // Printed and flushed at once so the URL is the first line of output, even through a pipe.
    std::printf("http://%s:%d/\n", o.bind.c_str(), port);
    std::fflush(stdout);
    if (o.bind != kLoopback && o.bind != "localhost")
        std::fprintf(stderr,
                     "camhost: view: warning: listening on %s: anyone who reaches that address can see and drive "
                     "the cameras\n",
                     o.bind.c_str());

    // Installed before the cameras open, so Ctrl-C during the opens stops after the current
    // camera.
    platform::InstallInterruptHandler();
    // Set up before any camera opens, so the page's log holds the lines logged while opening.
    LogTee log;
    std::vector<std::unique_ptr<LiveCamera>> cameras;
    bool failed = false;
    for (const CameraRecord* record : records) {
        bool usageError = false;
        std::unique_ptr<LiveCamera> live = Bring(host, *record, o, usageError);
        // A usage error ends the command at once.
        if (usageError) return kExitUsage;
        if (live) {
            cameras.push_back(std::move(live));
        } else {
            std::fprintf(stderr, "camhost: view: camera %u is left out; the others are served\n", record->number);
            failed = true;
        }
        if (platform::InterruptRequested()) break;
    }
    std::fflush(stdout);

    bool interrupted = platform::InterruptRequested();
    // Routes are added and the server started only when there is a camera to serve and no
    // interrupt came during the opens.
    if (!cameras.empty() && !interrupted) {
        Routes(server, cameras, log);
        // The server runs on its own thread, while this one polls every 50 ms for Ctrl-C or the
        // end of --seconds.
        std::thread serving([&server] { server.listen_after_bind(); });
        // --seconds becomes a deadline; without it the deadline is the time point's maximum, so
        // only an interrupt ends the loop.
        const Clock::time_point end =
            o.seconds
                ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*o.seconds))
                : Clock::time_point::max();
        while (!(interrupted = platform::InterruptRequested()) && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // stop makes listen_after_bind return, and the thread is joined before any camera is
        // closed.
        server.stop();
        serving.join();
    } else if (cameras.empty()) {
        std::fprintf(stderr, "camhost: view: no camera to show\n");
        failed = true;
    }
    // Every camera is closed, even after another one failed.
    for (auto& c : cameras)
        if (!c->Close()) failed = true;
    std::printf("%s; every camera stopped and closed\n", interrupted ? "interrupted" : "done");
    std::fflush(stdout);
    // An interrupt gives its own exit status, even when a camera failed.
    if (interrupted) return platform::kExitInterrupted;
    return failed ? kExitFailure : kExitOk;
}

// The command's name, usage, one-line summary, handler and help text.
const CommandRegistration kView{{
    "view",
    "CAMERA... [--port N] [--bind ADDR] [--seconds S] [--control VALUE] [--baud RATE] [--width W] [--height H] "
    "[--tap T]",
    "Shows the cameras live in the browser: picture, frame rate, plots, controls, features, log.",
    RunView,
    "Opens each CAMERA (control and image path), starts streaming 16-bit frames and serves one\n"
    "page on http://127.0.0.1:N/; the URL is the first line of output. The page has a tile per\n"
    "camera: the live picture (16-bit shown as 8-bit with automatic contrast from the frame's\n"
    "0.5 and 99.5 percentiles, or a window you set; the newest frame wins), its frame number,\n"
    "frames/s and MB/s; start, stop, pause and resume; width, height and tap geometry (through\n"
    "SetFrameSize); a snapshot that downloads the frame as the 16-bit PNG that grab --save\n"
    "writes; plots of frames/s and MB/s over the last 60 s, of the frame intervals and of the\n"
    "shown frame's intensities; the camera's GenICam features over GenCP (writable ones set in\n"
    "place and read back) or, for a text-command camera, its Hivemap resource tree and a serial\n"
    "terminal; and the plug-in's log lines.\n"
    "  --port N         port to listen on (default 8080; 0 picks a free one)\n"
    "  --bind ADDR      address to listen on (default 127.0.0.1, this machine only; another\n"
    "                   address lets anyone who reaches it drive the cameras, and camhost warns)\n"
    "  --seconds S      end after S seconds (exit status 0); otherwise Ctrl-C ends it (130)\n"
    "  --control VALUE  \"Control\" for every camera; by default Gen<i>cam is tried first, then\n"
    "                   Hivemap (a camera without GenCP takes a few seconds longer to open)\n"
    "  --baud RATE      the rate the cameras listen at (default 9600, a Camera Link camera's\n"
    "                   rate after power-on)\n"
    "  --width W, --height H, --tap T   the frame format (default 640 x 480, 1X-1Y; the tap\n"
    "                   geometry is 1X-1Y, 1X2-1Y or 1X4-1Y)\n"
    "Ctrl-C or the end of --seconds stops acquisition and closes every camera. A camera that\n"
    "does not open is reported and the others are served; the exit status is 1 then.\n"
    "\n"
    "Examples:\n"
    "  camhost view 1 2\n"
    "  camhost view 1 --port 0 --seconds 60\n"
    "  camhost view 2 --control Hivemap --width 1024 --height 768 --tap 1X2-1Y",
}};

}  // namespace

}  // namespace camhost
