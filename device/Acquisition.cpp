// Continuous acquisition. Streaming is not built yet: nothing is ever started, so no grab
// thread runs, every start reports that nothing started, and every stop that nothing ran.
#include "device/EuresysGrablinkDevice.h"

namespace zeb::cam {

bool CEuresysGrablinkDevice::StartContinuous(FrameCallback, void*) { return false; }

bool CEuresysGrablinkDevice::StopContinuous() { return false; }

void CEuresysGrablinkDevice::PauseContinuous()
{
    if (!grabThread.joinable()) return;
    pausedCallback = activeCallback;
    StopContinuous();
}

bool CEuresysGrablinkDevice::ResumeContinuous()
{
    if (grabThread.joinable() || pausedCallback.function == nullptr) return false;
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

int CEuresysGrablinkDevice::GrabThreadProc(void*) { return 0; }

}  // namespace zeb::cam
