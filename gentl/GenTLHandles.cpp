#include "gentl/GenTLHandles.h"

#include "gentl/GenTLLibrary.h"

namespace zeb::cam {

GC_ERROR GenTLSystemKind::Close(GenTLLibrary& library, Handle handle)
{
    return library.TLClose(handle);  // drops this holder's share of the system handle
}

GC_ERROR GenTLInterfaceKind::Close(GenTLLibrary& library, Handle handle) { return library.IFClose(handle); }

GC_ERROR GenTLDeviceKind::Close(GenTLLibrary& library, Handle handle) { return library.DevClose(handle); }

GC_ERROR GenTLStreamKind::Close(GenTLLibrary& library, Handle handle)
{
    return library.DSClose(handle);  // streams are not shared: straight to the producer
}

}  // namespace zeb::cam
