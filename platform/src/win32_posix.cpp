#include "platform/win32.h"

#include "platform/text.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

HMODULE Open(const std::string& path)
{
    if (path.empty()) return nullptr;  // dlopen("") would hand back the main program
    return static_cast<HMODULE>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

}  // namespace

HMODULE LoadLibraryExW(const wchar_t* path, HANDLE file, DWORD flags)
{
    (void)flags;
    if (path == nullptr || file != nullptr) return nullptr;
    return Open(platform::Narrow(path));
}

HMODULE LoadLibraryA(const char* name)
{
    if (name == nullptr) return nullptr;
    return Open(name);
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (module == nullptr || name == nullptr) return nullptr;
    void* symbol = dlsym(module, name);
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    if (module == nullptr) return 0;
    return dlclose(module) == 0 ? 1 : 0;
}

wchar_t* _wgetenv(const wchar_t* name)
{
    if (name == nullptr) return nullptr;
    const char* value = std::getenv(platform::Narrow(name).c_str());
    if (value == nullptr) return nullptr;
    thread_local std::wstring result;
    result = platform::Widen(value);
    return result.data();
}
