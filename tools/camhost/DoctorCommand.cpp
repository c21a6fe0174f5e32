// camhost doctor: checks an installation as the plug-in will meet it, one line per check with
// what to do when it fails. The producer and the serial library are loaded here, through the
// plug-in's own loading code, names and port-matching rule, so that a failure names the step
// that fails rather than the plug-in's one log line about it.
#include "Arguments.h"
#include "Command.h"
#include "Session.h"

#include "clser/CLSerLibrary.h"
#include "device/EuresysGrablinkDevice.h"
#include "gentl/GenTLLibraryRef.h"
#include "platform/text.h"
#include "platform/win32.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace camhost {

namespace {

// The variable that caps the rate the plug-in chooses under GenCP (read for information).
constexpr const char* kBaudRateCapVariable = "ZUZUDO_ZEZ_EVAV_EZED";

// One line per check: "ok", "FAILED" or "skipped", then what was found; a failure goes on with
// what to do about it.
class Report {
public:
    void Pass(const std::string& found) { Line("ok", found); }
    void Fail(const std::string& found, const std::string& fix)
    {
        // Only Fail counts toward failures, and RunDoctor's exit status rests on this count alone,
        // so a report made only of passes and skips still ends in kExitOk.
        ++failures_;
        Line("FAILED", found + ". Fix: " + fix);
    }
    // A skip keeps each later check on the report with its reason, so the output shows which
    // checks an earlier failure left unchecked rather than leaving them out.
    void Skip(const std::string& check, const std::string& why) { Line("skipped", check + ": " + why); }
    int failures() const { return failures_; }

private:
    static void Line(const char* verdict, const std::string& text)
    {
        // %-8s pads the verdict to eight columns, so the texts of "ok", "FAILED" and "skipped"
        // lines all start in the same column.
        std::printf("%-8s %s\n", verdict, text.c_str());
        std::fflush(stdout);  // keeps the order with log lines on standard error
    }
    int failures_ = 0;
};

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string Join(const std::vector<std::string>& items, const char* separator = ", ")
{
    std::string out;
    // The separator goes before an item only when out already holds text, so {"a", "b"} gives "a,
    // b". A leading empty item leaves out empty, so the item after it gets no separator either.
    for (const std::string& item : items) out += (out.empty() ? "" : separator) + item;
    return out;
}

std::string Plural(std::size_t count, const char* one, const char* many)
{
    // The count comes first and picks the noun: Plural(1, "port", "ports") gives "1 port", while 0
    // or 3 give "0 ports" or "3 ports".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A camera as the producer lists it, named and numbered as discovery (and "camhost list") does.
struct Camera {
    std::string interfaceId;
    std::string deviceId;
    // Left empty by CheckProducerSystem and set by CheckMatching; CheckPorts skips a camera that
    // still has none.
    std::optional<std::uint32_t> port;  // the serial index that the device would open

    // The interface ID and the device ID joined by one space, which is the name that Title quotes.
    std::string Name() const { return interfaceId + " " + deviceId; }
};

std::string Title(const std::vector<Camera>& cameras, std::size_t n)
{
    // n is the zero-based index into cameras, and the title numbers from 1, so index 0 is shown as
    // "camera 1" followed by its quoted name.
    return "camera " + std::to_string(n + 1) + " " + Quote(cameras[n].Name());
}

// ---- The producer ----

// The variable and what the plug-in made of it; the producer's path when it is set.
std::optional<std::string> CheckVariable(Session& session, Report& report)
{
    // CtiVariable reports through set whether the variable exists at all, so an absent variable
    // and an empty one get different messages below.
    bool set = false;
    const std::string path = CtiVariable(&set);
    // Both an absent and an empty value return nullopt, and RunDoctor then skips every producer
    // check.
    if (!set || path.empty()) {
        report.Fail(std::string(kCtiVariable) + (set ? " is empty" : " is not set") + ": the plug-in registers nothing",
                    std::string("set it, for the host's process, to the full path of the grabber's GenTL producer "
                                "(.cti), then start the host again"));
        return std::nullopt;
    }
    std::string found = std::string(kCtiVariable) + " = " + path;
    // The cap variable is only shown on the line for information. Its value is not checked, and
    // the line omits it when getenv returns null.
    if (const char* cap = std::getenv(kBaudRateCapVariable))
        found += std::string(" (") + kBaudRateCapVariable + " = " + cap + " caps the GenCP rate)";
    // The variable can be set and still give no interface, for example when --plugin names some
    // other library. This is a failure, yet the path is still returned, so the producer's own
    // checks still run.
    if (session.interfaces().empty()) {
        report.Fail(found + ", but the plug-in registered no interface (zebInitPlugin returned " +
                        (session.initResult() ? "true" : "false") + ")",
                    "check that --plugin names the Euresys Grablink plug-in");
    } else {
        report.Pass(found);
    }
    return path;
}

// Loads the producer as the plug-in does and names the GenTL functions it lacks: the standard's
// original set, which the plug-in requires (a call to a missing one fails "Not Initialized"),
// and the later additions, which it does not need.
bool CheckProducerFile(const std::string& path, Report& report)
{
    // The producer is loaded with the same flags as the plug-in's device, so its dependent
    // libraries are searched for in the same way. The module is only used to look up exports.
    HMODULE module = LoadLibraryExW(platform::Widen(path).c_str(), nullptr, zeb::cam::kProducerLoadFlags);
    if (module == nullptr) {
        report.Fail("the producer " + path + " does not load",
                    "check that the variable holds the file's full path, that the file exists and is a 64-bit "
                    "library, and that the libraries it needs are in its folder (reinstall the grabber's driver)");
        // A library that does not load has no exports to list, so that check is marked as skipped
        // rather than left off the report.
        report.Skip("the producer's functions", "the producer does not load");
        // False here makes RunDoctor skip initialisation and listing. Only a load failure returns
        // false.
        return false;
    }
    report.Pass("the producer loads: " + path);
    // core collects the missing functions from the required "Core" group and later collects the
    // missing ones from every other group. coreCount counts every Core function, whether the
    // producer exports it or not.
    std::vector<std::string> core, later;
    std::size_t coreCount = 0;
// GENTL_FUNCTIONS expands this once per GenTL function with its group and name. A function is
// missing when GetProcAddress returns null for it, and its group decides which list it joins.
#define DOCTOR_FIND_FUNCTION(group, sharing, name, params, args)                           \
    if (std::string(#group) == "Core") ++coreCount;                                         \
    if (GetProcAddress(module, #name) == nullptr) (std::string(#group) == "Core" ? core : later).push_back(#name);
    GENTL_FUNCTIONS(DOCTOR_FIND_FUNCTION)
#undef DOCTOR_FIND_FUNCTION
    FreeLibrary(module);
    // The optional functions that are missing are mentioned on the pass line as well as the fail
    // line, because they never fail the check on their own.
    const std::string extra = later.empty() ? "" : " (it lacks " + Join(later) + ", which the plug-in does not need)";
    if (!core.empty()) {
        report.Fail("the producer lacks " + Plural(core.size(), "GenTL function", "GenTL functions") +
                        " that the plug-in requires: " + Join(core) + extra,
                    "point " + std::string(kCtiVariable) + " at the grabber vendor's complete GenTL producer");
        // The file did load, so true still lets RunDoctor try GCInitLib, which shows whether the
        // producer can run despite the missing functions.
        return true;
    }
    report.Pass("the producer exports the " + std::to_string(coreCount) +
                " GenTL functions that the plug-in requires" + extra);
    return true;
}

// GCInitLib, then the system's interfaces and devices, as discovery walks them.
std::vector<Camera> CheckProducerSystem(const std::string& path, Report& report)
{
    std::vector<Camera> cameras;
    try {
        // Constructing the lease is what runs GCInitLib. A throw here lands in the outer catch,
        // which reports initialisation, while a throw from opening or listing lands in the inner
        // catch instead.
        zeb::cam::GenTLLibraryRef lease(platform::Widen(path));
        report.Pass("the producer initialises (GCInitLib)");
        zeb::cam::GenTLLibrary* gentl = lease.Instance();
        try {
            zeb::cam::GenTLSystemHandle system = gentl->OpenSystem();
            const std::uint32_t interfaceCount = gentl->GetNumInterfaces(system.Get());
            // Interfaces are walked by index and opened by the ID read for that index, and devices
            // are then walked by index within each interface. This is the same order in which
            // "camhost list" numbers the cameras.
            for (std::uint32_t i = 0; i < interfaceCount; ++i) {
                const std::string interfaceId = gentl->GetInterfaceID(system.Get(), i);
                zeb::cam::GenTLInterfaceHandle iface = gentl->OpenInterface(system.Get(), interfaceId);
                const std::uint32_t deviceCount = gentl->GetNumDevices(iface.Get());
                for (std::uint32_t j = 0; j < deviceCount; ++j)
                    cameras.push_back({interfaceId, gentl->GetDeviceID(iface.Get(), j), std::nullopt});
            }
            // This branch also covers a system with no interface at all, which gives "0 interfaces
            // and no camera".
            if (cameras.empty()) {
                report.Fail("the producer's system lists " + Plural(interfaceCount, "interface", "interfaces") +
                                " and no camera",
                            "check that the grabber is installed and its driver running, and that the cameras are "
                            "connected and powered");
            } else {
                std::vector<std::string> names;
                for (std::size_t n = 0; n < cameras.size(); ++n) names.push_back(Title(cameras, n));
                report.Pass("the producer's system lists " + Plural(interfaceCount, "interface", "interfaces") +
                            " and " + Plural(cameras.size(), "camera", "cameras") + ": " + Join(names));
            }
        } catch (const std::exception& e) {
            // The cameras listed before the throw are dropped, so RunDoctor skips the port checks
            // instead of running them on a partial list.
            cameras.clear();
            report.Fail(std::string("listing the producer's interfaces and devices fails: ") + e.what(),
                        "check the grabber's driver (the plug-in finds no camera this way either)");
        }
    } catch (const std::exception& e) {
        report.Fail(std::string("the producer does not initialise (GCInitLib): ") + e.what(),
                    "reinstall the grabber's driver, or point " + std::string(kCtiVariable) +
                        " at its GenTL producer");
        // When initialisation fails nothing can be listed, so the listing check is reported as
        // skipped.
        report.Skip("the producer's interfaces and devices", "the producer does not initialise");
    }
    return cameras;
}

// ---- The serial library ----

std::shared_ptr<CLSerLibrary> CheckSerialLibrary(Report& report)
{
    std::shared_ptr<CLSerLibrary> library;
    try {
        // GetSharedSerialLibrary throws when the library cannot be loaded, and a null return then
        // makes RunDoctor skip the port checks.
        library = GetSharedSerialLibrary();
    } catch (const std::exception& e) {
        report.Fail(std::string("the serial library clseregl (clseregl.dll) does not load: ") + e.what(),
                    "install the grabber vendor's 64-bit clseregl.dll in a folder on the DLL search path (the "
                    "host's own folder, or one on PATH)");
        return nullptr;
    }
    std::vector<std::string> missing;
    const CLSerFunctionTable& table = library->Functions();
    // The functions that the plug-in calls; a held one (clFlushInputBuffer) it never calls.
#define DOCTOR_FIND_SERIAL_FUNCTION(kind, name, result, params, args) \
    if (std::string(#kind) != "Held" && table.name == nullptr) missing.push_back(#name);
    CLSER_FUNCTIONS(DOCTOR_FIND_SERIAL_FUNCTION)
#undef DOCTOR_FIND_SERIAL_FUNCTION
    std::string found = "the serial library clseregl loads";
    try {
        // The manufacturer information only adds detail to the line, so a failure here drops that
        // detail and is not counted as a failed check.
        const CLSerManufacturerInfo info = library->GetManufacturerInfo();
        found += " (" + info.name + ", version " + std::to_string(info.version) + ")";
    } catch (const std::exception&) {
        // Without its manufacturer the line is shorter; a missing function is reported below.
    }
    if (!missing.empty()) {
        report.Fail(found + ", but lacks " + Join(missing) + ": the plug-in's calls to " +
                        (missing.size() == 1 ? "it" : "them") + " fail with \"Function not found\"",
                    "install the grabber vendor's complete clseregl.dll");
    } else {
        report.Pass(found);
    }
    // The library is returned even when functions are missing, so that listing the ports can still
    // show how far it gets.
    return library;
}

// The ports' identifiers as a device reads them; empty with a failure when they cannot be read.
std::vector<std::string> CheckSerialPorts(const CLSerLibrary& library, Report& report, bool& readable)
{
    std::vector<std::string> ids;
    // readable becomes true only when every identifier was read and at least one port exists, and
    // RunDoctor gates matching on it.
    readable = false;
    std::uint32_t count = 0;
    // A non-zero status is an error, and GetErrorText turns it into the message.
    if (const std::int32_t status = library.clGetNumSerialPorts(&count)) {
        report.Fail("the serial library cannot count its ports: " + library.GetErrorText(status),
                    "check the grabber's driver");
        return ids;
    }
    std::vector<std::string> shown;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string id;
        bool terminated = false;
        // ReadSerialPortId sets terminated to say whether the identifier ended within its buffer.
        if (const std::int32_t status = zeb::cam::ReadSerialPortId(library, i, id, terminated)) {
            report.Fail("the serial library cannot read the identifier of port " + std::to_string(i) + ": " +
                            library.GetErrorText(status),
                        "check the grabber's driver; the plug-in opens no camera while this fails");
            // One unreadable port ends the check with an empty list and readable left false, so no
            // camera is matched.
            return {};
        }
        // An empty entry keeps ids[i] at port i, so that the index CheckMatching finds is the real
        // port number.
        ids.push_back(terminated ? id : std::string());  // an unterminated identifier matches nothing
        shown.push_back(std::to_string(i) + " " + (terminated ? Quote(id) : "(not terminated within 256 bytes)"));
    }
    // With no ports the loop above does nothing, so this is where an empty port list fails, with
    // readable still false.
    if (count == 0) {
        report.Fail("the serial library reports no port", "check that the grabber's driver is installed and running");
        return ids;
    }
    readable = true;
    report.Pass("the serial library lists " + Plural(count, "port", "ports") + ": " + Join(shown));
    return ids;
}

// Finds each camera's port as the device does: the last port whose identifier is exactly
// "<interface ID> - <device ID>".
void CheckMatching(std::vector<Camera>& cameras, const std::vector<std::string>& ids, Report& report)
{
    std::vector<std::string> matched, unmatched;
    for (std::size_t n = 0; n < cameras.size(); ++n) {
        Camera& camera = cameras[n];
        // SerialPortIdFor builds the identifier the device looks for from the two IDs, in the
        // "<interface ID> - <device ID>" form.
        const std::string expected = zeb::cam::SerialPortIdFor(camera.interfaceId, camera.deviceId);
        // The loop does not stop at the first match, so the last match wins: if ports 1 and 3 both
        // carry the expected identifier, the camera gets port 3.
        for (std::uint32_t i = 0; i < ids.size(); ++i)
            if (ids[i] == expected) camera.port = i;
        if (camera.port)
            matched.push_back("camera " + std::to_string(n + 1) + " on port " + std::to_string(*camera.port));
        else
            unmatched.push_back(Title(cameras, n) + " expects " + Quote(expected));
    }
    // Every camera has to match for a pass. RunDoctor only calls this with a non-empty camera
    // list, so the pass always names at least one camera.
    if (unmatched.empty()) {
        report.Pass("every camera has its serial port: " + Join(matched));
        return;
    }
    // The count picks the verb too, so two unmatched cameras read "2 cameras have".
    report.Fail(Plural(unmatched.size(), "camera has", "cameras have") + " no serial port whose identifier matches (" +
                    Join(unmatched, "; ") + ")",
                "use the serial library of the same grabber driver as the producer: a port's identifier must be "
                "the camera's interface ID, \" - \" and its device ID");
}

// Opens each camera's port and sets the rate, as the device's Open does first.
void CheckPorts(const std::vector<Camera>& cameras, CLSerLibrary& library, std::uint32_t rate, Report& report)
{
    const std::string rateText = std::to_string(rate) + " bit/s";
    for (std::size_t n = 0; n < cameras.size(); ++n) {
        const std::string title = Title(cameras, n);
        // A camera left without a port by matching is skipped here; its failure was already
        // counted by CheckMatching.
        if (!cameras[n].port) {
            report.Skip(title + " at " + rateText, "it has no serial port");
            continue;
        }
        const std::string port = "serial port " + std::to_string(*cameras[n].port);
        // open is destroyed at the end of each iteration, before the next camera's port is opened.
        std::unique_ptr<CLSerPort> open;
        try {
            open = library.OpenPort(*cameras[n].port);
        } catch (const std::exception& e) {
            // A port that does not open fails only that camera, and the loop goes on with the next
            // one.
            report.Fail(title + ": " + port + " does not open: " + e.what(),
                        "close every other program that uses the port (a running host, another camhost)");
            continue;
        }
        try {
            // BaudRateToCLFlag turns the rate in bit/s into the Camera Link flag. A rate taken
            // from --baud was already checked to give a non-zero flag, but a rate taken from the
            // record was not.
            open->SetBaudRate(zeb::cam::BaudRateToCLFlag(rate));
            report.Pass(title + ": " + port + " opens at " + rateText);
        } catch (const std::exception& e) {
            std::vector<std::string> supported;
            try {
                // Bit b of the mask stands for kClBaudRates[b], so a mask with bits 0 and 2 set
                // lists the first and third rates of that table.
                const std::uint32_t mask = open->GetSupportedBaudRates();
                for (std::size_t bit = 0; bit < std::size(kClBaudRates); ++bit)
                    if (mask & (1u << bit)) supported.push_back(std::to_string(kClBaudRates[bit]));
            } catch (const std::exception&) {
                // The fix then names no rates.
            }
            report.Fail(title + ": " + port + " opens but does not take " + rateText + ": " + e.what(),
                        "choose a rate that the grabber's port supports" +
                            (supported.empty() ? std::string() : " (" + Join(supported) + ")") +
                            " for the \"BaudRate\" parameter and --baud");
        }
    }
}

// The rate of "--baud RATE", else the "BaudRate" parameter's default in the plug-in's record.
std::optional<std::uint32_t> ChosenRate(Session& session, const Arguments& parsed, bool& usageError)
{
    usageError = false;
    if (const std::string* text = parsed.Value("--baud")) {
        char* end = nullptr;
        // strtoul on its own would accept leading spaces, a sign or trailing text, which is why
        // each of these is checked next.
        const unsigned long rate = std::strtoul(text->c_str(), &end, 10);
        // The text is rejected when it is empty, has trailing characters ("9600x"), does not start
        // with a digit (" 9600", "+9600", "-1"), exceeds 32 bits, or is not a Camera Link rate,
        // which BaudRateToCLFlag shows by returning 0.
        if (text->empty() || *end != '\0' || (*text)[0] < '0' || (*text)[0] > '9' || rate > 0xFFFFFFFFul ||
            zeb::cam::BaudRateToCLFlag(static_cast<std::uint32_t>(rate)) == 0) {
            std::vector<std::string> rates;
            for (std::uint32_t r : kClBaudRates) rates.push_back(std::to_string(r));
            std::fprintf(stderr, "camhost: doctor: --baud takes a Camera Link rate in bit/s (%s), not \"%s\"\n",
                         Join(rates).c_str(), text->c_str());
            usageError = true;
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(rate);
    }
    // Without --baud, the rate is the "BaudRate" default of the first registered interface that
    // can be created and has that parameter. An interface that fails to create is passed over.
    for (const zeb::CString& name : session.interfaces()) {
        zeb::TSharedPtr<zeb::cam::IInterface> object = session.CreateInterface(name);
        if (!object) continue;
        if (const zeb::cam::CParameters::CEntry* entry = object->deviceInfo.parameters.find("BaudRate"))
            return entry->value().ToUInt32();
    }
    // nullopt here is not a usage error: RunDoctor only skips opening the ports at a rate.
    return std::nullopt;
}

int RunDoctor(Session& session, const std::vector<std::string>& arguments)
{
    Arguments parsed;
    // "--baud" is declared as the one option that takes a value, so any other option makes
    // ParseArguments fail with a usage exit.
    if (!ParseArguments("doctor", arguments, {"--baud"}, {}, parsed)) return kExitUsage;
    if (!parsed.positional.empty()) {
        std::fprintf(stderr, "camhost: doctor takes no arguments but --baud RATE\n");
        return kExitUsage;
    }
    bool usageError = false;
    const std::optional<std::uint32_t> rate = ChosenRate(session, parsed, usageError);
    // A bad --baud ends the command before any check runs, so no report line is printed.
    if (usageError) return kExitUsage;

    Report report;
    std::vector<Camera> cameras;
    // The producer checks run in the order they depend on each other: variable, then file, then
    // GCInitLib and listing. Each step runs only when the one before gives it something to work
    // on.
    if (const std::optional<std::string> path = CheckVariable(session, report)) {
        if (CheckProducerFile(*path, report)) {
            cameras = CheckProducerSystem(*path, report);
        } else {
            report.Skip("the producer's initialisation (GCInitLib)", "the producer does not load");
            report.Skip("the producer's interfaces and devices", "the producer does not load");
        }
    } else {
        report.Skip("the producer", std::string(kCtiVariable) + " names none");
    }

    // The serial library is checked whatever became of the producer, so one run reports the
    // failures of both.
    const std::shared_ptr<CLSerLibrary> library = CheckSerialLibrary(report);
    bool portsReadable = false;
    std::vector<std::string> ids;
    if (library) {
        ids = CheckSerialPorts(*library, report, portsReadable);
    } else {
        report.Skip("the serial ports", "the serial library does not load");
    }
    // Matching needs both the cameras from the producer and the identifiers from the serial
    // library, so each missing input gives its own skip reason.
    if (cameras.empty()) {
        report.Skip("the cameras' serial ports", "the producer lists no camera");
    } else if (!portsReadable) {
        report.Skip("the cameras' serial ports", "the serial library's ports cannot be read");
    } else {
        CheckMatching(cameras, ids, report);
        // The ports are opened only after matching, because CheckPorts relies on the port numbers
        // that matching stores in cameras.
        if (rate)
            CheckPorts(cameras, *library, *rate, report);
        else
            report.Skip("the cameras' ports at their rate", "the plug-in registered no record to take the "
                                                            "\"BaudRate\" default from; pass --baud RATE");
    }

    // Only failures decide the exit status; skips never turn it to 1.
    if (report.failures() == 0) {
        std::printf("doctor: every check passed.\n");
        return kExitOk;
    }
    std::printf("doctor: %s failed.\n", Plural(report.failures(), "check", "checks").c_str());
    return kExitFailure;
}

// This object's constructor adds doctor to the command registry during static initialisation.
const CommandRegistration kDoctor{{
    "doctor",
    "[--baud RATE]",
    "Checks the installation the plug-in depends on, one line per check.",
    RunDoctor,
    "Checks, in this order, what the plug-in finds at run time, and prints one line per check:\n"
    "\"ok\", \"FAILED\" with what to do about it, or \"skipped\" when an earlier failure leaves\n"
    "nothing to check:\n"
    "  1. EURESYS_GRABLINK_GENTL64_CTI is set (and the plug-in registered its interface);\n"
    "  2. the producer it names loads, exports the GenTL functions that the plug-in requires,\n"
    "     initialises (GCInitLib), and its system lists interfaces and cameras;\n"
    "  3. the serial library clseregl loads with every Camera Link function, and lists its\n"
    "     ports and their identifiers;\n"
    "  4. every camera has the serial port that the device opens (identifier \"<interface ID>\n"
    "     - <device ID>\"), and each such port opens at the rate.\n"
    "The producer and the serial library are loaded the way the plug-in loads them (the\n"
    "producer by its full path, the serial library by its bare name on the DLL search path).\n"
    "  --baud RATE  the rate in bit/s to open the ports at (default: the \"BaudRate\"\n"
    "               parameter's default, 38400)\n"
    "Exit status 0 when every check passes, 1 when any fails.\n"
    "\n"
    "Examples:\n"
    "  camhost doctor\n"
    "  camhost doctor --baud 9600\n"
    "  camhost.exe --plugin C:\\path\\to\\deziduEuresysGrablink.dll doctor --baud 9600",
}};

}  // namespace

}  // namespace camhost
