#include "plugin/EuresysGrablinkInterface.h"

namespace zeb::cam {

bool CEuresysGrablinkInterface::FindDevices(delegate<void(SDeviceInfo)> found)
{
    // No producer access yet: nothing is found. The delegate is ours and goes here.
    found.reset();
    return true;
}

}  // namespace zeb::cam
