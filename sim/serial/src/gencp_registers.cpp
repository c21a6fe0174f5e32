/*
 * Builds the register map of the simulated GenCP camera and answers reads and writes against it.
 * The constructor checks the [device] settings, adds every register as a Region of big-endian
 * bytes, and sends the power-up features to the camera model. Read and Write resolve addresses
 * through Find. Write validates through Check, stores the bytes, then calls Publish to pass the
 * changed feature on to the camera model. Check reports a baud switch or an access release in the
 * WriteEffect, and the caller acts on it. Tick has to run before reads so that DeviceTemperature
 * is current.
 */
#include "gencp_registers.h"

#include "cl_codes.h"
#include "gencp_descriptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace clsim::gencp {

namespace {

// Every text register is this wide; Text pads shorter settings with NUL bytes up to this size.
constexpr std::size_t kStringSize = 64;

// Puts the most significant byte first and keeps only the low `size` bytes, so BigEndian(0x4703,
// 8) gives six zero bytes followed by 47 03.
std::string BigEndian(std::uint64_t value, std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[size - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Inverse of BigEndian. Empty input gives 0, and for input longer than 8 bytes only the last 8
// bytes survive the shifts.
std::uint64_t FromBigEndian(std::string_view bytes)
{
    std::uint64_t value = 0;
    for (char c : bytes)
        value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// Stores the IEEE bit pattern of the float, copied with memcpy, most significant byte first.
std::string FloatBytes(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return BigEndian(bits, 4);
}

float FloatOf(std::string_view bytes)
{
    auto bits = static_cast<std::uint32_t>(FromBigEndian(bytes));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A value longer than kStringSize is a configuration error; anything shorter is padded with NULs.
// A value of exactly 64 bytes gets no terminator.
std::string Text(const simcore::Section& settings, const std::string& key, const std::string& fallback)
{
    std::string value = settings.Text(key, fallback);
    if (value.size() > kStringSize)
        throw simcore::ConfigError(settings.LineOf(key),
                                   key + " is longer than " + std::to_string(kStringSize) + " bytes");
    value.resize(kStringSize, '\0');
    return value;
}

// "1.2.3" into its numbers; `count` of them, each below `limit`.
std::vector<std::uint32_t> Version(const simcore::Section& settings, const std::string& key,
                                   const std::string& fallback, std::size_t count, std::uint32_t limit)
{
    // The loop also runs at start == size, so a trailing dot or "1..2" produces an empty part and
    // fails. The five-digit cap keeps stoul from overflowing. Example: "1.4.2" with count 3 gives
    // {1, 4, 2}.
    std::string text = settings.Text(key, fallback);
    std::vector<std::uint32_t> parts;
    std::size_t start = 0;
    bool ok = true;
    while (ok && start <= text.size()) {
        std::size_t end = std::min(text.find('.', start), text.size());
        std::string part = text.substr(start, end - start);
        ok = !part.empty() && part.size() <= 5 && part.find_first_not_of("0123456789") == std::string::npos;
        if (ok) parts.push_back(static_cast<std::uint32_t>(std::stoul(part)));
        // The && short-circuits, so back() is only read when a part was just pushed.
        ok = ok && parts.back() < limit;
        start = end + 1;
    }
    if (!ok || parts.size() != count)
        throw simcore::ConfigError(settings.LineOf(key),
                                   key + " is not a version of " + std::to_string(count) + " numbers");
    return parts;
}

// "none" gives 20 zero bytes. Otherwise each pair of hex digits, in either case, becomes one byte.
// Any length other than 40, or any non-hex digit, leaves `out` short and throws.
std::string Sha1Bytes(std::string_view hex, int line)
{
    if (hex == "none") return std::string(20, '\0');
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; hex.size() == 40 && i < 40; i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        out += static_cast<char>(hi * 16 + lo);
    }
    if (out.size() != 20) throw simcore::ConfigError(line, "gencp_xml_sha1 is not 40 hexadecimal digits or none");
    return out;
}

struct File {
    std::string bytes;
    bool zipped = false;
    std::string sha1;  // 20 bytes
};

// A file from gencp_xml_file is served byte for byte, with a zero SHA-1 unless gencp_xml_sha1 is
// given. Without a file, the format decides between the zipped and plain built-in entries. The
// format defaults to zip except for a given file that lacks the ZIP local header signature.
File DescriptionFile(const simcore::Section& settings)
{
    File file;
    auto path = settings.Find("gencp_xml_file");
    if (path) {
        std::ifstream in(std::filesystem::u8path(*path), std::ios::binary);
        if (!in) throw simcore::ConfigError(settings.LineOf("gencp_xml_file"), "cannot read gencp_xml_file " + *path);
        file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        file.sha1 = std::string(20, '\0');
    }
    // A served file is taken for a ZIP when it starts like one, unless the key says otherwise.
    std::string format = settings.Text(
        "gencp_xml_format", path && file.bytes.compare(0, 4, std::string("PK\x03\x04", 4)) != 0 ? "plain" : "zip");
    if (format != "plain" && format != "zip")
        throw simcore::ConfigError(settings.LineOf("gencp_xml_format"), "gencp_xml_format must be plain or zip");
    file.zipped = format == "zip";
    if (!path) {
        std::string variant = settings.Text("gencp_xml", "standard");
        const BuiltInDescription* found = nullptr;
        // The built-in entry must match both the variant and the zipped flag. The error also fires
        // for a known variant when no entry with that format exists.
        for (const auto& d : BuiltInDescriptions())
            if (d.variant == variant && d.zipped == file.zipped) found = &d;
        if (found == nullptr)
            throw simcore::ConfigError(settings.LineOf("gencp_xml"), "gencp_xml must be standard or large");
        file.bytes = std::string(found->bytes);
        file.sha1 = Sha1Bytes(found->sha1, settings.LineOf("gencp_xml"));
    }
    // gencp_xml_sha1 overrides the digest of a given file and of a built-in file alike.
    if (auto sha1 = settings.Find("gencp_xml_sha1")) file.sha1 = Sha1Bytes(*sha1, settings.LineOf("gencp_xml_sha1"));
    return file;
}

// Lays out an 8-byte entry count followed by a single 64-byte entry: file version (4 bytes), info
// (4), address (8), size (8), SHA-1 (20) and 20 zero bytes, 72 bytes in all. The count and the
// size come from settings when set.
std::string Manifest(const simcore::Section& settings, const File& file)
{
    std::vector<std::uint32_t> schema = Version(settings, "gencp_schema_version", "1.1", 2, 256);
    std::vector<std::uint32_t> version = Version(settings, "gencp_xml_version", "1.4.2", 3, 256);
    std::uint64_t count = settings.UInt("gencp_manifest_entries", 1);
    std::uint64_t size = settings.UInt("gencp_xml_size", file.bytes.size());
    // Major goes in the top byte, minor in the next, subminor in the low 16 bits. Example: "1.4.2"
    // gives 0x01040002.
    std::uint32_t fileVersion = (version[0] << 24) | (version[1] << 16) | version[2];
    // The default schema "1.1" gives 0x01010000; a zipped file also sets bit 10, giving
    // 0x01010400.
    std::uint32_t info = (schema[0] << 24) | (schema[1] << 16) | ((file.zipped ? 1u : 0u) << 10);  // file type 0
    std::string table = BigEndian(count, 8);
    table += BigEndian(fileVersion, 4) + BigEndian(info, 4) + BigEndian(kDescriptionAddress, 8) + BigEndian(size, 8);
    table += file.sha1 + std::string(20, '\0');
    return table;
}

}  // namespace

// Checks the baud mask, the heartbeat and the MDRT, and loads the description before adding any
// register. Regions must be added in ascending address order without overlap, because Find does a
// binary search.
Registers::Registers(const simcore::Section& settings, simcore::CameraModel& camera)
    : supportedFlags_(static_cast<std::uint32_t>(settings.UInt("gencp_baud_mask", 0x1F))),
      sensorWidth_(2048),
      sensorHeight_(1088),
      camera_(camera),
      thermal_(settings.Real("gencp_temperature", 41.5), settings.Real("gencp_temperature_rise", 6),
               std::chrono::seconds(60), std::chrono::steady_clock::now()),
      now_(std::chrono::steady_clock::now())
{
    // Bit 0 must be set because CurrentBaudrate starts at flag 1. Bits outside kAllRatesMask are
    // rejected. The default is 0x1F.
    if ((supportedFlags_ & 1) == 0 || (supportedFlags_ & ~kAllRatesMask) != 0)
        throw simcore::ConfigError(settings.LineOf("gencp_baud_mask"),
                                   "gencp_baud_mask must hold 9600 (0x1) and only Camera Link rates");
    std::uint64_t heartbeat = settings.UInt("gencp_heartbeat_ms", 3000);
    // The value goes into a 4-byte register, so it must fit 32 bits. Zero is refused here just as
    // Check refuses it for writes.
    if (heartbeat == 0 || heartbeat > 0xFFFFFFFFu)
        throw simcore::ConfigError(settings.LineOf("gencp_heartbeat_ms"),
                                   "gencp_heartbeat_ms must be from 1 to 4294967295");
    std::uint64_t mdrt = settings.UInt("gencp_mdrt_ms", 100);
    // Zero is allowed for MDRT, unlike the heartbeat.
    if (mdrt > 0xFFFFFFFFu) throw simcore::ConfigError(settings.LineOf("gencp_mdrt_ms"), "gencp_mdrt_ms is too large");
    File file = DescriptionFile(settings);

    // Bootstrap registers.
    Add(0x0000, "Version", Kind::Value, false, Id::Plain, BigEndian(0x00010003, 4));
    // Each text register takes kStringSize bytes, so these addresses step by 0x40: 0x04, 0x44,
    // 0x84 and so on up to 0x184.
    Add(0x0004, "ManufacturerName", Kind::Text, false, Id::Plain,
        Text(settings, "gencp_manufacturer", "Lumenstone Imaging"));
    Add(0x0044, "ModelName", Kind::Text, false, Id::Plain, Text(settings, "gencp_model", "LS-2048CL"));
    Add(0x0084, "FamilyName", Kind::Text, false, Id::Plain, Text(settings, "gencp_family", "LS Area Scan"));
    Add(0x00C4, "DeviceVersion", Kind::Text, false, Id::Plain,
        Text(settings, "gencp_device_version", "1.4.2 (firmware 3.1.7)"));
    Add(0x0104, "ManufacturerInfo", Kind::Text, false, Id::Plain,
        Text(settings, "gencp_manufacturer_info", "Simulated GenCP camera behind a Camera Link serial port"));
    Add(0x0144, "SerialNumber", Kind::Text, false, Id::Plain, Text(settings, "gencp_serial_number", "LS24-000417"));
    // The only writable text register; Write stores it whole and pads it again.
    Add(0x0184, "UserDefinedName", Kind::Text, true, Id::UserName, Text(settings, "gencp_user_name", ""));
    Add(0x01C4, "DeviceCapability", Kind::Value, false, Id::Plain, BigEndian(0x4703, 8));
    Add(0x01CC, "MaximumDeviceResponseTime", Kind::Value, false, Id::Plain, BigEndian(mdrt, 4));
    Add(0x01D0, "ManifestTableAddress", Kind::Value, false, Id::Plain, BigEndian(kManifestAddress, 8));
    Add(0x01D8, "SBRMAddress", Kind::Value, false, Id::Plain, BigEndian(kSbrmAddress, 8));
    // Starts at 1, so Heartbeat Enable is on at power-up.
    Add(0x01E0, "DeviceConfiguration", Kind::Value, true, Id::DeviceConfiguration, BigEndian(1, 8));
    Add(0x01E8, "HeartbeatTimeout", Kind::Value, true, Id::HeartbeatTimeout, BigEndian(heartbeat, 4));
    Add(0x0204, "AccessPrivilege", Kind::Value, true, Id::AccessPrivilege, BigEndian(0, 4));
    Add(0x020C, "ImplementationEndianness", Kind::Value, false, Id::Plain, BigEndian(0, 4));
    // "1.0" plus 61 NULs fills the 64 bytes.
    Add(0x0210, "DeviceSoftwareInterfaceVersion", Kind::Text, false, Id::Plain,
        std::string("1.0").append(kStringSize - 3, '\0'));

    // Serial technology block: Current Baudrate is read-only when there is one rate only.
    Add(kSbrmAddress, "SupportedBaudrates", Kind::Value, false, Id::Plain, BigEndian(supportedFlags_, 4));
    // Starts at flag 1 whatever camera_baud says. Only the camera changes it, through
    // SetCurrentBaudFlag; a write only produces a SwitchBaud effect.
    Add(kCurrentBaudrateAddress, "CurrentBaudrate", Kind::Value, supportedFlags_ != 1, Id::CurrentBaudrate,
        BigEndian(1, 4));

    Add(kManifestAddress, "Manifest", Kind::Memory, false, Id::Plain, Manifest(settings, file));

    // The camera's registers.
    const bool acquiring = settings.Flag("gencp_acquiring", true);
    // Sensor size is fixed by the member initialisers and bounds the Width and Height checks.
    Add(0x20000, "SensorWidth", Kind::Value, false, Id::Plain, BigEndian(sensorWidth_, 4));
    Add(0x20004, "SensorHeight", Kind::Value, false, Id::Plain, BigEndian(sensorHeight_, 4));
    Add(0x20008, "Width", Kind::Value, true, Id::Width, BigEndian(settings.UInt("gencp_width", sensorWidth_), 4));
    Add(0x2000C, "Height", Kind::Value, true, Id::Height, BigEndian(settings.UInt("gencp_height", sensorHeight_), 4));
    Add(0x20010, "PixelFormat", Kind::Value, true, Id::PixelFormat, BigEndian(0x01080001, 4));  // Mono8
    Add(0x20014, "TestPattern", Kind::Value, true, Id::TestPattern,
        BigEndian(settings.UInt("gencp_test_pattern", 0), 4));
    // Exposure and gain are stored as float bit patterns and read back with FloatOf.
    Add(0x20018, "ExposureTime", Kind::Value, true, Id::ExposureTime,
        FloatBytes(static_cast<float>(settings.Real("gencp_exposure_time", 5000))));
    Add(0x2001C, "Gain", Kind::Value, true, Id::Gain, FloatBytes(static_cast<float>(settings.Real("gencp_gain", 0))));
    Add(0x20020, "AcquisitionStart", Kind::Value, true, Id::AcquisitionStart, BigEndian(0, 4));
    Add(0x20024, "AcquisitionStop", Kind::Value, true, Id::AcquisitionStop, BigEndian(0, 4));
    Add(0x20028, "AcquisitionStatus", Kind::Value, false, Id::AcquisitionStatus, BigEndian(acquiring ? 1 : 0, 4));
    Add(0x2002C, "TLParamsLocked", Kind::Value, true, Id::TLParamsLocked, BigEndian(0, 4));
    // Zero until the Tick at the end of the constructor fills in the thermal model's value.
    Add(0x20030, "DeviceTemperature", Kind::Value, false, Id::DeviceTemperature, FloatBytes(0));

    // The lookup table starts as identity for 12-bit pixels (entry i: 16 * i).
    std::string table;
    // 1024 four-byte entries make 4096 bytes. 16 * i reaches 4096 at i = 256, so every entry from
    // 256 on is capped at 4095.
    for (std::uint32_t i = 0; i < 1024; ++i)
        table += BigEndian(std::min<std::uint32_t>(16 * i, 4095), 4);
    Add(kLookupTableAddress, "LookupTable", Kind::Memory, true, Id::Plain, table);

    // The description goes last, and the file bytes are moved rather than copied.
    Add(kDescriptionAddress, "Description", Kind::Memory, false, Id::Plain, std::move(file.bytes));

    // The features at power-up pass the checks of a write, and reach the camera model.
    const std::pair<Id, const char*> initial[] = {{Id::Width, "gencp_width"},
                                                  {Id::Height, "gencp_height"},
                                                  {Id::TestPattern, "gencp_test_pattern"},
                                                  {Id::ExposureTime, "gencp_exposure_time"},
                                                  {Id::Gain, "gencp_gain"}};
    // Each power-up feature goes through the same Check as a write. TLParamsLocked is still 0
    // here, so only range errors can fail, and they name the key. ExposureTime and Gain each
    // publish the brightness; the second call sees both final values.
    for (const auto& [id, key] : initial) {
        WriteEffect none;
        if (Check(id, FindById(id)->bytes, none) != kSuccess)
            throw simcore::ConfigError(
                settings.LineOf(key),
                std::string(key) + " is outside what the camera accepts for " + FindById(id)->name);
        Publish(id);
    }
    // Set directly, because Publish only informs the thermal model when the acquisition state
    // changes.
    camera_.acquiring = acquiring;
    thermal_.SetAcquiring(acquiring, now_);
    Tick(now_);
}

// Also sets now_, which Publish uses as the time of an acquisition change.
void Registers::Tick(std::chrono::steady_clock::time_point now)
{
    now_ = now;
    FindById(Id::DeviceTemperature)->bytes = FloatBytes(static_cast<float>(thermal_.At(now)));
}

// Regions without a counterpart in the camera model are ignored. Brightness is always recomputed
// from both gain and exposure.
void Registers::Publish(Id id)
{
    switch (id) {
        case Id::Width:
            camera_.width = static_cast<std::uint32_t>(ValueOf(Id::Width));
            break;
        case Id::Height:
            camera_.height = static_cast<std::uint32_t>(ValueOf(Id::Height));
            break;
        case Id::TestPattern:
            camera_.pattern = static_cast<std::uint32_t>(ValueOf(Id::TestPattern));
            break;
        case Id::ExposureTime:
        case Id::Gain:
            camera_.SetBrightness(
                simcore::Brightness(FloatOf(FindById(Id::Gain)->bytes), FloatOf(FindById(Id::ExposureTime)->bytes)));
            break;
        case Id::AcquisitionStart:
        case Id::AcquisitionStop: {
            const bool acquiring = id == Id::AcquisitionStart;
            // The thermal model hears only real transitions, so a repeated AcquisitionStart does
            // not restart its timing.
            if (camera_.acquiring != acquiring) thermal_.SetAcquiring(acquiring, now_);
            camera_.acquiring = acquiring;
            break;
        }
        default:
            break;
    }
}

void Registers::Add(std::uint64_t address, std::string name, Kind kind, bool writable, Id id, std::string bytes)
{
    regions_.push_back(Region{address, std::move(name), kind, writable, id, std::move(bytes)});
}

// Picks the last region starting at or below the address, then requires the address to fall inside
// its bytes. Example: 0x01FC finds HeartbeatTimeout at 0x01E8, but the offset 0x14 is not below
// its size of 4, so the result is null.
const Registers::Region* Registers::Find(std::uint64_t address) const
{
    auto it = std::upper_bound(regions_.begin(), regions_.end(), address,
                               [](std::uint64_t a, const Region& r) { return a < r.address; });
    if (it == regions_.begin()) return nullptr;
    --it;
    return address - it->address < it->bytes.size() ? &*it : nullptr;
}

// Linear search returning the first match. Many regions share Id::Plain, so only the unique ids
// are meaningful here.
Registers::Region* Registers::FindById(Id id)
{
    for (auto& r : regions_)
        if (r.id == id) return &r;
    return nullptr;
}

const Registers::Region* Registers::FindById(Id id) const { return const_cast<Registers*>(this)->FindById(id); }

std::uint64_t Registers::ValueOf(Id id) const { return FromBigEndian(FindById(id)->bytes); }

// Keeps the region's width and truncates the value to it.
void Registers::SetValue(Id id, std::uint64_t value)
{
    Region* r = FindById(id);
    r->bytes = BigEndian(value, r->bytes.size());
}

// A read may run across adjacent regions. Any byte in a gap gives kInvalidAddress and leaves `out`
// unchanged. Example: 12 bytes at 0x01C4 span DeviceCapability and MaximumDeviceResponseTime,
// while 8 bytes at 0x01E8 hit the gap after 0x01EB. A length of 0 succeeds at any address.
std::uint16_t Registers::Read(std::uint64_t address, std::uint32_t length, std::string& out) const
{
    std::string data;
    data.reserve(length);
    std::uint64_t at = address;
    while (data.size() < length) {
        const Region* r = Find(at);
        if (r == nullptr) return kInvalidAddress;
        std::uint64_t offset = at - r->address;
        std::uint64_t count = std::min<std::uint64_t>(length - data.size(), r->bytes.size() - offset);
        data.append(r->bytes, offset, count);
        at += count;
    }
    out = std::move(data);
    return kSuccess;
}

// A write must stay inside one region and is checked in order: address, write protection, shape,
// Check, store, Publish. The effect is reset first, so a failed write reports none.
std::uint16_t Registers::Write(std::uint64_t address, std::string_view data, WriteEffect& effect)
{
    effect = WriteEffect{};
    const Region* found = Find(address);
    if (found == nullptr) return kInvalidAddress;
    Region& r = *const_cast<Region*>(found);
    std::uint64_t offset = address - r.address;
    if (!r.writable) return kWriteProtect;
    switch (r.kind) {
        case Kind::Value:
            // A Value register takes only a whole-register write at its start.
            if (offset != 0 || data.size() != r.bytes.size()) return kBadAlignment;
            break;
        case Kind::Text:
            if (offset != 0 || data.size() > r.bytes.size()) return kBadAlignment;
            break;
        case Kind::Memory:
            // Find guarantees that offset is below size, so the subtraction cannot wrap.
            if (data.size() > r.bytes.size() - offset) return kInvalidAddress;
            break;
    }
    if (std::uint16_t status = Check(r.id, data, effect); status != kSuccess) return status;
    switch (r.id) {
        case Id::CurrentBaudrate:  // the camera sets it when it switches
            break;
        case Id::AcquisitionStart:  // self-clearing: reads show the command done
        case Id::AcquisitionStop:
            // The start and stop registers keep their zero bytes; only AcquisitionStatus changes.
            SetValue(Id::AcquisitionStatus, r.id == Id::AcquisitionStart ? 1 : 0);
            break;
        case Id::UserName:
            // A shorter name overwrites the old one and clears its tail with NULs.
            r.bytes.assign(data.data(), data.size());
            r.bytes.resize(kStringSize, '\0');
            break;
        default:
            r.bytes.replace(offset, data.size(), data.data(), data.size());
    }
    Publish(r.id);
    return kSuccess;
}

// Validates a value for the register identified by id. It changes nothing but `effect`, and is
// shared by Write and the constructor.
std::uint16_t Registers::Check(Id id, std::string_view data, WriteEffect& effect)
{
    const std::uint64_t value = FromBigEndian(data);
    // While TLParamsLocked is nonzero, Width, Height and PixelFormat return kAccessDenied before
    // any range check.
    const bool locked = ValueOf(Id::TLParamsLocked) != 0;
    switch (id) {
        case Id::DeviceConfiguration:
            return (value & ~std::uint64_t{1}) != 0 ? kInvalidParameter : kSuccess;  // only Heartbeat Enable
        case Id::HeartbeatTimeout:
            return value == 0 ? kInvalidParameter : kSuccess;
        case Id::AccessPrivilege:
            if (value > 1) return kInvalidParameter;
            if (value == 0) effect.kind = WriteEffect::Kind::Release;
            return kSuccess;
        case Id::CurrentBaudrate:
            // Exactly one bit must be set, and it must be supported. With mask 0x1F, 0x10 passes;
            // 0x3 (two bits) and 0x20 (outside the mask) fail.
            if (value == 0 || (value & (value - 1)) != 0 || (value & supportedFlags_) != value)
                return kInvalidParameter;
            effect.kind = WriteEffect::Kind::SwitchBaud;
            effect.flag = static_cast<std::uint32_t>(value);
            return kSuccess;
        case Id::Width:
            if (locked) return kAccessDenied;
            // Example: 640 passes; 2040 fails because 2040 % 16 is 8; 2064 exceeds the sensor
            // width.
            return value < 16 || value > sensorWidth_ || value % 16 != 0 ? kInvalidParameter : kSuccess;
        case Id::Height:
            if (locked) return kAccessDenied;
            return value < 1 || value > sensorHeight_ ? kInvalidParameter : kSuccess;
        case Id::PixelFormat:
            if (locked) return kAccessDenied;
            // Only these three codes are accepted.
            return value == 0x01080001 || value == 0x01100003 || value == 0x01100005 ? kSuccess : kInvalidParameter;
        case Id::TestPattern:
            return value <= 3 ? kSuccess : kInvalidParameter;
        case Id::ExposureTime: {
            float v = FloatOf(data);
            return std::isfinite(v) && v >= 10.0f && v <= 1e6f ? kSuccess : kInvalidParameter;
        }
        case Id::Gain: {
            float v = FloatOf(data);
            return std::isfinite(v) && v >= 0.0f && v <= 24.0f ? kSuccess : kInvalidParameter;
        }
        case Id::AcquisitionStart:
        case Id::AcquisitionStop:
            // Only the value 1 triggers the start or stop command.
            return value == 1 ? kSuccess : kInvalidParameter;
        case Id::TLParamsLocked:
            return value <= 1 ? kSuccess : kInvalidParameter;
        case Id::Plain:
        case Id::UserName:
        case Id::AcquisitionStatus:
        case Id::DeviceTemperature:
            return kSuccess;
    }
    return kSuccess;
}

// Returns an empty string outside every region. Inside a region it returns the name, plus the
// offset in capital hex when the offset is not zero: 0x0010 gives "ManufacturerName+0xC".
std::string Registers::NameAt(std::uint64_t address) const
{
    const Region* r = Find(address);
    if (r == nullptr) return {};
    std::uint64_t offset = address - r->address;
    if (offset == 0) return r->name;
    char text[32];
    std::snprintf(text, sizeof text, "+0x%llX", static_cast<unsigned long long>(offset));
    return r->name + text;
}

// Skips Check; the camera calls it when it actually switches rate or falls back.
void Registers::SetCurrentBaudFlag(std::uint32_t flag) { SetValue(Id::CurrentBaudrate, flag); }

bool Registers::HeartbeatEnabled() const { return (ValueOf(Id::DeviceConfiguration) & 1) != 0; }

std::uint32_t Registers::HeartbeatMs() const { return static_cast<std::uint32_t>(ValueOf(Id::HeartbeatTimeout)); }

bool Registers::AccessOpen() const { return ValueOf(Id::AccessPrivilege) == 1; }

void Registers::ReleaseAccess() { SetValue(Id::AccessPrivilege, 0); }

}  // namespace clsim::gencp
