// ZIP reading from the central directory, which holds the sizes even when the local
// headers defer them to a data descriptor.
#include "gic/gencp/Zip.h"

#include <zlib.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace zeb::cam::gic::gencp {

namespace {

// Record signatures, and the fixed sizes of the end record, a central directory entry and a local
// header, without their variable parts.
constexpr std::uint32_t kEndOfDirectory = 0x06054B50;
constexpr std::uint32_t kDirectoryEntry = 0x02014B50;
constexpr std::uint32_t kLocalHeader = 0x04034B50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEntrySize = 46;
constexpr std::size_t kLocalSize = 30;

// ZIP fields are little-endian, unlike the big-endian GenCP fields.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | std::uint32_t(Le16(p + 2)) << 16; }

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("the ZIP archive " + what); }

// The central directory fields this reader uses. localOffset locates the entry's local header.
struct Entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localOffset = 0;
};

// Case-insensitive, so "Camera.XML" matches; names shorter than four characters never do.
bool EndsWithXml(const std::string& name)
{
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".xml";
}

// The central directory's entries (files only, no folders).
std::vector<Entry> ReadDirectory(const std::uint8_t* data, std::size_t size)
{
    if (size < kEndSize) Fail("is too short to be a ZIP archive (" + std::to_string(size) + " bytes)");
    // The end record sits before a comment of at most 65535 bytes.
    std::size_t end = size - kEndSize + 1;
    // The search runs backward from size - 22, the last place a record fits, and goes down at most
    // 65535 bytes further. A 100-byte archive is searched from offset 78 down to 0.
    const std::size_t lowest = size > kEndSize + 0xFFFF ? size - kEndSize - 0xFFFF : 0;
    bool found = false;
    while (end-- > lowest) {
        // A signature counts only where the comment length at offset 20 makes the record end
        // exactly at the archive's end. Matching bytes inside a comment therefore are not taken
        // for the record.
        if (Le32(data + end) == kEndOfDirectory && end + kEndSize + Le16(data + end + 20) == size) {
            found = true;
            break;
        }
    }
    if (!found) Fail("has no end of central directory record");
    const std::uint8_t* e = data + end;
    const std::uint16_t count = Le16(e + 10);
    const std::uint32_t dirSize = Le32(e + 12);
    const std::uint32_t dirOffset = Le32(e + 16);
    // These all-ones values mean the real fields live in ZIP64 records.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFFu || dirOffset == 0xFFFFFFFFu)
        Fail("is a ZIP64 archive, not supported");
    // Written as subtractions so a large offset cannot overflow the check. The directory must end
    // no later than the end record starts.
    if (dirOffset > end || dirSize > end - dirOffset)
        Fail("claims a central directory (" + std::to_string(dirSize) + " bytes at " + std::to_string(dirOffset) +
             ") outside its " + std::to_string(size) + " bytes");

    std::vector<Entry> entries;
    std::size_t at = dirOffset;
    const std::size_t dirEnd = std::size_t(dirOffset) + dirSize;
    // Each entry is checked against the directory's end twice: before its 46 fixed bytes, and
    // again before its name, extra field and comment. No read leaves the directory.
    for (unsigned i = 0; i < count; ++i) {
        if (dirEnd - at < kEntrySize || Le32(data + at) != kDirectoryEntry)
            Fail("has a damaged central directory (entry " + std::to_string(i) + ")");
        const std::uint8_t* p = data + at;
        Entry entry;
        entry.flags = Le16(p + 8);
        entry.method = Le16(p + 10);
        entry.crc = Le32(p + 16);
        entry.packedSize = Le32(p + 20);
        entry.size = Le32(p + 24);
        const std::size_t nameLength = Le16(p + 28);
        const std::size_t variable = nameLength + Le16(p + 30) + Le16(p + 32);
        entry.localOffset = Le32(p + 42);
        if (dirEnd - at - kEntrySize < variable)
            Fail("has a damaged central directory (entry " + std::to_string(i) + ")");
        entry.name.assign(reinterpret_cast<const char*>(p + kEntrySize), nameLength);
        at += kEntrySize + variable;
        // Drops folders (names ending in '/') and nameless entries. `count` still bounds the loop.
        if (!entry.name.empty() && entry.name.back() != '/') entries.push_back(std::move(entry));
    }
    return entries;
}

// Handles raw DEFLATE as ZIP stores it; the negative window bits tell zlib to expect no zlib
// header. A single inflate call with Z_FINISH must produce exactly `size` bytes.
std::string Inflate(const std::uint8_t* packed, std::size_t packedSize, std::size_t size, const std::string& name)
{
    // One byte more than claimed, to notice data that inflates past its claim.
    std::string out(size + 1, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) Fail("could not be inflated (zlib did not start)");
    stream.next_in = const_cast<Bytef*>(packed);
    stream.avail_in = static_cast<uInt>(packedSize);
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    // Checked first because filling the spare byte can end in a buffer error, which would
    // otherwise read as an early end. With a claim of 1000 bytes, producing 1001 fails here.
    if (produced > size)
        Fail("holds '" + name + "' that inflates past its claimed size of " + std::to_string(size) + " bytes");
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_MEM_ERROR)
        Fail("holds '" + name + "' with damaged DEFLATE data");
    // Any result other than Z_STREAM_END, such as Z_BUF_ERROR when the input runs out, means the
    // stream stopped short.
    if (result != Z_STREAM_END)
        Fail("holds '" + name + "' whose DEFLATE data ends early (" + std::to_string(produced) + " of " +
             std::to_string(size) + " bytes)");
    if (produced != size)
        Fail("holds '" + name + "' that inflates to " + std::to_string(produced) + " bytes, not the " +
             std::to_string(size) + " it claims");
    // Drops the spare byte.
    out.resize(size);
    return out;
}

}  // namespace

// Picks the first entry ending in .xml, in directory order. Failing that, it takes the only file
// when the archive holds exactly one, whatever its name.
ZipFile ExtractDescriptionFile(const std::uint8_t* data, std::size_t size, std::size_t maxContent)
{
    std::vector<Entry> entries = ReadDirectory(data, size);
    const Entry* chosen = nullptr;
    for (const Entry& e : entries)
        if (!chosen && EndsWithXml(e.name)) chosen = &e;
    if (!chosen && entries.size() == 1) chosen = &entries.front();
    if (!chosen) Fail("holds no .xml file (" + std::to_string(entries.size()) + " files)");
    const Entry& e = *chosen;

    if (e.flags & 0x0001) Fail("holds '" + e.name + "' encrypted");
    if (e.size == 0xFFFFFFFFu || e.packedSize == 0xFFFFFFFFu || e.localOffset == 0xFFFFFFFFu)
        Fail("holds '" + e.name + "' with ZIP64 sizes, not supported");
    // Checked before anything is inflated, so the claimed size bounds the memory used.
    if (e.size > maxContent)
        Fail("holds '" + e.name + "' of " + std::to_string(e.size) + " bytes, more than the limit of " +
             std::to_string(maxContent));
    if (e.localOffset > size || size - e.localOffset < kLocalSize || Le32(data + e.localOffset) != kLocalHeader)
        Fail("has no local header for '" + e.name + "' at offset " + std::to_string(e.localOffset));
    const std::uint8_t* local = data + e.localOffset;
    // The data starts after the local header's own name and extra field. Their lengths, at offsets
    // 26 and 28, can differ from the central directory's.
    const std::size_t start = std::size_t(e.localOffset) + kLocalSize + Le16(local + 26) + Le16(local + 28);
    if (start > size || size - start < e.packedSize)
        Fail("claims " + std::to_string(e.packedSize) + " bytes of '" + e.name + "' past its end");

    ZipFile file;
    file.name = e.name;
    switch (e.method) {
        // Method 0 is STORE and is copied as is; method 8 is DEFLATE.
        case 0:
            if (e.packedSize != e.size)
                Fail("holds '" + e.name + "' stored with two different sizes (" + std::to_string(e.packedSize) +
                     " and " + std::to_string(e.size) + ")");
            file.content.assign(reinterpret_cast<const char*>(data + start), e.size);
            break;
        case 8:
            file.content = Inflate(data + start, e.packedSize, e.size, e.name);
            break;
        default:
            Fail("holds '" + e.name + "' compressed with method " + std::to_string(e.method) +
                 " (only STORE and DEFLATE are supported)");
    }
    // The CRC-32 of the extracted content is compared with the central directory's value, catching
    // damage that passes the size checks.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(file.content.data()),
                            static_cast<uInt>(file.content.size()));
    if (crc != e.crc) Fail("holds '" + e.name + "' whose CRC-32 does not match its content");
    return file;
}

}  // namespace zeb::cam::gic::gencp
