// Manifest entries and description decoding.
#include "gic/gencp/Manifest.h"

#include "gic/gencp/Packet.h"
#include "gic/gencp/Zip.h"

#include <cstdio>
#include <stdexcept>

namespace zeb::cam::gic::gencp {

// Reads big-endian 64-byte manifest records into entries, picks the device description among them,
// formats entries for messages and turns a downloaded file's bytes into description text.
// ChooseDeviceDescription returns an index into the vector that ParseManifestEntries built, or -1.
// DecodeDescription checks the digest over the raw bytes first and only then unzips or trims, so a
// file that fails the digest is never unpacked.
ManifestEntry ParseManifestEntry(const std::uint8_t* p)
{
    ManifestEntry e;
    e.fileVersion = Get32(p);
    const std::uint32_t info = Get32(p + 4);
    e.fileType = info & 0x7;
    // Bits 3-9 of the info word are not read; for example info 0x01010400 gives file type 0,
    // format 1 (ZIP) and schema 1.1.
    e.fileFormat = (info >> 10) & 0x3F;
    e.schemaMinor = (info >> 16) & 0xFF;
    e.schemaMajor = (info >> 24) & 0xFF;
    e.address = Get64(p + 8);
    e.size = Get64(p + 16);
    for (std::size_t i = 0; i < e.sha1.size(); ++i) {
        e.sha1[i] = p[24 + i];
        if (e.sha1[i] != 0) e.hasSha1 = true;
    }
    return e;
}

std::vector<ManifestEntry> ParseManifestEntries(const std::uint8_t* data, std::size_t size)
{
    std::vector<ManifestEntry> entries;
    // Written as size - at so no sum can overflow; at only advances while a whole entry fits, so
    // it never passes size, and 130 bytes give two entries with 2 bytes ignored.
    for (std::size_t at = 0; size - at >= kManifestEntrySize; at += kManifestEntrySize)
        entries.push_back(ParseManifestEntry(data + at));
    return entries;
}

int ChooseDeviceDescription(const std::vector<ManifestEntry>& entries)
{
    int chosen = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ManifestEntry& e = entries[i];
        if (e.fileType != kFileTypeDeviceXml || e.schemaMajor != 1 || e.schemaMinor > 1) continue;
        // The strict comparison keeps the first of equal versions; the major version sits in the
        // top byte, so comparing the packed word orders by major, then minor, then subminor.
        if (chosen < 0 || e.fileVersion > entries[chosen].fileVersion) chosen = static_cast<int>(i);
    }
    return chosen;
}

std::string DescribeEntry(const ManifestEntry& e)
{
    const std::string type = e.fileType == 0   ? "device XML"
                             : e.fileType == 1 ? "buffer XML"
                                               : "file type " + std::to_string(e.fileType);
    const std::string format = e.fileFormat == kFileFormatPlain ? "plain"
                               : e.fileFormat == kFileFormatZip ? "ZIP"
                                                                : "format " + std::to_string(e.fileFormat);
    char text[120];
    // The packed version prints as major.minor.subminor; snprintf cuts the text at 119 characters.
    std::snprintf(text, sizeof text, "schema %u.%u, version %u.%u.%u, %llu bytes at 0x%llX", e.schemaMajor,
                  e.schemaMinor, e.fileVersion >> 24, (e.fileVersion >> 16) & 0xFF, e.fileVersion & 0xFFFF,
                  static_cast<unsigned long long>(e.size), static_cast<unsigned long long>(e.address));
    return type + ", " + format + ", " + text;
}

std::string HexDigest(const Sha1Digest& digest)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

Description DecodeDescription(const ManifestEntry& entry, const std::vector<std::uint8_t>& file,
                              const std::string& fallbackName)
{
    if (entry.hasSha1) {
        const Sha1Digest actual = Sha1::Of(file.data(), file.size());
        if (actual != entry.sha1)
            throw std::runtime_error("the description's SHA-1 is " + HexDigest(actual) + ", the manifest gives " +
                                     HexDigest(entry.sha1));
    }
    Description d;
    if (entry.fileFormat == kFileFormatZip) {
        ZipFile zip = ExtractDescriptionFile(file.data(), file.size(), kMaxDescriptionTextSize);
        d.fileName = zip.name;
        d.text = std::move(zip.content);
    } else if (entry.fileFormat == kFileFormatPlain) {
        d.fileName = fallbackName;
        d.text.assign(file.begin(), file.end());
        // A register area may be padded with zeros after the text.
        while (!d.text.empty() && d.text.back() == '\0')
            d.text.pop_back();
    } else {
        throw std::runtime_error("the description's file format " + std::to_string(entry.fileFormat) +
                                 " is neither plain XML (0) nor ZIP (1)");
    }
    // Only trailing zeros were trimmed, so a NUL inside plain text or anywhere in unzipped text is
    // refused here.
    const std::size_t nul = d.text.find('\0');
    if (nul != std::string::npos)
        throw std::runtime_error("the description '" + d.fileName + "' holds a NUL byte at offset " +
                                 std::to_string(nul) + "; it is not XML text");
    // Checked after the trim, so a plain file made only of zero bytes is reported as empty.
    if (d.text.empty()) throw std::runtime_error("the description '" + d.fileName + "' is empty");
    return d;
}

}  // namespace zeb::cam::gic::gencp
