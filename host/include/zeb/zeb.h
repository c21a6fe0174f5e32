// Everything of the host's base library and camera framework.
#pragma once

#include "zeb/Array.h"
#include "zeb/Delegate.h"
#include "zeb/File.h"
#include "zeb/Guid.h"
#include "zeb/Log.h"
#include "zeb/Pixel.h"
#include "zeb/SharedPtr.h"
#include "zeb/String.h"
#include "zeb/Thread.h"
#include "zeb/Variant.h"
#include "zeb/cam/Device.h"
#include "zeb/cam/DeviceInfo.h"
#include "zeb/cam/Interface.h"
#include "zeb/cam/gic/GenICam.h"
