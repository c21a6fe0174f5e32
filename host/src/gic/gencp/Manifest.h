// A GenCP camera's manifest (the table of files it carries) and turning the chosen file's
// bytes into the text of its device description.
#pragma once

#include "gic/gencp/Sha1.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeb::cam::gic::gencp {

// Limits beyond any real camera: a manifest lists a few files, a description is at most a
// few MiB (zipped far less). Larger claims are refused before anything is read or allocated.
constexpr std::uint64_t kMaxManifestEntries = 64;
constexpr std::uint64_t kManifestEntrySize = 64;
constexpr std::uint64_t kMaxDescriptionFileSize = 8u << 20;
constexpr std::size_t kMaxDescriptionTextSize = 32u << 20;

constexpr unsigned kFileTypeDeviceXml = 0;
constexpr unsigned kFileFormatPlain = 0;
constexpr unsigned kFileFormatZip = 1;

struct ManifestEntry {
    std::uint32_t fileVersion = 0;  // major 31-24, minor 23-16, subminor 15-0
    unsigned fileType = 0;
    unsigned fileFormat = 0;
    unsigned schemaMajor = 0;
    unsigned schemaMinor = 0;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    Sha1Digest sha1{};
    bool hasSha1 = false;  // false when the camera gives all zeros
};

// One 64-byte entry (big-endian).
ManifestEntry ParseManifestEntry(const std::uint8_t* entry);
// Entries back to back; a trailing partial entry is ignored.
std::vector<ManifestEntry> ParseManifestEntries(const std::uint8_t* data, std::size_t size);
// The device description to use: file type 0, schema 1.0 or 1.1, the highest file version
// (the first of equals); -1 when there is none.
int ChooseDeviceDescription(const std::vector<ManifestEntry>& entries);
// "device XML, ZIP, schema 1.1, version 1.2.3, 1234 bytes at 0x10000000".
std::string DescribeEntry(const ManifestEntry& entry);
std::string HexDigest(const Sha1Digest& digest);

struct Description {
    std::string fileName;
    std::string text;
};

// The description text from the bytes read for `entry`: the SHA-1 checked when the entry
// gives one, unzipped when its format says ZIP. `fallbackName` names a plain file. Throws
// std::runtime_error saying what is wrong (digest, format, archive, NUL bytes in the text).
Description DecodeDescription(const ManifestEntry& entry, const std::vector<std::uint8_t>& file,
                              const std::string& fallbackName);

}  // namespace zeb::cam::gic::gencp
