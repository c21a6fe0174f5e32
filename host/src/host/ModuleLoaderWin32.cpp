// Plug-in loading on Windows: the library's own folder is searched for its dependencies
// (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR), then the default folders.
#include "host/ModuleLoader.h"

#include <windows.h>

namespace zeb::host {

LibraryHandle OpenLibrary(const std::filesystem::path& path)
{
    if (path.empty()) return nullptr;
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    return reinterpret_cast<LibraryHandle>(module);
}

ExportedFunction FindExport(LibraryHandle module, const char* name)
{
    if (module == nullptr || name == nullptr) return nullptr;
    // FARPROC -> void(*)() is the one generic function-pointer cast.
    return reinterpret_cast<ExportedFunction>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

void CloseLibrary(LibraryHandle module)
{
    if (module != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

}  // namespace zeb::host
