// The lock around every acquisition and release of a lease on the process's GenTL
// producer, including the producer's loading and unloading that they may do.
#pragma once

#include "zeb/Thread.h"

namespace zeb::cam {

// The library's only dynamically initialised static: built while the library loads,
// destroyed when it unloads. Nothing but the producer lease takes it.
extern zeb::CCriticalSection gGenTLLeaseLock;

}  // namespace zeb::cam
