/*
 * Loads one plug-in library, runs its zebInitPlugin once, and unloads it again. Load resolves the
 * export; Init runs it under a process-wide mutex with the interface factory's owner set to this
 * plug-in's Impl, so the factory can tell which interfaces it registered. Unload removes those
 * registrations and closes the library. The destructor calls Unload, and so does Load before it
 * opens a new library.
 */
#include "zeb/host/PluginHost.h"

#include "cam/InterfaceFactory.h"
#include "host/ModuleLoader.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace zeb::host {

namespace {

using InitPluginFn = bool();

// Registrations are attributed to the plug-in whose zebInitPlugin runs, so plug-ins
// initialise one at a time.
std::mutex gInitMutex;

}  // namespace

struct CPlugin::Impl {
    std::string path;
    LibraryHandle module = nullptr;
    InitPluginFn* init = nullptr;
    bool initialised = false;
    bool result = false;
    std::vector<CString> registered;
};

CPlugin::CPlugin() : impl_(new Impl) {}

CPlugin::~CPlugin()
{
    Unload();
    delete impl_;
}

// Any library already held is unloaded first, along with its registrations. On failure nothing is
// stored, so loaded() is false afterwards.
bool CPlugin::Load(const std::string& path, CString* error)
{
    Unload();
    // The DLL-load-dir search wants a full path with the platform's separators.
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::u8path(path), ec);
    // When the path cannot be made absolute, it is used exactly as given.
    if (ec) full = std::filesystem::u8path(path);
    full.make_preferred();
    LibraryHandle module = OpenLibrary(full);
    if (!module) {
        if (error) error->Format("cannot load plug-in library \"%s\"", path.c_str());
        return false;
    }
    auto* init = ResolveExport<InitPluginFn>(module, "zebInitPlugin");
    if (!init) {
        CloseLibrary(module);
        if (error) error->Format("\"%s\" is not a plug-in: it does not export zebInitPlugin", path.c_str());
        return false;
    }
    impl_->path = path;
    impl_->module = module;
    impl_->init = init;
    return true;
}

bool CPlugin::loaded() const { return impl_->module != nullptr; }

const std::string& CPlugin::path() const { return impl_->path; }

bool CPlugin::Init()
{
    if (!impl_->module) return false;
    // zebInitPlugin runs at most once per Load. If it threw, initialised is already true and
    // result is still false, so a later Init returns false without running it again.
    if (impl_->initialised) return impl_->result;
    auto& factory = zeb::cam::CInterfaceFactory::Instance();
    std::lock_guard<std::mutex> lock(gInitMutex);
    // The Impl address is the owner key that NamesOwnedBy and RemoveOwnedBy use later. The
    // previous owner is put back on both paths.
    const void* previous = factory.SetOwner(impl_);
    try {
        impl_->result = impl_->init();
    } catch (...) {
        factory.SetOwner(previous);
        impl_->initialised = true;
        impl_->registered = factory.NamesOwnedBy(impl_);
        throw;
    }
    factory.SetOwner(previous);
    impl_->initialised = true;
    impl_->registered = factory.NamesOwnedBy(impl_);
    return impl_->result;
}

bool CPlugin::initialised() const { return impl_->initialised; }

const std::vector<CString>& CPlugin::registeredInterfaces() const { return impl_->registered; }

void CPlugin::Unload()
{
    if (!impl_->module) return;
    // What the plug-in registered is removed before its library is closed.
    zeb::cam::CInterfaceFactory::Instance().RemoveOwnedBy(impl_);
    CloseLibrary(impl_->module);
    impl_->module = nullptr;
    impl_->init = nullptr;
    impl_->initialised = false;
    impl_->result = false;
    impl_->registered.clear();
    impl_->path.clear();
}

}  // namespace zeb::host
