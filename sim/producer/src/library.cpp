#include "sim.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace gtlsim {

namespace {

// The calling thread's last error, for GCGetLastError. Kept in a map rather than in
// thread_local storage: thread-local objects would tie the library to the threads that used it
// and keep it from being unloaded cleanly.
struct LastError {
    GC_ERROR code = GC_ERR_SUCCESS;
    std::string text;
};

std::mutex gLastErrorMutex;
std::map<std::thread::id, LastError> gLastErrors;

void SetLastError(GC_ERROR code, std::string text)
{
    std::lock_guard<std::mutex> lock(gLastErrorMutex);
    if (gLastErrors.size() > 1024) gLastErrors.clear();  // threads come and go; keep it bounded
    gLastErrors[std::this_thread::get_id()] = LastError{code, std::move(text)};
}

}  // namespace

bool GetLastError(GC_ERROR& code, std::string& text)
{
    std::lock_guard<std::mutex> lock(gLastErrorMutex);
    auto it = gLastErrors.find(std::this_thread::get_id());
    if (it == gLastErrors.end()) {
        code = GC_ERR_SUCCESS;
        text = "No error";
        return false;
    }
    code = it->second.code;
    text = it->second.text;
    return true;
}

unsigned PixelBits(std::uint32_t format)
{
    switch (format) {
        case pfnc::Mono8:
            return 8;
        case pfnc::Mono10:
            return 10;
        case pfnc::Mono12:
            return 12;
        case pfnc::Mono16:
            return 16;
        default:
            return 0;
    }
}

Library& Lib()
{
    static Library library;
    return library;
}

// ---- Call -------------------------------------------------------------------------------

Call::Call(const char* function) : function_(function), tracing_(Lib().tracing.load(std::memory_order_relaxed)) {}

void Call::Arg(const char* name, const std::string& value)
{
    if (!args_.empty()) args_ += ", ";
    args_ += name;
    args_ += '=';
    args_ += value;
}

Call& Call::Handle(const char* name, const void* handle)
{
    if (tracing_) Arg(name, simcore::FormatHandle(handle));
    return *this;
}

Call& Call::Num(const char* name, std::uint64_t value)
{
    if (tracing_) Arg(name, value == GENTL_INFINITE ? std::string("INFINITE") : std::to_string(value));
    return *this;
}

Call& Call::Int(const char* name, std::int64_t value)
{
    if (tracing_) Arg(name, std::to_string(value));
    return *this;
}

Call& Call::Hex(const char* name, std::uint64_t value)
{
    if (tracing_) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
        Arg(name, text);
    }
    return *this;
}

Call& Call::Text(const char* name, const char* text)
{
    if (tracing_) Arg(name, simcore::FormatText(text));
    return *this;
}

Call& Call::Text(const char* name, const char* text, std::size_t length)
{
    if (tracing_) Arg(name, simcore::FormatText(text, length));
    return *this;
}

Call& Call::SizeIn(const std::size_t* size)
{
    if (size == nullptr) return Text("size", nullptr);
    return Num("size", *size);
}

Call& Call::SizeOut(const std::size_t* size)
{
    if (size == nullptr) return *this;
    return Num("size_out", *size);
}

GC_ERROR Call::Fail(GC_ERROR status, const std::string& why)
{
    if (status != GC_ERR_SUCCESS) {
        failed_ = true;
        SetLastError(status, std::string(function_) + ": " + why);
    }
    return status;
}

std::optional<GC_ERROR> Call::Fault() { return Lib().faults.OnCall(function_); }

GC_ERROR Call::Done(GC_ERROR status)
{
    if (status != GC_ERR_SUCCESS && !failed_) SetLastError(status, std::string(function_) + " failed");
    if (tracing_) Lib().trace.Add(function_, std::move(args_), status);
    return status;
}

// ---- Library ----------------------------------------------------------------------------

void* Library::NewHandle()
{
    // Handles are opaque tokens that are never reused while the library is loaded, so that a
    // stale handle is always recognised as one.
    static std::atomic<std::uintptr_t> next{0x5100000};
    return reinterpret_cast<void*>(next.fetch_add(0x10));
}

DeviceState* Library::State(std::size_t interfaceIndex, std::size_t deviceIndex)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < model.interfaces.size(); ++i) {
        if (i == interfaceIndex) {
            if (deviceIndex >= model.interfaces[i].devices.size()) return nullptr;
            return devices[n + deviceIndex].get();
        }
        n += model.interfaces[i].devices.size();
    }
    return nullptr;
}

bool Library::HasMode(const char* function, const char* mode, std::optional<std::uint64_t> index)
{
    std::lock_guard<std::mutex> lock(rulesMutex);
    for (const auto* rules : {&configRules, &runtimeRules}) {
        for (const auto& rule : *rules) {
            if (rule.function != function || rule.settings.Text("mode") != mode) continue;
            if (index && rule.settings.Find("index") && rule.settings.UInt("index", 0) != *index) continue;
            return true;
        }
    }
    return false;
}

void Library::ApplyRules()
{
    std::lock_guard<std::mutex> lock(rulesMutex);
    std::vector<simcore::FaultRule> all = configRules;
    all.insert(all.end(), runtimeRules.begin(), runtimeRules.end());
    faults.Replace(std::move(all));
}

namespace {

std::string Describe(const char* what, const void* handle, const std::string& id)
{
    return std::string(what) + " " + simcore::FormatHandle(handle) +
           (id.empty() ? "" : " " + simcore::FormatText(id.c_str(), id.size()));
}

}  // namespace

void Library::CloseStream(const std::shared_ptr<Stream>& stream, std::vector<std::string>& released)
{
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        if (stream->event) handles.erase(stream->event->handle);
    }
    for (auto& line : stream->Shutdown())
        released.push_back(std::move(line));
    handles.erase(stream->handle);
    stream->device = nullptr;
}

void Library::CloseDevice(const std::shared_ptr<Device>& device, std::vector<std::string>& released)
{
    for (auto& stream : device->streams) {
        released.push_back(Describe("data stream", stream->handle, stream->id));
        CloseStream(stream, released);
    }
    device->streams.clear();
    if (device->port) {
        handles.erase(device->port->handle);
        device->port->device = nullptr;
        device->port.reset();
    }
    device->state->open = false;
    handles.erase(device->handle);
}

void Library::CloseInterface(const std::shared_ptr<Interface>& iface, std::vector<std::string>& released)
{
    for (auto& device : iface->devices) {
        released.push_back(Describe("device", device->handle, device->state->model->id));
        CloseDevice(device, released);
    }
    iface->devices.clear();
    handles.erase(iface->handle);
}

void Library::WaitBegins()
{
    std::lock_guard<std::mutex> lock(waitMutex);
    ++pendingWaits;
    waitChanged.notify_all();
}

void Library::WaitEnds()
{
    std::lock_guard<std::mutex> lock(waitMutex);
    --pendingWaits;
    waitChanged.notify_all();
}

std::size_t Library::ReleaseWaits()
{
    std::size_t released = 0;
    std::vector<std::shared_ptr<Event>> alive;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& weak : events)
            if (auto event = weak.lock()) alive.push_back(std::move(event));
    }
    for (auto& event : alive) {
        std::lock_guard<std::mutex> lock(event->stream->mutex);
        released += event->waiters;
        ++event->releases;
        event->stream->consumerWake.notify_all();
    }
    return released;
}

std::uint64_t Library::NowNs() const
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - epoch).count());
}

// ---- Info helpers -----------------------------------------------------------------------

GC_ERROR WriteInfo(std::int32_t type, const void* value, std::size_t size, std::int32_t* piType, void* pBuffer,
                   std::size_t* piSize)
{
    if (piSize == nullptr || piType == nullptr) return GC_ERR_INVALID_PARAMETER;
    *piType = type;
    if (pBuffer == nullptr) {
        *piSize = size;
        return GC_ERR_SUCCESS;
    }
    if (*piSize < size) return GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(pBuffer, value, size);
    *piSize = size;
    return GC_ERR_SUCCESS;
}

GC_ERROR WriteString(const std::string& text, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    return WriteInfo(INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, piType, pBuffer, piSize);
}

}  // namespace gtlsim
