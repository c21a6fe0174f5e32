// Plug-in loading on ELF targets, over the dynamic linker. A plug-in finds the libraries it
// depends on through its run path, the closest match to Windows' search of the DLL's folder.
#include "host/ModuleLoader.h"

#include <dlfcn.h>

namespace zeb::host {

LibraryHandle OpenLibrary(const std::filesystem::path& path)
{
    if (path.empty()) return nullptr;  // dlopen("") would hand back the main program
    return static_cast<LibraryHandle>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

ExportedFunction FindExport(LibraryHandle module, const char* name)
{
    if (module == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<ExportedFunction>(dlsym(module, name));
}

void CloseLibrary(LibraryHandle module)
{
    if (module != nullptr) dlclose(module);
}

}  // namespace zeb::host
