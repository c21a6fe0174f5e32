#include "plugin/Plugin.h"

#include "plugin/EuresysGrablinkInterface.h"

#include "platform/win32.h"
#include "zeb/Log.h"

namespace zeb::cam {

namespace {
constexpr const wchar_t* kCtiVariable = L"EURESYS_GRABLINK_GENTL64_CTI";
}

bool InitPlugin()
{
    // Without a producer there is nothing to offer: stay passive, say nothing.
    if (!_wgetenv(kCtiVariable)) return false;

    if (zeb::logger()->verbose()) zeb::logger()->WriteLine("Euresys Grablink Plugin loaded");

    IInterfaceFactory* factory = interfaceFactory();
    if (!factory) return false;
    const CString name(kEuresysGrablinkInterfaceName);
    return factory->RegisterInterface(name, CreateEuresysGrablinkInterface, DestroyEuresysGrablinkInterface);
}

IInterface* CreateEuresysGrablinkInterface() { return new CEuresysGrablinkInterface(); }

void DestroyEuresysGrablinkInterface(IInterface* object) { delete dynamic_cast<CEuresysGrablinkInterface*>(object); }

std::wstring GetCtiPath()
{
    const wchar_t* value = _wgetenv(kCtiVariable);
    return value ? std::wstring(value) : std::wstring();
}

}  // namespace zeb::cam
