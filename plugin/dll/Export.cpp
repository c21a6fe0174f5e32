// The library's only export.
#include "plugin/Plugin.h"
#include "platform/export.h"

extern "C" PLATFORM_EXPORT bool zebInitPlugin() { return zeb::cam::InitPlugin(); }
