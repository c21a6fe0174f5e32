// camhost features, get and set: the camera's GenICam features over GenCP, through the node
// map that the device's GetGenICam gives when it is opened with "Gen<i>cam".
#include "Arguments.h"
#include "Camera.h"
#include "Command.h"
#include "Features.h"
#include "Match.h"
#include "Session.h"

#include "zeb/cam/gic/GenICam.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace camhost {

namespace {

using zeb::cam::gic::IFeature;
using zeb::cam::gic::IGenICam;

// Opens CAMERA with "Gen<i>cam" and takes its node map. The command takes `least` to `most`
// arguments after its options are removed (CAMERA first); with three, the third (set's
// VALUE) is taken as it stands, whatever its first character.
int OpenNodeMap(Session& session, const char* command, const std::vector<std::string>& arguments, std::size_t least,
                std::size_t most, Arguments& parsed, std::unique_ptr<OpenCamera>& camera,
                zeb::TSharedPtr<IGenICam>& nodeMap)
{
    // Only set has three arguments, and for it index 2 (VALUE) is passed as the argument to take
    // literally, so a negative number is not parsed as an option.
    if (!ParseArguments(command, arguments, {"--baud"}, {}, parsed, most == 3 ? 2 : kNoLiteral)) return kExitUsage;
    if (parsed.positional.size() < least || parsed.positional.size() > most) {
        // When QuoteTheName returns true, the command returns a usage error without the count
        // message below.
        if (QuoteTheName(session, command, parsed.positional)) return kExitUsage;
        // The expected count is shown as "2 or 3" when least and most differ and as "2" when they
        // are equal. "argument" is singular only when most is 1.
        const std::string count = std::to_string(least) + (least == most ? "" : " or " + std::to_string(most));
        std::fprintf(stderr, "camhost: %s takes %s argument%s (see \"camhost %s --help\")\n", command, count.c_str(),
                     most == 1 ? "" : "s", command);
        return kExitUsage;
    }
    CameraChoices choices = ChoicesFrom(parsed);
    // Control is forced to Gen<i>cam after ChoicesFrom, so the device connects a node map whatever
    // the other choices say.
    choices.control = "Gen<i>cam";
    // Every caller passes a least of 1 or more, so positional[0] exists by now.
    const int result = OpenOneCamera(session, parsed.positional[0], choices, camera);
    if (result != kExitOk) return result;
    // GetGenICam can return an empty pointer, which is checked here rather than left to the
    // commands.
    nodeMap = camera->device().GetGenICam();
    if (!nodeMap) {
        std::fprintf(stderr, "camhost: camera %s opened without a GenICam node map\n", camera->Title().c_str());
        return kExitFailure;
    }
    return kExitOk;
}

int Finish(OpenCamera& camera, int result)
{
    std::fflush(stdout);
    // The output is flushed before Close, and a failed Close turns any result into kExitFailure,
    // even set's usage exit.
    return camera.Close() ? result : kExitFailure;
}

int RunFeatures(Session& session, const std::vector<std::string>& arguments)
{
    Arguments parsed;
    std::unique_ptr<OpenCamera> camera;
    zeb::TSharedPtr<IGenICam> nodeMap;
    const int opened = OpenNodeMap(session, "features", arguments, 1, 1, parsed, camera, nodeMap);
    if (opened != kExitOk) return opened;
    // Features are listed by index, and an index that yields an empty feature is passed over.
    const unsigned int count = nodeMap->featureCount();
    for (unsigned int i = 0; i < count; ++i) {
        zeb::TSharedPtr<IFeature> feature = nodeMap->feature(i);
        if (!feature) continue;
        // The name, type and access are padded to fixed columns, so the values line up across the
        // list.
        std::printf("%-32s %-12s %-2s %s\n", feature->name().c_str(), feature->typeName().c_str(),
                    feature->accessMode().c_str(), feature->valueText().c_str());
    }
    return Finish(*camera, kExitOk);
}

// The feature that NAME names: exactly, else the listed feature whose name differs only in
// case. Empty, with a message and a near name if there is one, when none does.
zeb::TSharedPtr<IFeature> FindFeature(IGenICam& nodeMap, const OpenCamera& camera, const std::string& name)
{
    // The exact name is tried first, so a listed near match is only looked for when that fails.
    zeb::TSharedPtr<IFeature> feature = nodeMap.feature(name.c_str());
    if (feature) return feature;
    std::vector<std::string> names;
    for (unsigned int i = 0; i < nodeMap.featureCount(); ++i)
        if (zeb::TSharedPtr<IFeature> listed = nodeMap.feature(i)) names.push_back(listed->name().c_str());
    const int index = MatchChoice(names, name);
    // A near match is looked up again by its listed name, so the returned feature is the one the
    // node map holds under that name.
    if (index >= 0) return nodeMap.feature(names[static_cast<std::size_t>(index)].c_str());
    // DidYouMean adds a suggestion from the same names. The hint uses the camera's record number,
    // which "camhost features" accepts as CAMERA.
    std::fprintf(stderr, "camhost: the camera has no feature \"%s\".%s \"camhost features %u\" lists them.\n",
                 name.c_str(), DidYouMean(names, name).c_str(), camera.record().number);
    // feature is still empty here, which tells the caller that the message was already printed.
    return feature;
}

// The value's text, or false with the reason on standard error.
bool ReadValue(IFeature& feature, const OpenCamera& camera, std::string& text)
{
    // A command or a category has no value: say so rather than print an empty one.
    if (feature.kind() == IFeature::eCommand) {
        // The hint names set, because a command can only be executed, not read.
        std::fprintf(stderr, "camhost: %s is a command: not readable (\"camhost set %u %s\" executes it)\n",
                     feature.name().c_str(), camera.record().number, feature.name().c_str());
        return false;
    }
    if (feature.kind() == IFeature::eCategory) {
        std::fprintf(stderr, "camhost: %s is a category: not readable\n", feature.name().c_str());
        return false;
    }
    if (!feature.isReadable()) {
        std::fprintf(stderr, "camhost: %s is not readable (access %s)\n", feature.name().c_str(),
                     feature.accessMode().c_str());
        return false;
    }
    // valueText reports a failed read as text that starts with "(error:", so the prefix is what
    // tells a failure from a value.
    text = feature.valueText().c_str();
    if (text.compare(0, 7, "(error:") == 0) {
        std::fprintf(stderr, "camhost: reading %s failed: %s\n", feature.name().c_str(), text.c_str());
        return false;
    }
    return true;
}

int RunGet(Session& session, const std::vector<std::string>& arguments)
{
    Arguments parsed;
    std::unique_ptr<OpenCamera> camera;
    zeb::TSharedPtr<IGenICam> nodeMap;
    const int opened = OpenNodeMap(session, "get", arguments, 2, 2, parsed, camera, nodeMap);
    if (opened != kExitOk) return opened;
    // An empty feature means that FindFeature has already printed why, so only the exit status is
    // left to set.
    zeb::TSharedPtr<IFeature> feature = FindFeature(*nodeMap, *camera, parsed.positional[1]);
    std::string text;
    if (!feature || !ReadValue(*feature, *camera, text)) return Finish(*camera, kExitFailure);
    std::printf("%s\n", text.c_str());
    return Finish(*camera, kExitOk);
}

int RunSet(Session& session, const std::vector<std::string>& arguments)
{
    Arguments parsed;
    std::unique_ptr<OpenCamera> camera;
    zeb::TSharedPtr<IGenICam> nodeMap;
    const int opened = OpenNodeMap(session, "set", arguments, 2, 3, parsed, camera, nodeMap);
    if (opened != kExitOk) return opened;
    zeb::TSharedPtr<IFeature> feature = FindFeature(*nodeMap, *camera, parsed.positional[1]);
    if (!feature) return Finish(*camera, kExitFailure);
    // A command takes no VALUE; every other feature needs one.
    if (parsed.positional.size() == 2 && feature->kind() != IFeature::eCommand) {
        std::fprintf(stderr, "camhost: set: %s needs a VALUE (only a command is executed without one)\n",
                     feature->name().c_str());
        // The camera is still closed on the usage path, so this returns 2 only when Close also
        // succeeds.
        return Finish(*camera, kExitUsage);
    }
    // A command with no VALUE gets an empty string; when three arguments are given, the third goes
    // to WriteFeature.
    const std::string value = parsed.positional.size() == 3 ? parsed.positional[2] : std::string();
    std::string error;
    // WriteFeature returns the exit status to use and fills error with the message for standard
    // error.
    const int result = WriteFeature(*feature, value, error);
    if (result != kExitOk) {
        std::fprintf(stderr, "camhost: %s\n", error.c_str());
        return Finish(*camera, result);
    }
    // What the camera holds now, when it can be read back.
    if (feature->kind() == IFeature::eCommand) {
        std::printf("%s executed\n", feature->name().c_str());
    } else {
        std::string text;
        // The feature is read back only when it is readable, and an empty read-back falls back to
        // the VALUE as given.
        if (feature->isReadable()) text = feature->valueText().c_str();
        std::printf("%s = %s\n", feature->name().c_str(), text.empty() ? value.c_str() : text.c_str());
    }
    return Finish(*camera, kExitOk);
}

// Said in each command's help.
#define CAMHOST_NODE_MAP_NOTE                                                                       \
    "The camera is opened with \"Control\" set to Gen<i>cam: the device connects a GenCP node\n"    \
    "map at the fastest baud rate that camera and grabber share, and the command works on that\n"   \
    "node map (the device's GetGenICam). --baud RATE is the rate the serial port starts at\n"       \
    "(default 38400); it must be the rate the camera listens at, or \"auto\": the camera's usual\n" \
    "rates are tried, 9600 first, and the first at which it answers a GenCP read is taken. A\n"     \
    "feature's name may be given in any case. CAMERA is a number that \"camhost list\" prints,\n"   \
    "or a camera's name.\n"

// Like kDoctor, each of these three objects adds its command to the registry during static
// initialisation.
const CommandRegistration kFeatures{{
    "features",
    "CAMERA [--baud RATE|auto]",
    "Lists the camera's GenICam features over GenCP: name, type, access, value.",
    RunFeatures,
    "One line per feature, in the description's order below its Root category (categories\n"
    "included): the name, the node type, the access mode (RW, RO, WO, NA not available, NI not\n"
    "implemented) and the value as text (empty when not readable).\n" CAMHOST_NODE_MAP_NOTE
    "\n"
    "Examples (the simulated grabber's GenCP camera is camera 1, starting at 9600 baud):\n"
    "  camhost features 1 --baud 9600\n"
    "  camhost features 1 --baud auto",
}};

const CommandRegistration kGet{{
    "get",
    "CAMERA FEATURE [--baud RATE|auto]",
    "Prints the value of one of the camera's GenICam features over GenCP.",
    RunGet,
    "Exit status 1 when the camera has no such feature or it cannot be read (a command or a\n"
    "category has no value: \"not readable\").\n" CAMHOST_NODE_MAP_NOTE
    "\n"
    "Examples:\n"
    "  camhost get 1 DeviceVendorName --baud 9600\n"
    "  camhost get 1 DeviceSerialNumber --baud 9600",
}};

const CommandRegistration kSet{{
    "set",
    "CAMERA FEATURE [VALUE] [--baud RATE|auto]",
    "Sets one of the camera's GenICam features over GenCP and prints its new value.",
    RunSet,
    "VALUE is read in the feature's kind: an integer (decimal or 0x hexadecimal), a number, true\n"
    "or false, an enumeration entry's name (in any case), or text. A command feature takes no\n"
    "VALUE: \"set CAMERA COMMAND\" executes it (a VALUE given is ignored). VALUE is taken as it\n"
    "stands even when it starts with \"-\" (a negative number); a VALUE that is the name of\n"
    "an option follows \"--\". Exit status 2 when VALUE is not of the feature's kind or is\n"
    "missing, 1 when the camera refuses it.\n" CAMHOST_NODE_MAP_NOTE
    "\n"
    "Examples:\n"
    "  camhost set 1 Width 1024 --baud 9600\n"
    "  camhost set 1 DeviceUserID left-camera --baud 9600\n"
    "  camhost set 1 PixelFormat mono12 --baud 9600\n"
    "  camhost set 1 AcquisitionStart --baud 9600",
}};

}  // namespace

}  // namespace camhost
