// What turns a camera's manifest and file into description text: SHA-1, manifest entries,
// ZIP archives (written by Python's zipfile and by a zlib-based writer of the tests), and
// the hostile forms of each.
#include "gic/gencp/Manifest.h"
#include "gic/gencp/Sha1.h"
#include "gic/gencp/Zip.h"
#include "support/ZipWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace gencp = zeb::cam::gic::gencp;
using support::MakeZip;
using support::ZipMember;
using testing::HasSubstr;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hashes the whole string in one Sha1::Of call and renders the 20-byte digest as lowercase hex
// through HexDigest; the loop below uses it as the reference that piecewise hashing must match.
std::string Sha1Hex(const std::string& text) { return gencp::HexDigest(gencp::Sha1::Of(text.data(), text.size())); }

// Each expected value is a fixed known answer. The 56-byte string is the case where padding spills
// into a second block: 56 + 1 marker byte + 8 length bytes = 65, which is more than 64.
TEST(GenCPSha1, MatchesTheStandardsVectors)
{
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes is 15625 full 64-byte blocks, so the running state is carried through many
    // compressions before any padding.
    EXPECT_EQ(Sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Lengths around the padding boundary, fed in uneven pieces, give the digest of one piece.
    const std::string text(200, 'x');
    // 55 is the longest message whose marker and 8-byte length still fit in one block (55 + 1 + 8
    // = 64). 56 needs an extra block. 63, 64 and 65 straddle the block edge. 119 is 55 + 64, the
    // same edge one block later. 200 spans several blocks.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 200u}) {
        gencp::Sha1 pieces;
        // Pieces of 7 bytes rarely end on a 64-byte boundary, so Update must hold partial blocks
        // between calls. The last piece is the remainder, for example 55 - 49 = 6 bytes.
        for (std::size_t at = 0; at < length; at += 7)
            pieces.Update(text.data() + at, std::min<std::size_t>(7, length - at));
        // Streaming `length` into the assertion names the failing length in the test output.
        EXPECT_EQ(gencp::HexDigest(pieces.Finish()), Sha1Hex(text.substr(0, length))) << length;
    }
}

// Byte layout of one 64-byte entry: a 4-byte version, a 4-byte info word, an 8-byte address, an
// 8-byte size and the 20-byte SHA-1. That is 44 bytes, and 20 zero bytes pad it to 64.
TEST(GenCPManifest, EntryFieldsAreReadBigEndian)
{
    // Version 1.2.3, device XML, ZIP, schema 1.1, 0x1234 bytes at 0x100000, SHA-1 of "abc"
    // (bytes from Python's struct and hashlib).
    const Bytes bytes = {0x01, 0x02, 0x00, 0x03, 0x01, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0xA9, 0x99,
                         0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E, 0x25, 0x71, 0x78, 0x50, 0xC2,
                         0x6C, 0x9C, 0xD0, 0xD8, 0x9D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // ParseManifestEntry reads exactly one entry from the pointer; it is given no length.
    const gencp::ManifestEntry e = gencp::ParseManifestEntry(bytes.data());
    // 0x01020003 is described below as version 1.2.3: major byte 1, minor byte 2, and the low 16
    // bits 3.
    EXPECT_EQ(e.fileVersion, 0x01020003u);
    EXPECT_EQ(e.fileType, 0u);
    // The info word 0x01010400 gives format (0x400 >> 10) = 1, schema minor from bits 16 to 23 =
    // 1, and major from bits 24 to 31 = 1.
    EXPECT_EQ(e.fileFormat, 1u);
    EXPECT_EQ(e.schemaMajor, 1u);
    EXPECT_EQ(e.schemaMinor, 1u);
    EXPECT_EQ(e.address, 0x100000u);
    EXPECT_EQ(e.size, 0x1234u);
    EXPECT_TRUE(e.hasSha1);
    EXPECT_EQ(gencp::HexDigest(e.sha1), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // DescribeEntry prints the size in decimal (0x1234 = 4660) and the address in hex. The node
    // map test expects the same wording inside its error messages.
    EXPECT_EQ(gencp::DescribeEntry(e), "device XML, ZIP, schema 1.1, version 1.2.3, 4660 bytes at 0x100000");
    // A trailing partial entry is not an entry.
    Bytes two = bytes;
    two.insert(two.end(), bytes.begin(), bytes.end());
    // Two copies make 128 bytes; dropping one byte leaves 127, and 127 / 64 gives one whole entry,
    // so the partial second entry is dropped rather than read past the end.
    EXPECT_EQ(gencp::ParseManifestEntries(two.data(), two.size() - 1).size(), 1u);
}

// Builds an entry with type, schema and version set, leaving the other fields at their defaults.
gencp::ManifestEntry Entry(unsigned type, unsigned major, unsigned minor, std::uint32_t version)
{
    gencp::ManifestEntry e;
    e.fileType = type;
    e.schemaMajor = major;
    e.schemaMinor = minor;
    e.fileVersion = version;
    return e;
}

// The cases show the rule. Only type 0 (device XML) with schema 1.0 or 1.1 qualifies, and the
// highest fileVersion wins. For example 0x01020000 beats 0x01010000 and 0x01000005, so the answer
// is index 1. On a tie the earlier entry wins, and -1 means none qualifies.
TEST(GenCPManifest, ChoosesTheNewestDeviceDescriptionOfAKnownSchema)
{
    const struct {
        const char* what;
        std::vector<gencp::ManifestEntry> entries;
        int chosen;
    } cases[] = {
        {"one entry", {Entry(0, 1, 1, 0x01000000)}, 0},
        {"highest version", {Entry(0, 1, 0, 0x01000005), Entry(0, 1, 1, 0x01020000), Entry(0, 1, 1, 0x01010000)}, 1},
        {"buffer XML skipped", {Entry(1, 1, 1, 0x09000000), Entry(0, 1, 0, 0x01000000)}, 1},
        {"schema 2.0 and 1.2 skipped", {Entry(0, 2, 0, 0x09000000), Entry(0, 1, 2, 0x09000000), Entry(0, 1, 1, 1)}, 2},
        {"first of equals", {Entry(0, 1, 1, 7), Entry(0, 1, 0, 7)}, 0},
        {"none usable", {Entry(1, 1, 1, 1), Entry(0, 3, 0, 1)}, -1},
        {"empty", {}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gencp::ChooseDeviceDescription(c.entries), c.chosen) << c.what;
}

// kXml is 45 bytes, which is the size the "claims more than it has" case reports.
const std::string kXml = "<?xml version=\"1.0\"?>\n<RegisterDescription/>\n";

// camera.xml holding kXml, written by Python's zipfile, DEFLATE and STORE.
const Bytes kPythonDeflate = {
    0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x21, 0x00, 0x78, 0x8A, 0xE9, 0x0E, 0x2E,
    0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x63, 0x61, 0x6D, 0x65, 0x72, 0x61, 0x2E, 0x78,
    0x6D, 0x6C, 0xB3, 0xB1, 0xAF, 0xC8, 0xCD, 0x51, 0x28, 0x4B, 0x2D, 0x2A, 0xCE, 0xCC, 0xCF, 0xB3, 0x55, 0x32, 0xD4,
    0x33, 0x50, 0xB2, 0xB7, 0xE3, 0xB2, 0x09, 0x4A, 0x4D, 0xCF, 0x2C, 0x2E, 0x49, 0x2D, 0x72, 0x49, 0x2D, 0x4E, 0x2E,
    0xCA, 0x2C, 0x28, 0x01, 0x4A, 0xEA, 0xDB, 0x71, 0x01, 0x00, 0x50, 0x4B, 0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x00,
    0x00, 0x08, 0x00, 0x00, 0x00, 0x21, 0x00, 0x78, 0x8A, 0xE9, 0x0E, 0x2E, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00,
    0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x63,
    0x61, 0x6D, 0x65, 0x72, 0x61, 0x2E, 0x78, 0x6D, 0x6C, 0x50, 0x4B, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x01, 0x00, 0x38, 0x00, 0x00, 0x00, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kPythonStore = {
    0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x78, 0x8A, 0xE9, 0x0E, 0x2D,
    0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x63, 0x61, 0x6D, 0x65, 0x72, 0x61, 0x2E, 0x78,
    0x6D, 0x6C, 0x3C, 0x3F, 0x78, 0x6D, 0x6C, 0x20, 0x76, 0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E, 0x3D, 0x22, 0x31, 0x2E,
    0x30, 0x22, 0x3F, 0x3E, 0x0A, 0x3C, 0x52, 0x65, 0x67, 0x69, 0x73, 0x74, 0x65, 0x72, 0x44, 0x65, 0x73, 0x63, 0x72,
    0x69, 0x70, 0x74, 0x69, 0x6F, 0x6E, 0x2F, 0x3E, 0x0A, 0x50, 0x4B, 0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x78, 0x8A, 0xE9, 0x0E, 0x2D, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x0A,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x63, 0x61,
    0x6D, 0x65, 0x72, 0x61, 0x2E, 0x78, 0x6D, 0x6C, 0x50, 0x4B, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
    0x00, 0x38, 0x00, 0x00, 0x00, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00};

// The default limit is 1 << 20 = 1048576 bytes, well under the 0x7FFFFFFF claim that the hostile
// case uses.
gencp::ZipFile Extract(const Bytes& zip, std::size_t limit = 1 << 20)
{
    return gencp::ExtractDescriptionFile(zip.data(), zip.size(), limit);
}

TEST(GenCPZip, ExtractsDeflatedAndStoredFiles)
{
    // The same text must come out whether the member is DEFLATE-compressed or stored as is.
    for (const Bytes* zip : {&kPythonDeflate, &kPythonStore}) {
        const gencp::ZipFile file = Extract(*zip);
        EXPECT_EQ(file.name, "camera.xml");
        EXPECT_EQ(file.content, kXml);
    }
    // A large description through the tests' own writer, after a folder and a read-me.
    std::string big;
    // Each line is roughly 50 bytes, so the description is about 250 KB, which takes the writer
    // and the inflater through many blocks.
    for (int i = 0; i < 5000; ++i)
        big += "<Integer Name=\"N" + std::to_string(i) + "\"><Value>" + std::to_string(i * 7) + "</Value></Integer>\n";
    // A folder entry and a non-XML file come first. The member chosen is "Camera.XML", so the .xml
    // suffix is matched regardless of case.
    const Bytes zip = MakeZip({ZipMember("docs/", ""), ZipMember("readme.txt", "hello"), ZipMember("Camera.XML", big)});
    // The limit is exactly the file's size, so a claim equal to the limit is accepted.
    const gencp::ZipFile file = Extract(zip, big.size());
    EXPECT_EQ(file.name, "Camera.XML");
    EXPECT_EQ(file.content, big);
    // The only file of an archive counts whatever its name.
    EXPECT_EQ(Extract(MakeZip({ZipMember("description", kXml, 0)})).content, kXml);
}

TEST(GenCPZip, HostileArchivesAreRefusedWithTheReason)
{
    // 4 MiB of zero bytes deflate to very little, so the "bomb" case has a small archive that
    // expands far past its claimed 100 bytes.
    const std::string zeros(4u << 20, '\0');
    // Each archive must throw runtime_error whose message contains the substring. "too short" has
    // 10 bytes, less than the 22-byte end record. "cut off" loses its last 30 bytes, which takes
    // the whole end record. 0xFFFFFFFF is the size field's ZIP64 marker. Flags(1) sets
    // general-purpose bit 0, the encryption flag.
    const struct {
        const char* what;
        Bytes zip;
        const char* message;
    } cases[] = {
        {"not a ZIP", Bytes(kXml.begin(), kXml.end()), "has no end of central directory record"},
        {"too short", Bytes(10, 0x50), "is too short"},
        {"cut off", Bytes(kPythonDeflate.begin(), kPythonDeflate.end() - 30), "has no end of central directory"},
        {"no XML among several", MakeZip({ZipMember("a.txt", "a"), ZipMember("b.txt", "b")}),
         "holds no .xml file (2 files)"},
        {"inflates without bound", MakeZip({ZipMember("bomb.xml", zeros).ClaimSize(100)}),
         "inflates past its claimed size of 100 bytes"},
        {"claims more than it has", MakeZip({ZipMember("a.xml", kXml).ClaimSize(1000)}),
         "inflates to 45 bytes, not the 1000"},
        {"claims more than the limit", MakeZip({ZipMember("a.xml", kXml).ClaimSize(0x7FFFFFFF)}),
         "of 2147483647 bytes, more than the limit"},
        {"data past the end", MakeZip({ZipMember("a.xml", kXml, 0).ClaimPackedSize(5000)}),
         "bytes of 'a.xml' past its end"},
        {"stored sizes differ", MakeZip({ZipMember("a.xml", kXml, 0).ClaimSize(40)}),
         "stored with two different sizes"},
        {"wrong CRC", MakeZip({ZipMember("a.xml", kXml).ClaimCrc(0x12345678)}), "whose CRC-32 does not match"},
        {"unknown method", MakeZip({ZipMember("a.xml", kXml, 12)}), "compressed with method 12"},
        {"encrypted", MakeZip({ZipMember("a.xml", kXml).Flags(1)}), "encrypted"},
        {"ZIP64", MakeZip({ZipMember("a.xml", kXml).ClaimSize(0xFFFFFFFF)}), "ZIP64"},
        {"damaged DEFLATE", MakeZip({ZipMember("a.xml", kXml).Data("\xFF\xFF\xFF\xFF")}), "with damaged DEFLATE data"},
        {"DEFLATE cut short", MakeZip({ZipMember("a.xml", kXml).Data(support::Deflate(kXml).substr(0, 10))}),
         "whose DEFLATE data ends early"},
    };
    // Only runtime_error is caught, so any other exception type escapes and fails the test. A
    // return without a throw is reported as "accepted".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Extract(c.zip);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    // A central directory pointing outside the archive.
    Bytes moved = kPythonStore;
    // The end record is the last 22 bytes, and its 4-byte central directory offset starts at
    // record byte 16, which is size - 6. Setting that low byte to 0xF0 makes the offset point
    // beyond this small archive.
    moved[moved.size() - 6] = 0xF0;
    EXPECT_THROW(Extract(moved), std::runtime_error);
}

TEST(GenCPDescription, DecodesPlainAndZippedFilesCheckingTheDigest)
{
    // A default-constructed entry carries no digest and is decoded as plain XML.
    gencp::ManifestEntry plain;
    const Bytes text(kXml.begin(), kXml.end());
    Bytes padded = text;
    // The 19 trailing zero bytes are dropped, so the text equals kXml. A zero followed by other
    // bytes is refused instead (see "NUL inside"), and a file of only zeros counts as empty.
    padded.resize(padded.size() + 19, 0);
    // For plain XML the name passed in becomes the description's file name.
    gencp::Description d = gencp::DecodeDescription(plain, padded, "Vendor_Model.xml");
    EXPECT_EQ(d.fileName, "Vendor_Model.xml");
    EXPECT_EQ(d.text, kXml);

    gencp::ManifestEntry zipped;
    zipped.fileFormat = gencp::kFileFormatZip;
    zipped.hasSha1 = true;
    // The digest covers the archive bytes as read from the camera, not the inflated text.
    zipped.sha1 = gencp::Sha1::Of(kPythonDeflate.data(), kPythonDeflate.size());
    // For ZIP the given name is ignored; the member's own name is used.
    d = gencp::DecodeDescription(zipped, kPythonDeflate, "unused.xml");
    EXPECT_EQ(d.fileName, "camera.xml");
    EXPECT_EQ(d.text, kXml);

    // Each bad case must throw a runtime_error naming the cause. The first case gives the DEFLATE
    // archive's digest while supplying the STORE archive, so only the digest check can refuse it.
    // The last case shows that a ZIP-format entry over plain text fails in the archive reader.
    const struct {
        const char* what;
        gencp::ManifestEntry entry;
        Bytes file;
        const char* message;
    } bad[] = {
        {"digest of other bytes", zipped, kPythonStore, ", the manifest gives "},
        {"unknown format",
         [] {
             gencp::ManifestEntry e;
             e.fileFormat = 5;
             return e;
         }(),
         text, "file format 5 is neither plain XML (0) nor ZIP (1)"},
        {"NUL inside", plain, Bytes{'<', 'a', 0, '/', '>'}, "holds a NUL byte at offset 2"},
        {"only zeros", plain, Bytes(64, 0), "is empty"},
        {"ZIP format but plain bytes",
         [] {
             gencp::ManifestEntry e;
             e.fileFormat = gencp::kFileFormatZip;
             return e;
         }(),
         text, "end of central directory"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        try {
            gencp::DecodeDescription(c.entry, c.file, "x.xml");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

}  // namespace
