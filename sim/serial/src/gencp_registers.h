// The register space of the simulated GenCP camera: the bootstrap registers (ABRM), the
// serial technology block (SBRM), the manifest, the camera's own registers and its GenICam
// description, all big-endian. It knows nothing of packets or the wire; the camera
// (gencp_camera.h) reads and writes it and carries out what a write asks of the link.
//
// Address map:
//   0x00000  ABRM: GenCP version 1.3, the identity strings, Device Capability 0x4703 (user-
//            defined name, access privilege and heartbeat, family name, SBRM, implementation
//            endianness, software interface version), Maximum Device Response Time, manifest
//            and SBRM addresses, Device Configuration, Heartbeat Timeout, Access Privilege,
//            Implementation Endianness (big), Device Software Interface Version
//   0x10000  SBRM: Supported Baudrates, Current Baudrate (+4)
//   0x11000  manifest table: entry count, then one entry (the device description)
//   0x20000  camera registers (see gencp/camera.xml): sensor size, Width, Height, PixelFormat,
//            TestPattern, ExposureTime, Gain, AcquisitionStart/Stop/Status, TLParamsLocked,
//            DeviceTemperature; what shapes the picture is published to the camera model
//            (simcore/camera.h) that the producer draws from
//   0x30000  lookup table, 4 KiB of plain memory (described by the "large" description)
//   0x100000 the description file, exactly its size
// Registers the camera does not have (message channel, timestamp, the deprecated protocol
// endianness) and gaps answer GENCP_INVALID_ADDRESS.
//
// Keys of the [device] section (all optional):
//   gencp_manufacturer, gencp_model, gencp_family, gencp_device_version,
//   gencp_manufacturer_info, gencp_serial_number, gencp_user_name   identity strings, at most
//            64 bytes (exactly 64 leaves no terminating NUL)
//   gencp_mdrt_ms = <Maximum Device Response Time>       (default 100)
//   gencp_baud_mask = <Supported Baudrates flags>         (default 0x1F, 9600 to 115200; must
//            hold 9600)
//   gencp_heartbeat_ms = <initial Heartbeat Timeout>      (default 3000)
//   gencp_temperature = <DeviceTemperature at power-up, degrees C>  (default 41.5); it warms
//            by up to gencp_temperature_rise (default 6) while the camera acquires and cools
//            back while it is stopped (time constant one minute)
//   gencp_width, gencp_height, gencp_test_pattern (0 to 3), gencp_exposure_time (us),
//   gencp_gain (dB)                   the features at power-up (defaults: the sensor's size,
//            0, 5000, 0), within the ranges the camera accepts for a write
//   gencp_acquiring = <free-running at power-up>          (default true)
//   gencp_xml = standard | large      the built-in description: the camera alone (11 KB), or
//            with 196 entries of its lookup table described (100 KiB)  (default standard)
//   gencp_xml_format = plain | zip    which form of a built-in description to serve (default
//            zip), or the form the manifest gives a served file (default: zip when the file
//            starts with "PK\3\4", else plain)
//   gencp_xml_file = <path>           serve this file's bytes instead (read when the
//            configuration is read)
//   gencp_xml_sha1 = <40 hex digits> | none   the manifest's SHA-1: by default the built-in
//            description's, and all zero for a served file
//   gencp_manifest_entries = <n>      the manifest's entry count field (default 1; only one
//            entry can be read)
//   gencp_xml_size = <n>              the entry's file size field (default: the real size)
//   gencp_schema_version = <major.minor>          (default 1.1)
//   gencp_xml_version = <major.minor.subminor>   the entry's file version (default 1.4.2)
// The built-in ZIP files are made by CMake's archiver: one DEFLATE entry whose sizes and
// CRC follow its data (general-purpose flag bit 3), in the central directory as usual.
#pragma once

#include "simcore/camera.h"
#include "simcore/config.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace clsim::gencp {

// Status codes.
constexpr std::uint16_t kSuccess = 0x0000;
constexpr std::uint16_t kNotImplemented = 0x8001;
constexpr std::uint16_t kInvalidParameter = 0x8002;
constexpr std::uint16_t kInvalidAddress = 0x8003;
constexpr std::uint16_t kWriteProtect = 0x8004;
constexpr std::uint16_t kBadAlignment = 0x8005;
constexpr std::uint16_t kAccessDenied = 0x8006;
constexpr std::uint16_t kBusy = 0x8007;
constexpr std::uint16_t kInvalidHeader = 0x800E;
constexpr std::uint16_t kGenericError = 0x8FFF;

constexpr std::uint64_t kSbrmAddress = 0x10000;
constexpr std::uint64_t kCurrentBaudrateAddress = kSbrmAddress + 4;
constexpr std::uint64_t kManifestAddress = 0x11000;
constexpr std::uint64_t kCameraRegisters = 0x20000;
constexpr std::uint64_t kLookupTableAddress = 0x30000;
constexpr std::uint64_t kDescriptionAddress = 0x100000;

// What an accepted write asks of the link once its acknowledge is out.
struct WriteEffect {
    enum class Kind { None, SwitchBaud, Release } kind = Kind::None;
    std::uint32_t flag = 0;  // SwitchBaud: the new rate's flag
};

class Registers {
public:
    // Throws simcore::ConfigError for malformed keys, a description file that cannot be read
    // or an identity string longer than 64 bytes. `camera` receives the features that shape
    // the picture, from now on; it outlives the registers.
    Registers(const simcore::Section& settings, simcore::CameraModel& camera);

    // Lets the camera's time pass up to `now` (DeviceTemperature); before each command.
    void Tick(std::chrono::steady_clock::time_point now);

    // `length` bytes from `address` into `out`, which may span several registers; a gap gives
    // GENCP_INVALID_ADDRESS and nothing is read.
    std::uint16_t Read(std::uint64_t address, std::uint32_t length, std::string& out) const;
    // A write lies within one register: numeric registers are written whole (else
    // GENCP_BAD_ALIGNMENT), strings from their start, memory anywhere inside. Values are
    // checked as the camera checks them; a refused write changes nothing.
    std::uint16_t Write(std::uint64_t address, std::string_view data, WriteEffect& effect);
    // "Width", "Description+0x3F0", ... for trace lines; empty outside every register.
    std::string NameAt(std::uint64_t address) const;

    std::uint32_t SupportedBaudFlags() const { return supportedFlags_; }
    // Current Baudrate as the camera runs now; the camera sets it when it switches.
    void SetCurrentBaudFlag(std::uint32_t flag);
    bool HeartbeatEnabled() const;
    std::uint32_t HeartbeatMs() const;
    bool AccessOpen() const;
    // Access Privilege back to Available (heartbeat expiry).
    void ReleaseAccess();

private:
    enum class Id {
        Plain,  // no behaviour beyond its bytes
        UserName,
        DeviceConfiguration,
        HeartbeatTimeout,
        AccessPrivilege,
        CurrentBaudrate,
        Width,
        Height,
        PixelFormat,
        TestPattern,
        ExposureTime,
        Gain,
        AcquisitionStart,
        AcquisitionStop,
        AcquisitionStatus,
        TLParamsLocked,
        DeviceTemperature,
    };
    enum class Kind { Value, Text, Memory };
    struct Region {
        std::uint64_t address;
        std::string name;
        Kind kind;
        bool writable;
        Id id;
        std::string bytes;
    };

    void Add(std::uint64_t address, std::string name, Kind kind, bool writable, Id id, std::string bytes);
    const Region* Find(std::uint64_t address) const;
    Region* FindById(Id id);
    const Region* FindById(Id id) const;
    std::uint64_t ValueOf(Id id) const;
    void SetValue(Id id, std::uint64_t value);
    // The camera's own checks of a whole-register value; GENCP_SUCCESS to store it.
    std::uint16_t Check(Id id, std::string_view data, WriteEffect& effect);
    // Hands what a register holds to the camera model, where it shapes the picture.
    void Publish(Id id);

    std::vector<Region> regions_;  // ordered by address, not overlapping
    std::uint32_t supportedFlags_;
    std::uint32_t sensorWidth_;
    std::uint32_t sensorHeight_;
    simcore::CameraModel& camera_;
    simcore::Thermal thermal_;
    std::chrono::steady_clock::time_point now_;
};

}  // namespace clsim::gencp
