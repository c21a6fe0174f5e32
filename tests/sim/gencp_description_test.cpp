// The simulated GenCP camera's manifest and GenICam descriptions: the built-in ones byte for
// byte as the build made them, files served from the configuration, hostile manifest fields,
// and the description loaded into the host's node map over the camera's own registers.
#include "GenCPCameraPort.h"

#include "support/Paths.h"
#include "zeb/cam/gic/GenICam.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using gencptest::CameraPort;
using gencptest::OneCamera;
using namespace support::gencp;
using ::testing::HasSubstr;
using zeb::CString;
using zeb::cam::gic::CNodeBridge;

// The address where the camera serves the description file; the manifest entry must name it, and
// Download reads from it.
constexpr std::uint64_t kDescription = 0x100000;

// Reads a whole file as binary bytes; a file that cannot be opened fails the test and yields an
// empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Turns bytes into lowercase hex, two digits per byte, high nibble first: byte 0xAB gives 0xAB >>
// 4 = 10 and 0xAB & 15 = 11, so "ab". It computes no hash; Manifest uses it to render the 20 hash
// bytes as 40 digits.
std::string Sha1Hex(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// One manifest entry as Manifest decodes it; fields stay 0 or empty when the entry could not be
// read.
struct ManifestEntry {
    std::uint64_t count = 0;
    std::uint32_t fileVersion = 0;
    std::uint32_t info = 0;  // file type, format, schema version
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    std::string sha1;  // 40 hexadecimal digits
};

// Follows the 8-byte table address at 0x1D0 to the table and takes the 8-byte entry count at its
// start. The single 64-byte entry right after the count holds the version at 0, info at 4, address
// at 8, size at 16 and the hash at 24..43, and its last 20 bytes must be zero.
ManifestEntry Manifest(CameraPort& cam)
{
    ManifestEntry m;
    std::uint64_t table = cam.Value(0x1D0, 8);
    EXPECT_EQ(table, 0x11000u);
    m.count = cam.Value(table, 8);
    Ack entry = cam.Read(table + 8, 64);
    EXPECT_EQ(entry.status, 0);
    // A failed or short read leaves everything but the count at its default, so the checks that
    // follow fail instead of decoding a short reply.
    if (entry.scd.size() != 64) return m;
    std::string_view e(entry.scd);
    m.fileVersion = static_cast<std::uint32_t>(FromBigEndian(e.substr(0, 4)));
    m.info = static_cast<std::uint32_t>(FromBigEndian(e.substr(4, 4)));
    m.address = FromBigEndian(e.substr(8, 8));
    m.size = FromBigEndian(e.substr(16, 8));
    m.sha1 = Sha1Hex(e.substr(24, 20));
    EXPECT_EQ(e.substr(44), std::string(20, '\0'));
    return m;
}

// The file in packets of the largest size a serial link carries.
std::string Download(CameraPort& cam, std::uint64_t size)
{
    std::string file;
    while (file.size() < size) {
        // Each request is at most 1008 bytes; 3000 bytes go as 1008, 1008 and 984.
        auto chunk = static_cast<std::uint16_t>(std::min<std::uint64_t>(1008, size - file.size()));
        Ack ack = cam.Read(kDescription + file.size(), chunk);
        // A refused or short packet ends the loop with a failure rather than retrying forever; the
        // caller gets what arrived so far.
        if (ack.status != 0 || ack.scd.size() != chunk) {
            ADD_FAILURE() << "download stopped at " << file.size();
            break;
        }
        file += ack.scd;
    }
    return file;
}

// One built-in description: the values for gencp_xml and gencp_xml_format, and the build output
// file it must match.
struct BuiltIn {
    const char* variant;
    const char* format;
    const char* file;
};

// Lets gtest print a parameter by its variant and format.
void PrintTo(const BuiltIn& b, std::ostream* out) { *out << b.variant << " " << b.format; }

class GenCPDescription : public ::testing::TestWithParam<BuiltIn> {};

TEST_P(GenCPDescription, ServedByteForByteWithItsManifestEntry)
{
    const BuiltIn& b = GetParam();
    // Zipped descriptions set bit 10 of the info word and are not parsed as XML.
    const bool zipped = std::strcmp(b.format, "zip") == 0;
    CameraPort cam(OneCamera({{"gencp_xml", b.variant}, {"gencp_xml_format", b.format}}));
    // The expected bytes are the file the build placed next to the test binary.
    const std::string expected = ReadFile(support::BinaryPath(std::string("gencp/") + b.file));
    ManifestEntry m = Manifest(cam);
    EXPECT_EQ(m.count, 1u);
    EXPECT_EQ(m.fileVersion, 0x01040002u);                      // 1.4.2
    // For zip this is 0x01010000 | 0x400 = 0x01010400.
    EXPECT_EQ(m.info, 0x01010000u | (zipped ? 1u << 10 : 0u));  // schema 1.1, device XML
    EXPECT_EQ(m.address, kDescription);
    EXPECT_EQ(m.size, expected.size());
    // The hash field must be filled in for every built-in; its exact value is pinned only for the
    // standard plain file, against the build's GENCP_STANDARD_XML_SHA1.
    EXPECT_NE(m.sha1, std::string(40, '0'));
    if (std::strcmp(b.variant, "standard") == 0 && !zipped) {
        EXPECT_EQ(m.sha1, GENCP_STANDARD_XML_SHA1);
    }

    EXPECT_EQ(Download(cam, m.size), expected);
    // A 2-byte read that starts at the last byte reaches one byte past the file, so it must be
    // refused with 0x8003.
    EXPECT_EQ(cam.Read(kDescription + m.size - 1, 2).status, 0x8003);  // nothing past its end
    if (zipped) {
        // A zip archive starts with the local-header signature PK 03 04; nothing more is checked
        // for it.
        EXPECT_EQ(expected.compare(0, 4, "PK\x03\x04"), 0);
        return;
    }
    CNodeBridge bridge;
    bridge.LoadXMLFromString(expected.c_str(), CString(b.file));
    // Every warning the node map reports while loading counts as a failure.
    for (unsigned int i = 0; i < bridge.loadWarningCount(); ++i)
        ADD_FAILURE() << bridge.loadWarning(i).c_str();
    EXPECT_TRUE(bridge.feature("DeviceTemperature"));
    // LUTValue195 exists only in the large variant, so the standard one must lack it.
    EXPECT_EQ(static_cast<bool>(bridge.feature("LUTValue195")), std::strcmp(b.variant, "large") == 0);
}

INSTANTIATE_TEST_SUITE_P(BuiltIns, GenCPDescription,
                         ::testing::Values(BuiltIn{"standard", "plain", "LumenstoneImaging_LS2048CL.xml"},
                                           BuiltIn{"standard", "zip", "LumenstoneImaging_LS2048CL.zip"},
                                           BuiltIn{"large", "plain", "LumenstoneImaging_LS2048CL_LUT.xml"},
                                           BuiltIn{"large", "zip", "LumenstoneImaging_LS2048CL_LUT.zip"}),
                         [](const auto& p) { return std::string(p.param.variant) + "_" + p.param.format; });

// A register port over the camera's ReadMem and WriteMem, for the host's node map.
class CameraRegisters : public zeb::cam::gic::IPort {
public:
    // Holds a reference, so the CameraPort must outlive this port.
    explicit CameraRegisters(CameraPort& cam) : cam_(cam) {}
    bool Read(unsigned long long address, void* buffer, unsigned int length) override
    {
        // The length is cast to 16 bits for the request. A non-zero status or a reply of any other
        // length reports failure and leaves the buffer untouched.
        Ack ack = cam_.Read(address, static_cast<std::uint16_t>(length));
        if (ack.status != 0 || ack.scd.size() != length) return false;
        std::memcpy(buffer, ack.scd.data(), length);
        return true;
    }
    bool Write(unsigned long long address, const void* buffer, unsigned int length) override
    {
        return cam_.Write(address, std::string(static_cast<const char*>(buffer), length)).status == 0;
    }

private:
    CameraPort& cam_;
};

TEST(GenCPDescription, NodeMapDrivesTheCameraThroughItsDescription)
{
    // The serial number setting is what DeviceSerialNumber must read back below.
    CameraPort cam(OneCamera({{"gencp_xml", "large"}, {"gencp_xml_format", "plain"}, {"gencp_serial_number", "SN-7"}}));
    std::string xml = Download(cam, Manifest(cam).size);
    CNodeBridge map;
    map.LoadXMLFromString(xml.c_str(), CString("camera.xml"));
    CameraRegisters registers(cam);
    map.Connect(&registers, "Device");

    CString text;
    EXPECT_TRUE(map.TryGetStringValue("DeviceVendorName", text));
    EXPECT_STREQ(text.c_str(), "Lumenstone Imaging");
    EXPECT_TRUE(map.TryGetStringValue("DeviceSerialNumber", text));
    EXPECT_STREQ(text.c_str(), "SN-7");
    EXPECT_TRUE(map.TrySetStringValue("DeviceUserID", "Bench 2"));
    EXPECT_TRUE(map.TryGetStringValue("DeviceUserID", text));
    EXPECT_STREQ(text.c_str(), "Bench 2");

    long long value = 0;
    EXPECT_TRUE(map.TryGetIntegerValue("Width", value));
    EXPECT_EQ(value, 2048);
    EXPECT_TRUE(map.TrySetIntegerValue("Width", 1024));
    // 1000 is rejected and leaves the register at 1024, which the next line reads directly.
    EXPECT_FALSE(map.TrySetIntegerValue("Width", 1000));  // not a multiple of 16
    EXPECT_EQ(cam.Value(0x20008), 1024u);
    EXPECT_TRUE(map.TrySetIntegerValue("Height", 480));
    EXPECT_TRUE(map.TrySetEnumValueString("PixelFormat", "Mono12"));
    EXPECT_EQ(cam.Value(0x20010), 0x01100005u);
    EXPECT_TRUE(map.TrySetEnumValueString("TestPattern", "GreyDiagonalRamp"));
    EXPECT_EQ(cam.Value(0x20014), 3u);

    double real = 0;
    EXPECT_TRUE(map.TryGetFloatValue("ExposureTime", real));
    EXPECT_DOUBLE_EQ(real, 5000.0);
    EXPECT_TRUE(map.TrySetFloatValue("ExposureTime", 1234.5));
    EXPECT_TRUE(map.TryGetFloatValue("ExposureTime", real));
    EXPECT_DOUBLE_EQ(real, 1234.5);
    EXPECT_TRUE(map.TrySetFloatValue("Gain", 6.0));
    EXPECT_TRUE(map.TryGetFloatValue("DeviceTemperature", real));
    EXPECT_NEAR(real, 41.5, 0.5);  // it warms while the camera acquires

    bool active = false;
    EXPECT_TRUE(map.TryExecuteCommand("AcquisitionStart", true));
    EXPECT_TRUE(map.TryGetBooleanValue("AcquisitionStatus", active));
    EXPECT_TRUE(active);
    EXPECT_TRUE(map.TryExecuteCommand("AcquisitionStop", true));
    EXPECT_TRUE(map.TryGetBooleanValue("AcquisitionStatus", active));
    EXPECT_FALSE(active);

    // Locking the parameters makes a Width write fail and leaves the register at 1024.
    EXPECT_TRUE(map.TrySetIntegerValue("TLParamsLocked", 1));
    EXPECT_FALSE(map.TrySetIntegerValue("Width", 512));
    EXPECT_EQ(cam.Value(0x20008), 1024u);

    EXPECT_TRUE(map.TryGetIntegerValue("LUTValue10", value));
    EXPECT_EQ(value, 160);
    // The new LUT value is checked in the camera register itself, not only through the node map.
    EXPECT_TRUE(map.TrySetIntegerValue("LUTValue10", 100));
    EXPECT_EQ(cam.Value(0x30028), 100u);

    // The camera logs each command with its register name; data 00000400 is 1024, the accepted
    // Width write.
    EXPECT_THAT(cam.sim().Calls("gencp"),
                testing::Contains(HasSubstr("address=0x20008, length=4, register=Width, data=00000400) = 0x0000")));
}

TEST(GenCPDescription, ServedFilesAndManifestFieldsComeFromTheConfiguration)
{
    // A scratch file of 3000 bytes; i * 7 + i / 256 makes the bytes vary, so a misplaced chunk
    // shows in the comparison.
    const std::string path = (std::filesystem::temp_directory_path() / "gencp_served_description.bin").u8string();
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += static_cast<char>(i * 7 + i / 256);
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << content;

    // Settings and the manifest fields they must produce; a size of 0 means size and content go
    // unchecked.
    struct Case {
        support::SimConfig::Settings settings;
        std::uint64_t count;
        std::uint32_t fileVersion;
        std::uint32_t info;
        std::uint64_t size;
        std::string sha1;
    };
    // First case: a configured file with default fields and an all-zero hash. Second: every field
    // overridden; the hash comes back lowercase, schema 2.0 with the zip bit gives 0x02000400, and
    // 9.8.7 gives 0x09080007, as 1.4.2 gives 0x01040002. Third: no file and the hash off, with the
    // zip bit set though no format is given.
    const Case cases[] = {
        {{{"gencp_xml_file", path}, {"gencp_xml_format", "plain"}},
         1,
         0x01040002,
         0x01010000,
         3000,
         std::string(40, '0')},
        {{{"gencp_xml_file", path},
          {"gencp_xml_format", "zip"},
          {"gencp_xml_sha1", "0123456789ABCDEF0123456789abcdef01234567"},
          {"gencp_manifest_entries", "1000000"},
          {"gencp_xml_size", "0x7FFFFFFFFFFF"},
          {"gencp_schema_version", "2.0"},
          {"gencp_xml_version", "9.8.7"}},
         1000000,
         0x09080007,
         0x02000400,
         0x7FFFFFFFFFFF,
         "0123456789abcdef0123456789abcdef01234567"},
        {{{"gencp_xml_sha1", "none"}}, 1, 0x01040002, 0x01010400, 0, std::string(40, '0')},
    };
    for (const auto& c : cases) {
        // The info word differs between the cases, so it names the failing one.
        SCOPED_TRACE(c.info);
        CameraPort cam(OneCamera(c.settings));
        ManifestEntry m = Manifest(cam);
        EXPECT_EQ(m.count, c.count);
        EXPECT_EQ(m.fileVersion, c.fileVersion);
        EXPECT_EQ(m.info, c.info);
        if (c.size != 0) {
            EXPECT_EQ(m.size, c.size);
        }
        EXPECT_EQ(m.sha1, c.sha1);
        EXPECT_EQ(cam.Read(0x11000 + 8 + 64, 64).status, 0x8003);  // no second entry, whatever the count says
        if (c.size != 0) {
            // Downloads the 3000 bytes the file really holds, since the second case reports a far
            // larger size.
            EXPECT_EQ(Download(cam, 3000), content);
            EXPECT_EQ(cam.Read(kDescription + 3000, 1).status, 0x8003);
        }
    }
    std::filesystem::remove(std::filesystem::u8path(path));
}

TEST(GenCPDescription, FaultyCameraSettingsAreConfigurationErrors)
{
    const std::string longName(65, 'n');
    const std::pair<support::SimConfig::Settings, const char*> cases[] = {
        {{{"gencp_baud_mask", "0x1E"}}, "gencp_baud_mask"},
        {{{"camera_baud", "230400"}}, "camera_baud"},
        {{{"gencp_xml", "huge"}}, "gencp_xml"},
        {{{"gencp_xml_format", "rar"}}, "gencp_xml_format"},
        {{{"gencp_xml_sha1", "12345"}}, "gencp_xml_sha1"},
        {{{"gencp_xml_file", "/no/such/description.xml"}}, "gencp_xml_file"},
        {{{"gencp_model", longName}}, "gencp_model"},
        {{{"gencp_schema_version", "1"}}, "gencp_schema_version"},
        {{{"gencp_heartbeat_ms", "0"}}, "gencp_heartbeat_ms"},
    };
    // Each case holds one bad setting; the reload must fail and the error must name that setting's
    // key.
    for (const auto& [settings, key] : cases) {
        SCOPED_TRACE(key);
        // The configuration file and its variable stay in place for this case only.
        support::ScopedSimConfig config(OneCamera(settings));
        auto library = GetSharedSerialLibrary();
        support::SimSerial sim(library->Module());
        EXPECT_FALSE(sim.Reload());
        EXPECT_THAT(sim.ConfigError(), HasSubstr(key));
    }
}

}  // namespace
