// The node map over descriptions written by other projects (the shared test data): each
// loads, lists its features, and reads and writes its image features over a memory
// port. Files added to that folder later are tried the same way.
#include "MemoryPort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using gictest::MemoryPort;
using testing::HasSubstr;
using zeb::CString;
using zeb::TSharedPtr;
using zeb::cam::gic::CNodeBridge;
using zeb::cam::gic::IFeature;

namespace {

namespace fs = std::filesystem;

// The shared test data live beside the repository, not in it.
fs::path DataDir()
{
    // When the variable is unset, the path starts from ".", so the result depends on the working
    // directory of the test run.
    const char* source = std::getenv("GRABLINK_SOURCE_DIR");
    std::error_code ec;
    // The error_code overload keeps a failing absolute() from throwing while the path is built.
    fs::path dir = fs::absolute(fs::path(source != nullptr ? source : ".") / ".." / "shared" / "data" / "genicam", ec);
    // Removes the ".." textually, without resolving symlinks. For example,
    // /src/grablink/../shared/data/genicam becomes /src/shared/data/genicam, which is the path
    // shown in skip and failure messages.
    return dir.lexically_normal();
}

// A clone without the shared folder beside it skips these tests and says which folder
// it lacks; everything else still runs.
class ThirdPartyDescriptions : public testing::Test {
protected:
    void SetUp() override
    {
        std::error_code ec;
        // Passing ec means an unreadable path counts as missing, so the test is skipped instead of
        // throwing. GTEST_SKIP in SetUp stops the test body from running.
        if (!fs::is_directory(DataDir(), ec))
            GTEST_SKIP() << "the shared test data folder " << DataDir().string()
                         << " is missing: this clone has no shared folder beside it";
    }
};

// Lists only .xml files directly inside the folder, not in subfolders. Sorting fixes the order
// across runs and platforms, and an iteration error leaves the list empty.
std::vector<fs::path> DescriptionFiles()
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(DataDir(), ec))
        if (entry.path().extension() == ".xml") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Binary mode keeps line endings unchanged. A file that cannot be opened yields an empty string,
// the same as an empty file.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes a file name relative to DataDir and returns false without touching the bridge when the
// text is empty. The description is loaded before the port is connected.
bool Load(CNodeBridge& bridge, MemoryPort& port, const std::string& file)
{
    std::string text = ReadFile(DataDir() / file);
    if (text.empty()) return false;
    bridge.LoadXMLFromString(text.c_str(), CString(file.c_str()));
    bridge.Connect(&port, nullptr);
    return true;
}

// Sets an integer feature to a value its range allows (a step above the minimum when
// there is room) and reads it back.
void RoundTripInteger(CNodeBridge& bridge, const char* name)
{
    TSharedPtr<IFeature> f = bridge.feature(name);
    if (!f) return;
    SCOPED_TRACE(name);
    long long value = 0;
    // A feature that is not writable only has to read without error, and one that is also
    // unreadable passes unchecked.
    if (!f->isWritable()) {
        EXPECT_TRUE(!f->isReadable() || f->getIntegerValue(value)) << f->lastError().c_str();
        return;
    }
    long long min = 0, max = 0, inc = 0;
    // ASSERT_TRUE here ends only this helper. The caller goes on with the next feature.
    ASSERT_TRUE(f->getIntegerRange(min, max, inc)) << f->lastError().c_str();
    // With min 16, max 4096 and inc 8, the target is 24. With min = max = 640 and inc 1, 640 <=
    // 639 fails, so the target stays 640. A zero or negative inc also falls back to min.
    long long target = (inc > 0 && min <= max - inc) ? min + inc : min;
    EXPECT_TRUE(bridge.TrySetIntegerValue(name, target)) << "range [" << min << ", " << max << "] step " << inc;
    if (f->isReadable()) {
        EXPECT_TRUE(f->getIntegerValue(value));
        EXPECT_EQ(value, target);
    }
}

TEST_F(ThirdPartyDescriptions, EachLoadsListsAndReadsAndWritesItsImageFeatures)
{
    std::vector<fs::path> files = DescriptionFiles();
    ASSERT_GE(files.size(), 3u) << "no descriptions in " << DataDir().string();
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        MemoryPort port;
        port.fill = 0x01;  // so that limits read from registers leave room for values
        CNodeBridge bridge;
        // Only checks that loading does not throw. Load's boolean result is discarded here.
        ASSERT_NO_THROW(Load(bridge, port, file.filename().string()));
        for (unsigned int i = 0; i < bridge.loadWarningCount(); ++i)
            std::printf("  note: %s\n", bridge.loadWarning(i).c_str());

        ASSERT_GT(bridge.featureCount(), 0u);
        // Walks every feature by index. valueText is called only to exercise formatting on each
        // feature, and its result is unchecked.
        for (unsigned int i = 0; i < bridge.featureCount(); ++i) {
            TSharedPtr<IFeature> f = bridge.feature(i);
            ASSERT_TRUE(f);
            EXPECT_FALSE(f->name().empty());
            EXPECT_FALSE(f->typeName().empty());
            std::string access = f->accessMode().c_str();
            EXPECT_THAT((std::vector<std::string>{"RW", "RO", "WO", "NA", "NI"}), testing::Contains(access));
            f->valueText();
        }

        RoundTripInteger(bridge, "Width");
        RoundTripInteger(bridge, "Height");
        // Each entry is set and read back in list order, only when PixelFormat is writable. A
        // rejected entry fails the test for that entry.
        if (TSharedPtr<IFeature> pf = bridge.feature("PixelFormat"); pf && pf->isWritable()) {
            zeb::TArray<CString> entries;
            ASSERT_TRUE(pf->getEnumEntries(entries));
            for (const CString& e : entries) {
                SCOPED_TRACE(e.c_str());
                EXPECT_TRUE(bridge.TrySetEnumValueString("PixelFormat", e.c_str()));
                CString back;
                EXPECT_TRUE(bridge.TryGetEnumValueString("PixelFormat", back));
                EXPECT_STREQ(back.c_str(), e.c_str());
            }
        }
        if (TSharedPtr<IFeature> payload = bridge.feature("PayloadSize"); payload) {
            std::string type = payload->typeName().c_str();
            long long size = 0;
            // Only a formula-based PayloadSize is evaluated. Any other type is just looked up.
            if (type == "IntSwissKnife" || type == "SwissKnife") {
                EXPECT_TRUE(payload->getIntegerValue(size)) << payload->lastError().c_str();
            }
        }
    }
}

// Describes one action on one feature. number is the value to set or the expected integer, text is
// the enum or string to set or expect, and ok is the expected result of the Try call. GetInt
// compares n even when ok is false, so number must then match whatever the failed call leaves in
// n.
struct Step {
    enum Op { SetInt, GetInt, SetEnum, GetEnum, GetString, Execute } op;
    const char* feature;
    long long number;
    const char* text;
    bool ok;
};

// Raw bytes at an address, used both to seed the port before loading and to check it afterwards.
struct Bytes {
    std::uint64_t address;
    std::vector<std::uint8_t> bytes;
};

// The steps run in order and depend on one another: a later PayloadSize or PixelFormat read sees
// what earlier steps set. after is compared byte for byte against the port at the end.
struct KnownFile {
    const char* file;
    std::vector<Bytes> seed;
    std::vector<Step> steps;
    std::vector<Bytes> after;
};

// Most significant byte first: 2048 = 0x800 gives 00 00 08 00.
std::vector<std::uint8_t> BE(std::uint32_t v)
{
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Least significant byte first: 1024 = 0x400 gives 00 04 00 00.
std::vector<std::uint8_t> LE(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

TEST_F(ThirdPartyDescriptions, KnownFilesGiveTheValuesTheirRegistersHold)
{
    // In the first file, setting StructEntry_0_15 to 0x1235 and StructEntry_16_31 to -2 (0xFFFE in
    // 16 bits) gives TestRegister 0x1235FFFE. So entry 0_15 fills the upper half, and
    // StructEntry_15 reads the lowest bit of 0x1235, which is 1.
    const KnownFile cases[] = {
        {"fake-camera.xml",
         {{0x11C, BE(2048)}, {0x118, BE(1536)}, {0x48, {'A', 'r', 'a', 'v', 'i', 's', 0}}},
         {{Step::SetInt, "Width", 640, nullptr, true},
          {Step::SetInt, "Height", 480, nullptr, true},
          {Step::SetInt, "Width", 4096, nullptr, false},  // beyond SensorWidth
          {Step::SetEnum, "PixelFormat", 0, "Mono16", true},
          {Step::GetInt, "PayloadSize", 640 * 480 * 2, nullptr, true},
          {Step::SetEnum, "PixelFormat", 0, "Mono8", true},
          {Step::GetInt, "PayloadSize", 640 * 480, nullptr, true},
          {Step::SetEnum, "PixelFormat", 0, "Mono12", false},
          {Step::GetString, "DeviceVendorName", 0, "Aravis", true},
          {Step::Execute, "AcquisitionStart", 0, nullptr, true},
          {Step::SetInt, "StructEntry_0_15", 0x1235, nullptr, true},
          {Step::SetInt, "StructEntry_16_31", -2, nullptr, true},
          {Step::GetInt, "StructEntry_16_31", -2, nullptr, true},
          {Step::GetInt, "StructEntry_15", 1, nullptr, true},
          {Step::GetInt, "TestRegister", 0x1235FFFE, nullptr, true}},
         {{0x100, BE(640)}, {0x104, BE(480)}, {0x128, BE(0x01080001)}, {0x124, BE(1)}, {0x1F0, BE(0x1235FFFE)}}},
        {"stereo-camera-remote.xml",
         {{0xC0020000, LE(8)},
          {0xC0058000, LE(1024)},
          {0xC0021000, LE(8)},
          {0xC0023000, LE(8)},
          {0xC0059000, LE(768)},
          {0xC0024000, LE(4)},
          {0xC0002000, LE(0x01080001)},
          {0xC0003000, LE(640 * 480)}},
         {{Step::SetInt, "Width", 640, nullptr, true},
          {Step::SetInt, "Width", 643, nullptr, false},  // off the increment
          {Step::SetInt, "Height", 480, nullptr, true},
          {Step::SetInt, "Height", 772, nullptr, false},
          {Step::GetEnum, "PixelFormat", 0, "Mono8", true},
          {Step::SetEnum, "PixelFormat", 0, "Mono12", false},  // read-only here
          {Step::SetEnum, "ComponentSelector", 0, "Disparity", true},
          {Step::GetEnum, "PixelFormat", 0, "Mono12", true},
          {Step::SetEnum, "ComponentSelector", 0, "Range", true},
          {Step::GetEnum, "PixelFormat", 0, "Coord3D_ABC32f", true},
          {Step::GetInt, "PayloadSize", 640 * 480, nullptr, true}},
         {{0xC001F000, LE(640)}, {0xC0022000, LE(480)}, {0xD0000000, LE(2)}}},
        {"gentl-device-module.xml",
         {{0xE0000000, {'P', 'C', '1', '6', '3', '3', 0}}, {0xE0005000, LE(1)}},
         {{Step::GetString, "DeviceID", 0, "PC1633", true},
          {Step::GetEnum, "DeviceType", 0, "Ethernet", true},
          {Step::GetEnum, "DeviceAccessStatus", 0, "ReadWrite", true},
          {Step::GetString, "StreamID", 0, "default", true}},
         {}},
    };
    for (const KnownFile& c : cases) {
        SCOPED_TRACE(c.file);
        MemoryPort port;
        CNodeBridge bridge;
        // Seeding happens before Load, so the registers already hold these values at the first
        // port access.
        for (const Bytes& b : c.seed)
            port.Put(b.address, b.bytes);
        // A single missing or empty file fails here with its full path, even though the folder
        // itself exists.
        ASSERT_TRUE(Load(bridge, port, c.file)) << "missing " << (DataDir() / c.file).string();
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.feature);
            // n and text are fresh for each step, so a value left by one step cannot satisfy the
            // next.
            long long n = 0;
            CString text;
            switch (s.op) {
                case Step::SetInt:
                    EXPECT_EQ(bridge.TrySetIntegerValue(s.feature, s.number), s.ok);
                    break;
                case Step::GetInt:
                    EXPECT_EQ(bridge.TryGetIntegerValue(s.feature, n), s.ok);
                    EXPECT_EQ(n, s.number);
                    break;
                case Step::SetEnum:
                    EXPECT_EQ(bridge.TrySetEnumValueString(s.feature, s.text), s.ok);
                    break;
                case Step::GetEnum:
                    EXPECT_EQ(bridge.TryGetEnumValueString(s.feature, text), s.ok);
                    EXPECT_STREQ(text.c_str(), s.text);
                    break;
                case Step::GetString:
                    EXPECT_EQ(bridge.TryGetStringValue(s.feature, text), s.ok);
                    EXPECT_STREQ(text.c_str(), s.text);
                    break;
                case Step::Execute:
                    EXPECT_EQ(bridge.TryExecuteCommand(s.feature, true), s.ok);
                    break;
            }
        }
        // Only the listed addresses are compared. A case with an empty after list checks no bytes.
        for (const Bytes& b : c.after)
            EXPECT_EQ(port.Get(b.address, b.bytes.size()), b.bytes) << std::hex << b.address;
    }
}

}  // namespace
