// The simulated producer's state: the library (initialisation, handle registry, trace, faults,
// leak report) and the modules that GenTL hands out as handles (system, interfaces, devices,
// the device's port, data streams, new-buffer events).
//
// Locking: `Library::mutex` guards the initialisation state, the handle registry and the tree
// of open modules. Each data stream has its own mutex for its buffers, queues, counters and its
// event; the frame thread and the consumers' calls meet only there. Each device's registers
// have a mutex of their own. Order, where two are held: library, then stream, then registers.
// The pending-wait counter's mutex is a leaf.
#pragma once

#include "gentl_abi.h"

#include "gtlsim/register_map.h"

#include "simcore/faults.h"
#include "simcore/model.h"
#include "simcore/trace.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gtlsim {

// Bits per pixel of a supported format, 0 for any other value.
unsigned PixelBits(std::uint32_t format);

// The grabber's GenICam description as its port serves it: grabber.xml, embedded at build
// time, with its placeholders filled in from the register map.
const std::string& GrabberXml();

enum class Kind { System, Interface, Device, Port, Stream, Event };

struct Module {
    Module(Kind k, void* h) : kind(k), handle(h) {}
    virtual ~Module() = default;
    const Kind kind;
    void* const handle;
};

struct Stream;

// The settings and registers of one grabber port; lives from GCInitLib to GCCloseLib,
// whether or not the device is open, so that register values survive a close and reopen.
struct DeviceState {
    const simcore::DeviceModel* model = nullptr;
    std::string interfaceId;
    bool open = false;  // under the library mutex

    // Frame production settings, fixed for a session.
    double frameRate = 0;        // frames per second, 0 = as fast as buffers allow
    bool manualTrigger = false;  // frames only on gtlsim_trigger
    bool waitForAcquisitionStart = false;
    bool definesPayloadSize = true;
    std::optional<std::uint64_t> payloadSizeOverride;
    std::uint32_t streamCount = 1;
    std::vector<std::string> urls;

    std::mutex mutex;  // the registers
    std::uint32_t width = 640, height = 480, pixelFormat = pfnc::Mono8, tapGeometry = 0;
    std::uint32_t sensorWidth = 4096, sensorHeight = 4096;
    std::atomic<bool> acquisitionActive{false};
    std::atomic<int> acquiringStreams{0};

    // Reads or writes the port's register space. Status as GCReadPort/GCWritePort return it.
    GC_ERROR Read(std::uint64_t address, void* buffer, std::size_t size, std::string& why);
    GC_ERROR Write(std::uint64_t address, const void* buffer, std::size_t size, std::string& why);
    std::uint64_t PayloadSize();
};

struct Device;
struct Interface;

struct System : Module {
    using Module::Module;
    std::vector<std::shared_ptr<Interface>> interfaces;  // open ones
};

struct Interface : Module {
    Interface(void* h, std::size_t i, const simcore::InterfaceModel* m) : Module(Kind::Interface, h), index(i), model(m)
    {
    }
    const std::size_t index;
    const simcore::InterfaceModel* const model;
    std::vector<std::shared_ptr<Device>> devices;  // open ones
};

struct Port : Module {
    Port(void* h, DeviceState* s, Device* d) : Module(Kind::Port, h), state(s), device(d) {}
    DeviceState* const state;
    Device* device;  // cleared when the device closes (under the library mutex)
};

struct Device : Module {
    Device(void* h, Interface* p, DeviceState* s) : Module(Kind::Device, h), parent(p), state(s) {}
    Interface* const parent;
    DeviceState* const state;
    std::shared_ptr<Port> port;
    std::vector<std::shared_ptr<Stream>> streams;  // open ones
};

struct Event;

struct Buffer {
    enum class Where { Announced, Input, Filling, Output };
    void* handle = nullptr;
    std::uint8_t* base = nullptr;
    std::size_t size = 0;
    void* user = nullptr;
    bool owned = false;
    Where where = Where::Announced;
    bool newData = false;
    bool incomplete = false;
    std::size_t filled = 0;
    std::uint64_t frameId = 0;
    std::uint64_t timestampNs = 0;
    std::uint32_t width = 0, height = 0, pixelFormat = 0;
};

struct Stream : Module, std::enable_shared_from_this<Stream> {
    Stream(void* h, std::string i, DeviceState* s, Device* d)
        : Module(Kind::Stream, h), id(std::move(i)), state(s), device(d)
    {
    }
    ~Stream() override;

    const std::string id;
    DeviceState* const state;
    Device* device;  // cleared when closed (under the library mutex)

    std::mutex mutex;
    std::condition_variable producerWake;  // the frame thread waits for buffers, ticks, stop
    std::condition_variable consumerWake;  // EventGetData waits for buffers, kills, aborts
    std::condition_variable fillDone;      // flushes wait for the buffer being filled

    std::vector<std::unique_ptr<Buffer>> buffers;  // announce order
    std::unordered_map<void*, Buffer*> byHandle;
    std::deque<Buffer*> input, output;
    // The sizes of the two queues, published for the short spins that the frame thread and
    // EventGetData make before they sleep (a hint only: decisions are made under the lock).
    std::atomic<std::size_t> inputSize{0}, outputSize{0};
    void PublishLocked()
    {
        inputSize.store(input.size(), std::memory_order_relaxed);
        outputSize.store(output.size(), std::memory_order_relaxed);
    }
    Buffer* filling = nullptr;
    int flushing = 0;  // flushes waiting for the current fill: take no new buffer meanwhile

    bool closed = false;  // after DSClose or a parent's close: every operation is refused
    bool acquiring = false;
    bool stopRequested = false;
    bool producerWaiting = false;
    std::thread thread;
    std::uint64_t toAcquire = 0, acquiredThisRun = 0;
    std::uint64_t delivered = 0, underruns = 0, started = 0, frameCounter = 0;
    std::uint64_t triggers = 0;
    std::shared_ptr<Event> event;

    // Geometry of the current run, captured at start.
    std::uint32_t width = 0, height = 0, pixelFormat = 0;
    std::size_t bytesPerPixel = 1, imageSize = 0;
    std::vector<std::uint8_t> pattern;  // one line plus a period of the moving gradient

    // Stream operations; the caller holds no stream lock.
    GC_ERROR Start(std::uint64_t count, std::string& why);
    GC_ERROR Stop(std::string& why);
    GC_ERROR Flush(std::int32_t operation, std::string& why);
    // Stops the frame thread, ends the event and frees every buffer; for DSClose and parent
    // closes. Returns descriptions of what the consumer had left behind.
    std::vector<std::string> Shutdown();
    void Trigger(std::uint64_t frames);
    void Kick();  // re-evaluates the frame thread's conditions (acquisition start)

    // With the stream lock held:
    void DetachEventLocked(bool endWaits);
    void ReleaseOutputLocked();
    void WaitForFillLocked(std::unique_lock<std::mutex>& lock);
    // Ends the running acquisition: stops and joins the frame thread, the lock released meanwhile.
    void StopLocked(std::unique_lock<std::mutex>& lock);

private:
    void Run();
    void Fill(Buffer& buffer, std::uint64_t frameId);
};

struct Event : Module {
    Event(void* h, std::shared_ptr<Stream> s) : Module(Kind::Event, h), stream(std::move(s)) {}
    std::shared_ptr<Stream> stream;  // the stream's mutex guards the fields below
    bool registered = true;
    std::uint64_t kills = 0;     // EventKill calls not yet consumed by a wait
    std::uint64_t aborts = 0;    // generation: flush, unregister
    std::uint64_t releases = 0;  // generation: library close, gtlsim_release_waits
    std::uint64_t fired = 0;
    std::size_t waiters = 0;
};

// Records one exported call in the trace and in the calling thread's last error.
class Call {
public:
    explicit Call(const char* function);
    Call& Handle(const char* name, const void* handle);
    Call& Num(const char* name, std::uint64_t value);
    Call& Int(const char* name, std::int64_t value);
    Call& Hex(const char* name, std::uint64_t value);
    Call& Text(const char* name, const char* text);
    Call& Text(const char* name, const char* text, std::size_t length);
    Call& SizeIn(const std::size_t* size);
    Call& SizeOut(const std::size_t* size);
    // Notes why a call fails (for GCGetLastError) and returns the status.
    GC_ERROR Fail(GC_ERROR status, const std::string& why);
    // The fault that this call triggers, if any (counts the call).
    std::optional<GC_ERROR> Fault();
    // Records the call with its final status.
    GC_ERROR Done(GC_ERROR status);
    const char* function() const { return function_; }

private:
    void Arg(const char* name, const std::string& value);  // appends "name=value" to the trace line

    const char* function_;
    bool tracing_;
    bool failed_ = false;
    std::string args_;
};

const char* const kNotInitialized = "GCInitLib has not been called";

// Runs the body of an exported call: faults first, then the body; no exception leaves.
template <class Body>
GC_ERROR Run(Call& call, Body&& body)
{
    GC_ERROR status;
    try {
        if (auto fault = call.Fault()) {
            status = call.Fail(*fault, "injected fault");
        } else {
            status = body();
        }
    } catch (const std::bad_alloc&) {
        status = call.Fail(GC_ERR_OUT_OF_MEMORY, "out of memory");
    } catch (const std::exception& e) {
        status = call.Fail(GC_ERR_ERROR, e.what());
    } catch (...) {
        status = call.Fail(GC_ERR_ERROR, "unknown failure");
    }
    return call.Done(status);
}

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

// Tells the processor that this is a spin-wait loop.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Takes a lock that others hold only briefly: tries for a moment before blocking, since a
// blocked thread costs a sleep and a wake. For the stream lock on the frame path.
inline void Relock(std::unique_lock<std::mutex>& lock)
{
    for (int i = 0; i < 256; ++i) {
        if (lock.try_lock()) return;
        CpuRelax();
    }
    lock.lock();
}
inline std::unique_lock<std::mutex> HoldBriefly(std::mutex& mutex)
{
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    Relock(lock);
    return lock;
}

// Spins until the predicate holds or the budget is spent. Handing a frame from one
// thread to another costs two context switches when the receiver sleeps; when the sender is
// about to deliver, a short spin is far cheaper.
template <class Predicate>
bool SpinFor(Predicate&& ready, std::chrono::microseconds budget = std::chrono::microseconds(50))
{
    // Yielding between short looks: on a busy machine the thread we wait for may need this
    // very processor, and a yield hands it over without a sleep.
    const auto end = std::chrono::steady_clock::now() + budget;
    do {
        for (int i = 0; i < 8; ++i) {
            if (ready()) return true;
            CpuRelax();
        }
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
    return ready();
}

// Info queries: the size protocol for typed values.
GC_ERROR WriteInfo(std::int32_t type, const void* value, std::size_t size, std::int32_t* piType, void* pBuffer,
                   std::size_t* piSize);
GC_ERROR WriteString(const std::string& text, std::int32_t* piType, void* pBuffer, std::size_t* piSize);
template <class T>
GC_ERROR WriteValue(std::int32_t type, T value, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    return WriteInfo(type, &value, sizeof value, piType, pBuffer, piSize);
}

}  // namespace gtlsim
