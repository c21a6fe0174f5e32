// The host's side of plug-ins: load a plug-in library, let it register its camera
// interfaces, and unload it again.
#pragma once

#include "zeb/String.h"

#include <string>
#include <vector>

namespace zeb::host {

// One loaded plug-in library. Not copyable; unloads in its destructor.
//
// Every interface object created from the plug-in's registrations must be released
// before Unload: their destroy routines live in the library.
class CPlugin {
public:
    CPlugin();
    ~CPlugin();
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;

    // Loads the library at `path` (UTF-8) the way the host does (LoadLibraryExW with the
    // library's own folder searched for its dependencies) and finds zebInitPlugin. False,
    // with the reason in `error`, when the file does not load or lacks the export.
    bool Load(const std::string& path, CString* error = nullptr);
    bool loaded() const;
    const std::string& path() const;

    // Calls the plug-in's zebInitPlugin once and returns its result; the names of the
    // interfaces it registered during the call are kept. A second call returns the first
    // call's result without calling again. False when nothing is loaded.
    bool Init();
    bool initialised() const;
    const std::vector<CString>& registeredInterfaces() const;

    // Removes the plug-in's registrations from the interface factory and frees the
    // library. Nothing when nothing is loaded.
    void Unload();

private:
    struct Impl;
    Impl* impl_;
};

// How many times the process has fetched the interface factory (zeb::cam::interfaceFactory).
unsigned long long InterfaceFactoryFetchCount();

// How many interface objects (zeb::cam::IInterface, of any plug-in) exist now:
// constructed and not yet destroyed.
unsigned long long LiveInterfaceCount();

}  // namespace zeb::host
