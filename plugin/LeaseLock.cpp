/*
 * Defines the one lock that serialises producer lease acquisition and release.
 */
#include "plugin/LeaseLock.h"

namespace zeb::cam {

zeb::CCriticalSection gGenTLLeaseLock;

}  // namespace zeb::cam
