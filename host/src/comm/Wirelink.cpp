// Wirelink: a registry of controls, each a byte channel whose transfers run through the
// callbacks its creator bound to it.
#include "zeb/comm/Wirelink.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One control. Its settings are guarded by `state`; its transfers by a lock of its own that
// one thread may hold across several transfers (commLockControl) and take again inside them.
struct Control {
    std::mutex state;
    unsigned int id = 0;
    unsigned int kind = 0;
    unsigned int device = 0;
    void* param = nullptr;
    bool hasParam = false;
    CommWriteFunction write = nullptr;
    CommReadFunction read = nullptr;
    CommFlushFunction flush = nullptr;
    bool closed = false;

    std::condition_variable released;
    std::thread::id owner;
    unsigned int depth = 0;

    void Acquire()
    {
        std::unique_lock<std::mutex> lock(state);
        const std::thread::id self = std::this_thread::get_id();
        released.wait(lock, [&] { return depth == 0 || owner == self; });
        owner = self;
        ++depth;
    }

    // False when this thread does not hold the control. The last release of a closed control
    // drops it from the registry.
    bool Release();
};

class Registry {
public:
    static Registry& Instance()
    {
        // Never destroyed: controls may still be used while the process ends.
        static Registry* registry = new Registry();
        return *registry;
    }

    unsigned int Create(unsigned int kind)
    {
        auto control = std::make_shared<Control>();
        control->kind = kind;
        std::lock_guard<std::mutex> lock(mutex_);
        // Ids are never reused; 0xFFFFFFFF stays free as the callers' "none".
        if (next_ == 0xFFFFFFFFu) return 0xFFFFFFFFu;
        control->id = next_++;
        const unsigned int id = control->id;
        controls_[id] = std::move(control);
        return id;
    }

    // Also a closed control that a thread still holds, so that it can be given back.
    std::shared_ptr<Control> Find(unsigned int id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = controls_.find(id);
        return it == controls_.end() ? nullptr : it->second;
    }

    void Erase(unsigned int id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        controls_.erase(id);
    }

private:
    std::mutex mutex_;
    std::map<unsigned int, std::shared_ptr<Control>> controls_;
    unsigned int next_ = 1;
};

bool Control::Release()
{
    bool drop = false;
    {
        std::lock_guard<std::mutex> lock(state);
        if (depth == 0 || owner != std::this_thread::get_id()) return false;
        if (--depth == 0) {
            owner = std::thread::id();
            drop = closed;
            released.notify_all();
        }
    }
    if (drop) Registry::Instance().Erase(id);
    return true;
}

// Applies `change` to the settings of an open control.
template <class Change>
unsigned int Configure(unsigned int id, Change change)
{
    std::shared_ptr<Control> control = Registry::Instance().Find(id);
    if (!control) return kCommUnknownControl;
    std::lock_guard<std::mutex> lock(control->state);
    if (control->closed) return kCommUnknownControl;
    change(*control);
    return 0;
}

// Runs one transfer through the callback that `pick` selects, with the control held.
template <class Pick, class Call>
unsigned int Transfer(unsigned int id, Pick pick, Call call)
{
    std::shared_ptr<Control> control = Registry::Instance().Find(id);
    if (!control) return kCommUnknownControl;
    control->Acquire();
    // Given back also when a callback throws, so that the control is not held for ever.
    struct Held {
        Control& control;
        ~Held() { control.Release(); }
    } held{*control};
    std::unique_lock<std::mutex> lock(control->state);
    auto function = pick(*control);
    const bool closed = control->closed;
    lock.unlock();
    if (closed) return kCommUnknownControl;
    if (!function) return kCommNoFunction;
    return call(function);
}

}  // namespace

extern "C" {

unsigned int commCreateControl(unsigned int kind, unsigned int* control)
{
    if (!control) return kCommInvalidArgument;
    unsigned int id = Registry::Instance().Create(kind);
    if (id == 0xFFFFFFFFu) return kCommNoFreeId;
    *control = id;
    return 0;
}

unsigned int commSetDeviceID(unsigned int control, unsigned int device)
{
    return Configure(control, [device](Control& c) { c.device = device; });
}

unsigned int commSetControlParam(unsigned int control, void* param)
{
    return Configure(control, [param](Control& c) {
        c.param = param;
        c.hasParam = true;
    });
}

unsigned int commGetControlParam(unsigned int control, void** param)
{
    if (!param) return kCommInvalidArgument;
    return Configure(control, [param](Control& c) {
        if (c.hasParam) *param = c.param;
    });
}

unsigned int commWriteControlFunction(unsigned int control, CommWriteFunction f)
{
    return Configure(control, [f](Control& c) { c.write = f; });
}

unsigned int commReadControlFunction(unsigned int control, CommReadFunction f)
{
    return Configure(control, [f](Control& c) { c.read = f; });
}

unsigned int commFlushControlFunction(unsigned int control, CommFlushFunction f)
{
    return Configure(control, [f](Control& c) { c.flush = f; });
}

unsigned int commCloseControl(unsigned int control)
{
    std::shared_ptr<Control> closing = Registry::Instance().Find(control);
    if (!closing) return kCommUnknownControl;
    // A transfer or lock held by another thread ends first. When this thread holds the
    // control itself, its later transfers fail and its unlock still drops the control.
    closing->Acquire();
    bool wasClosed;
    {
        std::lock_guard<std::mutex> lock(closing->state);
        wasClosed = closing->closed;
        closing->closed = true;
    }
    closing->Release();
    return wasClosed ? kCommUnknownControl : 0;
}

unsigned int commWrite(unsigned int control, const void* data, unsigned int* count)
{
    if (!count || (!data && *count > 0)) return kCommInvalidArgument;
    return Transfer(
        control, [](Control& c) { return c.write; },
        [control, data, count](CommWriteFunction f) { return f(control, data, count); });
}

unsigned int commRead(unsigned int control, void* data, unsigned int* count)
{
    if (!count || (!data && *count > 0)) return kCommInvalidArgument;
    return Transfer(
        control, [](Control& c) { return c.read; },
        [control, data, count](CommReadFunction f) { return f(control, data, count); });
}

unsigned int commFlush(unsigned int control)
{
    return Transfer(
        control, [](Control& c) { return c.flush; },
        [control](CommFlushFunction f) {
            unsigned int none = 0;
            return f(control, nullptr, &none);
        });
}

unsigned int commLockControl(unsigned int control)
{
    std::shared_ptr<Control> held = Registry::Instance().Find(control);
    if (!held) return kCommUnknownControl;
    held->Acquire();
    bool closed;
    {
        std::lock_guard<std::mutex> lock(held->state);
        closed = held->closed;
    }
    if (closed) {
        held->Release();
        return kCommUnknownControl;
    }
    return 0;
}

unsigned int commUnlockControl(unsigned int control)
{
    // A control closed while held is still this thread's to give back.
    std::shared_ptr<Control> held = Registry::Instance().Find(control);
    if (!held) return kCommUnknownControl;
    return held->Release() ? 0 : kCommNotLocked;
}

}  // extern "C"
