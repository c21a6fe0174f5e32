// Discovery: one device record per GenTL device of every interface the producer reports.
#include "plugin/EuresysGrablinkInterface.h"

#include "gentl/GenTLLibraryRef.h"
#include "gentl/ProducerPath.h"
#include "zeb/Log.h"

#include <exception>
#include <string>

namespace zeb::cam {

bool CEuresysGrablinkInterface::FindDevices(delegate<void(SDeviceInfo)> found)
{
    std::wstring path = GetCtiPath();
    try {
        // Handles and lease are released in reverse order on every way out of this block,
        // before any catch below runs.
        GenTLLibraryRef lease(path);
        std::wstring().swap(path);  // a loaded producer is shared; the path is not needed again
        GenTLLibrary* gentl = lease.Instance();
        GenTLSystemHandle system = gentl->OpenSystem();
        const std::uint32_t interfaceCount = gentl->GetNumInterfaces(system.Get());
        for (std::uint32_t i = 0; i < interfaceCount; ++i) {
            // A failure here ends the whole scan.
            const std::string interfaceId = gentl->GetInterfaceID(system.Get(), i);
            try {
                GenTLInterfaceHandle iface = gentl->OpenInterface(system.Get(), interfaceId);
                const std::uint32_t deviceCount = gentl->GetNumDevices(iface.Get());
                for (std::uint32_t j = 0; j < deviceCount; ++j) {
                    const std::string deviceId = gentl->GetDeviceID(iface.Get(), j);
                    SDeviceInfo record;
                    record = deviceInfo;
                    record.name.Format("%s %s", interfaceId.c_str(), deviceId.c_str());
                    record.parameters["InterfaceIndex"].setValue(CVariant(i));
                    record.parameters["InterfaceID"].setValue(CVariant(interfaceId.c_str()));
                    record.parameters["DeviceIndex"].setValue(CVariant(j));
                    record.parameters["DeviceID"].setValue(CVariant(deviceId.c_str()));
                    // The host gets a copy: the host's libraries offer copying, not moving,
                    // of a record. No lock is held here.
                    found(record);
                }
            } catch (const std::exception& e) {
                // This interface's remaining devices are skipped; the scan goes on.
                logger()->WriteLine(
                    "CEuresysGrablinkInterface::FindDevices: Caught exception while scanning for devices: %s",
                    e.what());
            }
        }
    } catch (const std::exception& e) {
        logger()->WriteLine(
            "CEuresysGrablinkInterface::FindDevices: Caught exception while scanning for interfaces: %s", e.what());
    }
    found.reset();
    return true;
}

}  // namespace zeb::cam
