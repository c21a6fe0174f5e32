// A minimal ZIP writer: local headers, data, central directory, end record.
#include "support/ZipWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace support {

namespace {

// Writes the low 16 bits least significant byte first; higher bits are discarded.
void Le16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Le32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Le16(out, v & 0xFFFF);
    Le16(out, v >> 16);
}

}  // namespace

// Raw deflate: the negative window bits leave out the zlib header and trailer, as ZIP method 8
// stores the stream. The output is sized by deflateBound, so a single Z_FINISH call is expected to
// end the stream. deflateEnd runs before the check so that a failure still frees the stream.
std::string Deflate(const std::string& data)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

std::vector<std::uint8_t> MakeZip(const std::vector<ZipMember>& members)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> directory;
    for (const ZipMember& m : members) {
        // A given `data` is written verbatim. Otherwise method 8 deflates the content, and any
        // other method stores it as is.
        const std::string data = m.data ? *m.data : m.method == 8 ? Deflate(m.content) : m.content;
        // CRC and size come from `content` and not from the written data, unless overridden. This
        // lets a test declare values that disagree with the bytes.
        const std::uint32_t crc = m.crc.value_or(
            static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(m.content.data()),
                                             static_cast<uInt>(m.content.size()))));
        const std::uint32_t size = m.size.value_or(static_cast<std::uint32_t>(m.content.size()));
        const std::uint32_t packed = m.packedSize.value_or(static_cast<std::uint32_t>(data.size()));
        // Start of this local header, recorded in the central directory entry.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());

        Le32(out, 0x04034B50);
        Le16(out, 20);
        Le16(out, m.flags);
        Le16(out, m.method);
        Le16(out, 0);     // time
        Le16(out, 0x21);  // date: 1980-01-01
        Le32(out, crc);
        Le32(out, packed);
        Le32(out, size);
        Le16(out, static_cast<std::uint32_t>(m.name.size()));
        Le16(out, 0);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), data.begin(), data.end());

        // Central directory entries are collected separately and appended only after every local
        // entry.
        Le32(directory, 0x02014B50);
        Le16(directory, 20);
        Le16(directory, 20);
        Le16(directory, m.flags);
        Le16(directory, m.method);
        Le16(directory, 0);
        Le16(directory, 0x21);
        Le32(directory, crc);
        Le32(directory, packed);
        Le32(directory, size);
        Le16(directory, static_cast<std::uint32_t>(m.name.size()));
        Le16(directory, 0);  // extra
        Le16(directory, 0);  // comment
        Le16(directory, 0);  // disk
        Le16(directory, 0);  // internal attributes
        Le32(directory, 0);  // external attributes
        Le32(directory, offset);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    // The end record gives disk numbers 0, the entry count twice, the directory size and offset,
    // and an empty comment. Counts are 16-bit, so more than 65535 members wrap.
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Le32(out, 0x06054B50);
    Le16(out, 0);
    Le16(out, 0);
    Le16(out, static_cast<std::uint32_t>(members.size()));
    Le16(out, static_cast<std::uint32_t>(members.size()));
    Le32(out, static_cast<std::uint32_t>(directory.size()));
    Le32(out, directoryOffset);
    Le16(out, 0);
    return out;
}

}  // namespace support
