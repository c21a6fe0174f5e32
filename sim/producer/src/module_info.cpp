/*
 * Answers the GenTL info queries for the transport layer, an interface and a device. Each command
 * maps to a fixed string, a model setting with a fallback, or a fixed number, and WriteString or
 * WriteValue hands that value out through the caller's type, buffer and size pointers. Commands
 * with no value here return GC_ERR_NOT_AVAILABLE, and unknown ones return GC_ERR_NOT_IMPLEMENTED.
 * WriteId runs the two-call size protocol for IDs. When the library reports a hostile mode for the
 * calling function and index, it distorts the size it reports or the ID it writes.
 */
#include "module_info.h"

#include "info.h"
#include "library.h"

#include <cstring>

namespace gtlsim {

// Reads no module state: every answer is a literal or a library-wide constant.
GC_ERROR TransportInfo(std::int32_t cmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize)
{
    switch (cmd) {
        case TL_INFO_ID:
            return WriteString("grablink_sim", piType, pBuffer, piSize);
        case TL_INFO_VENDOR:
            return WriteString(kVendor, piType, pBuffer, piSize);
        case TL_INFO_MODEL:
            return WriteString("Grablink simulated producer", piType, pBuffer, piSize);
        case TL_INFO_VERSION:
            return WriteString(kVersion, piType, pBuffer, piSize);
        case TL_INFO_TLTYPE:
            return WriteString(kTransportType, piType, pBuffer, piSize);
        case TL_INFO_NAME:
            return WriteString("grablink_sim.cti", piType, pBuffer, piSize);
        case TL_INFO_DISPLAYNAME:
            return WriteString("Grablink (simulated)", piType, pBuffer, piSize);
        case TL_INFO_CHAR_ENCODING:
            return WriteValue<std::int32_t>(INFO_DATATYPE_INT32, 0, piType, pBuffer, piSize);
        case TL_INFO_GENTL_VER_MAJOR:
            // The GenTL version is reported as 1.5, split over the major and minor commands.
            return WriteValue<std::uint32_t>(INFO_DATATYPE_UINT32, 1, piType, pBuffer, piSize);
        case TL_INFO_GENTL_VER_MINOR:
            return WriteValue<std::uint32_t>(INFO_DATATYPE_UINT32, 5, piType, pBuffer, piSize);
        // No path is reported; the query fails instead of writing a string.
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
            // Reads the interface's display_name setting, with the interface ID passed to Text as
            // the fallback.
            return WriteString(model.settings.Text("display_name", model.id), piType, pBuffer, piSize);
        case INTERFACE_INFO_TLTYPE:
            return WriteString(kTransportType, piType, pBuffer, piSize);
        default:
            return GC_ERR_NOT_IMPLEMENTED;
    }
}

GC_ERROR DeviceInfo(const DeviceState& state, std::int32_t cmd, std::int32_t* piType, void* pBuffer,
                    std::size_t* piSize)
{
    // Vendor, model and serial number come from the device model's settings with built-in
    // fallbacks, while the display name and access status come from the live device state.
    const auto& s = state.model->settings;
    switch (cmd) {
        case DEVICE_INFO_ID:
            return WriteString(state.model->id, piType, pBuffer, piSize);
        case DEVICE_INFO_VENDOR:
            return WriteString(s.Text("vendor", "Euresys"), piType, pBuffer, piSize);
        case DEVICE_INFO_MODEL:
            return WriteString(s.Text("model", "Grablink Full XR (simulated)"), piType, pBuffer, piSize);
        case DEVICE_INFO_TLTYPE:
            return WriteString(kTransportType, piType, pBuffer, piSize);
        case DEVICE_INFO_DISPLAYNAME:
            return WriteString(state.cameraName, piType, pBuffer, piSize);
        // Reflects the current open flag, so the same device reports OPEN_READWRITE while opened
        // and READWRITE otherwise.
        case DEVICE_INFO_ACCESS_STATUS:
            return WriteValue<std::int32_t>(
                INFO_DATATYPE_INT32, state.open ? DEVICE_ACCESS_STATUS_OPEN_READWRITE : DEVICE_ACCESS_STATUS_READWRITE,
                piType, pBuffer, piSize);
        case DEVICE_INFO_SERIAL_NUMBER:
            return WriteString(s.Text("serial_number", "SIM-0000"), piType, pBuffer, piSize);
        case DEVICE_INFO_VERSION:
            return WriteString(kVersion, piType, pBuffer, piSize);
        // Buffer timestamps are in nanoseconds, so the tick frequency is 1e9 per second.
        case DEVICE_INFO_TIMESTAMP_FREQUENCY:
            return WriteValue<std::uint64_t>(INFO_DATATYPE_UINT64, 1000000000ull, piType, pBuffer, piSize);
        case DEVICE_INFO_USER_DEFINED_NAME:
            return GC_ERR_NOT_AVAILABLE;
        default:
            return GC_ERR_NOT_IMPLEMENTED;
    }
}

// The needed size counts the terminating NUL, so an ID "dev0" needs 5 bytes. Every size this
// function reports goes through call.SizeOut, and every refusal gives its reason through
// call.Fail.
GC_ERROR WriteId(Call& call, const std::string& id, std::uint64_t index, char* buffer, std::size_t* size)
{
    if (size == nullptr) return call.Fail(GC_ERR_INVALID_PARAMETER, "size pointer is null");
    Library& lib = Lib();
    std::size_t needed = id.size() + 1;
    // Size query. With size_zero on for this function and index, it reports 0 instead of the
    // needed size.
    if (buffer == nullptr) {
        *size = lib.HasMode(call.function(), "size_zero", index) ? 0 : needed;
        call.SizeOut(size);
        return GC_ERR_SUCCESS;
    }
    // size_grows refuses even a large enough buffer and reports one byte more than needed, as if
    // the ID had grown since the query. This happens on each call while the library reports the
    // mode.
    if (lib.HasMode(call.function(), "size_grows", index)) {
        *size = needed + 1;
        call.SizeOut(size);
        return call.Fail(GC_ERR_BUFFER_TOO_SMALL, "the ID grew");
    }
    // A short buffer gets the needed size back so the caller can retry.
    if (*size < needed) {
        *size = needed;
        call.SizeOut(size);
        return call.Fail(GC_ERR_BUFFER_TOO_SMALL, "buffer too small for the ID");
    }
    std::string written = id;
    // size_shrinks writes the ID minus its last character, so both the written string and the
    // returned size are one byte below what the query announced. An empty ID is written unchanged.
    if (lib.HasMode(call.function(), "size_shrinks", index) && !written.empty()) written.pop_back();
    std::memcpy(buffer, written.c_str(), written.size() + 1);
    *size = written.size() + 1;
    call.SizeOut(size).Text("id", written.c_str(), written.size());
    return GC_ERR_SUCCESS;
}

}  // namespace gtlsim
