// The simulated producer's library state: handles, rules, closing of module trees, waits.
#include "library.h"

#include <cstdio>

namespace gtlsim {

Library& Lib()
{
    // Constructed on the first call, and every exported call shares this one instance.
    static Library library;
    return library;
}

void* Library::NewHandle()
{
    // Handles are opaque tokens that are never reused while the library is loaded, so that a
    // stale handle is always recognised as one.
    static std::atomic<std::uintptr_t> next{0x5100000};
    // Each handle is 0x10 past the previous one, so no two handles share a value, and the atomic
    // keeps concurrent opens from getting the same one.
    return reinterpret_cast<void*>(next.fetch_add(0x10));
}

DeviceState* Library::State(std::size_t interfaceIndex, std::size_t deviceIndex)
{
    // Devices are stored flat in interface order, so a slot is the device count of the earlier
    // interfaces plus deviceIndex: with interfaces of 2 and 3 devices, (1, 1) maps to slot 3.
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
            // A rule without an index applies to every call, and a rule with one applies only when
            // the index matches; with no index given, any rule of that function and mode matches.
            if (index && rule.settings.Find("index") && rule.settings.UInt("index", 0) != *index) continue;
            return true;
        }
    }
    return false;
}

void Library::ApplyRules()
{
    std::lock_guard<std::mutex> lock(rulesMutex);
    // Configuration rules go first, then the runtime rules, and the injector's set is replaced
    // whole, so a rule dropped from either list stops applying.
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
        // The stream's registered event leaves the registry with it, so the event's handle goes
        // stale too.
        if (stream->event) handles.erase(stream->event->handle);
    }
    for (auto& line : stream->Shutdown())
        released.push_back(std::move(line));
    handles.erase(stream->handle);
    stream->device = nullptr;
}

void Library::CloseDevice(const std::shared_ptr<Device>& device, std::vector<std::string>& released)
{
    // Children close before the parent's own handle is erased, and each open stream is first
    // recorded as released on the consumer's behalf.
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
        // Expired entries are skipped, and the live events are gathered under the library mutex
        // and signalled after it is released, so here the library mutex and a stream mutex are
        // never held together.
        for (auto& weak : events)
            if (auto event = weak.lock()) alive.push_back(std::move(event));
    }
    for (auto& event : alive) {
        std::lock_guard<std::mutex> lock(event->stream->mutex);
        // The return counts the waiters blocked at this moment, and bumping releases under the
        // stream lock lets each woken waiter see the change.
        released += event->waiters;
        ++event->releases;
        event->stream->consumerWake.notify_all();
    }
    return released;
}

std::uint64_t Library::NowNs() const
{
    // Nanoseconds since the library instance was created, on the monotonic clock.
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - epoch).count());
}

}  // namespace gtlsim
