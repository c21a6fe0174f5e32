// A Wirelink control whose parameter is an object of the test, which the control's callbacks
// fetch back (commGetControlParam) as a device finds itself: the one binding under
// SerialControl (a port of the simulated serial library) and ScriptedControl (functions of the
// test).
#pragma once

#include "zeb/comm/Wirelink.h"

namespace support {

// Creates a control with `owner` as its parameter and these callbacks into `id`; false when
// Wirelink creates none.
inline bool BindControl(unsigned int& id, void* owner, CommWriteFunction write, CommReadFunction read,
                        CommFlushFunction flush)
{
    if (commCreateControl(0, &id) != 0) return false;
    commSetControlParam(id, owner);
    commWriteControlFunction(id, write);
    commReadControlFunction(id, read);
    commFlushControlFunction(id, flush);
    return true;
}

// The owner that BindControl gave the control, or null when it has none.
template <class T>
T* ControlOwner(unsigned int control)
{
    void* param = nullptr;
    commGetControlParam(control, &param);
    return static_cast<T*>(param);
}

}  // namespace support
