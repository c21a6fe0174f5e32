// A Wirelink control whose callbacks run functions of the test (a camera that a simulator
// cannot play: one that blocks, trickles or babbles), found again through the control's
// parameter as a device finds itself (BoundControl.h). Set each function before bytes of its
// kind move; the callbacks run on whatever thread calls Wirelink.
#pragma once

#include "support/BoundControl.h"

#include <functional>

namespace support {

struct ScriptedControl {
    std::function<unsigned int(const void* data, unsigned int* count)> write;
    std::function<unsigned int(void* data, unsigned int* count)> read;
    std::function<unsigned int()> flush;
    unsigned int id = 0xFFFFFFFFu;

    ScriptedControl()
    {
        BindControl(
            id, this, [](unsigned int c, const void* d, unsigned int* n) { return Of(c).write(d, n); },
            [](unsigned int c, void* d, unsigned int* n) { return Of(c).read(d, n); },
            [](unsigned int c, void*, unsigned int*) { return Of(c).flush(); });
    }
    ~ScriptedControl() { commCloseControl(id); }
    ScriptedControl(const ScriptedControl&) = delete;
    ScriptedControl& operator=(const ScriptedControl&) = delete;

    static ScriptedControl& Of(unsigned int control) { return *ControlOwner<ScriptedControl>(control); }
};

}  // namespace support
