/*
 * Holds the plug-in for one camhost command. Start loads the library and keeps what its
 * initialisation returned. RequireRegistration checks the interfaces it registered and explains on
 * standard error when there are none, and CreateInterface makes interface objects through the
 * global factory. The command line stored by SetCommandLine feeds BaudAuto and
 * CommandLineWithBaud, which let hints rebuild the command with another --baud value.
 */
#include "Session.h"

#include "platform/text.h"
#include "platform/win32.h"

#include <cstdio>

namespace camhost {

std::string CtiVariable(bool* set)
{
    // The wide-character environment is read and converted to UTF-8 with Narrow, so a path with
    // non-ASCII characters keeps them. A variable that is set but empty gives an empty string with
    // `set` true.
    const wchar_t* value = _wgetenv(platform::Widen(kCtiVariable).c_str());
    if (set) *set = value != nullptr;
    return value ? platform::Narrow(value) : std::string();
}

bool Session::Start(const std::string& pluginPath)
{
    pluginPath_ = pluginPath;
    zeb::CString error;
    if (!plugin_.Load(pluginPath, &error)) {
        std::fprintf(stderr, "camhost: %s\n", error.c_str());
        return false;
    }
    // The result of Init is kept but does not fail Start; RequireRegistration reports it later,
    // only when no interface was registered.
    initResult_ = plugin_.Init();
    return true;
}

const std::vector<zeb::CString>& Session::interfaces() const { return plugin_.registeredInterfaces(); }

bool Session::RequireRegistration() const
{
    if (!interfaces().empty()) return true;
    bool set = false;
    const std::string cti = CtiVariable(&set);
    // Separates the two causes: the producer variable unset, or set while the plug-in still
    // registered nothing.
    if (!set) {
        std::fprintf(stderr,
                     "camhost: the plug-in registered no interface: %s is not set.\n"
                     "  Without the path of the grabber's GenTL producer (.cti) the plug-in stays passive.\n"
                     "  Set %s to the producer's full path and run camhost again.\n",
                     kCtiVariable, kCtiVariable);
    } else {
        std::fprintf(stderr,
                     "camhost: the plug-in registered no interface (zebInitPlugin returned %s) although %s is "
                     "set to \"%s\".\n",
                     initResult_ ? "true" : "false", kCtiVariable, cti.c_str());
    }
    return false;
}

zeb::TSharedPtr<zeb::cam::IInterface> Session::CreateInterface(const zeb::CString& name) const
{
    zeb::TSharedPtr<zeb::cam::IInterface> object = zeb::cam::interfaceFactory()->CreateInterface(name);
    if (!object) std::fprintf(stderr, "camhost: no interface object for \"%s\"\n", name.c_str());
    return object;
}

void Session::SetCommandLine(const std::string& command, const std::vector<std::string>& arguments)
{
    command_ = command;
    arguments_ = arguments;
}

namespace {

// An argument as a shell takes it: in double quotes when it holds anything but plain letters,
// digits and "-_./:=,+".
std::string Quoted(const std::string& argument)
{
    // An empty argument is never plain, so it comes out as "" and still stands as one argument.
    bool plain = !argument.empty();
    for (char c : argument) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string("-_./:=,+").find(c) != std::string::npos;
        plain = plain && safe;
    }
    if (plain) return argument;
    std::string quoted = "\"";
    for (char c : argument) {
        // Backslash-escapes the four characters that stay special inside double quotes in a POSIX
        // shell.
        if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

bool Session::BaudAuto() const
{
    // The scan stops at "--" because later arguments are literal texts, so "--baud auto" after
    // "--" is text, not a request.
    for (std::size_t i = 0; i < arguments_.size() && arguments_[i] != "--"; ++i) {
        if (arguments_[i] == "--baud=auto") return true;
        if (arguments_[i] == "--baud" && i + 1 < arguments_.size() && arguments_[i + 1] == "auto") return true;
    }
    return false;
}

std::string Session::CommandLineWithBaud(const std::string& rate) const
{
    std::string line = "camhost " + command_;
    bool literal = false;
    bool placed = false;
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        const std::string& a = arguments_[i];
        // Before "--", both the "--baud VALUE" pair and "--baud=VALUE" are dropped, to be replaced
        // by the new rate.
        if (!literal && a == "--baud") {
            ++i;  // and its value
            continue;
        }
        if (!literal && a.compare(0, 7, "--baud=") == 0) continue;
        // The new --baud goes just before "--" so it stays an option. With arguments 2 --baud 9600
        // -- -x and rate auto, the result is camhost serial 2 --baud auto -- -x.
        if (!literal && a == "--") {
            line += " --baud " + rate;
            placed = literal = true;
        }
        line += " " + Quoted(a);
    }
    // Without "--" the rate is appended at the end. With arguments 2 --baud=9600 id? and rate
    // 19200, the result is camhost serial 2 "id?" --baud 19200.
    if (!placed) line += " --baud " + rate;
    return line;
}

}  // namespace camhost
