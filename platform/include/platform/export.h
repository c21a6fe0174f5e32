// Marks a function as an export of the shared library being built: dllexport on Windows
// (where it also stops the linker from exporting everything), default visibility on ELF
// targets whose other symbols are hidden.
#pragma once

#ifdef _WIN32
#define PLATFORM_EXPORT __declspec(dllexport)
#else
#define PLATFORM_EXPORT __attribute__((visibility("default")))
#endif
