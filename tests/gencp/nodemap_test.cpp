// CGenICamGenCP against a camera that the test plays: what Open reads, the description's
// download (plain, zipped, digest, cache) and hostile manifests and files, the connected
// node map's register access, and the heartbeat switched off while connected.
#include "ScriptedCamera.h"
#include "gic/gencp/Sha1.h"
#include "support/LogCapture.h"
#include "support/ZipWriter.h"
#include "zeb/cam/gic/GenICam.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace gencp = zeb::cam::gic::gencp;
using gencptest::Bytes;
using gencptest::Now;
using gencptest::Piece;
using gencptest::Received;
using gencptest::ScriptedCamera;
using support::MakeZip;
using support::ZipMember;
using testing::ElementsAre;
using testing::HasSubstr;
using zeb::TArray;
using zeb::cam::gic::CGenICamGenCP;

// Where this scripted camera keeps its manifest, its serial register map (SBRM) and the
// description file.
constexpr std::uint64_t kManifest = 0x100000;
constexpr std::uint64_t kSbrm = 0x10000;
constexpr std::uint64_t kFile = 0x200000;
// Capability bits. With all three clear, Open skips the reads at 0x1D8 and 0x1E8. It also reads
// the strings as 128 + 192 bytes around the family name at 0x84, instead of one 384-byte read.
constexpr std::uint64_t kCapHeartbeat = 1 << 1, kCapFamily = 1 << 8, kCapSbrm = 1 << 9;

// One IntReg "Width": 4 bytes, big-endian, read-write, at 0x30000, which Bootstrap fills with 640.
const std::string kXml =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<RegisterDescription ModelName=\"Scripted\" VendorName=\"Test\" StandardNameSpace=\"None\"\n"
    "  SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\"\n"
    "  MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" ProductGuid=\"0\" VersionGuid=\"0\"\n"
    "  xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n"
    "<Category Name=\"Root\"><pFeature>Width</pFeature></Category>\n"
    "<IntReg Name=\"Width\"><Address>0x30000</Address><Length>4</Length><AccessMode>RW</AccessMode>"
    "<pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>\n"
    "<Port Name=\"Device\"/>\n"
    "</RegisterDescription>\n";

// Big-endian bytes of the low `size` bytes. For example, Be(0x00010003, 4) is 00 01 00 03, with
// byte i taken from a shift of 8 * (size - 1 - i).
Bytes Be(std::uint64_t value, int size)
{
    Bytes b(size);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
    return b;
}

// Zero-pads to 64 bytes, the width of each bootstrap string field. A 64-character string therefore
// gets no terminator.
Bytes Text(const std::string& s, std::size_t size = 64)
{
    Bytes b(s.begin(), s.end());
    b.resize(size, 0);
    return b;
}

// Defaults describe version 1.0.0, device XML, plain, schema 1.1, at kFile, with size 0 and no
// digest.
struct EntrySpec {
    std::uint32_t version = 0x01000000;
    unsigned type = 0, format = 0, schemaMajor = 1, schemaMinor = 1;
    std::uint64_t address = kFile, size = 0;
    bool sha1 = false;
    const Bytes* digestOf = nullptr;  // the bytes whose SHA-1 the entry gives
};

// Packs the 64-byte layout that ParseManifestEntry reads. For format 1 and schema 1.1, info = 1 <<
// 10 | 1 << 16 | 1 << 24 = 0x01010400.
Bytes Entry(const EntrySpec& e)
{
    Bytes b = Be(e.version, 4);
    const std::uint32_t info = e.type | e.format << 10 | e.schemaMinor << 16 | e.schemaMajor << 24;
    for (const Bytes& part : {Be(info, 4), Be(e.address, 8), Be(e.size, 8)})
        b.insert(b.end(), part.begin(), part.end());
    // The digest field stays zero-filled unless both `sha1` and `digestOf` are set.
    gencp::Sha1Digest digest{};
    if (e.sha1 && e.digestOf) digest = gencp::Sha1::Of(e.digestOf->data(), e.digestOf->size());
    b.insert(b.end(), digest.begin(), digest.end());
    b.resize(64, 0);
    return b;
}

class GenCPNodeMapTest : public testing::Test {
protected:
    // Every test starts with the heartbeat, family-name and SBRM capabilities.
    void SetUp() override { Bootstrap(kCapHeartbeat | kCapFamily | kCapSbrm); }

    // Fills the bootstrap registers Open reads. 0x0 holds GenCP version 1.3, and six 64-byte
    // strings run from 0x4 to 0x144. 0x1C4 holds the capabilities, 0x1CC the 50 ms response time,
    // 0x1D0 the manifest address and 0x1D8 the SBRM address. 0x1E0 holds the device configuration,
    // whose bit 0 is the heartbeat. In the SBRM, 0x1F marks five supported rates from 9600 to
    // 115200, and 0x01 marks 9600 as current.
    void Bootstrap(std::uint64_t capability)
    {
        camera.Put(0x0000, Be(0x00010003, 4));
        camera.Put(0x0004, Text("Test Vendor"));
        camera.Put(0x0044, Text("Scripted"));
        camera.Put(0x0084, Text("Family"));
        camera.Put(0x00C4, Text("1.0"));
        camera.Put(0x0104, Text("made for tests"));
        camera.Put(0x0144, Text("SN-1"));
        camera.Put(0x01C4, Be(capability, 8));
        camera.Put(0x01CC, Be(50, 4));
        camera.Put(0x01D0, Be(kManifest, 8));
        camera.Put(0x01D8, Be(kSbrm, 8));
        camera.Put(0x01E0, Be(1, 8));
        camera.Put(0x01E8, Be(3000, 4));
        camera.Put(kSbrm, Be(0x1F, 4));
        camera.Put(kSbrm + 4, Be(0x01, 4));
        camera.Put(0x30000, Be(640, 4));
    }

    // Writes an 8-byte count, then 64-byte entries from kManifest + 8. The count may disagree with
    // the entries given, which the hostile cases rely on.
    void Manifest(const std::vector<Bytes>& entries, std::uint64_t count)
    {
        camera.Put(kManifest, Be(count, 8));
        for (std::size_t i = 0; i < entries.size(); ++i)
            camera.Put(kManifest + 8 + 64 * i, entries[i]);
    }

    // A manifest of one entry for `file`, stored at kFile.
    void Description(const Bytes& file, unsigned format, bool sha1)
    {
        EntrySpec e;
        e.format = format;
        e.size = file.size();
        e.sha1 = sha1;
        e.digestOf = &file;
        Manifest({Entry(e)}, 1);
        camera.Put(kFile, file);
    }

    // The commands the camera received, as "R 0x1C4 20" and "W 0x1E0 8".
    std::vector<std::string> Commands() const
    {
        // Every command that is not ReadMem is printed as W.
        std::vector<std::string> out;
        for (const Received& r : camera.received) {
            char line[64];
            std::snprintf(line, sizeof line, "%c 0x%llX %zu", r.header.commandId == gencp::kReadMemCmd ? 'R' : 'W',
                          static_cast<unsigned long long>(r.address), r.length);
            out.push_back(line);
        }
        return out;
    }

    // Any command inside the 16 MiB (0x1000000) after kFile counts as reading the description
    // file.
    bool ReadsFile() const
    {
        for (const Received& r : camera.received)
            if (r.address >= kFile && r.address < kFile + 0x1000000) return true;
        return false;
    }

    // Returns the runtime_error's message, or "(no error)" so a mismatch shows plainly; other
    // exception types propagate.
    template <class F>
    std::string Failure(F f)
    {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no error)";
    }

    ScriptedCamera camera;  // outlives the map, whose destructor may still write to it
    CGenICamGenCP map;
};

TEST_F(GenCPNodeMapTest, OpenReadsTheBootstrapAndTheCamerasRates)
{
    // A manufacturer name of the full 64 bytes, without a terminating zero.
    camera.Put(0x0004, Text(std::string(64, 'M')));
    // Verbose logging makes Open emit the summary line checked below.
    support::VerboseGuard verbose(true);
    support::LogCapture log;
    map.Open(static_cast<int>(camera.control));
    // "R 0x1C4 20" covers capability (8), response time (4) and manifest address (8) in one read.
    // "R 0x10000 8" reads the supported and current rate words together.
    EXPECT_THAT(Commands(), ElementsAre("R 0x0 4", "R 0x1C4 20", "R 0x1D8 8", "R 0x1E0 8", "R 0x1E8 4", "R 0x4 384",
                                        "R 0x10000 8"));
    EXPECT_EQ(camera.received[0].header.requestId, 0) << "the session begins with request id 0";
    TArray<int> rates;
    map.GetSupportedBaudRates(rates);
    ASSERT_EQ(rates.count(), 5u);
    EXPECT_EQ(rates[0], 9600);
    EXPECT_EQ(rates[4], 115200);
    // The 64 'M's appear whole, so a field filling all 64 bytes is taken without needing a
    // terminating zero.
    EXPECT_THAT(log.lines(), testing::Contains(HasSubstr("CGenICamGenCP::Open: '" + std::string(64, 'M') +
                                                         "' 'Scripted' (serial number 'SN-1', version '1.0'), GenCP "
                                                         "1.3, response time 50 ms, 9600, 19200, 38400, 57600, 115200 "
                                                         "bit/s, at 9600 bit/s")));

    // Without family name, serial map and heartbeat: fewer registers, and 9600 bit/s only.
    ScriptedCamera plain;
    plain.memory = camera.memory;
    plain.Put(0x01C4, Be(0, 8));
    CGenICamGenCP other;
    other.Open(static_cast<int>(plain.control));
    // Copies the other camera's commands so Commands() can format them.
    camera.received = plain.received;
    EXPECT_THAT(Commands(), ElementsAre("R 0x0 4", "R 0x1C4 20", "R 0x1E0 8", "R 0x4 128", "R 0xC4 192"));
    other.GetSupportedBaudRates(rates);
    ASSERT_EQ(rates.count(), 1u);
    EXPECT_EQ(rates[0], 9600);
    // Nothing to switch on such a camera: 9600 is taken without a write.
    other.setBaudRate(9600);
    other.setBaudRate(9600);
    // Five commands are exactly Open's reads: neither setBaudRate call wrote anything.
    EXPECT_EQ(plain.received.size(), 5u);
}

TEST_F(GenCPNodeMapTest, RefusesWhatItCannotWorkWithSayingWhatAndWhere)
{
    const int control = static_cast<int>(camera.control);
    // Both calls are refused before any Open.
    EXPECT_EQ(Failure([&] { map.DownloadXml(true); }),
              "CGenICamGenCP::DownloadXml: the map is not open (Open must succeed first)");
    EXPECT_EQ(Failure([&] { map.Connect(); }), "CGenICamGenCP::Connect: the map is not open (Open must succeed first)");

    // 0x00020000 is major version 2.
    camera.Put(0x0000, Be(0x00020000, 4));
    EXPECT_EQ(Failure([&] { map.Open(control); }),
              "CGenICamGenCP::Open: the camera implements GenCP 2.0; only version 1 is supported");
    camera.Put(0x0000, Be(0x00010003, 4));
    // 0x3 sets two rate bits, so no single current rate can be named.
    camera.Put(kSbrm + 4, Be(0x03, 4));
    EXPECT_EQ(Failure([&] { map.Open(control); }),
              "CGenICamGenCP::Open: the camera's Current Baudrate is 0x3, not a single known rate bit");
    camera.Put(kSbrm + 4, Be(0x01, 4));
    // Answers the SBRM address read with status 0x8003 and no payload; every other command gets
    // the regular answer.
    camera.script = [](const Received& c, const Bytes& regular, std::size_t) {
        return Now(c.address == 0x1D8 ? gencp::BuildPacket(0x8003, gencp::kReadMemAck, c.header.requestId, nullptr, 0)
                                      : regular);
    };
    EXPECT_EQ(Failure([&] { map.Open(control); }),
              "CGenICamGenCP::Open: reading the SBRM Address: GenCP ReadMem of 8 bytes at 0x1D8: the camera answered "
              "GENCP_INVALID_ADDRESS (0x8003)");
    camera.script = nullptr;

    // With the registers restored Open succeeds, so the errors below come from the rate checks.
    // 921600 is a Camera Link rate, but it is outside the camera's 0x1F mask.
    map.Open(control);
    EXPECT_EQ(Failure([&] { map.setBaudRate(12345); }),
              "CGenICamGenCP::setBaudRate: 12345 bit/s is not a Camera Link serial rate");
    EXPECT_EQ(Failure([&] { map.setBaudRate(921600); }),
              "CGenICamGenCP::setBaudRate: 921600 bit/s is not a rate of the camera (it supports 9600, 19200, 38400, "
              "57600, 115200 bit/s)");
    EXPECT_EQ(Failure([&] { map.Connect(); }),
              "CGenICamGenCP::Connect: no description has been downloaded (DownloadXml first)");
}

TEST_F(GenCPNodeMapTest, DownloadsPlainAndZippedDescriptionsAndConnects)
{
    const Bytes plain(kXml.begin(), kXml.end());
    // The readme comes first; the chosen member is the .xml one.
    const Bytes deflated = MakeZip({ZipMember("readme.txt", "x"), ZipMember("Scripted_v1.xml", kXml)});
    const Bytes stored = MakeZip({ZipMember("stored.xml", kXml, 0)});
    const struct {
        const char* what;
        const Bytes* file;
        unsigned format;
        bool sha1;
        const char* fileName;
    } cases[] = {
        {"plain", &plain, 0, false, "Test_Vendor_Scripted.xml"},
        {"plain with SHA-1", &plain, 0, true, "Test_Vendor_Scripted.xml"},
        {"DEFLATE", &deflated, 1, false, "Scripted_v1.xml"},
        {"DEFLATE with SHA-1", &deflated, 1, true, "Scripted_v1.xml"},
        {"STORE with SHA-1", &stored, 1, true, "stored.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Description(*c.file, c.format, c.sha1);
        // Open is repeated on the same map for each case.
        map.Open(static_cast<int>(camera.control));
        camera.received.clear();
        map.DownloadXml(false);
        // The file is read in 480-byte packets, so a 1000-byte file takes (1000 + 479) / 480 = 2
        // reads.
        const std::size_t packets = (c.file->size() + 479) / 480;
        // The two extra commands are the manifest's count and its one entry.
        ASSERT_EQ(camera.received.size(), 2 + packets);
        EXPECT_THAT(Commands()[0], "R 0x100000 8");
        EXPECT_THAT(Commands()[1], "R 0x100008 64");
        EXPECT_THAT(Commands()[2], "R 0x200000 480") << "in packets sized for 9600 bit/s";

        camera.received.clear();
        map.Connect();
        // For plain files the name joins vendor and model, with the space replaced: "Test Vendor"
        // gives "Test_Vendor_Scripted.xml". For ZIP files it is the member's name.
        EXPECT_STREQ(map.xmlFilename().c_str(), c.fileName);
        EXPECT_EQ(std::string(map.xml()), kXml);
        // The heartbeat goes off with the connection (Device Configuration bit 0 cleared).
        ASSERT_THAT(Commands(), ElementsAre("W 0x1E0 8"));
        // Connect clears bit 0 of the device configuration, turning 1 into 0.
        EXPECT_EQ(camera.Get(0x1E0, 8), Be(0, 8));

        long long width = 0;
        EXPECT_TRUE(map.TryGetIntegerValue("Width", width));
        EXPECT_EQ(width, 640);
        EXPECT_TRUE(map.TrySetIntegerValue("Width", 1280));
        EXPECT_EQ(camera.Get(0x30000, 4), Be(1280, 4));
        // Restores 640 so the next case reads the starting width.
        camera.Put(0x30000, Be(640, 4));

        camera.received.clear();
        map.Disconnect();
        ASSERT_THAT(Commands(), ElementsAre("W 0x1E0 8"));
        // Disconnect sets the configuration back to 1 with a single write.
        EXPECT_EQ(camera.Get(0x1E0, 8), Be(1, 8));
        EXPECT_FALSE(map.TryGetIntegerValue("Width", width)) << "disconnected";
        map.Disconnect();
        // Only the first Disconnect's write is present.
        EXPECT_EQ(camera.received.size(), 1u) << "a second Disconnect does nothing";
    }
}

TEST_F(GenCPNodeMapTest, HostileManifestsAndFilesAreRefusedBeforeHarm)
{
    const Bytes plain(kXml.begin(), kXml.end());
    // 8 MiB of spaces claiming 1000 bytes; the refusal must come while inflating.
    const Bytes bomb = MakeZip({ZipMember("bomb.xml", std::string(8u << 20, ' ')).ClaimSize(1000)});
    Bytes withNul = plain;
    withNul[10] = 0;
    // One plain entry at `address`; schemaMajor 2 makes a schema no choice accepts.
    auto entry = [](std::uint64_t size, std::uint64_t address = kFile, unsigned schemaMajor = 1) {
        EntrySpec e;
        e.size = size;
        e.address = address;
        e.schemaMajor = schemaMajor;
        return Entry(e);
    };
    // Manifest-level cases must fail without touching the file (readsFile false). 1 << 40 =
    // 1099511627776 files and 1 << 33 bytes exceed the caps of 64 entries and 8388608 bytes.
    // 0xFFFFFFFFFFFFFF00 + 0x200 wraps past 2^64. Only the bomb and NUL cases need the file's
    // bytes.
    const struct {
        const char* what;
        std::vector<Bytes> entries;
        std::uint64_t count;
        const Bytes* file;
        unsigned format;
        std::string message;
        bool readsFile;
    } cases[] = {
        {"no file", {}, 0, nullptr, 0, "the manifest at 0x100000 lists no file", false},
        {"count beyond any camera",
         {},
         1ull << 40,
         nullptr,
         0,
         "the manifest at 0x100000 claims 1099511627776 files, more than any camera carries (at most 64 are read)",
         false},
        {"no usable schema",
         {entry(100, kFile, 2)},
         1,
         nullptr,
         0,
         "the manifest lists no device description of schema 1.0 or 1.1; device XML, plain, schema 2.1, version "
         "1.0.0, 100 bytes at 0x200000",
         false},
        {"empty file",
         {entry(0)},
         1,
         nullptr,
         0,
         "the description (device XML, plain, schema 1.1, version 1.0.0, 0 "
         "bytes at 0x200000) is empty",
         false},
        {"file beyond any camera",
         {entry(1ull << 33)},
         1,
         nullptr,
         0,
         "is larger than any camera's description (at most 8388608 bytes are read)",
         false},
        {"file past the address space",
         {entry(0x200, 0xFFFFFFFFFFFFFF00ull)},
         1,
         nullptr,
         0,
         "passes the end of the address space",
         false},
        {"ZIP that inflates without bound", {}, 1, &bomb, 1, "inflates past its claimed size of 1000 bytes", true},
        {"NUL in the text", {}, 1, &withNul, 0, "holds a NUL byte at offset 10", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file)
            Description(*c.file, c.format, false);
        else
            Manifest(c.entries, c.count);
        map.Open(static_cast<int>(camera.control));
        camera.received.clear();
        const std::string message = Failure([&] { map.DownloadXml(false); });
        EXPECT_THAT(message, testing::StartsWith("CGenICamGenCP::DownloadXml: "));
        EXPECT_THAT(message, HasSubstr(c.message));
        EXPECT_EQ(ReadsFile(), c.readsFile);
        // A failed download leaves no description, so Connect still refuses.
        EXPECT_EQ(Failure([&] { map.Connect(); }),
                  "CGenICamGenCP::Connect: no description has been downloaded (DownloadXml first)");
    }

    // A digest that does not match the bytes.
    const Bytes other = MakeZip({ZipMember("other.xml", kXml)});
    EntrySpec e;
    e.size = plain.size();
    e.sha1 = true;
    // The entry carries the digest of another archive, while the camera holds `plain`.
    e.digestOf = &other;
    Manifest({Entry(e)}, 1);
    camera.Put(kFile, plain);
    map.Open(static_cast<int>(camera.control));
    EXPECT_THAT(
        Failure([&] { map.DownloadXml(true); }),
        HasSubstr("CGenICamGenCP::DownloadXml: the description (device XML, plain, schema 1.1, version 1.0.0, " +
                  std::to_string(plain.size()) + " bytes at 0x200000): the description's SHA-1 is "));
}

// A kept description is reused only when the manifest gives a digest and DownloadXml(true) is
// asked.
TEST_F(GenCPNodeMapTest, KeptDescriptionsAreReusedOnlyUnderTheirDigest)
{
    const Bytes zipped = MakeZip({ZipMember("kept.xml", kXml + "<!-- kept -->\n")});
    Description(zipped, 1, true);
    map.Open(static_cast<int>(camera.control));
    camera.received.clear();
    map.DownloadXml(false);
    EXPECT_TRUE(ReadsFile()) << "false: always read from the camera";
    camera.received.clear();
    // The digest matches the kept copy, so only the manifest is read.
    map.DownloadXml(true);
    EXPECT_THAT(Commands(), ElementsAre("R 0x100000 8", "R 0x100008 64")) << "the manifest only";
    map.Connect();
    EXPECT_STREQ(map.xmlFilename().c_str(), "kept.xml");

    // The same file without a digest is read every time.
    Description(zipped, 1, false);
    camera.received.clear();
    map.DownloadXml(true);
    EXPECT_TRUE(ReadsFile());
}

TEST_F(GenCPNodeMapTest, RegisterAccessFailsWithoutThrowingAndIsLogged)
{
    const Bytes plain(kXml.begin(), kXml.end());
    Description(plain, 0, false);
    map.Open(static_cast<int>(camera.control));
    map.DownloadXml(false);
    map.Connect();
    // Only Width's address is answered with GENCP_ACCESS_DENIED (0x8006), as either ack type.
    camera.script = [](const Received& c, const Bytes& regular, std::size_t) {
        const std::uint16_t ack = c.header.commandId == gencp::kReadMemCmd ? gencp::kReadMemAck : gencp::kWriteMemAck;
        return Now(c.address == 0x30000 ? gencp::BuildPacket(0x8006, ack, c.header.requestId, nullptr, 0) : regular);
    };
    support::LogCapture log;
    long long width = 0;
    // Both calls return false instead of throwing, and each logs one line.
    EXPECT_FALSE(map.TryGetIntegerValue("Width", width));
    EXPECT_FALSE(map.TrySetIntegerValue("Width", 1024));
    EXPECT_THAT(log.lines(), ElementsAre("CGenICamGenCP::Read: GenCP ReadMem of 4 bytes at 0x30000: the camera "
                                         "answered GENCP_ACCESS_DENIED (0x8006)",
                                         "CGenICamGenCP::Write: GenCP WriteMem of 4 bytes at 0x30000: the camera "
                                         "answered GENCP_ACCESS_DENIED (0x8006)"));
    std::uint8_t bytes[4] = {};
    EXPECT_FALSE(map.ReadData(0x30000, bytes, 4));
    // ReadData fails only at the denied address; the version register still reads 00 01 00 03.
    EXPECT_TRUE(map.ReadData(0x0, bytes, 4));
    EXPECT_EQ(Bytes(bytes, bytes + 4), Be(0x00010003, 4));
}

}  // namespace
