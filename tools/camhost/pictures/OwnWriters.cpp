// camhost's own PNG and TIFF writers: the smallest files every reader takes, built in memory
// and written at once. PNG: one IHDR, the image as a zlib stream of stored (uncompressed)
// deflate blocks in IDAT chunks, IEND. TIFF: little-endian baseline with one uncompressed
// strip.
#include "Pictures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace camhost::pictures {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first, as PNG chunk lengths, CRCs and the Adler-32 sum need.
void Put32BE(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

void Put16LE(Bytes& out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void Put32LE(Bytes& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(v >> shift));
}

// The default crc of 0 starts a fresh checksum. Passing an earlier result continues it over more
// data, since the value is inverted on entry and on exit.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0)
{
    // The 256-entry table is built on the first call only; a function-local static is initialised
    // once, even across threads.
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The CRC covers the type and the data but not the length, so start marks the byte after the
// length.
void Chunk(Bytes& png, const char type[4], const Bytes& data)
{
    Put32BE(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Put32BE(png, Crc32(png.data() + start, png.size() - start));
}

bool Save(const std::string& path, const Bytes& bytes, std::string& error)
{
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::ofstream out(file, std::ios::binary);
    if (!out) {
        error = "cannot create " + path;
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // close flushes the stream, so checking it afterwards catches write failures that show only at
    // flush. The half-written file is then removed.
    if (out) return true;
    error = "cannot write " + path;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return false;
}

}  // namespace

namespace own {

void EncodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, unsigned bits, Bytes& png)
{
    // The filtered image: each row a filter byte (0, none) and its samples, 16-bit ones
    // big-endian.
    const std::size_t rowBytes = std::size_t(width) * (bits / 8);
    Bytes raw;
    // Each row takes one filter byte more than its samples: 640 x 480 at 16 bits gives (1280 + 1)
    // x 480 = 614880 bytes.
    raw.reserve((rowBytes + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const std::uint8_t* row = pixels + y * rowBytes;
        if (bits == 8) {
            raw.insert(raw.end(), row, row + rowBytes);
            continue;
        }
        // Each little-endian pair is swapped: input bytes 0x34, 0x12 become 0x12, 0x34.
        for (std::size_t x = 0; x < rowBytes; x += 2) {
            raw.push_back(row[x + 1]);
            raw.push_back(row[x]);
        }
    }
    // zlib: header (deflate, 32 KiB window, no dictionary, check bits), stored blocks of at
    // most 65535 bytes, Adler-32 of the raw data.
    Bytes zlib = {0x78, 0x01};
    // Each stored block adds 5 header bytes; the extra 16 cover the zlib header, the checksum and
    // a last partial block.
    zlib.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
    std::size_t done = 0;
    // A do-while, so an empty image still yields one final stored block of length 0.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - done);
        const bool last = done + n == raw.size();
        // 1 sets BFINAL with block type 00 (stored) in the low bits; the rest of the byte is the
        // padding a stored block needs.
        zlib.push_back(last ? 1 : 0);
        Put16LE(zlib, std::uint16_t(n));
        // NLEN is the ones' complement of LEN: a block of 65535 bytes stores FF FF, then 00 00.
        Put16LE(zlib, std::uint16_t(~n));
        zlib.insert(zlib.end(), raw.begin() + std::ptrdiff_t(done), raw.begin() + std::ptrdiff_t(done + n));
        done += n;
    } while (done < raw.size());
    // a starts at 1 and b at 0. Both are taken modulo 65521 after each byte of raw, filter bytes
    // included, and b lands in the high 16 bits.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32BE(zlib, (b << 16) | a);

    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32BE(header, width);
    Put32BE(header, height);
    // bits, greyscale, deflate, no filter choice, no interlace
    header.insert(header.end(), {std::uint8_t(bits), 0, 0, 0, 0});
    Chunk(png, "IHDR", header);
    // IDAT chunks of at most 1 MiB; a reader joins them back into one zlib stream.
    for (std::size_t at = 0; at < zlib.size(); at += 1 << 20) {
        const std::size_t n = std::min<std::size_t>(1 << 20, zlib.size() - at);
        Chunk(png, "IDAT", Bytes(zlib.begin() + std::ptrdiff_t(at), zlib.begin() + std::ptrdiff_t(at + n)));
    }
    Chunk(png, "IEND", {});
}

bool WritePng(const std::string& path, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
              std::string& error)
{
    Bytes png;
    EncodePng(pixels, width, height, 16, png);
    return Save(path, png, error);
}

bool WriteTiff(const std::string& path, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
               std::string& error)
{
    const std::uint64_t size = std::uint64_t(width) * height * 2;
    // Keeps imageBytes, and the IFD and rationals that follow it, within 32-bit offsets.
    if (size > 0xFFFF0000u) {
        error = "a picture this large does not fit a TIFF file";
        return false;
    }
    const auto imageBytes = static_cast<std::uint32_t>(size);
    Bytes tiff = {'I', 'I', 42, 0};
    // The 8-byte header comes first, then the pixels: a 4 x 2 picture has 16 bytes, so the IFD
    // starts at 24.
    const std::uint32_t ifdOffset = 8 + imageBytes + (imageBytes & 1);
    Put32LE(tiff, ifdOffset);
    tiff.insert(tiff.end(), pixels, pixels + imageBytes);  // little-endian samples, as the file says
    if (imageBytes & 1) tiff.push_back(0);

    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;
    const std::uint16_t count = 12;
    // The IFD is a 2-byte count, 12 entries of 12 bytes and a 4-byte next offset, so the rationals
    // start 150 bytes after ifdOffset.
    const std::uint32_t resolution = ifdOffset + 2 + count * 12 + 4;  // two rationals after the IFD
    const Entry entries[count] = {
        {256, kLong, width},               // ImageWidth
        {257, kLong, height},              // ImageLength
        {258, kShort, 16},                 // BitsPerSample
        {259, kShort, 1},                  // Compression: none
        {262, kShort, 1},                  // PhotometricInterpretation: black is zero
        {273, kLong, 8},                   // StripOffsets
        {277, kShort, 1},                  // SamplesPerPixel
        {278, kLong, height},              // RowsPerStrip: one strip
        {279, kLong, imageBytes},          // StripByteCounts
        {282, kRational, resolution},      // XResolution
        {283, kRational, resolution + 8},  // YResolution
        {296, kShort, 1},                  // ResolutionUnit: none
    };
    Put16LE(tiff, count);
    for (const Entry& e : entries) {
        Put16LE(tiff, e.tag);
        Put16LE(tiff, e.type);
        // Each entry has a count of 1. A SHORT sits in the first two bytes of the value field,
        // while a RATIONAL's field holds the offset of its 8 bytes.
        Put32LE(tiff, 1);
        if (e.type == kShort) {
            Put16LE(tiff, std::uint16_t(e.value));
            Put16LE(tiff, 0);
        } else {
            Put32LE(tiff, e.value);
        }
    }
    Put32LE(tiff, 0);  // no further IFD
    for (int i = 0; i < 2; ++i) {
        // Both resolutions are 1/1, stored as numerator then denominator.
        Put32LE(tiff, 1);
        Put32LE(tiff, 1);
    }
    return Save(path, tiff, error);
}

}  // namespace own

const char* Extension(Format format) { return format == Format::Png ? "png" : "tif"; }

}  // namespace camhost::pictures
