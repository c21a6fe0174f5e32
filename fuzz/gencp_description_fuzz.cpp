// Reads the input as a camera's manifest table and as the file of its description: the
// entries are parsed, chosen from and described; the file is decoded as plain XML or as a
// ZIP archive, with a SHA-1 that matches or not. Whatever the bytes, the result is a
// description or a std::runtime_error, never a crash, an over-read or an inflation without
// bound. Byte 0 picks the format (bits 0-1: plain, ZIP, other) and the digest (bit 7: given,
// bit 6: wrong).
#include "gic/gencp/Manifest.h"
#include "gic/gencp/Sha1.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace gencp = zeb::cam::gic::gencp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::vector<gencp::ManifestEntry> entries =
        gencp::ParseManifestEntries(data, size < 64 * 64 ? size : 64 * 64);
    for (const gencp::ManifestEntry& e : entries)
        gencp::DescribeEntry(e);
    const int chosen = gencp::ChooseDeviceDescription(entries);
    if (chosen >= static_cast<int>(entries.size())) __builtin_trap();

    const std::vector<std::uint8_t> file(data + 1, data + size);
    gencp::ManifestEntry entry;
    entry.fileFormat = data[0] & 3;
    entry.size = file.size();
    if (data[0] & 0x80) {
        entry.hasSha1 = true;
        entry.sha1 = gencp::Sha1::Of(file.data(), file.size());
        if (data[0] & 0x40) entry.sha1[0] ^= 1;
    }
    try {
        const gencp::Description d = gencp::DecodeDescription(entry, file, "fuzz.xml");
        if (d.text.size() > gencp::kMaxDescriptionTextSize) __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
