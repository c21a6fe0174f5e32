// The camera interface's registration name, shared by the interface that registers it and
// the devices that carry it.
#pragma once

namespace zeb::cam {

// The name under which the interface is registered; also the interface object's `name`,
// its device template's `interfaceName` and each device's `interfaceName`.
constexpr const char* kEuresysGrablinkInterfaceName = "EuresysGrablink";

}  // namespace zeb::cam
