// The plug-in's entry: whether it takes part, its registration with the host, the
// create and destroy routines of its interface, and the producer path.
#pragma once

#include "zeb/cam/Interface.h"

#include <string>

namespace zeb::cam {

// The name under which the interface is registered; also the interface object's `name`
// and its device template's `interfaceName`.
constexpr const char* kEuresysGrablinkInterfaceName = "EuresysGrablink";

// What zebInitPlugin does: with EURESYS_GRABLINK_GENTL64_CTI unset, false and nothing
// else; otherwise (after a verbose log line) registers the interface and returns the
// factory's answer.
bool InitPlugin();

// A new, independent interface object.
IInterface* CreateEuresysGrablinkInterface();
// Deletes an object made by CreateEuresysGrablinkInterface; ignores null and objects of
// any other class.
void DestroyEuresysGrablinkInterface(IInterface* object);

// The value of EURESYS_GRABLINK_GENTL64_CTI, read now; empty when it is not set.
std::wstring GetCtiPath();

}  // namespace zeb::cam
