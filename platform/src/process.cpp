/*
 * Implements the process helpers for both targets: environment edits through the C runtime, the
 * executable's folder taken from the module path or /proc/self/exe, platform library names,
 * terminal checks, and a two-stage interrupt count. On either target the installed handler calls
 * CountInterrupt, and InterruptRequested reads the atomic count it keeps.
 */
#include "platform/process.h"

#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>
#include <cstdlib>
#include <io.h>
#else
#include <unistd.h>
#include <climits>
#include <cstdlib>
#endif

#include <atomic>
#include <csignal>
#include <string>

namespace platform {

namespace {

// Written from a signal handler (or the console's handler thread), so lock-free only.
std::atomic<int> g_interrupts{0};
// A lock taken inside a signal handler could deadlock, so a target without a lock-free int atomic
// fails to build.
static_assert(std::atomic<int>::is_always_lock_free);

// The first request is remembered; the second ends the process without further clean-up.
void CountInterrupt()
{
    // fetch_add returns the earlier count. The first interrupt sees 0 and is only recorded. Any
    // later one sees 1 or more and calls _Exit, which skips atexit handlers and destructors.
    if (g_interrupts.fetch_add(1) >= 1) std::_Exit(kExitInterrupted);
}

}  // namespace

bool InterruptRequested() { return g_interrupts.load() > 0; }

#ifdef _WIN32

bool SetEnv(const std::string& name, const std::string& value)
{
    // The wide and narrow environment copies of the C runtime are kept in step by _wputenv_s.
    return _wputenv_s(Widen(name).c_str(), Widen(value).c_str()) == 0;
}

// With an empty value, _wputenv_s removes the variable instead of setting it to empty.
bool UnsetEnv(const std::string& name) { return _wputenv_s(Widen(name).c_str(), L"") == 0; }

std::string ExecutableDir()
{
    // 32768 wide characters is the longest extended-length Windows path, so any module path fits.
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // n counts the characters written, without the terminator. On failure it is 0, which leaves an
    // empty path and gives "." below.
    path.resize(n);
    std::string narrow = Narrow(path);
    auto slash = narrow.find_last_of("\\/");
    // For example, C:\tools\run.exe gives C:\tools.
    return slash == std::string::npos ? std::string(".") : narrow.substr(0, slash);
}

std::string SharedLibraryName(const std::string& base) { return base + ".dll"; }

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void InstallInterruptHandler()
{
    SetConsoleCtrlHandler(
        [](DWORD type) -> BOOL {
            // Any other console event returns FALSE, so the next handler in the chain deals with
            // it.
            if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
            CountInterrupt();
            return TRUE;
        },
        TRUE);
}

#else

bool SetEnv(const std::string& name, const std::string& value) { return setenv(name.c_str(), value.c_str(), 1) == 0; }

bool UnsetEnv(const std::string& name) { return unsetenv(name.c_str()) == 0; }

std::string ExecutableDir()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the returned length n marks the end. n <= 0 covers both
    // failure (-1) and an empty result.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string SharedLibraryName(const std::string& base) { return base + ".so"; }

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

void InstallInterruptHandler()
{
    struct sigaction action = {};
    // A captureless lambda converts to the plain function pointer that sa_handler takes.
    action.sa_handler = [](int) { CountInterrupt(); };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

#endif

}  // namespace platform
