// The modules that the simulated producer hands out as GenTL handles: system, interfaces,
// devices, the device's port, data streams (with their buffers and frame thread) and
// new-buffer events.
//
// Locking: `Library::mutex` guards the handle registry and the tree of open modules. Each
// data stream has its own mutex for its buffers, queues, counters and its event; the frame
// thread and the consumers' calls meet only there. Each device's registers have a mutex of
// their own. Order, where two are held: library, then stream, then registers.
#pragma once

#include "camera_link.h"
#include "gentl_abi.h"
#include "pattern.h"
#include "registers.h"

#include "simcore/model.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gtlsim {

enum class Kind { System, Interface, Device, Port, Stream, Event };

struct Module {
    Module(Kind k, void* h) : kind(k), handle(h) {}
    virtual ~Module() = default;
    const Kind kind;
    void* const handle;
};

struct Stream;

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

    // Geometry of the current run, captured at start, and its frames' pattern.
    std::uint32_t width = 0, height = 0, pixelFormat = 0, tapGeometry = 0;
    std::size_t imageSize = 0;
    TestPattern pattern;
    // The port's camera during a run: found at start, released once the frame thread is
    // joined; the frame thread reads it without the lock.
    CameraLink camera;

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
    Buffer* FindBufferLocked(void* buffer)  // the buffer of that handle, or null
    {
        if (closed) return nullptr;
        auto it = byHandle.find(buffer);
        return it == byHandle.end() ? nullptr : it->second;
    }
    void DetachEventLocked(bool endWaits);
    void ReleaseOutputLocked();
    void WaitForFillLocked(std::unique_lock<std::mutex>& lock);
    // Ends the running acquisition: stops and joins the frame thread, the lock released meanwhile.
    void StopLocked(std::unique_lock<std::mutex>& lock);

private:
    void Run();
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

// Takes a closed module off its parent's list of open ones.
template <class T>
void Unlist(std::vector<std::shared_ptr<T>>& open, const std::shared_ptr<T>& module)
{
    open.erase(std::remove(open.begin(), open.end(), module), open.end());
}

}  // namespace gtlsim
