// Process-level helpers for the tools and tests that drive the plug-in: setting the
// environment the plug-in reads, and finding the folder the running program lives in.
// Text is UTF-8 on both targets.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Sets or replaces a variable of this process's environment, as the C runtime sees it
// (so the plug-in's _wgetenv/getenv see it too). False on failure.
bool SetEnv(const std::string& name, const std::string& value);
// Removes a variable. False on failure.
bool UnsetEnv(const std::string& name);
// The folder of the running executable, without a trailing separator.
std::string ExecutableDir();
// The file name of a loadable module called `base` ("x.dll" or "x.so"; modules that are
// loaded at run time carry no "lib" prefix on either target).
std::string SharedLibraryName(const std::string& base);
// Whether the stream writes to a terminal (a console on Windows), where a line may be
// redrawn in place; false for files and pipes.
bool IsTerminal(std::FILE* stream);

// Lets a long-running command end cleanly on Ctrl-C: after this call the first SIGINT or
// SIGTERM (on Windows the console's Ctrl-C, Ctrl-Break or close) only sets a flag that
// InterruptRequested reads; a second one ends the process at once with exit status 130.
void InstallInterruptHandler();
// Whether an interrupt has arrived since InstallInterruptHandler. Safe from any thread.
bool InterruptRequested();
// The exit status of a command that ended because it was interrupted.
constexpr int kExitInterrupted = 130;

}  // namespace platform
