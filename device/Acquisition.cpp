// Continuous acquisition: each start announces and queues four producer buffers, registers the
// new-buffer event, starts the stream and the grab thread; the thread hands each filled buffer
// to the host's callback and queues it again; a stop reverses this. Frames are neither copied
// nor allocated: the callback sees the producer's buffer.
//
// Nothing waits without a bound. The thread waits for frames in slices of kGrabWaitSliceMs,
// and StopContinuous tells it to leave through two flags: `stop`, set before its first GenTL
// call (no frame is handed on or queued again from then on), and `released`, set once the
// event has been flushed and unregistered. A producer that ends the pending wait then ends
// the thread through the failed wait, which the thread logs; with one that never does, the
// thread leaves at the end of its slice.
#include "device/EuresysGrablinkDevice.h"

#include "device/FirstFailure.h"
#include "zeb/Log.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace zeb::cam {

namespace {

template <class T>
T StreamInfo(GenTLLibrary& gentl, DS_HANDLE stream, std::int32_t command, std::int32_t type)
{
    T value{};
    std::size_t size = sizeof value;
    gentl.GetStreamInfo(stream, static_cast<std::uint32_t>(command), &type, &value, &size);
    return value;
}

template <class T>
T BufferInfo(GenTLLibrary& gentl, DS_HANDLE stream, BUFFER_HANDLE buffer, std::int32_t command, std::int32_t type)
{
    T value{};
    std::size_t size = sizeof value;
    gentl.GetBufferInfo(stream, buffer, static_cast<std::uint32_t>(command), &type, &value, &size);
    return value;
}

// Forgets the grab thread's identity when the thread leaves, however it leaves.
struct ThreadMark {
    std::atomic<std::thread::id>& mark;
    explicit ThreadMark(std::atomic<std::thread::id>& m) : mark(m) { mark.store(std::this_thread::get_id()); }
    ~ThreadMark() { mark.store(std::thread::id()); }
};

}  // namespace

bool CEuresysGrablinkDevice::OnGrabThread() const { return grab.thread.load() == std::this_thread::get_id(); }

bool CEuresysGrablinkDevice::AcquisitionRuns()
{
    if (grab.stoppedFromCallback.load() && !OnGrabThread()) {
        grabThread.Join();
        grab.stoppedFromCallback.store(false);
    }
    return grabThread.joinable() && !grab.stoppedFromCallback.load();
}

bool CEuresysGrablinkDevice::StartContinuous(FrameCallback callback, void* context)
{
    // A thread that is still joinable cannot be replaced, even when its callback stopped it.
    if (AcquisitionRuns() || grabThread.joinable()) return false;
    if (cameraGenICam) {
        cameraGenICam->TrySetIntegerValue("TLParamsLocked", 1);
        cameraGenICam->TryExecuteCommand("AcquisitionStart", true);
    }
    activeCallback = Callback{callback, context};
    std::fill(std::begin(buffers), std::end(buffers), nullptr);
    newBufferEvent = nullptr;
    stopStepsDone = 0;

    const DS_HANDLE stream = streamHandle.Get();
    bool streamStarted = false, grabberStarted = false;
    try {
        std::size_t payload = 0;
        if (StreamInfo<bool8_t>(*gentl, stream, STREAM_INFO_DEFINES_PAYLOADSIZE, INFO_DATATYPE_BOOL8) != 0)
            payload = StreamInfo<std::size_t>(*gentl, stream, STREAM_INFO_PAYLOAD_SIZE, INFO_DATATYPE_SIZET);
        const std::size_t bufferSize = std::max(payload, std::size_t(width) * height * 2);
        logger()->WriteLine("CEuresysGrablinkDevice::StartContinuous: %ux%u (%u)", unsigned(width), unsigned(height),
                            static_cast<unsigned int>(bufferSize));
        for (BUFFER_HANDLE& buffer : buffers)
            buffer = gentl->AllocAndAnnounceBuffer(stream, bufferSize, nullptr);
        for (BUFFER_HANDLE buffer : buffers)
            gentl->QueueBuffer(stream, buffer);
        newBufferEvent = gentl->RegisterEvent(stream, EVENT_NEW_BUFFER);
        gentl->StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
        streamStarted = true;
        if (deviceGenICam) {
            deviceGenICam->TryExecuteCommand("AcquisitionStart", true);
            grabberStarted = true;
        }

        grab.gentl = gentl;
        grab.stream = stream;
        grab.event = newBufferEvent;
        grab.callback = activeCallback;
        grab.stop.store(false);
        grab.released.store(false);
        grab.inCallback.store(false);
        grab.stoppedFromCallback.store(false);
        if (!grabThread.Create(&CEuresysGrablinkDevice::GrabThreadProc, this))
            throw std::runtime_error("CEuresysGrablinkDevice::StartContinuous: the grab thread cannot be started");
    } catch (...) {
        // Whatever part of the start failed, the device is left as a stop leaves it, so that
        // it can start again; the failure itself leaves unchanged.
        UndoStart(streamStarted, grabberStarted);
        throw;
    }
    return true;
}

void CEuresysGrablinkDevice::UndoStart(bool streamStarted, bool grabberStarted) noexcept
{
    // The start's own failure is what leaves; those of its undoing are not reported.
    FirstFailure undo;
    if (grabberStarted) undo.Run([&] { deviceGenICam->TryExecuteCommand("AcquisitionStop", true); });
    if (cameraGenICam) {
        undo.Run([&] { cameraGenICam->TryExecuteCommand("AcquisitionStop", true); });
        undo.Run([&] { cameraGenICam->TrySetIntegerValue("TLParamsLocked", 0); });
    }
    const DS_HANDLE stream = streamHandle.Get();
    if (streamStarted) undo.Run([&] { gentl->StopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT); });
    if (buffers[0] != nullptr) undo.Run([&] { gentl->FlushQueue(stream, ACQ_QUEUE_ALL_DISCARD); });
    if (newBufferEvent != nullptr) {
        undo.Run([&] { gentl->FlushEvent(newBufferEvent); });
        undo.Run([&] { gentl->UnregisterEvent(stream, EVENT_NEW_BUFFER); });
        newBufferEvent = nullptr;
    }
    for (BUFFER_HANDLE& buffer : buffers) {
        if (buffer != nullptr) undo.Run([&] { gentl->RevokeBuffer(stream, buffer, nullptr, nullptr); });
        buffer = nullptr;
    }
}

bool CEuresysGrablinkDevice::StopContinuous()
{
    if (!AcquisitionRuns()) return false;
    logger()->WriteLine("CEuresysGrablinkDevice::StopContinuous");
    grab.stop.store(true);
    const bool fromCallback = OnGrabThread();
    try {
        if (deviceGenICam) deviceGenICam->TryExecuteCommand("AcquisitionStop", true);
        if (cameraGenICam) {
            cameraGenICam->TryExecuteCommand("AcquisitionStop", true);
            cameraGenICam->TrySetIntegerValue("TLParamsLocked", 0);
        }
        const DS_HANDLE stream = streamHandle.Get();
        // A stop taken up again after a failure goes on from the step that failed.
        if (stopStepsDone < 1) {
            gentl->StopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
            stopStepsDone = 1;
        }
        if (stopStepsDone < 2) {
            gentl->FlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
            stopStepsDone = 2;
        }
        if (stopStepsDone < 3) {
            if (newBufferEvent != nullptr) gentl->FlushEvent(newBufferEvent);
            stopStepsDone = 3;
        }
        if (stopStepsDone < 4) {
            gentl->UnregisterEvent(stream, EVENT_NEW_BUFFER);
            stopStepsDone = 4;
        }
    } catch (...) {
        // Acquisition still counts as running (the thread stays joinable, and a later stop
        // takes it up again), but the thread hands nothing more on and leaves within a slice,
        // so that neither a retry nor the destructor can hang on it.
        grab.released.store(true);
        if (!fromCallback) WaitForCallbackToReturn();
        throw;
    }
    grab.released.store(true);
    if (fromCallback) {
        // The thread cannot join itself: it finishes the stop once the callback returns, and
        // the host's next call joins it.
        grab.stoppedFromCallback.store(true);
        return true;
    }
    grabThread.Join();
    FinishStop();
    return true;
}

void CEuresysGrablinkDevice::FinishStop()
{
    const DS_HANDLE stream = streamHandle.Get();
    newBufferEvent = nullptr;
    stopStepsDone = 0;
    FirstFailure failure;
    failure.Run([&] { gentl->FlushQueue(stream, ACQ_QUEUE_ALL_DISCARD); });
    for (BUFFER_HANDLE& buffer : buffers) {
        failure.Run([&] { gentl->RevokeBuffer(stream, buffer, nullptr, nullptr); });
        buffer = nullptr;
    }
    failure.Rethrow();
}

void CEuresysGrablinkDevice::WaitForCallbackToReturn() const
{
    // Only after a failed stop: the flag was set before, so no new callback begins, and the
    // one under way is the host's own code, which ends when the host's code does.
    while (grab.inCallback.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CEuresysGrablinkDevice::AbandonAcquisition() noexcept
{
    grab.stop.store(true);
    grab.released.store(true);
    if (!OnGrabThread()) {
        grabThread.Join();
        grab.stoppedFromCallback.store(false);
    }
    newBufferEvent = nullptr;
    std::fill(std::begin(buffers), std::end(buffers), nullptr);
    stopStepsDone = 0;
}

void CEuresysGrablinkDevice::PauseContinuous()
{
    if (!AcquisitionRuns()) return;
    pausedCallback = activeCallback;
    StopContinuous();
}

bool CEuresysGrablinkDevice::ResumeContinuous()
{
    if (AcquisitionRuns() || pausedCallback.function == nullptr) return false;
    const Callback resume = pausedCallback;
    const bool started = StartContinuous(resume.function, resume.context);
    pausedCallback = Callback();
    return started;
}

void CEuresysGrablinkDevice::GetFrameCallback(FrameCallback& callback, void*& context)
{
    const Callback& current = activeCallback.function != nullptr ? activeCallback : pausedCallback;
    callback = current.function;
    context = current.context;
}

bool CEuresysGrablinkDevice::HasFrameCallback() { return activeCallback.function != nullptr; }

bool CEuresysGrablinkDevice::IsPaused() { return pausedCallback.function != nullptr; }

int CEuresysGrablinkDevice::GrabThreadProc(void* argument)
{
    auto* device = static_cast<CEuresysGrablinkDevice*>(argument);
    GrabShared& grab = device->grab;
    const ThreadMark mark(grab.thread);
    try {
        GenTLLibrary& gentl = *grab.gentl;
        for (;;) {
            EVENT_NEW_BUFFER_DATA data{};
            std::size_t size = sizeof data;
            const GC_ERROR status = gentl.EventGetData(grab.event, &data, &size, kGrabWaitSliceMs);
            if (status == GC_ERR_TIMEOUT) {
                if (grab.released.load()) return 0;
                continue;
            }
            CheckStatus(status);
            if (grab.stop.load()) {
                // A frame that arrived while acquisition stops: neither handed on nor queued.
                if (grab.released.load()) return 0;
                continue;
            }
            void* base = BufferInfo<void*>(gentl, grab.stream, data.BufferHandle, BUFFER_INFO_BASE, INFO_DATATYPE_PTR);
            const auto length =
                BufferInfo<std::size_t>(gentl, grab.stream, data.BufferHandle, BUFFER_INFO_SIZE, INFO_DATATYPE_SIZET);
            // Announced before `stop` is read: a stop either sees the callback under way and
            // waits for it, or its flag is seen here and the callback is skipped.
            grab.inCallback.store(true);
            if (grab.callback.function != nullptr && !grab.stop.load())
                grab.callback.function(grab.callback.context, base, static_cast<unsigned int>(length));
            grab.inCallback.store(false);
            if (grab.stoppedFromCallback.load()) {
                device->FinishStop();
                return 0;
            }
            if (grab.stop.load()) continue;
            gentl.QueueBuffer(grab.stream, data.BufferHandle);
        }
    } catch (const std::exception& e) {
        grab.inCallback.store(false);
        logger()->WriteLine("CEuresysGrablinkDevice::GrabThreadProc: Caught exception: %s", e.what());
    } catch (...) {
        grab.inCallback.store(false);
    }
    return 0;
}

}  // namespace zeb::cam
