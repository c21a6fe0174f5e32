#include "platform/win32.h"

#include "platform/process.h"
#include "platform/text.h"

#include <dlfcn.h>
#include <link.h>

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
    std::string file(name);
    // Like Windows, a bare file name is looked for in the application's folder first, then
    // by the dynamic linker (the caller's run path, LD_LIBRARY_PATH, the system folders).
    // Looking there ourselves also keeps the rule when a sanitizer's dlopen interceptor
    // stands in for the caller and hides its run path.
    if (!file.empty() && file.find('/') == std::string::npos) {
        if (HMODULE module = Open(platform::ExecutableDir() + "/" + file)) return module;
    }
    return Open(file);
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

BOOL GetModuleHandleExA(DWORD flags, const char* name, HMODULE* module)
{
    if (module == nullptr) return 0;
    *module = nullptr;
    if (flags != 0 || name == nullptr || *name == '\0') return 0;
    struct Search {
        std::string name, path;
    } search{name, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const std::size_t slash = path.rfind('/');
            if (path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, s.name) != 0) return 0;
            s.path = path;
            return 1;
        },
        &search);
    if (search.path.empty()) return 0;
    // RTLD_NOLOAD: a reference on the loaded library, never a load of another.
    *module = static_cast<HMODULE>(dlopen(search.path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD));
    return *module != nullptr ? 1 : 0;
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
