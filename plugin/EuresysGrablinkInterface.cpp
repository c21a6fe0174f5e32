/*
 * Fills in the interface's fixed description and the template device record that discovery copies
 * for each camera, and creates devices as reference-counted objects for the host. The constructor
 * only sets fields and parameter lists. CreateDevice builds a CEuresysGrablinkDevice and pairs it
 * with a new counter.
 */
#include "plugin/EuresysGrablinkInterface.h"

#include "clser/ClTypes.h"
#include "device/EuresysGrablinkDevice.h"
#include "device/InterfaceName.h"

#include <memory>

namespace zeb::cam {

CEuresysGrablinkInterface::CEuresysGrablinkInterface()
{
    category = "FrameGrabber";
    name = kEuresysGrablinkInterfaceName;
    displayName = "CameraLink (Euresys Grablink)";
    description = "Euresys CameraLink Frame Grabber interface.";
    busType = "CameraLink";
    order = 100;
    flagA = true;
    flagB = true;
    // FindDevices copies deviceInfo into every record before setting its name and four identity
    // parameters, so anything set here appears in each found device unless discovery overwrites
    // it.
    deviceInfo.interfaceName = kEuresysGrablinkInterfaceName;
    deviceInfo.name = "Default";
    deviceInfo.busType = "CameraLink";
    deviceInfo.connectionType = "CameraLink";

    // Filled per device by discovery.
    CParameters& parameters = deviceInfo.parameters;
    // These four identity entries are read-only and start as 0 or empty. Discovery replaces them
    // with setValue on each record's copy.
    parameters.Add(CParameters::CEntry("InterfaceIndex", "Interface Index", "Index of the GenTL interface.",
                                       eEditReadOnly, CVariant(0u)));
    parameters.Add(
        CParameters::CEntry("InterfaceID", "Interface ID", "GenTL ID of the interface.", eEditReadOnly, CVariant("")));
    parameters.Add(
        CParameters::CEntry("DeviceIndex", "Device Index", "Index of the GenTL device.", eEditReadOnly, CVariant(0u)));
    parameters.Add(
        CParameters::CEntry("DeviceID", "Device ID", "GenTL ID of the device.", eEditReadOnly, CVariant("")));

    // Chosen by the user. One variant serves the three lists, emptied after each use.
    CVariant choices;
    // Each rate becomes one choice, labelled with its decimal text and valued by the rate itself,
    // with 38400 preselected.
    for (std::uint32_t rate : kClBaudRates)
        choices.AddEnum(strprintf("%u", rate), static_cast<long long>(rate));
    choices.setEnumValue(38400);
    parameters.Add(CParameters::CEntry("BaudRate", "Baud Rate", "Data rate in bits per second.", eEditUser,
                                       CVariant(choices)));
    // Emptying the variant keeps the earlier choices out of the next list.
    choices.Destroy();

    choices.AddEnum("Hivemap", 0);
    choices.AddEnum("Serial", 1);
    // The control methods are numbered 0 to 2, with Serial (1) preselected.
    choices.AddEnum("Gen<i>cam", 2);
    choices.setEnumValue(1);
    parameters.Add(CParameters::CEntry("Control", "Control", "Control method.", eEditUser, CVariant(choices)));
    choices.Destroy();

    // The stored value is the eTapGeometry constant itself, not a position in the list.
    choices.AddEnum("1X-1Y", eTapGeometry_1X_1Y);
    choices.AddEnum("1X4-1Y", eTapGeometry_1X4_1Y);
    choices.AddEnum("1X2-1Y", eTapGeometry_1X2_1Y);
    choices.setEnumValue(eTapGeometry_1X_1Y);
    parameters.Add(CParameters::CEntry("TapGeometry", "Tap Geometry",
                                       "Controls how the image is assembled from one or multiple taps.", eEditUser,
                                       CVariant(choices)));
    choices.Destroy();
}

CEuresysGrablinkInterface::~CEuresysGrablinkInterface() = default;

// The host owns the device alone; the last release deletes it through its virtual
// destructor (null deleter). A constructor that throws (no producer, no serial library)
// leaves nothing behind.
TSharedPtr<IDevice> CEuresysGrablinkInterface::CreateDevice()
{
    // The unique_ptr keeps the device owned until the TSharedPtr exists, so the device is still
    // deleted if CReferenceCounter::Create throws.
    std::unique_ptr<CEuresysGrablinkDevice> device(new CEuresysGrablinkDevice());
    CReferenceCounter* counter = CReferenceCounter::Create();
    // release is called only as the shared pointer takes the device, so it never has two owners.
    return TSharedPtr<IDevice>(device.release(), counter, nullptr);
}

}  // namespace zeb::cam
