// The plug-in's entry: whether it takes part, its registration with the host, and the
// create and destroy routines of its interface.
#pragma once

#include "zeb/cam/Interface.h"

namespace zeb::cam {

// What zebInitPlugin does: with EURESYS_GRABLINK_GENTL64_CTI unset, false and nothing
// else; otherwise (after a verbose log line) registers the interface and returns the
// factory's answer.
bool InitPlugin();

// A new, independent interface object.
IInterface* CreateEuresysGrablinkInterface();
// Deletes an object made by CreateEuresysGrablinkInterface; ignores null and objects of
// any other class.
void DestroyEuresysGrablinkInterface(IInterface* object);

}  // namespace zeb::cam
