// Library, system, interface and device functions.
#include "info.h"
#include "library.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace gtlsim {

namespace {

// A device setting: the [device] section first, then [system] for defaults of every device.
const simcore::Section& Pick(const simcore::Section& device, const simcore::Section& system, const char* key)
{
    return device.Find(key) ? device : system;
}

std::uint32_t ParsePixelFormat(const simcore::Section& section, const char* key, std::uint32_t fallback)
{
    auto text = section.Find(key);
    if (!text) return fallback;
    if (*text == "Mono8") return pfnc::Mono8;
    if (*text == "Mono10") return pfnc::Mono10;
    if (*text == "Mono12") return pfnc::Mono12;
    if (*text == "Mono16") return pfnc::Mono16;
    auto value = static_cast<std::uint32_t>(section.UInt(key, fallback));
    if (PixelBits(value) == 0)
        throw simcore::ConfigError(section.LineOf(key), std::string("unsupported pixel format '") + *text +
                                                            "' (Mono8, Mono10, Mono12, Mono16 or a PFNC code)");
    return value;
}

// Frames per second: a positive number, or "max" (the default) for as fast as queued buffers
// allow; 0 stands for "max" inside.
double FrameRate(const simcore::Section& section)
{
    if (section.Text("frame_rate", "max") == "max") return 0;
    const double rate = section.Real("frame_rate", 0);
    if (!std::isfinite(rate) || rate <= 0)
        throw simcore::ConfigError(section.LineOf("frame_rate"),
                                   "frame_rate must be a positive number of frames per second, or max (as fast "
                                   "as buffers are queued), not " +
                                       section.Text("frame_rate"));
    return rate;
}

std::string Hex(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

void BuildDevices(Library& lib)
{
    lib.devices.clear();
    const auto& system = lib.model.system;
    for (const auto& iface : lib.model.interfaces) {
        for (const auto& model : iface.devices) {
            auto state = std::make_unique<DeviceState>();
            const auto& s = model.settings;
            state->model = &model;
            state->interfaceId = iface.id;
            state->cameraName = iface.id + " " + model.id;
            state->frameRate = FrameRate(Pick(s, system, "frame_rate"));
            state->manualTrigger = Pick(s, system, "trigger").Text("trigger", "free") == "manual";
            state->waitForAcquisitionStart =
                Pick(s, system, "wait_for_acquisition_start").Flag("wait_for_acquisition_start", false);
            state->definesPayloadSize = Pick(s, system, "defines_payload_size").Flag("defines_payload_size", true);
            if (Pick(s, system, "payload_size").Find("payload_size"))
                state->payloadSizeOverride = Pick(s, system, "payload_size").UInt("payload_size", 0);
            state->streamCount = static_cast<std::uint32_t>(Pick(s, system, "streams").UInt("streams", 1));
            state->sensorWidth = static_cast<std::uint32_t>(Pick(s, system, "sensor_width").UInt("sensor_width", 4096));
            state->sensorHeight =
                static_cast<std::uint32_t>(Pick(s, system, "sensor_height").UInt("sensor_height", 4096));
            state->width = static_cast<std::uint32_t>(Pick(s, system, "width").UInt("width", 640));
            state->height = static_cast<std::uint32_t>(Pick(s, system, "height").UInt("height", 480));
            state->pixelFormat = ParsePixelFormat(Pick(s, system, "pixel_format"), "pixel_format", pfnc::Mono8);
            state->tapGeometry = static_cast<std::uint32_t>(Pick(s, system, "tap_geometry").UInt("tap_geometry", 0));
            if (state->width == 0 || state->width > state->sensorWidth)
                throw simcore::ConfigError(Pick(s, system, "width").LineOf("width"), "width outside the sensor");
            if (state->height == 0 || state->height > state->sensorHeight)
                throw simcore::ConfigError(Pick(s, system, "height").LineOf("height"), "height outside the sensor");
            state->urls = s.All("url");
            if (state->urls.empty())
                state->urls.push_back("local:///grabber.xml;" + Hex(reg::XmlBase) + ";" + Hex(GrabberXml().size()) +
                                      "?SchemaVersion=1.1.0");
            lib.devices.push_back(std::move(state));
        }
    }
}

GC_ERROR TransportInfo(std::int32_t cmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    switch (cmd) {
        case TL_INFO_ID:
            return WriteString("grablink_sim", piType, pBuffer, piSize);
        case TL_INFO_VENDOR:
            return WriteString("Euresys (simulated)", piType, pBuffer, piSize);
        case TL_INFO_MODEL:
            return WriteString("Grablink simulated producer", piType, pBuffer, piSize);
        case TL_INFO_VERSION:
            return WriteString("1.0", piType, pBuffer, piSize);
        case TL_INFO_TLTYPE:
            return WriteString("CL", piType, pBuffer, piSize);
        case TL_INFO_NAME:
            return WriteString("grablink_sim.cti", piType, pBuffer, piSize);
        case TL_INFO_DISPLAYNAME:
            return WriteString("Grablink (simulated)", piType, pBuffer, piSize);
        case TL_INFO_CHAR_ENCODING:
            return WriteValue<std::int32_t>(INFO_DATATYPE_INT32, 0, piType, pBuffer, piSize);
        case TL_INFO_GENTL_VER_MAJOR:
            return WriteValue<std::uint32_t>(INFO_DATATYPE_UINT32, 1, piType, pBuffer, piSize);
        case TL_INFO_GENTL_VER_MINOR:
            return WriteValue<std::uint32_t>(INFO_DATATYPE_UINT32, 5, piType, pBuffer, piSize);
        case TL_INFO_PATHNAME:
            return GC_ERR_NOT_AVAILABLE;
        default:
            return GC_ERR_NOT_IMPLEMENTED;
    }
}

GC_ERROR InterfaceInfo(const simcore::InterfaceModel& model, std::int32_t cmd, std::int32_t* piType, void* pBuffer,
                       std::size_t* piSize)
{
    switch (cmd) {
        case INTERFACE_INFO_ID:
            return WriteString(model.id, piType, pBuffer, piSize);
        case INTERFACE_INFO_DISPLAYNAME:
            return WriteString(model.settings.Text("display_name", model.id), piType, pBuffer, piSize);
        case INTERFACE_INFO_TLTYPE:
            return WriteString("CL", piType, pBuffer, piSize);
        default:
            return GC_ERR_NOT_IMPLEMENTED;
    }
}

GC_ERROR DeviceInfo(const DeviceState& state, std::int32_t cmd, std::int32_t* piType, void* pBuffer,
                    std::size_t* piSize)
{
    const auto& s = state.model->settings;
    switch (cmd) {
        case DEVICE_INFO_ID:
            return WriteString(state.model->id, piType, pBuffer, piSize);
        case DEVICE_INFO_VENDOR:
            return WriteString(s.Text("vendor", "Euresys"), piType, pBuffer, piSize);
        case DEVICE_INFO_MODEL:
            return WriteString(s.Text("model", "Grablink Full XR (simulated)"), piType, pBuffer, piSize);
        case DEVICE_INFO_TLTYPE:
            return WriteString("CL", piType, pBuffer, piSize);
        case DEVICE_INFO_DISPLAYNAME:
            return WriteString(state.interfaceId + " " + state.model->id, piType, pBuffer, piSize);
        case DEVICE_INFO_ACCESS_STATUS:
            return WriteValue<std::int32_t>(
                INFO_DATATYPE_INT32, state.open ? DEVICE_ACCESS_STATUS_OPEN_READWRITE : DEVICE_ACCESS_STATUS_READWRITE,
                piType, pBuffer, piSize);
        case DEVICE_INFO_SERIAL_NUMBER:
            return WriteString(s.Text("serial_number", "SIM-0000"), piType, pBuffer, piSize);
        case DEVICE_INFO_VERSION:
            return WriteString("1.0", piType, pBuffer, piSize);
        case DEVICE_INFO_TIMESTAMP_FREQUENCY:
            return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, 1000000000ull, piType, pBuffer, piSize);
        case DEVICE_INFO_USER_DEFINED_NAME:
            return GC_ERR_NOT_AVAILABLE;
        default:
            return GC_ERR_NOT_IMPLEMENTED;
    }
}

// The ID size protocol, with the hostile modes that tests can switch on per function:
// size_zero (the size query reports 0), size_grows (the second call finds its buffer too small
// again), size_shrinks (the second call writes a shorter ID than announced).
GC_ERROR WriteId(Call& call, const std::string& id, std::uint64_t index, char* buffer, std::size_t* size)
{
    if (size == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "size pointer is null");
    Library& lib = Lib();
    std::size_t needed = id.size() + 1;
    if (buffer == nullptr) {
        *size = lib.HasMode(call.function(), "size_zero", index) ? 0 : needed;
        call.SizeOut(size);
        return GC_ERR_SUCCESS;
    }
    if (lib.HasMode(call.function(), "size_grows", index)) {
        *size = needed + 1;
        call.SizeOut(size);
        return call.Fail(GC_ERR_BUFFER_TOO_SMALL, "the ID grew");
    }
    if (*size < needed) {
        *size = needed;
        call.SizeOut(size);
        return call.Fail(GC_ERR_BUFFER_TOO_SMALL, "buffer too small for the ID");
    }
    std::string written = id;
    if (lib.HasMode(call.function(), "size_shrinks", index) && !written.empty()) written.pop_back();
    std::memcpy(buffer, written.c_str(), written.size() + 1);
    *size = written.size() + 1;
    call.SizeOut(size).Text("id", written.c_str(), written.size());
    return GC_ERR_SUCCESS;
}

}  // namespace

// ---- Library --------------------------------------------------------------------------

GC_ERROR GCGetInfo(std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    Call call("GCGetInfo");
    call.Int("cmd", iInfoCmd).SizeIn(piSize);
    return Run(call, [&] { return TransportInfo(iInfoCmd, piType, pBuffer, piSize); });
}

GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, std::size_t* piSize)
{
    Call call("GCGetLastError");
    call.SizeIn(piSize);
    GC_ERROR code = GC_ERR_SUCCESS;
    std::string text;
    GetLastError(code, text);  // read before this call's own outcome is recorded
    return Run(call, [&]() -> GC_ERROR {
        if (!Lib().initialized) return call.Fail(GC_ERR_NOT_INITIALIZED, kNotInitialized);
        if (piErrorCode == nullptr || piSize == nullptr) return GC_ERR_INVALID_PARAMETER;
        *piErrorCode = code;
        std::int32_t type = 0;
        GC_ERROR status = WriteString(text, &type, sErrText, piSize);
        call.Int("code", code).SizeOut(piSize);
        return status;
    });
}

GC_ERROR GCInitLib()
{
    Call call("GCInitLib");
    Library& lib = Lib();
    // Faults are checked after the configuration is read, so that the configuration can make
    // GCInitLib itself fail.
    GC_ERROR status;
    try {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (lib.initialized) {
            status = call.Fail(GC_ERR_RESOURCE_IN_USE, "GCInitLib called twice");
        } else {
            try {
                const simcore::Config config = simcore::Config::Load();
                lib.model = simcore::Model::From(config);
                config.ReportWarnings("grablink_sim");
                {
                    std::lock_guard<std::mutex> rules(lib.rulesMutex);
                    lib.configRules = lib.model.FaultsFor("producer");
                }
                lib.ApplyRules();
                BuildDevices(lib);
                status = GC_ERR_SUCCESS;
            } catch (const simcore::ConfigError& e) {
                simcore::ReportOnce("grablink_sim", e.what());
                lib.devices.clear();
                lib.model = simcore::Model{};
                status = call.Fail(GC_ERR_INVALID_PARAMETER, e.what());
            }
            if (status == GC_ERR_SUCCESS) {
                if (auto fault = call.Fault()) {
                    status = call.Fail(*fault, "injected fault");
                    lib.devices.clear();
                }
            }
            if (status == GC_ERR_SUCCESS) {
                lib.initialized = true;
                ++lib.initCount;
                lib.epoch = std::chrono::steady_clock::now();
                lib.orphans.clear();
                lib.events.clear();
            }
        }
    } catch (const std::exception& e) {
        status = call.Fail(GC_ERR_ERROR, e.what());
    }
    return call.Done(status);
}

GC_ERROR GCCloseLib()
{
    Call call("GCCloseLib");
    Library& lib = Lib();
    return Run(call, [&]() -> GC_ERROR {
        std::vector<std::string> leaks;
        {
            std::lock_guard<std::mutex> lock(lib.mutex);
            if (!lib.initialized) return call.Fail(GC_ERR_NOT_INITIALIZED, kNotInitialized);
            if (lib.system) {
                leaks.push_back("system " + simcore::FormatHandle(lib.system->handle));
                for (auto& iface : lib.system->interfaces) {
                    leaks.push_back("interface " + simcore::FormatHandle(iface->handle) + " " +
                                    simcore::FormatText(iface->model->id.c_str(), iface->model->id.size()));
                    lib.CloseInterface(iface, leaks);
                }
                lib.handles.erase(lib.system->handle);
                lib.system.reset();
            }
        }
        // Every pending wait ends now, whatever the hostile modes say: the library is about to
        // go away under the waiting threads.
        lib.ReleaseWaits();
        {
            std::unique_lock<std::mutex> lock(lib.waitMutex);
            lib.waitChanged.wait_for(lock, std::chrono::seconds(10), [&] { return lib.pendingWaits == 0; });
        }
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.handles.clear();
        lib.events.clear();
        lib.devices.clear();
        lib.leaks = std::move(leaks);
        lib.lastOrphans = std::move(lib.orphans);
        lib.orphans.clear();
        lib.initialized = false;
        call.Num("leaks", lib.leaks.size());
        return GC_ERR_SUCCESS;
    });
}

// ---- System ---------------------------------------------------------------------------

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
        for (auto& iface : system->interfaces) {
            lib.orphans.push_back("interface " + simcore::FormatHandle(iface->handle) + " " +
                                  simcore::FormatText(iface->model->id.c_str(), iface->model->id.size()));
            lib.CloseInterface(iface, lib.orphans);
        }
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
            if (model.id != sIfaceID) continue;
            for (const auto& open : system->interfaces)
                if (open->index == i) return call.Fail(GC_ERR_RESOURCE_IN_USE, "interface already open");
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
        if (pbChanged != nullptr) *pbChanged = 0;  // the topology is fixed for a session
        return GC_ERR_SUCCESS;
    });
}

// ---- Interface ------------------------------------------------------------------------

GC_ERROR IFClose(IF_HANDLE hIface)
{
    Call call("IFClose");
    call.Handle("hIface", hIface);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        Library& lib = Lib();
        lib.CloseInterface(iface, lib.orphans);
        auto& list = lib.system->interfaces;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == iface) {
                list.erase(it);
                break;
            }
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR IFGetInfo(IF_HANDLE hIface, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    Call call("IFGetInfo");
    call.Handle("hIface", hIface).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        return InterfaceInfo(*iface->model, iInfoCmd, piType, pBuffer, piSize);
    });
}

GC_ERROR IFGetNumDevices(IF_HANDLE hIface, std::uint32_t* piNumDevices)
{
    Call call("IFGetNumDevices");
    call.Handle("hIface", hIface);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        if (piNumDevices == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *piNumDevices = static_cast<std::uint32_t>(iface->model->devices.size());
        call.Num("count", *piNumDevices);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR IFGetDeviceID(IF_HANDLE hIface, std::uint32_t iIndex, char* sIDeviceID, std::size_t* piSize)
{
    Call call("IFGetDeviceID");
    call.Handle("hIface", hIface).Num("index", iIndex).Text("buffer", sIDeviceID ? "buffer" : nullptr).SizeIn(piSize);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        if (iIndex >= iface->model->devices.size()) return call.Fail(GC_ERR_INVALID_INDEX, "no device at this index");
        return WriteId(call, iface->model->devices[iIndex].id, iIndex, sIDeviceID, piSize);
    });
}

GC_ERROR IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, std::uint64_t iTimeout)
{
    Call call("IFUpdateDeviceList");
    call.Handle("hIface", hIface).Num("timeout", iTimeout);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>&) -> GC_ERROR {
        if (pbChanged != nullptr) *pbChanged = 0;
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, std::int32_t iInfoCmd, std::int32_t* piType,
                         void* pBuffer, std::size_t* piSize)
{
    Call call("IFGetDeviceInfo");
    call.Handle("hIface", hIface).Text("id", sDeviceID).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        Library& lib = Lib();
        if (sDeviceID == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "ID is null");
        const auto& devices = iface->model->devices;
        for (std::size_t j = 0; j < devices.size(); ++j)
            if (devices[j].id == sDeviceID)
                return DeviceInfo(*lib.State(iface->index, j), iInfoCmd, piType, pBuffer, piSize);
        return call.Fail(GC_ERR_INVALID_ID, "no device with this ID");
    });
}

GC_ERROR IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, std::int32_t iOpenFlag, DEV_HANDLE* phDevice)
{
    Call call("IFOpenDevice");
    call.Handle("hIface", hIface).Text("id", sDeviceID).Int("flags", iOpenFlag).HandsBack("hDevice_out", phDevice);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>& iface) -> GC_ERROR {
        Library& lib = Lib();
        if (sDeviceID == nullptr || phDevice == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "null argument");
        if (iOpenFlag < DEVICE_ACCESS_READONLY || iOpenFlag > DEVICE_ACCESS_EXCLUSIVE)
            return call.Fail(GC_ERR_INVALID_PARAMETER, "unsupported access flags");
        const auto& devices = iface->model->devices;
        for (std::size_t j = 0; j < devices.size(); ++j) {
            if (devices[j].id != sDeviceID) continue;
            DeviceState* state = lib.State(iface->index, j);
            // One open at a time: the grabber port belongs to whoever opened it.
            if (state->open) return call.Fail(GC_ERR_RESOURCE_IN_USE, "device already open");
            auto device = std::make_shared<Device>(lib.NewHandle(), iface.get(), state);
            device->port = std::make_shared<Port>(lib.NewHandle(), state, device.get());
            state->open = true;
            iface->devices.push_back(device);
            lib.handles[device->handle] = device;
            lib.handles[device->port->handle] = device->port;
            *phDevice = device->handle;
            call.Handle("hDevice_out", *phDevice);
            return GC_ERR_SUCCESS;
        }
        return call.Fail(GC_ERR_INVALID_ID, "no device with this ID");
    });
}

GC_ERROR IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem)
{
    Call call("IFGetParentTL");
    call.Handle("hIface", hIface);
    return RunOn<Interface>(call, hIface, Kind::Interface, [&](const std::shared_ptr<Interface>&) -> GC_ERROR {
        Library& lib = Lib();
        if (phSystem == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *phSystem = lib.system->handle;
        return GC_ERR_SUCCESS;
    });
}

// ---- Device ---------------------------------------------------------------------------

GC_ERROR DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice)
{
    Call call("DevGetPort");
    call.Handle("hDevice", hDevice).HandsBack("hPort_out", phRemoteDevice);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        if (phRemoteDevice == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *phRemoteDevice = device->port->handle;
        call.Handle("hPort_out", *phRemoteDevice);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DevGetNumDataStreams(DEV_HANDLE hDevice, std::uint32_t* piNumDataStreams)
{
    Call call("DevGetNumDataStreams");
    call.Handle("hDevice", hDevice);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        if (piNumDataStreams == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *piNumDataStreams = device->state->streamCount;
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DevGetDataStreamID(DEV_HANDLE hDevice, std::uint32_t iIndex, char* sDataStreamID, std::size_t* piSize)
{
    Call call("DevGetDataStreamID");
    call.Handle("hDevice", hDevice)
        .Num("index", iIndex)
        .Text("buffer", sDataStreamID ? "buffer" : nullptr)
        .SizeIn(piSize);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        if (iIndex >= device->state->streamCount)
            return call.Fail(GC_ERR_INVALID_INDEX, "no data stream at this index");
        return WriteId(call, "Stream" + std::to_string(iIndex), iIndex, sDataStreamID, piSize);
    });
}

GC_ERROR DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream)
{
    Call call("DevOpenDataStream");
    call.Handle("hDevice", hDevice).Text("id", sDataStreamID).HandsBack("hStream_out", phDataStream);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        Library& lib = Lib();
        if (sDataStreamID == nullptr || phDataStream == nullptr)
            return call.Fail(GC_ERR_INVALID_PARAMETER, "null argument");
        bool known = false;
        for (std::uint32_t i = 0; i < device->state->streamCount; ++i)
            if ("Stream" + std::to_string(i) == sDataStreamID) known = true;
        if (!known) return call.Fail(GC_ERR_INVALID_ID, "no data stream with this ID");
        for (const auto& open : device->streams)
            if (open->id == sDataStreamID) return call.Fail(GC_ERR_RESOURCE_IN_USE, "data stream already open");
        auto stream = std::make_shared<Stream>(lib.NewHandle(), sDataStreamID, device->state, device.get());
        device->streams.push_back(stream);
        lib.handles[stream->handle] = stream;
        *phDataStream = stream->handle;
        call.Handle("hStream_out", *phDataStream);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DevGetInfo(DEV_HANDLE hDevice, std::int32_t iInfoCmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    Call call("DevGetInfo");
    call.Handle("hDevice", hDevice).Int("cmd", iInfoCmd).SizeIn(piSize);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        return DeviceInfo(*device->state, iInfoCmd, piType, pBuffer, piSize);
    });
}

GC_ERROR DevClose(DEV_HANDLE hDevice)
{
    Call call("DevClose");
    call.Handle("hDevice", hDevice);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        Library& lib = Lib();
        lib.CloseDevice(device, lib.orphans);
        auto& list = device->parent->devices;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == device) {
                list.erase(it);
                break;
            }
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface)
{
    Call call("DevGetParentIF");
    call.Handle("hDevice", hDevice);
    return RunOn<Device>(call, hDevice, Kind::Device, [&](const std::shared_ptr<Device>& device) -> GC_ERROR {
        if (phIface == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "output is null");
        *phIface = device->parent->handle;
        return GC_ERR_SUCCESS;
    });
}

}  // namespace gtlsim
