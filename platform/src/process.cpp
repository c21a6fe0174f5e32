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

#include <string>

namespace platform {

#ifdef _WIN32

bool SetEnv(const std::string& name, const std::string& value)
{
    // The wide and narrow environment copies of the C runtime are kept in step by _wputenv_s.
    return _wputenv_s(Widen(name).c_str(), Widen(value).c_str()) == 0;
}

bool UnsetEnv(const std::string& name) { return _wputenv_s(Widen(name).c_str(), L"") == 0; }

std::string ExecutableDir()
{
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    std::string narrow = Narrow(path);
    auto slash = narrow.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : narrow.substr(0, slash);
}

std::string SharedLibraryName(const std::string& base) { return base + ".dll"; }

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

#else

bool SetEnv(const std::string& name, const std::string& value) { return setenv(name.c_str(), value.c_str(), 1) == 0; }

bool UnsetEnv(const std::string& name) { return unsetenv(name.c_str()) == 0; }

std::string ExecutableDir()
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string SharedLibraryName(const std::string& base) { return base + ".so"; }

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

#endif

}  // namespace platform
