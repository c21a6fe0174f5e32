// Turns a GenTL status into the plug-in's exception: every failure becomes a plain
// std::runtime_error whose message names the status ("GenTL: Invalid Handle").
#pragma once

#include "gentl/GenTLTypes.h"

namespace zeb::cam {

// Returns for GC_ERR_SUCCESS; throws std::runtime_error with the status's message otherwise.
// The message depends on the code alone; the producer's own error text is not consulted.
void CheckStatus(GC_ERROR status);

// Returns the handle that a producer call handed back with success. A null one is no handle to
// use or close: std::runtime_error "GenTL: <function> returned a null handle".
void* CheckHandle(void* handle, const char* function);

// The message CheckStatus throws for a status (also for success, for completeness of the table).
const char* GenTLStatusMessage(GC_ERROR status);

}  // namespace zeb::cam
