// camhost resources: the camera's resource tree as the host's Hivemap library reads it over
// the device's control.
#include "Arguments.h"
#include "Camera.h"
#include "Command.h"
#include "ResourceTree.h"
#include "Session.h"

#include <cstdio>
#include <string>
#include <vector>

namespace camhost {

namespace {

int RunResources(Session& session, const std::vector<std::string>& arguments)
{
    Arguments parsed;
    // Only --baud is accepted here; there is no --control option, because the control method is
    // fixed below.
    if (!ParseArguments("resources", arguments, {"--baud"}, {}, parsed)) return kExitUsage;
    if (parsed.positional.size() != 1) {
        if (QuoteTheName(session, "resources", parsed.positional)) return kExitUsage;
        std::fprintf(stderr, "camhost: resources takes one CAMERA (a number from \"camhost list\" or a name)\n");
        return kExitUsage;
    }
    CameraChoices choices = ChoicesFrom(parsed);
    // "Control" is forced to Hivemap after the parsed choices are taken, since the tree is read
    // through the device's Hivemap handle.
    choices.control = "Hivemap";
    std::unique_ptr<OpenCamera> camera;
    const int result = OpenOneCamera(session, parsed.positional[0], choices, camera);
    if (result != kExitOk) return result;
    const HivemapHandle handle = camera->device().GetHivemap();
    // A zero handle still closes the camera before the command fails.
    if (handle == 0) {
        std::fprintf(stderr, "camhost: camera %s gave no Hivemap handle\n", camera->Title().c_str());
        camera->Close();
        return kExitFailure;
    }
    std::vector<ResourceNode> nodes;
    const unsigned int status = ReadResourceTree(handle, nodes);
    // One line per node, indented by its depth: its name, its access, and its value or why
    // it could not be read.
    unsigned int failedReads = 0;
    for (const ResourceNode& node : nodes) {
        // Depths 0 and 1 both start at column 0, and each further level adds two spaces: depth 3
        // gives four.
        std::string line(2 * (node.depth > 0 ? node.depth - 1 : 0), ' ');
        line += node.name;
        if (!node.access.empty()) line += " [" + node.access + "]";
        if (node.hasValue) {
            line += " = " + node.value;
        } else if (!node.readError.empty()) {
            line += " (read failed: " + node.readError + ")";
            // Failed reads are counted, so the exit status is failure even when the walk itself
            // returns 0.
            ++failedReads;
        }
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    // The walk's status is reported after the nodes, because the nodes read so far are printed
    // either way.
    if (status != 0)
        std::fprintf(stderr, "camhost: reading the resource tree of camera %s failed: %s\n", camera->Title().c_str(),
                     resStatusText(status));
    // On no answer, the rate the port was opened at is taken from "/BaudRate" and passed on with
    // the camera's number to SayOtherRate.
    if (status == kResNoAnswer) {
        zeb::CVariant rate;
        camera->device().properties.get("/BaudRate", rate);
        SayOtherRate(session, camera->record().number, rate.ToUInt32());
    }
    // Close runs before the exit status is decided. Success needs a walk status of 0, no failed
    // reads and a successful close.
    const bool closed = camera->Close();
    return status == 0 && failedReads == 0 && closed ? kExitOk : kExitFailure;
}

const CommandRegistration kResources{{
    "resources",
    "CAMERA [--baud RATE|auto]",
    "Prints the camera's resource tree as Hivemap reads it over the device's control.",
    RunResources,
    "The camera is opened with \"Control\" set to Hivemap and the serial port at --baud RATE\n"
    "(default 38400; it must be the rate the camera listens at; \"auto\" tries the camera's usual\n"
    "rates, 9600 first, and takes the first at which \"help?\" is answered). Hivemap learns the tree from\n"
    "the camera's list of commands and reads every readable value. One line per resource,\n"
    "indented by its depth: the name, its access ([R], [W] or [RW]) and \"= value\", or why the\n"
    "value could not be read (exit status 1 then).\n"
    "CAMERA is a number that \"camhost list\" prints, or a camera's name.\n"
    "\n"
    "Examples (the simulated grabber's line camera is camera 2, at 9600 baud):\n"
    "  camhost resources 2 --baud 9600\n"
    "  camhost resources 2 --baud auto",
}};

}  // namespace

}  // namespace camhost
