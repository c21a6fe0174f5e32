// camhost: a command-line host for the camera plug-in. It loads the plug-in the way the
// host application does and drives it through the host's framework.
#include "Command.h"
#include "Session.h"

#include "platform/process.h"
#include "zeb/Log.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The plug-in's log lines (and the framework's) go to standard error, marked, so that
// they stand apart from a command's results on standard output.
class StderrSink : public zeb::ILogSink {
public:
    void Write(const char* line) override
    {
        std::fprintf(stderr, "[log] %s\n", line);
        std::fflush(stderr);
    }
};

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
                 "  -h, --help      show this help; \"camhost COMMAND --help\" shows a command's\n"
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
                 "2 bad command line.\n",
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

}  // namespace

int main(int argc, char** argv)
{
    std::string pluginPath = DefaultPluginPath();
    bool verbose = false;
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            PrintUsage(stdout);
            return camhost::kExitOk;
        } else if (std::strcmp(arg, "--verbose") == 0) {
            verbose = true;
        } else if (std::strcmp(arg, "--plugin") == 0) {
            if (i + 1 >= argc) return UsageError("%s needs a path", arg);
            pluginPath = argv[++i];
        } else if (std::strncmp(arg, "--plugin=", 9) == 0) {
            pluginPath = arg + 9;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return UsageError("unknown option %s", arg);
        } else {
            break;
        }
    }
    if (i >= argc) {
        PrintUsage(stderr);
        return camhost::kExitUsage;
    }
    const std::string name = argv[i++];
    const camhost::Command* command = camhost::FindCommand(name);
    if (!command) return UsageError("unknown command \"%s\"", name.c_str());
    std::vector<std::string> arguments(argv + i, argv + argc);
    for (const std::string& a : arguments) {
        if (a == "--help" || a == "-h") {
            PrintCommandHelp(*command);
            return camhost::kExitOk;
        }
    }
    if (pluginPath.empty()) return UsageError("%s", "the plug-in path is empty");

    StderrSink sink;
    zeb::logger()->setSink(&sink);
    zeb::logger()->setVerbose(verbose);
    int result = camhost::kExitFailure;
    {
        camhost::Session session;
        if (session.Start(pluginPath)) result = command->run(session, arguments);
    }  // the plug-in is unloaded here, after everything it made is gone
    zeb::logger()->setSink(nullptr);
    return result;
}
