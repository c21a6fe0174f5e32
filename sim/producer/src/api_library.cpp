// The library's functions: GCInitLib (which reads the configuration into the devices'
// settings), GCCloseLib (which reports what the consumer left open), GCGetInfo and
// GCGetLastError.
#include "info.h"
#include "library.h"
#include "module_info.h"

#include <cmath>
#include <cstdio>

namespace gtlsim {

namespace {

// A device setting: the [device] section first, then [system] for defaults of every device.
const simcore::Section& Pick(const simcore::Section& device, const simcore::Section& system, const char* key)
{
    // Returns the whole section that holds the key: with width missing from [device] but set in
    // [system], the system section; if neither has it, the system section too, and the caller's
    // default applies.
    return device.Find(key) ? device : system;
}

std::uint32_t ParsePixelFormat(const simcore::Section& section, const char* key, std::uint32_t fallback)
{
    // A missing key gives the fallback; the four names are tried next, then a numeric code, which
    // must be one PixelBits knows.
    auto text = section.Find(key);
    if (!text) return fallback;
    if (*text == "Mono8") return pfnc::Mono8;
    if (*text == "Mono10") return pfnc::Mono10;
    if (*text == "Mono12") return pfnc::Mono12;
    if (*text == "Mono16") return pfnc::Mono16;
    auto value = static_cast<std::uint32_t>(section.UInt(key, fallback));
    if (PixelBits(value) == 0)
        throw simcore::ConfigError(section.LineOf(key), std::string("unsupported pixel format '") + *text +
                                                            "' (Mono8, Mono10, Mono12, Mono16 or a PFNC code)");
    return value;
}

// Frames per second: a positive number, or "max" (the default) for as fast as queued buffers
// allow; 0 stands for "max" inside.
double FrameRate(const simcore::Section& section)
{
    // Text defaults to "max" when the key is absent, so an unset frame_rate also gives 0.
    if (section.Text("frame_rate", "max") == "max") return 0;
    const double rate = section.Real("frame_rate", 0);
    // Rejects zero, negatives, infinities and NaN, naming the offending text and its line.
    if (!std::isfinite(rate) || rate <= 0)
        throw simcore::ConfigError(section.LineOf("frame_rate"),
                                   "frame_rate must be a positive number of frames per second, or max (as fast "
                                   "as buffers are queued), not " +
                                       section.Text("frame_rate"));
    return rate;
}

std::string Hex(std::uint64_t value)
{
    char text[32];
    // Upper-case hex without a prefix: reg::XmlBase gives "100000".
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

void BuildDevices(Library& lib)
{
    // Rebuilds every device's state from the model, interface by interface and device by device in
    // configuration order; a throw part way leaves a partial list, which GCInitLib clears.
    lib.devices.clear();
    const auto& system = lib.model.system;
    for (const auto& iface : lib.model.interfaces) {
        for (const auto& model : iface.devices) {
            auto state = std::make_unique<DeviceState>();
            const auto& s = model.settings;
            state->model = &model;
            // The camera's name is the interface ID and the device ID joined by a blank.
            state->cameraName = iface.id + " " + model.id;
            state->frameRate = FrameRate(Pick(s, system, "frame_rate"));
            // Only "manual" selects the manual trigger; any other text, or none (read as "free"),
            // runs free.
            state->manualTrigger = Pick(s, system, "trigger").Text("trigger", "free") == "manual";
            state->waitForAcquisitionStart =
                Pick(s, system, "wait_for_acquisition_start").Flag("wait_for_acquisition_start", false);
            state->definesPayloadSize = Pick(s, system, "defines_payload_size").Flag("defines_payload_size", true);
            // The override is set only when some section has payload_size; otherwise the state
            // keeps its own default.
            if (Pick(s, system, "payload_size").Find("payload_size"))
                state->payloadSizeOverride = Pick(s, system, "payload_size").UInt("payload_size", 0);
            state->streamCount = static_cast<std::uint32_t>(Pick(s, system, "streams").UInt("streams", 1));
            state->sensorWidth = static_cast<std::uint32_t>(Pick(s, system, "sensor_width").UInt("sensor_width", 4096));
            state->sensorHeight =
                static_cast<std::uint32_t>(Pick(s, system, "sensor_height").UInt("sensor_height", 4096));
            state->width = static_cast<std::uint32_t>(Pick(s, system, "width").UInt("width", 640));
            state->height = static_cast<std::uint32_t>(Pick(s, system, "height").UInt("height", 480));
            state->pixelFormat = ParsePixelFormat(Pick(s, system, "pixel_format"), "pixel_format", pfnc::Mono8);
            state->tapGeometry = static_cast<std::uint32_t>(Pick(s, system, "tap_geometry").UInt("tap_geometry", 0));
            // Checked after both sizes are read, so the limit is the sensor size actually in
            // force: width 5000 with the default 4096 sensor fails, and so does 0.
            if (state->width == 0 || state->width > state->sensorWidth)
                throw simcore::ConfigError(Pick(s, system, "width").LineOf("width"), "width outside the sensor");
            if (state->height == 0 || state->height > state->sensorHeight)
                throw simcore::ConfigError(Pick(s, system, "height").LineOf("height"), "height outside the sensor");
            // URLs are read from the device's own section only, never from [system].
            state->urls = s.All("url");
            if (state->urls.empty())
                state->urls.push_back("local:///grabber.xml;" + Hex(reg::XmlBase) + ";" + Hex(GrabberXml().size()) +
                                      "?SchemaVersion=1.1.0");
            lib.devices.push_back(std::move(state));
        }
    }
}

}  // namespace

GC_ERROR GCGetInfo(std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    Call call("GCGetInfo");
    call.Int("cmd", iInfoCmd).SizeIn(piSize);
    return Run(call, [&] { return TransportInfo(iInfoCmd, piType, pBuffer, piSize); });
}

GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, std::size_t* piSize)
{
    Call call("GCGetLastError");
    call.SizeIn(piSize);
    GC_ERROR code = GC_ERR_SUCCESS;
    std::string text;
    GetLastError(code, text);  // read before this call's own outcome is recorded
    return Run(call, [&]() -> GC_ERROR {
        if (!Lib().initialized) return call.Fail(GC_ERR_NOT_INITIALIZED, kNotInitialized);
        // Null code or size pointers return at once, without a message through call.Fail.
        if (piErrorCode == nullptr || piSize == nullptr) return GC_ERR_INVALID_PARAMETER;
        *piErrorCode = code;
        std::int32_t type = 0;
        // The type WriteString reports is not passed back; its status becomes this call's result.
        GC_ERROR status = WriteString(text, &type, sErrText, piSize);
        call.Int("code", code).SizeOut(piSize);
        return status;
    });
}

GC_ERROR GCInitLib()
{
    Call call("GCInitLib");
    Library& lib = Lib();
    // Faults are checked after the configuration is read, so that the configuration can make
    // GCInitLib itself fail.
    GC_ERROR status;
    try {
        std::lock_guard<std::mutex> lock(lib.mutex);
        // A second GCInitLib fails and leaves the running configuration and devices untouched.
        if (lib.initialized) {
            status = call.Fail(GC_ERR_RESOURCE_IN_USE, "GCInitLib called twice");
        } else {
            try {
                const simcore::Config config = simcore::Config::Load();
                lib.model = simcore::Model::From(config);
                config.ReportWarnings("grablink_sim");
                {
                    std::lock_guard<std::mutex> rules(lib.rulesMutex);
                    // configRules is replaced under rulesMutex, then ApplyRules runs, and only
                    // then BuildDevices; a ConfigError from loading, the model or BuildDevices
                    // lands in the handler below.
                    lib.configRules = lib.model.FaultsFor("producer");
                }
                lib.ApplyRules();
                BuildDevices(lib);
                status = GC_ERR_SUCCESS;
            } catch (const simcore::ConfigError& e) {
                simcore::ReportOnce("grablink_sim", e.what());
                // A configuration error leaves no devices and an empty model, so the library stays
                // uninitialized with nothing half-read.
                lib.devices.clear();
                lib.model = simcore::Model{};
                status = call.Fail(GC_ERR_INVALID_PARAMETER, e.what());
            }
            if (status == GC_ERR_SUCCESS) {
                if (auto fault = call.Fault()) {
                    status = call.Fail(*fault, "injected fault");
                    // An injected fault drops the devices but keeps the model and the
                    // configuration's rules.
                    lib.devices.clear();
                }
            }
            if (status == GC_ERR_SUCCESS) {
                // Only a successful GCInitLib counts toward initCount, restarts the epoch and
                // clears the previous session's orphans and events.
                lib.initialized = true;
                ++lib.initCount;
                lib.epoch = std::chrono::steady_clock::now();
                lib.orphans.clear();
                lib.events.clear();
            }
        }
    } catch (const std::exception& e) {
        // Any other exception ends as GC_ERR_ERROR; the lock_guard releases the mutex as the stack
        // unwinds.
        status = call.Fail(GC_ERR_ERROR, e.what());
    }
    return call.Done(status);
}

GC_ERROR GCCloseLib()
{
    Call call("GCCloseLib");
    Library& lib = Lib();
    return Run(call, [&]() -> GC_ERROR {
        std::vector<std::string> leaks;
        {
            std::lock_guard<std::mutex> lock(lib.mutex);
            // Closing an uninitialized library fails before anything is touched.
            if (!lib.initialized) return call.Fail(GC_ERR_NOT_INITIALIZED, kNotInitialized);
            // Whatever the consumer left open is closed here and reported as leaks: the system,
            // each interface with its ID, and whatever CloseInterface adds for that interface's
            // children.
            if (lib.system) {
                leaks.push_back("system " + simcore::FormatHandle(lib.system->handle));
                for (auto& iface : lib.system->interfaces) {
                    leaks.push_back("interface " + simcore::FormatHandle(iface->handle) + " " +
                                    simcore::FormatText(iface->model->id.c_str(), iface->model->id.size()));
                    lib.CloseInterface(iface, leaks);
                }
                lib.handles.erase(lib.system->handle);
                lib.system.reset();
            }
        }
        // Every pending wait ends now, whatever the hostile modes say: the library is about to
        // go away under the waiting threads.
        lib.ReleaseWaits();
        {
            // Waits at most 10 s for pendingWaits to reach 0; after that the close goes on
            // regardless.
            std::unique_lock<std::mutex> lock(lib.waitMutex);
            lib.waitChanged.wait_for(lock, std::chrono::seconds(10), [&] { return lib.pendingWaits == 0; });
        }
        std::lock_guard<std::mutex> lock(lib.mutex);
        // Every handle, event and device state goes, whether or not it was reported.
        lib.handles.clear();
        lib.events.clear();
        lib.devices.clear();
        lib.leaks = std::move(leaks);
        // A moved-from vector's content is unspecified, hence the clear that follows; leaks and
        // lastOrphans now hold this close's report.
        lib.lastOrphans = std::move(lib.orphans);
        lib.orphans.clear();
        lib.initialized = false;
        call.Num("leaks", lib.leaks.size());
        return GC_ERR_SUCCESS;
    });
}

}  // namespace gtlsim
