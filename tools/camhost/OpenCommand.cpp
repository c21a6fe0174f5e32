// camhost open: opens a camera as the host does and shows what was opened.
#include "Arguments.h"
#include "Camera.h"
#include "Command.h"
#include "Session.h"

#include "zeb/Pixel.h"
#include "zeb/cam/gic/GenICam.h"

#include <cstdio>
#include <string>

namespace camhost {

namespace {

// A camera feature's text over GenCP, or a note why there is none.
std::string CameraText(zeb::cam::gic::IGenICam& camera, const char* feature)
{
    zeb::CString value;
    // A feature that cannot be read becomes a note such as "(DeviceVendorName unavailable)", so
    // the output goes on with the next line.
    if (!camera.TryGetStringValue(feature, value)) return std::string("(") + feature + " unavailable)";
    return value.c_str();
}

int RunOpen(Session& session, const std::vector<std::string>& arguments)
{
    Arguments parsed;
    // "--control" and "--baud" go in the first list and "--image" in the second, matching the
    // usage: the first two take a value and --image stands alone.
    if (!ParseArguments("open", arguments, {"--control", "--baud"}, {"--image"}, parsed)) return kExitUsage;
    if (parsed.positional.size() != 1) {
        // When QuoteTheName returns true the usage problem is left to it, and the generic
        // one-camera message is not printed.
        if (QuoteTheName(session, "open", parsed.positional)) return kExitUsage;
        std::fprintf(stderr, "camhost: open takes one CAMERA (a number from \"camhost list\" or a name)\n");
        return kExitUsage;
    }
    std::unique_ptr<OpenCamera> camera;
    // Any result other than kExitOk is passed straight back, and camera is used only after
    // success.
    const int result = OpenOneCamera(session, parsed.positional[0], ChoicesFrom(parsed), camera);
    if (result != kExitOk) return result;

    zeb::cam::IDevice& device = camera->device();
    // find returns null when the record has no "Control" entry, and the control-method line is
    // then left out.
    const zeb::cam::CParameters::CEntry* control = camera->record().info.parameters.find("Control");
    std::printf("camera: %s\n", camera->Title().c_str());
    if (control != nullptr)
        std::printf("control method: %s (%lld)\n", control->value().ToString().c_str(),
                    control->value().getEnumValue());
    zeb::CVariant rate;
    // A device without a "/BaudRate" property still gets a line, saying so.
    if (device.properties.get("/BaudRate", rate))
        std::printf("baud rate: %u\n", rate.ToUInt32());
    else
        std::printf("baud rate: (no /BaudRate property)\n");
    const unsigned int id = device.GetCommControl();
    // The value 0xFFFFFFFF from GetCommControl is printed as "none" rather than as a number.
    if (id == 0xFFFFFFFFu)
        std::printf("control id: none\n");
    else
        std::printf("control id: %u\n", id);
    // Vendor, model and serial number are printed only when GetGenICam returns a node; without one
    // these three lines are absent.
    if (zeb::TSharedPtr<zeb::cam::gic::IGenICam> node = device.GetGenICam()) {
        std::printf("camera vendor: %s\n", CameraText(*node, "DeviceVendorName").c_str());
        std::printf("camera model: %s\n", CameraText(*node, "DeviceModelName").c_str());
        std::printf("camera serial number: %s\n", CameraText(*node, "DeviceSerialNumber").c_str());
    }
    if (parsed.Has("--image")) {
        std::printf("image path: %s\n", device.IsStreamOpen() ? "open" : "not open");
        unsigned short width = 0, height = 0;
        zeb::SGuid pixelType;
        unsigned int tapGeometry = 0;
        // Three cases: GetFrameFormat fails, it succeeds with width and height both zero, or it
        // reports a real size. Only the last uses the pixel type and tap geometry.
        if (!device.GetFrameFormat(width, height, pixelType, tapGeometry)) {
            std::printf("frame format: (not reported)\n");
        } else if (width == 0 && height == 0) {
            std::printf("frame format: not set yet\n");  // no SetFrameSize since the device was made
        } else {
            // tapGeometry arrives as a plain unsigned int and is cast to ETapGeometry only to be
            // named.
            std::printf("frame format: %u x %u, %s, tap geometry %s\n", width, height,
                        zeb::PixelTypeToString(pixelType).c_str(),
                        zeb::cam::TapGeometryToString(static_cast<zeb::cam::ETapGeometry>(tapGeometry)).c_str());
        }
    }
    // Flushing before Close puts the shown lines out ahead of anything written while the device
    // closes.
    std::fflush(stdout);
    // A failed Close turns the exit status to failure even though everything was printed.
    return camera->Close() ? kExitOk : kExitFailure;
}

// The fields are the command word, its usage line, a one-line summary, the handler and the long
// help text.
const CommandRegistration kOpen{{
    "open",
    "CAMERA [--control VALUE] [--baud RATE|auto] [--image]",
    "Opens a camera as the host does, shows what was opened, and closes it.",
    RunOpen,
    "CAMERA is a number that \"camhost list\" prints, or a camera's name. The camera's record\n"
    "comes from discovery; the options set its parameters before the device is created and\n"
    "opened:\n"
    "  --control VALUE  \"Control\": Hivemap (0), Serial (1) or Gen<i>cam (2), by text (in any\n"
    "                   case) or number (default: the parameter's default, Serial)\n"
    "  --baud RATE      \"BaudRate\": the serial port's rate in bit/s (default 38400); \"auto\" tries\n"
    "                   the camera's usual rates, 9600 first, and takes the first at which it\n"
    "                   answers (under Gen<i>cam a GenCP read, otherwise a \"help?\" request)\n"
    "  --image          also open the image path (open flag 2; otherwise flag 1, control only)\n"
    "Shows, one per line: the camera, the control method, the serial port's rate (the device's\n"
    "\"/BaudRate\" property), the Wirelink control id, under Gen<i>cam the camera's vendor,\n"
    "model and serial number, and with --image that the image path is open and the frame format\n"
    "the device reports (\"not set yet\" before a frame size was set). Then the device is closed\n"
    "and released. A name with blanks must be quoted.\n"
    "\n"
    "Examples (the simulated grabber's cameras start at 9600 baud; under Gen<i>cam the port must\n"
    "start at the camera's rate):\n"
    "  camhost open 2\n"
    "  camhost open 2 --baud 9600 --image\n"
    "  camhost open 1 --control 2 --baud 9600\n"
    "  camhost open 1 --control \"gen<i>cam\" --baud auto\n"
    "  camhost open \"PC1633 - Grablink Full XR #0 Port A\" --control \"Gen<i>cam\" --baud 9600",
}};

}  // namespace

}  // namespace camhost
