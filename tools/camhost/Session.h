// The plug-in as camhost holds it while a command runs: loaded from its library through
// the host's plug-in loader and initialised, exactly as the host application does.
#pragma once

#include "zeb/SharedPtr.h"
#include "zeb/String.h"
#include "zeb/cam/Interface.h"
#include "zeb/host/PluginHost.h"

#include <string>
#include <vector>

namespace camhost {

// The variable that names the grabber's GenTL producer.
constexpr const char* kCtiVariable = "EURESYS_GRABLINK_GENTL64_CTI";

class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the library and calls its zebInitPlugin. False, with a message on standard
    // error, when the library cannot be loaded.
    bool Start(const std::string& pluginPath);

    const std::string& pluginPath() const { return pluginPath_; }
    // What zebInitPlugin returned.
    bool initResult() const { return initResult_; }
    // The interfaces the plug-in registered.
    const std::vector<zeb::CString>& interfaces() const;

    // True when the plug-in registered at least one interface; otherwise says on standard
    // error why not (the producer variable unset, or the registration refused).
    bool RequireRegistration() const;
    // A new interface object of a registered name; empty, with a message, when the name
    // is unknown or the plug-in makes none. Release it before the session ends.
    zeb::TSharedPtr<zeb::cam::IInterface> CreateInterface(const zeb::CString& name) const;

    // The command line being run (the command and its own arguments), for hints that show
    // it changed.
    void SetCommandLine(const std::string& command, const std::vector<std::string>& arguments);
    // That command line as the user would type it, with "--baud RATE" in place of any
    // --baud given.
    std::string CommandLineWithBaud(const std::string& rate) const;
    // Whether that command line asks for "--baud auto".
    bool BaudAuto() const;

private:
    zeb::host::CPlugin plugin_;
    std::string command_;
    std::vector<std::string> arguments_;
    std::string pluginPath_;
    bool initResult_ = false;
};

// The producer variable's value (UTF-8); empty and `set` false when it is not set.
std::string CtiVariable(bool* set = nullptr);

}  // namespace camhost
