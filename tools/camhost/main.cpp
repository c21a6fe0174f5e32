// camhost: a command-line host for the camera plug-in. It loads the plug-in the way the
// host application does and drives it through the host's framework.
#include "Command.h"
#include "Console.h"
#include "Session.h"

#include "platform/process.h"
#include "zeb/Log.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string DefaultPluginPath()
{
    return (std::filesystem::u8path(platform::ExecutableDir()) /
            std::filesystem::u8path(platform::SharedLibraryName("deziduEuresysGrablink")))
        .u8string();
}

void PrintUsage(std::FILE* to)
{
    std::fprintf(to,
                 "Usage: camhost [OPTIONS] COMMAND [ARGUMENTS]\n"
                 "\n"
                 "Loads the camera plug-in as the host application does and runs COMMAND.\n"
                 "\n"
                 "Options:\n"
                 "  --plugin PATH   plug-in library to load (default: %s)\n"
                 "  --verbose       switch the host log's verbose lines on\n"
                 "  -h, --help      show this help; \"camhost COMMAND --help\" shows a command's own\n"
                 "--plugin and --verbose may also follow the command. \"--\" ends the options: every\n"
                 "argument after it is the command's own, even one that starts with \"-\".\n"
                 "\n"
                 "Commands:\n",
                 DefaultPluginPath().c_str());
    for (const camhost::Command& c : camhost::Commands()) {
        std::string head = std::string(c.name) + (*c.arguments ? std::string(" ") + c.arguments : "");
        // A long usage line gets its summary on a line of its own, so the summaries stay aligned.
        if (head.size() <= 22) std::fprintf(to, "  %-22s %s\n", head.c_str(), c.summary);
        else std::fprintf(to, "  %s\n  %-22s %s\n", head.c_str(), "", c.summary);
    }
    std::fprintf(to,
                 "\n"
                 "Environment:\n"
                 "  %s   path of the grabber's GenTL producer (.cti); without it the\n"
                 "                                 plug-in registers nothing\n"
                 "\n"
                 "Log lines of the plug-in and the host appear on standard error, marked \"[log]\".\n"
                 "Exit status: 0 success, 1 failure (including a plug-in that registered nothing),\n"
                 "2 bad command line, 130 interrupted (Ctrl-C).\n",
                 camhost::kCtiVariable);
}

void PrintCommandHelp(const camhost::Command& c)
{
    std::printf("Usage: camhost [OPTIONS] %s%s%s\n\n%s\n", c.name, *c.arguments ? " " : "", c.arguments, c.summary);
    if (*c.details) std::printf("\n%s\n", c.details);
}

int UsageError(const char* format, const char* argument)
{
    std::fprintf(stderr, "camhost: ");
    std::fprintf(stderr, format, argument);
    std::fprintf(stderr, "\nRun \"camhost --help\" for the usage.\n");
    return camhost::kExitUsage;
}

// The global options, before the command or after it.
struct GlobalOptions {
    std::string pluginPath = DefaultPluginPath();
    bool verbose = false;
};

// Takes a global option at arguments[i] (and its value), advancing i past what it used.
// 1: taken; 0: not a global option; 2: a bad one (reported).
int TakeGlobalOption(const std::vector<std::string>& arguments, std::size_t& i, GlobalOptions& options)
{
    const std::string& arg = arguments[i];
    if (arg == "--verbose") {
        options.verbose = true;
    } else if (arg == "--plugin") {
        if (i + 1 >= arguments.size()) {
            UsageError("%s needs a path", arg.c_str());
            return 2;
        }
        options.pluginPath = arguments[++i];
    } else if (arg.compare(0, 9, "--plugin=") == 0) {
        options.pluginPath = arg.substr(9);
    } else {
        return 0;
    }
    ++i;
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> all(argv + 1, argv + argc);
    GlobalOptions options;
    std::size_t i = 0;
    while (i < all.size()) {
        const std::string& arg = all[i];
        if (arg == "-h" || arg == "--help") {
            PrintUsage(stdout);
            return camhost::kExitOk;
        }
        const int taken = TakeGlobalOption(all, i, options);
        if (taken == 2) return camhost::kExitUsage;
        if (taken == 1) continue;
        if (arg.size() > 1 && arg[0] == '-') return UsageError("unknown option %s", arg.c_str());
        break;
    }
    if (i >= all.size()) {
        PrintUsage(stderr);
        return camhost::kExitUsage;
    }
    const std::string name = all[i++];
    const camhost::Command* command = camhost::FindCommand(name);
    if (!command) return UsageError("unknown command \"%s\"", name.c_str());
    // The command's own arguments; global options among them are taken out (up to "--",
    // after which everything is the command's).
    std::vector<std::string> arguments;
    bool literal = false;
    while (i < all.size()) {
        const std::string& arg = all[i];
        if (!literal) {
            if (arg == "--help" || arg == "-h") {
                PrintCommandHelp(*command);
                return camhost::kExitOk;
            }
            const int taken = TakeGlobalOption(all, i, options);
            if (taken == 2) return camhost::kExitUsage;
            if (taken == 1) continue;
            literal = arg == "--";
        }
        arguments.push_back(arg);
        ++i;
    }
    const std::string& pluginPath = options.pluginPath;
    const bool verbose = options.verbose;
    if (pluginPath.empty()) return UsageError("%s", "the plug-in path is empty");

    camhost::LogSink sink;
    zeb::logger()->setSink(&sink);
    zeb::logger()->setVerbose(verbose);
    int result = camhost::kExitFailure;
    {
        camhost::Session session;
        session.SetCommandLine(name, arguments);
        if (session.Start(pluginPath)) result = command->run(session, arguments);
    }  // the plug-in is unloaded here, after everything it made is gone
    zeb::logger()->setSink(nullptr);
    return result;
}
