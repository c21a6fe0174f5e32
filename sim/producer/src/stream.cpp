// The data stream engine: buffer pools, the frame thread that fills queued buffers with the
// test pattern at the port's pace, and the queue operations.
#include "handover.h"
#include "library.h"
#include "modules.h"
#include "pacing.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace gtlsim {

namespace {

void FreeMemory(Buffer& buffer)
{
    if (buffer.owned && buffer.base != nullptr) ::operator delete(buffer.base, std::align_val_t(64));
    buffer.base = nullptr;
}

}  // namespace

Stream::~Stream()
{
    // Only reached without Shutdown when the library is unloaded without GCCloseLib.
    if (thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopRequested = true;
            producerWake.notify_all();
        }
        thread.join();
    }
    for (auto& buffer : buffers)
        FreeMemory(*buffer);
}

GC_ERROR Stream::Start(std::uint64_t count, std::string& why)
{
    // Looked up through the loader before the stream lock is taken (and released, when the
    // start fails, after it is given back).
    CameraLink found = CameraLink::Find(state->model->serialId);
    std::unique_lock<std::mutex> lock(mutex);
    if (acquiring) return why = "acquisition already started", GC_ERR_RESOURCE_IN_USE;
    if (count == 0) return why = "number of buffers to acquire is 0", GC_ERR_INVALID_PARAMETER;
    if (buffers.empty()) return why = "no buffer announced", GC_ERR_INVALID_BUFFER;
    {
        std::lock_guard<std::mutex> registers(state->mutex);
        width = state->width;
        height = state->height;
        pixelFormat = state->pixelFormat;
        tapGeometry = state->tapGeometry;
    }
    pattern.Prepare(width, height, pixelFormat, tapGeometry, state->cameraName);
    imageSize = pattern.ImageSize();
    camera = std::move(found);

    toAcquire = count;
    acquiredThisRun = 0;
    triggers = 0;
    stopRequested = false;
    thread = std::thread([this] { Run(); });
    acquiring = true;
    ++started;
    ++state->acquiringStreams;
    return GC_ERR_SUCCESS;
}

GC_ERROR Stream::Stop(std::string& why)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!acquiring) return why = "acquisition not started", GC_ERR_NOT_AVAILABLE;
    if (stopRequested) return why = "acquisition is being stopped by another call", GC_ERR_BUSY;
    StopLocked(lock);
    return GC_ERR_SUCCESS;
}

void Stream::StopLocked(std::unique_lock<std::mutex>& lock)
{
    stopRequested = true;
    producerWake.notify_all();
    fillDone.notify_all();
    std::thread worker = std::move(thread);
    lock.unlock();
    worker.join();
    {
        CameraLink released = std::move(camera);  // nobody reads it once the thread is joined
    }
    lock.lock();
    acquiring = false;
    stopRequested = false;
    --state->acquiringStreams;
    fillDone.notify_all();  // a Shutdown may wait for this stop
}

void Stream::WaitForFillLocked(std::unique_lock<std::mutex>& lock)
{
    ++flushing;
    fillDone.wait(lock, [this] { return filling == nullptr; });
    --flushing;
}

void Stream::ReleaseOutputLocked()
{
    for (Buffer* b : output)
        b->where = Buffer::Where::Announced;
    output.clear();
    PublishLocked();
}

void Stream::DetachEventLocked(bool endWaits)
{
    if (!event) return;
    event->registered = false;
    if (endWaits) ++event->aborts;
    consumerWake.notify_all();
    ReleaseOutputLocked();
    event.reset();
}

GC_ERROR Stream::Flush(std::int32_t operation, std::string& why)
{
    std::unique_lock<std::mutex> lock(mutex);
    switch (operation) {
        case ACQ_QUEUE_INPUT_TO_OUTPUT: {
            std::size_t moved = input.size();
            for (Buffer* b : input) {
                b->where = Buffer::Where::Output;
                b->newData = false;
                output.push_back(b);
            }
            input.clear();
            if (event && moved > 0) {
                event->fired += moved;
                consumerWake.notify_all();
            }
            break;
        }
        case ACQ_QUEUE_OUTPUT_DISCARD:
            ReleaseOutputLocked();
            break;
        case ACQ_QUEUE_ALL_TO_INPUT:
            WaitForFillLocked(lock);
            for (Buffer* b : output) {
                b->where = Buffer::Where::Input;
                input.push_back(b);
            }
            output.clear();
            break;
        case ACQ_QUEUE_UNQUEUED_TO_INPUT:
            for (auto& b : buffers) {
                if (b->where != Buffer::Where::Announced) continue;
                b->where = Buffer::Where::Input;
                input.push_back(b.get());
            }
            break;
        case ACQ_QUEUE_ALL_DISCARD:
            WaitForFillLocked(lock);
            for (Buffer* b : input)
                b->where = Buffer::Where::Announced;
            input.clear();
            ReleaseOutputLocked();
            break;
        default:
            return why = "unknown queue operation", GC_ERR_INVALID_PARAMETER;
    }
    PublishLocked();
    if (!input.empty()) producerWake.notify_all();
    return GC_ERR_SUCCESS;
}

std::vector<std::string> Stream::Shutdown()
{
    std::vector<std::string> released;
    std::string self =
        "data stream " + simcore::FormatHandle(handle) + " " + simcore::FormatText(id.c_str(), id.size());
    std::unique_lock<std::mutex> lock(mutex);
    closed = true;
    if (acquiring && stopRequested) {
        // Another thread is stopping the acquisition; let it finish.
        fillDone.wait(lock, [this] { return !acquiring; });
    }
    if (acquiring) {
        released.push_back("acquisition still running on " + self);
        StopLocked(lock);
    }
    if (event) {
        released.push_back("new-buffer event " + simcore::FormatHandle(event->handle) + " on " + self);
        DetachEventLocked(!Lib().HasMode("EventGetData", "never_end"));
    }
    for (auto& b : buffers) {
        released.push_back("buffer " + simcore::FormatHandle(b->handle) + " (" + std::to_string(b->size) +
                           " bytes) of " + self);
        FreeMemory(*b);
    }
    buffers.clear();
    byHandle.clear();
    input.clear();
    output.clear();
    PublishLocked();
    return released;
}

void Stream::Trigger(std::uint64_t frames)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!acquiring || !state->manualTrigger) return;
    triggers += frames;
    producerWake.notify_all();
    // Returns once the frame thread has handled every trigger (frame delivered, or counted as
    // an underrun), so that callers can check the outcome without waiting for time to pass.
    fillDone.wait(lock, [this] { return (triggers == 0 && filling == nullptr) || !acquiring || stopRequested; });
}

void Stream::Kick()
{
    std::lock_guard<std::mutex> lock(mutex);
    producerWake.notify_all();
}

void Stream::Run()
{
    using Clock = std::chrono::steady_clock;
    const bool manual = state->manualTrigger;
    FramePacer pacer(state->frameRate);
    bool spun = false;
    std::optional<Clock::time_point> frameTime;
    auto lock = HoldBriefly(mutex);
    auto sleep = [&](auto until) {
        producerWaiting = true;
        if constexpr (std::is_same_v<decltype(until), Clock::time_point>) {
            producerWake.wait_until(lock, until);
        } else {
            producerWake.wait(lock);
        }
        producerWaiting = false;
    };
    while (!stopRequested) {
        if (toAcquire != GENTL_INFINITE && acquiredThisRun >= toAcquire) {
            triggers = 0;  // nothing more to acquire in this run
            fillDone.notify_all();
            sleep(0);
            continue;
        }
        // A grabber that waits for AcquisitionStart takes no frame before it; a stopped camera
        // sends none.
        bool allowed = (!state->waitForAcquisitionStart || state->acquisitionActive.load()) && camera.Sends();
        if (manual) {
            if (triggers == 0) {
                fillDone.notify_all();  // every trigger handled
                sleep(0);
                continue;
            }
            --triggers;
            if (!allowed) continue;
            if (input.empty() || flushing > 0) {
                ++underruns;
                continue;
            }
        } else if (pacer.Paced()) {
            auto now = Clock::now();
            if (now < pacer.Next()) {
                sleep(pacer.Next());
                continue;
            }
            frameTime = pacer.Take(now);  // frames carry the time of their tick on the grabber's clock
            if (!allowed) continue;
            if (input.empty() || flushing > 0) {
                ++underruns;
                continue;
            }
        } else if (!camera.Sends()) {
            // Nothing tells this thread when the camera starts again (its library changes the
            // camera): look again shortly.
            sleep(Clock::now() + std::chrono::milliseconds(2));
            continue;
        } else if (!allowed || input.empty() || flushing > 0) {
            if (allowed && flushing == 0 && !spun) {
                // The consumer is likely about to queue a buffer again.
                spun = true;
                lock.unlock();
                SpinFor([this] { return inputSize.load(std::memory_order_relaxed) > 0; });
                Relock(lock);
                continue;
            }
            spun = false;
            sleep(0);
            continue;
        }
        spun = false;

        Buffer* b = input.front();
        input.pop_front();
        PublishLocked();
        b->where = Buffer::Where::Filling;
        filling = b;
        std::uint64_t frameId = ++frameCounter;
        const auto frameStart = frameTime.value_or(Clock::now());
        frameTime.reset();
        lock.unlock();
        // Nobody else touches the pixels while the buffer fills, nor the pattern while acquiring.
        pattern.Fill(b->base, b->size, frameId, camera.View());
        Relock(lock);
        filling = nullptr;
        if (flushing > 0) fillDone.notify_all();
        if (b->where != Buffer::Where::Filling) continue;  // flushed meanwhile
        b->where = Buffer::Where::Output;
        b->newData = true;
        b->filled = std::min(b->size, imageSize);
        b->incomplete = b->size < imageSize;
        b->frameId = frameId;
        b->timestampNs = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(frameStart - Lib().epoch).count());
        b->width = width;
        b->height = height;
        b->pixelFormat = pixelFormat;
        output.push_back(b);
        PublishLocked();
        ++delivered;
        ++acquiredThisRun;
        if (event) {
            ++event->fired;
            if (event->waiters > 0) consumerWake.notify_one();
        }
    }
}

}  // namespace gtlsim
