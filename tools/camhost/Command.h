// camhost's commands. A command is a function over the session (the loaded plug-in)
// and its own arguments; it registers itself from its source file:
//
//   static const camhost::CommandRegistration kList{{"list", "", "Lists the cameras.", RunList}};
#pragma once

#include <string>
#include <vector>

namespace camhost {

class Session;

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the command ran and failed, or the plug-in did not load
constexpr int kExitUsage = 2;    // bad command line

struct Command {
    const char* name;
    const char* arguments;  // for the usage line, e.g. "[INDEX]"; "" for none
    const char* summary;    // one line for --help
    int (*run)(Session& session, const std::vector<std::string>& arguments);
    const char* details = "";  // further lines for "camhost COMMAND --help"
};

struct CommandRegistration {
    explicit CommandRegistration(const Command& command);
};

// Every registered command, sorted by name.
std::vector<Command> Commands();
const Command* FindCommand(const std::string& name);

}  // namespace camhost
