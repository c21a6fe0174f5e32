// The process's interface factory, with what the plug-in loader needs beyond the public
// interface: which plug-in registered what.
#pragma once

#include "zeb/cam/Interface.h"

#include <mutex>
#include <vector>

namespace zeb::cam {

class CInterfaceFactory : public IInterfaceFactory {
public:
    static CInterfaceFactory& Instance();

    unsigned int Count() const override;
    CString Name(unsigned int index) const override;
    TSharedPtr<IInterface> CreateInterface(const CString& name) override;
    bool RegisterInterface(const CString& name, CreateInterfaceFn create, DestroyInterfaceFn destroy) override;
    bool UnregisterInterface(const CString& name) override;

    // Registrations made while an owner is set are marked with it (the plug-in loader
    // sets itself around zebInitPlugin). Returns the previous owner.
    const void* SetOwner(const void* owner);
    std::vector<CString> NamesOwnedBy(const void* owner) const;
    void RemoveOwnedBy(const void* owner);

private:
    struct Registration {
        CString name;
        CreateInterfaceFn create;
        DestroyInterfaceFn destroy;
        const void* owner;
    };

    mutable std::mutex mutex_;
    std::vector<Registration> registrations_;
    const void* owner_ = nullptr;
};

}  // namespace zeb::cam
