// The system module's functions (TL...): opening and closing it, its information and its
// interfaces.
#include "library.h"
#include "module_info.h"

namespace gtlsim {

// Opens the one system module. The check of lib.system runs under lib.mutex, so a second open
// before TLClose fails with GC_ERR_RESOURCE_IN_USE. The initialization check comes before the null
// check, so an uninitialized library given a null phTL reports GC_ERR_NOT_INITIALIZED.
GC_ERROR TLOpen(TL_HANDLE* phTL)
{
    Call call("TLOpen");
    call.HandsBack("hTL_out", phTL);
    return Run(call, [&]() -> GC_ERROR {
        Library& lib = Lib();
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (!lib.initialized) return call.Fail(GC_ERR_NOT_INITIALIZED, kNotInitialized);
        if (phTL == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "phTL is null");
        if (lib.system) return call.Fail(GC_ERR_RESOURCE_IN_USE, "the system module is already open");
        lib.system = std::make_shared<System>(Kind::System, lib.NewHandle());
        // The handle goes into lib.handles, the map that TLClose erases from and that
        // gtlsim_open_objects counts. The same object is held by both lib.system and this map.
        lib.handles[lib.system->handle] = lib.system;
        *phTL = lib.system->handle;
        call.Handle("hTL_out", *phTL);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR TLClose(TL_HANDLE hTL)
{
    Call call("TLClose");
    call.Handle("hTL", hTL);
    return RunOn<System>(call, hTL, Kind::System, [&](const std::shared_ptr<System>& system) -> GC_ERROR {
        Library& lib = Lib();
        // Closes every interface still open under this system. Each is first recorded in
        // lib.orphans by its handle and formatted ID, and the same list goes to CloseInterface for
        // whatever it releases in turn.
        for (auto& iface : system->interfaces) {
            lib.orphans.push_back("interface " + simcore::FormatHandle(iface->handle) + " " +
                                  simcore::FormatText(iface->model->id.c_str(), iface->model->id.size()));
            lib.CloseInterface(iface, lib.orphans);
        }
        // The list is cleared after the loop rather than inside it, so the range-for never walks a
        // vector that is changing. Resetting lib.system below is what lets the next TLOpen pass
        // its "already open" check.
        system->interfaces.clear();
        lib.handles.erase(hTL);
        lib.system.reset();
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR TLGetInfo(TL_HANDLE hTL, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    Call call("TLGetInfo");
    call.Handle("hTL", hTL).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOn<System>(call, hTL, Kind::System, [&](const std::shared_ptr<System>&) -> GC_ERROR {
        // The system object is needed only to check the handle; the answer comes from
        // TransportInfo alone.
        return TransportInfo(iInfoCmd, piType, pBuffer, piSize);
    });
}

GC_ERROR TLGetNumInterfaces(TL_HANDLE hTL, std::uint32_t* piNumIfaces)
{
    Call call("TLGetNumInterfaces");
    call.Handle("hTL", hTL);
    return RunOn<System>(call, hTL, Kind::System, [&](const std::shared_ptr<System>&) -> GC_ERROR {
        Library& lib = Lib();
        if (piNumIfaces == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *piNumIfaces = static_cast<std::uint32_t>(lib.model.interfaces.size());
        call.Num("count", *piNumIfaces);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR TLGetInterfaceID(TL_HANDLE hTL, std::uint32_t iIndex, char* sID, std::size_t* piSize)
{
    Call call("TLGetInterfaceID");
    call.Handle("hTL", hTL).Num("index", iIndex).Text("buffer", sID ? "buffer" : nullptr).SizeIn(piSize);
    return RunOn<System>(call, hTL, Kind::System, [&](const std::shared_ptr<System>&) -> GC_ERROR {
        Library& lib = Lib();
        // Valid indexes run from 0 to the count minus one. With two interfaces, 0 and 1 reach
        // WriteId and 2 fails with GC_ERR_INVALID_INDEX.
        if (iIndex >= lib.model.interfaces.size()) return call.Fail(GC_ERR_INVALID_INDEX, "no interface at this index");
        return WriteId(call, lib.model.interfaces[iIndex].id, iIndex, sID, piSize);
    });
}

GC_ERROR TLGetInterfaceInfo(TL_HANDLE hTL, const char* sIfaceID, std::int32_t iInfoCmd, std::int32_t* piType,
                            void* pBuffer, std::size_t* piSize)
{
    Call call("TLGetInterfaceInfo");
    call.Handle("hTL", hTL).Text("id", sIfaceID).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOn<System>(call, hTL, Kind::System, [&](const std::shared_ptr<System>&) -> GC_ERROR {
        Library& lib = Lib();
        if (sIfaceID == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "ID is null");
        // Matches the ID exactly against the model, so the interface does not have to be open. If
        // two entries share an ID, the first one answers.
        for (const auto& iface : lib.model.interfaces)
            if (iface.id == sIfaceID) return InterfaceInfo(iface, iInfoCmd, piType, pBuffer, piSize);
        return call.Fail(GC_ERR_INVALID_ID, "no interface with this ID");
    });
}

GC_ERROR TLOpenInterface(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface)
{
    Call call("TLOpenInterface");
    call.Handle("hTL", hTL).Text("id", sIfaceID).HandsBack("hIface_out", phIface);
    return RunOn<System>(call, hTL, Kind::System, [&](const std::shared_ptr<System>& system) -> GC_ERROR {
        Library& lib = Lib();
        if (sIfaceID == nullptr || phIface == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "null argument");
        for (std::size_t i = 0; i < lib.model.interfaces.size(); ++i) {
            const auto& model = lib.model.interfaces[i];
            // Only the first model entry with this ID is ever considered, since every path below
            // returns. Whether it is already open is checked by its index in the model, not by its
            // ID.
            if (model.id != sIfaceID) continue;
            for (const auto& open : system->interfaces)
                if (open->index == i) return call.Fail(GC_ERR_RESOURCE_IN_USE, "interface already open");
            // The interface keeps a pointer to its entry in lib.model.interfaces, so that vector
            // must not be resized while any interface is open.
            auto iface = std::make_shared<Interface>(lib.NewHandle(), i, &model);
            system->interfaces.push_back(iface);
            lib.handles[iface->handle] = iface;
            *phIface = iface->handle;
            call.Handle("hIface_out", *phIface);
            return GC_ERR_SUCCESS;
        }
        return call.Fail(GC_ERR_INVALID_ID, "no interface with this ID");
    });
}

GC_ERROR TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t* pbChanged, std::uint64_t iTimeout)
{
    Call call("TLUpdateInterfaceList");
    call.Handle("hTL", hTL).Num("timeout", iTimeout);
    return RunOn<System>(call, hTL, Kind::System, [&](const std::shared_ptr<System>&) -> GC_ERROR {
        // Always reports no change and returns at once, whatever the timeout. A null pbChanged is
        // accepted.
        if (pbChanged != nullptr) *pbChanged = 0;  // the topology is fixed for a session
        return GC_ERR_SUCCESS;
    });
}

}  // namespace gtlsim
