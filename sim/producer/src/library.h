// The simulated producer's library state: initialisation, the handle registry, the trace,
// the faults, the leak report and the count of pending waits; and how exported calls find
// their open modules (under the library mutex, or with it released for the calls on data
// streams, their buffers and events).
//
// Configuration keys read by the producer (sim/core/include/simcore/model.h has the sections).
// Device settings may stand in [device], or in [system] as the default of every device:
//   frame_rate = <frames per second, > 0> | max (as fast as buffers are queued)  (max)
//   trigger = free | manual (frames only when a test triggers them)       (free)
//   wait_for_acquisition_start = <no frames before AcquisitionStart>      (false)
//   defines_payload_size = <the stream reports a payload size>            (true)
//   payload_size = <bytes; overrides the size the frame format gives>
//   streams = <data streams of the device>                                (1)
//   sensor_width, sensor_height = <the largest frame>                     (4096, 4096)
//   width, height, pixel_format (Mono8|Mono10|Mono12|Mono16|<PFNC code>), tap_geometry
//                                                                         (640, 480, Mono8, 0)
//   url = <a port URL of the device; repeatable>          (the grabber's own description)
// [interface] display_name; [device] vendor, model, serial_number (information queries).
// A port's frames come from its camera (camera_link.h): the camera's pattern, brightness and
// frame size shape them, and a stopped camera sends none.
// [fault] library = producer, function = <GenTL function>, call = <n-th, 0 = every>,
//   status = <GC_ERROR>; or mode = never_end (EventGetData never ends a wait by itself),
//   no_terminator (GCGetPortURL), size_zero | size_grows | size_shrinks (ID functions),
//   null_handle (the n-th call, or every one, of a function that hands a handle back:
//   TLOpen, TLOpenInterface, IFOpenDevice, DevGetPort, DevOpenDataStream, GCRegisterEvent,
//   DSAllocAndAnnounceBuffer, DSAnnounceBuffer; it succeeds with a null handle and opens
//   nothing).
//
// Locking: `Library::mutex` guards the initialisation state, the handle registry and the tree
// of open modules (see modules.h for the order with the streams' and registers' locks). The
// rules' and the pending-wait counter's mutexes are leaves.
#pragma once

#include "gentl_abi.h"
#include "handover.h"
#include "modules.h"
#include "trace.h"

#include "simcore/faults.h"
#include "simcore/model.h"
#include "simcore/trace.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gtlsim {

struct Library {
    std::mutex mutex;
    bool initialized = false;
    std::uint64_t initCount = 0;
    simcore::Model model;
    std::vector<std::unique_ptr<DeviceState>> devices;  // all interfaces' devices, in order
    std::unordered_map<void*, std::shared_ptr<Module>> handles;
    std::shared_ptr<System> system;
    std::vector<std::weak_ptr<Event>> events;  // every event ever registered this session
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();

    // Leak bookkeeping: what a close of a parent had to release, and what GCCloseLib found.
    std::vector<std::string> orphans;
    std::vector<std::string> leaks;        // report of the last GCCloseLib
    std::vector<std::string> lastOrphans;  // orphans of the last closed session

    simcore::Trace trace;
    std::atomic<bool> tracing{true};
    simcore::FaultInjector faults;
    std::mutex rulesMutex;
    std::vector<simcore::FaultRule> configRules, runtimeRules;

    std::mutex waitMutex;
    std::condition_variable waitChanged;
    std::size_t pendingWaits = 0;

    void* NewHandle();
    template <class T>
    std::shared_ptr<T> Find(void* handle, Kind kind)
    {
        auto it = handles.find(handle);
        if (it == handles.end() || it->second->kind != kind) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }
    DeviceState* State(std::size_t interfaceIndex, std::size_t deviceIndex);

    // Hostile behaviour rules (`mode = ...`) that apply to a call of the function, optionally
    // restricted by `index = n`.
    bool HasMode(const char* function, const char* mode, std::optional<std::uint64_t> index = std::nullopt);
    void ApplyRules();

    // Closing; the library mutex is held. Each returns what it released on the consumer's
    // behalf.
    void CloseInterface(const std::shared_ptr<Interface>& iface, std::vector<std::string>& released);
    void CloseDevice(const std::shared_ptr<Device>& device, std::vector<std::string>& released);
    void CloseStream(const std::shared_ptr<Stream>& stream, std::vector<std::string>& released);

    void WaitBegins();
    void WaitEnds();
    // Ends every pending EventGetData with GC_ERR_ABORT, whatever the hostile modes say.
    std::size_t ReleaseWaits();

    std::uint64_t NowNs() const;
};

Library& Lib();

// With the library mutex held: the open module of that handle and kind, or the status that the
// call fails with (library not initialised, no open module of this kind).
template <class T>
GC_ERROR Lookup(Call& call, void* handle, Kind kind, std::shared_ptr<T>& out)
{
    Library& lib = Lib();
    if (!lib.initialized) return call.Fail(GC_ERR_NOT_INITIALIZED, kNotInitialized);
    out = lib.Find<T>(handle, kind);
    if (out) return GC_ERR_SUCCESS;
    const char* why = kind == Kind::Stream  ? "not an open data stream"
                      : kind == Kind::Event ? "not a registered event"
                                            : "not an open handle of this kind";
    return call.Fail(GC_ERR_INVALID_HANDLE, why);
}

// Runs the body of an exported call on an open module, under the library mutex.
template <class T, class Body>
GC_ERROR RunOn(Call& call, void* handle, Kind kind, Body&& body)
{
    return Run(call, [&]() -> GC_ERROR {
        std::lock_guard<std::mutex> lock(Lib().mutex);
        std::shared_ptr<T> module;
        if (GC_ERROR s = Lookup(call, handle, kind, module)) return s;
        return body(module);
    });
}

// Runs the body of an exported call on an open module found under the library mutex, which is
// released before the body runs: the shared pointer keeps the module alive for the call, and
// the body takes the module's own lock where it needs one.
template <class T, class Body>
GC_ERROR RunOnShared(Call& call, void* handle, Kind kind, Body&& body)
{
    return Run(call, [&]() -> GC_ERROR {
        std::shared_ptr<T> module;
        {
            std::lock_guard<std::mutex> lock(Lib().mutex);
            if (GC_ERROR s = Lookup(call, handle, kind, module)) return s;
        }
        return body(module);
    });
}

// The data stream and event forms: body(const std::shared_ptr<Stream or Event>&).
template <class Body>
GC_ERROR RunOnStream(Call& call, DS_HANDLE handle, Body&& body)
{
    return RunOnShared<Stream>(call, handle, Kind::Stream, std::forward<Body>(body));
}
template <class Body>
GC_ERROR RunOnEvent(Call& call, EVENT_HANDLE handle, Body&& body)
{
    return RunOnShared<Event>(call, handle, Kind::Event, std::forward<Body>(body));
}

// How a call on a buffer takes its stream's lock: the calls on the frame path (queueing a
// buffer, reading a delivered one) spin a moment before they block (handover.h).
enum class StreamLock { Block, SpinFirst };

// Runs the body of an exported call on an announced buffer of an open data stream, with the
// stream lock held: body(Stream&, Buffer&). A handle that is no buffer of the stream fails.
template <class Body>
GC_ERROR RunOnBuffer(Call& call, DS_HANDLE hStream, BUFFER_HANDLE hBuffer, StreamLock how, Body&& body)
{
    return RunOnStream(call, hStream, [&](const std::shared_ptr<Stream>& stream) -> GC_ERROR {
        std::unique_lock<std::mutex> lock =
            how == StreamLock::SpinFirst ? HoldBriefly(stream->mutex) : std::unique_lock<std::mutex>(stream->mutex);
        Buffer* buffer = stream->FindBufferLocked(hBuffer);
        if (buffer == nullptr) return call.Fail(GC_ERR_INVALID_HANDLE, "not a buffer of this stream");
        return body(*stream, *buffer);
    });
}

}  // namespace gtlsim
