// The Windows calls that the plug-in makes to load libraries and read its environment.
//
// On Windows these are the real ones from <windows.h> and the C runtime. Elsewhere a small
// layer over dlopen/dlsym/dlclose/getenv provides the same names with the same meanings:
// a wide path is converted to UTF-8, the load flags are accepted, and a missing file or
// symbol gives a null result. This is the only header with a platform switch.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <cstdlib>

#else

#include <cstdint>

using HMODULE = struct PlatformModule*;
using FARPROC = void (*)();
using BOOL = int;
using DWORD = std::uint32_t;
using HANDLE = void*;

constexpr DWORD LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x00000100;
constexpr DWORD LOAD_LIBRARY_SEARCH_DEFAULT_DIRS = 0x00001000;

// Loads a library by full path. `file` must be null; `flags` are accepted (the library's
// own dependencies are found through its run path, the closest match to the DLL-load-dir rule).
HMODULE LoadLibraryExW(const wchar_t* path, HANDLE file, DWORD flags);
// Loads a library by file name through the default search: a bare name in the executable's
// folder first (as Windows does), then through the dynamic linker's search.
HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// Finds a library that this process has loaded, by its file name (the last part of the path
// it was loaded by), and takes a reference on it that FreeLibrary gives back. `flags` must be
// 0. False, with *module null, when no such library is loaded.
BOOL GetModuleHandleExA(DWORD flags, const char* name, HMODULE* module);
// The value of a variable as a wide string, or null when it is not set. The pointer stays
// valid until the calling thread's next call.
wchar_t* _wgetenv(const wchar_t* name);

#endif

namespace platform {

// Resolves an export as a pointer to function type F; null when the library lacks it.
template <class F>
F* resolve(HMODULE module, const char* name)
{
    FARPROC proc = GetProcAddress(module, name);
    // FARPROC -> void(*)() is the one generic function-pointer cast; from there to F*.
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace platform
