// The camera interface "EuresysGrablink": Camera Link cameras on Euresys Grablink frame
// grabbers. Building one is cheap and touches no hardware; it creates devices and runs
// discovery.
#pragma once

#include "zeb/cam/Interface.h"

namespace zeb::cam {

class CEuresysGrablinkInterface : public IInterface {
public:
    CEuresysGrablinkInterface();
    ~CEuresysGrablinkInterface() override;

    TSharedPtr<IDevice> CreateDevice() override;
    // Calls `found` once per camera on every grabber interface of the producer; true in
    // every case (failures are logged). Defined with discovery.
    bool FindDevices(delegate<void(SDeviceInfo)> found) override;
};

}  // namespace zeb::cam
