/*
 * Decides whether the plug-in takes part, and registers the interface's create and destroy
 * routines with the host's factory.
 */
#include "plugin/Plugin.h"

#include "device/InterfaceName.h"
#include "gentl/ProducerPath.h"
#include "plugin/EuresysGrablinkInterface.h"

#include "platform/win32.h"
#include "zeb/Log.h"

namespace zeb::cam {

bool InitPlugin()
{
    // Without a producer there is nothing to offer: stay passive, say nothing.
    if (!_wgetenv(kCtiVariable)) return false;

    if (zeb::logger()->verbose()) zeb::logger()->WriteLine("Euresys Grablink Plugin loaded");

    IInterfaceFactory* factory = interfaceFactory();
    // Without a factory there is nowhere to register, so the plug-in reports that it does not take
    // part.
    if (!factory) return false;
    const CString name(kEuresysGrablinkInterfaceName);
    // The key is the same name the constructor gives the interface and its device records.
    return factory->RegisterInterface(name, CreateEuresysGrablinkInterface, DestroyEuresysGrablinkInterface);
}

IInterface* CreateEuresysGrablinkInterface() { return new CEuresysGrablinkInterface(); }

void DestroyEuresysGrablinkInterface(IInterface* object) { delete dynamic_cast<CEuresysGrablinkInterface*>(object); }

}  // namespace zeb::cam
