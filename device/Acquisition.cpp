// Continuous acquisition: each start announces and queues four producer buffers, registers the
// new-buffer event, starts the stream and the grab thread; the thread hands each filled buffer
// to the host's callback and queues it again; a stop reverses this. Frames are neither copied
// nor allocated: the callback sees the producer's buffer.
//
// Two callers may stop a run at once: the host's thread and the callback on the grab thread.
// Entering a stop is one claim on the run's phase (Running -> Stopping); the caller that
// loses it returns false, on the host's thread only once the stop that the callback claimed
// has ended, so that it never meets that stop's work half done. The steps of a stop are one
// list (StopStep), run by RunStopSteps in the modes its callers need.
//
// Once a stop has begun the grab thread makes no GenTL call: the stop halts it under the gate
// before its own first call, and it leaves at its next look (a frame that arrives meanwhile is
// neither handed on nor queued). Its pending wait is the one call that may still be under way:
// the stop ends it by stopping the stream and flushing the event (the thread then logs the
// failed wait), and unregisters the event only once the thread is out of it. Nothing waits
// without a bound: the thread waits in slices of kGrabWaitSliceMs, so that a producer that
// never ends a pending wait holds a stop for one slice at most.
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
    ThreadMark(const ThreadMark&) = delete;
    ThreadMark& operator=(const ThreadMark&) = delete;
};

}  // namespace

bool CEuresysGrablinkDevice::OnGrabThread() const { return grab.thread.load() == std::this_thread::get_id(); }

void CEuresysGrablinkDevice::SettleStopFromCallback()
{
    // Only the callback makes a stop that the host's thread finds claimed (the host calls a
    // device one call at a time): it is under way or the thread is finishing it. Either way the
    // thread leaves once the callback has returned.
    if (OnGrabThread()) return;
    const Phase phase = grab.phase.load();
    if (phase != Phase::Stopping && phase != Phase::Finishing) return;
    grabThread.Join();
    // A stop of the callback's that failed left the run Running: the next stop takes it up.
    Phase finishing = Phase::Finishing;
    grab.phase.compare_exchange_strong(finishing, Phase::Idle);
}

bool CEuresysGrablinkDevice::AcquisitionRuns()
{
    SettleStopFromCallback();
    return grab.phase.load() == Phase::Running;
}

bool CEuresysGrablinkDevice::StartContinuous(FrameCallback callback, void* context)
{
    SettleStopFromCallback();
    if (grab.phase.load() != Phase::Idle) return false;
    if (cameraGenICam) {
        cameraGenICam->TrySetIntegerValue("TLParamsLocked", 1);
        cameraGenICam->TryExecuteCommand("AcquisitionStart", true);
    }
    activeCallback = Callback{callback, context};
    ForgetRun();

    const DS_HANDLE stream = streamHandle.Get();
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
        run.streamStarted = true;
        if (deviceGenICam) deviceGenICam->TryExecuteCommand("AcquisitionStart", true);

        grab.gentl = gentl;
        grab.stream = stream;
        grab.event = newBufferEvent;
        grab.callback = activeCallback;
        grab.stop = false;
        grab.at = ThreadAt::Working;
        grab.phase.store(Phase::Running);
        if (!grabThread.Create(&CEuresysGrablinkDevice::GrabThreadProc, this))
            throw std::runtime_error("CEuresysGrablinkDevice::StartContinuous: the grab thread cannot be started");
        run.threadStarted = true;
    } catch (...) {
        // Whatever part of the start failed, the device is left as a stop leaves it, so that
        // it can start again; the failure itself leaves unchanged.
        UndoStart();
        throw;
    }
    return true;
}

void CEuresysGrablinkDevice::UndoStart() noexcept
{
    // The start's own failure is what leaves; those of its undoing are not reported.
    FirstFailure ignored;
    ignored.Run([&] { RunStopSteps(StopStep::StopGrabber, StopStep::End, StopMode::TryAll); });
    ForgetRun();
    grab.at = ThreadAt::Gone;
    grab.phase.store(Phase::Idle);
}

void CEuresysGrablinkDevice::ForgetRun()
{
    std::fill(std::begin(buffers), std::end(buffers), nullptr);
    newBufferEvent = nullptr;
    run = Run();
}

bool CEuresysGrablinkDevice::StopContinuous() { return EndAcquisition(false); }

void CEuresysGrablinkDevice::PauseContinuous() { EndAcquisition(true); }

bool CEuresysGrablinkDevice::EndAcquisition(bool pause)
{
    for (;;) {
        SettleStopFromCallback();
        Phase running = Phase::Running;
        if (grab.phase.compare_exchange_strong(running, Phase::Stopping)) break;
        // Lost the claim. On the host's thread to a stop that the callback claimed after the
        // look above: wait for it to end (a Close must not close what it still uses), then
        // look again, for it may have failed and left the run to be stopped.
        if (OnGrabThread() || running == Phase::Idle) return false;
    }
    // From here on this caller alone touches the run, until it gives the phase up.
    if (pause) pausedCallback = activeCallback;
    logger()->WriteLine("CEuresysGrablinkDevice::StopContinuous");
    HaltGrabThread();
    const bool fromCallback = OnGrabThread();
    try {
        // The thread cannot join itself: a stop from its callback ends before the join, and
        // the thread finishes it once the callback has returned.
        RunStopSteps(StopStep::StopGrabber, fromCallback ? StopStep::JoinThread : StopStep::DiscardQueue,
                     StopMode::Resume);
    } catch (...) {
        // Acquisition still counts as running, and a later stop takes it up again where it
        // failed. The halted thread leaves after its current wait; no callback runs once the
        // failed stop has returned.
        if (!fromCallback) WaitWhileGrabThreadIs(ThreadAt::InCallback);
        grab.phase.store(Phase::Running);
        throw;
    }
    if (fromCallback) {
        grab.phase.store(Phase::Finishing);
        return true;
    }
    FirstFailure failure;
    failure.Run([&] { FinishStop(); });
    grab.phase.store(Phase::Idle);
    failure.Rethrow();
    return true;
}

void CEuresysGrablinkDevice::FinishStop()
{
    FirstFailure failure;
    failure.Run([&] { RunStopSteps(StopStep::DiscardQueue, StopStep::End, StopMode::TryAll); });
    ForgetRun();
    failure.Rethrow();
}

void CEuresysGrablinkDevice::RunStopSteps(StopStep from, StopStep to, StopMode mode)
{
    FirstFailure failure;
    for (StopStep step = from; step != to; step = static_cast<StopStep>(static_cast<int>(step) + 1)) {
        if (mode == StopMode::Resume && step < run.stopDone) continue;
        if (StopStepApplies(step)) {
            if (mode == StopMode::Resume)
                RunStopStep(step);  // a failure leaves with the step still to do
            else
                failure.Run([&] { RunStopStep(step); });
        }
        run.stopDone = std::max(run.stopDone, static_cast<StopStep>(static_cast<int>(step) + 1));
    }
    failure.Rethrow();
}

bool CEuresysGrablinkDevice::StopStepApplies(StopStep step) const
{
    switch (step) {
        case StopStep::StopGrabber:
            return run.streamStarted && deviceGenICam;
        case StopStep::StopCamera:
            return bool(cameraGenICam);
        case StopStep::StopStream:
            return run.streamStarted;
        case StopStep::FlushQueue:
        case StopStep::RevokeBuffers:
            return buffers[0] != nullptr;
        case StopStep::FlushEvent:
        case StopStep::UnregisterEvent:
            return newBufferEvent != nullptr;
        case StopStep::JoinThread:
        case StopStep::DiscardQueue:
            return run.threadStarted;
        case StopStep::End:
            break;
    }
    return false;
}

void CEuresysGrablinkDevice::RunStopStep(StopStep step)
{
    const DS_HANDLE stream = streamHandle.Get();
    switch (step) {
        case StopStep::StopGrabber:
            deviceGenICam->TryExecuteCommand("AcquisitionStop", true);
            break;
        case StopStep::StopCamera:
            cameraGenICam->TryExecuteCommand("AcquisitionStop", true);
            cameraGenICam->TrySetIntegerValue("TLParamsLocked", 0);
            break;
        case StopStep::StopStream:
            gentl->StopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
            break;
        case StopStep::FlushQueue:
        case StopStep::DiscardQueue:
            gentl->FlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
            break;
        case StopStep::FlushEvent:
            gentl->FlushEvent(newBufferEvent);
            break;
        case StopStep::UnregisterEvent:
            // Not under the thread's wait: a producer may free the event on unregistering it.
            WaitWhileGrabThreadIs(ThreadAt::Waiting);
            gentl->UnregisterEvent(stream, EVENT_NEW_BUFFER);
            break;
        case StopStep::JoinThread:
            grabThread.Join();
            break;
        case StopStep::RevokeBuffers: {
            FirstFailure failure;
            for (BUFFER_HANDLE& buffer : buffers) {
                if (buffer != nullptr) failure.Run([&] { gentl->RevokeBuffer(stream, buffer, nullptr, nullptr); });
                buffer = nullptr;
            }
            failure.Rethrow();
            break;
        }
        case StopStep::End:
            break;
    }
}

void CEuresysGrablinkDevice::HaltGrabThread()
{
    std::lock_guard<std::mutex> lock(grab.gate);
    grab.stop = true;
}

void CEuresysGrablinkDevice::WaitWhileGrabThreadIs(ThreadAt where)
{
    // Bounded: a halted thread enters no new wait or callback; a wait lasts a slice at most,
    // and a callback is the host's own code.
    std::unique_lock<std::mutex> lock(grab.gate);
    grab.moved.wait(lock, [&] { return grab.at != where; });
}

void CEuresysGrablinkDevice::AbandonAcquisition() noexcept
{
    HaltGrabThread();
    if (!OnGrabThread()) grabThread.Join();
    ForgetRun();
    grab.phase.store(Phase::Idle);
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

int CEuresysGrablinkDevice::GrabThreadProc(void* device)
{
    static_cast<CEuresysGrablinkDevice*>(device)->GrabLoop();
    return 0;
}

void CEuresysGrablinkDevice::GrabLoop()
{
    const ThreadMark mark(grab.thread);
    const auto logged = [](auto&& action) {
        try {
            action();
        } catch (const std::exception& e) {
            logger()->WriteLine("CEuresysGrablinkDevice::GrabThreadProc: Caught exception: %s", e.what());
        } catch (...) {
        }
    };
    logged([&] {
        GenTLLibrary& library = *grab.gentl;
        std::unique_lock<std::mutex> gate(grab.gate);
        const auto moveTo = [&](ThreadAt where) {
            grab.at = where;
            grab.moved.notify_all();
        };
        for (;;) {
            if (grab.stop) return;
            moveTo(ThreadAt::Waiting);
            gate.unlock();
            EVENT_NEW_BUFFER_DATA data{};
            std::size_t size = sizeof data;
            const GC_ERROR status = library.EventGetData(grab.event, &data, &size, kGrabWaitSliceMs);
            gate.lock();
            moveTo(ThreadAt::Working);
            if (status == GC_ERR_TIMEOUT) continue;
            CheckStatus(status);  // the wait that a stop ended leaves here, logged
            // A frame that arrived while acquisition stops: neither handed on nor queued.
            if (grab.stop) return;
            void* base =
                BufferInfo<void*>(library, grab.stream, data.BufferHandle, BUFFER_INFO_BASE, INFO_DATATYPE_PTR);
            const auto length =
                BufferInfo<std::size_t>(library, grab.stream, data.BufferHandle, BUFFER_INFO_SIZE, INFO_DATATYPE_SIZET);
            moveTo(ThreadAt::InCallback);
            gate.unlock();
            if (grab.callback.function != nullptr)
                grab.callback.function(grab.callback.context, base, static_cast<unsigned int>(length));
            gate.lock();
            moveTo(ThreadAt::Working);
            if (grab.stop) return;
            library.QueueBuffer(grab.stream, data.BufferHandle);
        }
    });
    {
        std::lock_guard<std::mutex> gate(grab.gate);
        grab.at = ThreadAt::Gone;
        grab.moved.notify_all();
    }
    // The callback stopped acquisition: the steps after the join are the thread's.
    if (grab.phase.load() == Phase::Finishing) logged([&] { FinishStop(); });
}

}  // namespace zeb::cam
