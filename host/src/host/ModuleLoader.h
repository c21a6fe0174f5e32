// The host's own loading of plug-in libraries. Each target has its source file
// (ModuleLoaderWin32.cpp, ModuleLoaderPosix.cpp); the build compiles the one for its target.
#pragma once

#include <filesystem>

namespace zeb::host {

// A loaded library; null for none.
using LibraryHandle = struct LoadedLibrary*;
// What an export is taken as until it is cast to its own type.
using ExportedFunction = void (*)();

// Loads the library at `path` (a full path); the libraries it depends on are looked for in
// its own folder first. Null when it cannot be loaded.
LibraryHandle OpenLibrary(const std::filesystem::path& path);
// The exported function `name`; null when the library lacks it.
ExportedFunction FindExport(LibraryHandle module, const char* name);
void CloseLibrary(LibraryHandle module);

// The export `name` as a pointer to function type F; null when the library lacks it.
template <class F>
F* ResolveExport(LibraryHandle module, const char* name)
{
    return reinterpret_cast<F*>(FindExport(module, name));
}

}  // namespace zeb::host
