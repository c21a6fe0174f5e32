// The device port's register space: the grabber's feature registers and, at XmlBase, its
// GenICam description.
#include "registers.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace gtlsim {

const std::string& GrabberXmlTemplate();

// Returns 0 for any format other than the four mono ones, and Write uses that 0 to refuse a
// PixelFormat value.
unsigned PixelBits(std::uint32_t format)
{
    switch (format) {
        case pfnc::Mono8:
            return 8;
        case pfnc::Mono10:
            return 10;
        case pfnc::Mono12:
            return 12;
        case pfnc::Mono16:
            return 16;
        default:
            return 0;
    }
}

namespace {

// Exact address match; Read aligns its addresses to the word before calling.
const Register* FindRegister(std::uint64_t address)
{
    for (const auto& r : kRegisters)
        if (r.address == address) return &r;
    return nullptr;
}

const char* AccessMode(Access access)
{
    switch (access) {
        case Access::RO:
            return "RO";
        case Access::WO:
            return "WO";
        default:
            return "RW";
    }
}

// Upper-case digits without padding: 255 gives "0xFF".
std::string Hex(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// The text that a placeholder of the description stands for.
std::string Expand(const std::string& name)
{
    // A register name expands to its address, and name.AccessMode expands to RO, WO or RW. An enum
    // value's name expands to its value. Any other name throws, so a bad template fails on the
    // first use of the description.
    for (const auto& r : kRegisters) {
        if (name == r.name) return Hex(r.address);
        if (name == std::string(r.name) + ".AccessMode") return AccessMode(r.access);
    }
    for (const auto& e : kEnumValues)
        if (name == e.name) return Hex(e.value);
    throw std::logic_error("grabber.xml names an unknown placeholder {{" + name + "}}");
}

}  // namespace

const std::string& GrabberXml()
{
    // Built once by a function-local static. If expansion throws, the static stays uninitialised
    // and the next call tries again.
    static const std::string xml = [] {
        const std::string& text = GrabberXmlTemplate();
        std::string out;
        std::size_t at = 0;
        for (;;) {
            std::size_t open = text.find("{{", at);
            if (open == std::string::npos) break;
            std::size_t close = text.find("}}", open);
            if (close == std::string::npos) throw std::logic_error("grabber.xml has an unclosed placeholder");
            // Text between placeholders is copied as it stands, so "A{{Width}}B" becomes A, then
            // Width's hex address, then B.
            out.append(text, at, open - at);
            out += Expand(text.substr(open + 2, close - open - 2));
            at = close + 2;
        }
        out.append(text, at, std::string::npos);
        return out;
    }();
    return xml;
}

// A set override is returned without taking the lock. Otherwise the payload is width × height ×
// bytes per pixel, e.g. 640 × 480 in Mono12 gives 640 × 480 × 2 = 614400.
std::uint64_t DeviceState::PayloadSize()
{
    if (payloadSizeOverride) return *payloadSizeOverride;
    std::lock_guard<std::mutex> lock(mutex);
    return std::uint64_t(width) * height * ((PixelBits(pixelFormat) + 7) / 8);
}

GC_ERROR DeviceState::Read(std::uint64_t address, void* buffer, std::size_t size, std::string& why)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::string& xml = GrabberXml();
    // Addresses from XmlBase up are bytes of the description, read without the register lock.
    if (address >= reg::XmlBase) {
        std::uint64_t offset = address - reg::XmlBase;
        // Two comparisons keep offset + size from overflowing, and a read ending exactly at the
        // end is allowed.
        if (offset > xml.size() || size > xml.size() - offset) {
            why = "read beyond the end of the description";
            return GC_ERR_INVALID_ADDRESS;
        }
        std::memcpy(out, xml.data() + offset, size);
        return GC_ERR_SUCCESS;
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 0; i < size;) {
        std::uint64_t a = address + i;
        // Reads may start at any byte and span words. Each step takes the 32-bit word containing
        // a, low byte first, from byte a & 3 on. For example, 6 bytes from Width + 2 give bytes
        // 2–3 of Width, then all four bytes of the word at Width + 4.
        const Register* r = FindRegister(a & ~std::uint64_t(3));
        // A gap anywhere fails the read, and the bytes before it are already in the buffer.
        if (r == nullptr) {
            why = "no register at this address";
            return GC_ERR_INVALID_ADDRESS;
        }
        std::uint32_t value = 0;
        switch (r->address) {
            case reg::Width:
                value = width;
                break;
            case reg::Height:
                value = height;
                break;
            case reg::PixelFormat:
                value = pixelFormat;
                break;
            case reg::DeviceTapGeometry:
                value = tapGeometry;
                break;
            case reg::AcquisitionActive:
                value = acquisitionActive ? 1 : 0;
                break;
            case reg::SensorWidth:
                value = sensorWidth;
                break;
            case reg::SensorHeight:
                value = sensorHeight;
                break;
            default:
                value = 0;
                break;  // write-only commands read as 0
        }
        std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                 std::uint8_t(value >> 24)};
        for (std::uint64_t b = a & 3; b < 4 && i < size; ++b)
            out[i++] = bytes[b];
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR DeviceState::Write(std::uint64_t address, const void* buffer, std::size_t size, std::string& why)
{
    if (address >= reg::XmlBase) {
        why = "the description is read-only";
        return GC_ERR_ACCESS_DENIED;
    }
    if (address % 4 != 0 || size % 4 != 0) {
        why = "registers are written as whole 32-bit words";
        return GC_ERR_INVALID_ADDRESS;
    }
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    // Check every word first, so that a refused write changes nothing.
    for (std::size_t i = 0; i < size; i += 4) {
        const Register* r = FindRegister(address + i);
        if (r == nullptr) {
            why = "no register at this address";
            return GC_ERR_INVALID_ADDRESS;
        }
        if (r->access == Access::RO) {
            why = std::string(r->name) + " is read-only";
            return GC_ERR_ACCESS_DENIED;
        }
    }
    // Values change under the same mutex that Read and PayloadSize take.
    std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 0; i < size; i += 4) {
        // Words are assembled low byte first: bytes 01 00 00 00 are the value 1.
        std::uint32_t value = std::uint32_t(in[i]) | std::uint32_t(in[i + 1]) << 8 | std::uint32_t(in[i + 2]) << 16 |
                              std::uint32_t(in[i + 3]) << 24;
        std::uint64_t a = address + i;
        bool geometry = a == reg::Width || a == reg::Height || a == reg::PixelFormat || a == reg::DeviceTapGeometry;
        // While any stream of this device acquires, the four geometry registers are refused, so
        // the format a run captured at start stays what the device reports.
        if (geometry && acquiringStreams.load() > 0) {
            why = "the frame format is locked while the stream acquires";
            return GC_ERR_ACCESS_DENIED;
        }
        switch (a) {
            case reg::Width:
                // Width must be from 1 to the sensor width. The comma expression sets why and
                // returns the error code.
                if (value == 0 || value > sensorWidth) return why = "Width out of range", GC_ERR_INVALID_VALUE;
                width = value;
                break;
            case reg::Height:
                if (value == 0 || value > sensorHeight) return why = "Height out of range", GC_ERR_INVALID_VALUE;
                height = value;
                break;
            case reg::PixelFormat:
                if (PixelBits(value) == 0) return why = "unsupported PixelFormat", GC_ERR_INVALID_VALUE;
                pixelFormat = value;
                break;
            case reg::DeviceTapGeometry:
                // Accepts tap geometries from 0 to tap::Count - 1.
                if (value >= tap::Count) return why = "unsupported DeviceTapGeometry", GC_ERR_INVALID_VALUE;
                tapGeometry = value;
                break;
            // The commands take exactly 1 and only set the flag that AcquisitionActive reads back.
            case reg::AcquisitionStart:
                if (value != 1) return why = "AcquisitionStart takes 1", GC_ERR_INVALID_VALUE;
                acquisitionActive = true;
                break;
            case reg::AcquisitionStop:
                if (value != 1) return why = "AcquisitionStop takes 1", GC_ERR_INVALID_VALUE;
                acquisitionActive = false;
                break;
            // Any other writable register accepts the value and keeps nothing.
            default:
                break;
        }
    }
    return GC_ERR_SUCCESS;
}

}  // namespace gtlsim
