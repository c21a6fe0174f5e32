// camhost's PNG and TIFF writers, the same on both targets; each file is built in memory and
// written at once. PNG: IHDR, the image's rows, each with the PNG filter that suits it best,
// deflated by zlib in IDAT chunks of at most 1 MiB, IEND. TIFF: little-endian baseline with one uncompressed strip.
#include "Pictures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace camhost::pictures {

namespace {

using Bytes = std::vector<std::uint8_t>;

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

void Chunk(Bytes& png, const char type[4], const Bytes& data)
{
    Put32BE(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    // zlib's crc32 takes at most 4 GiB at a time; a chunk is far smaller.
    Put32BE(png, std::uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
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
    if (out) return true;
    error = "cannot write " + path;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return false;
}

// Paeth's predictor: of the bytes to the left, above and above left, the one nearest to
// left + above - above left.
int Paeth(int left, int above, int aboveLeft)
{
    const int p = left + above - aboveLeft;
    const int toLeft = std::abs(p - left), toAbove = std::abs(p - above), toAboveLeft = std::abs(p - aboveLeft);
    return toLeft <= toAbove && toLeft <= toAboveLeft ? left : toAbove <= toAboveLeft ? above : aboveLeft;
}

// PNG's five filters (none, left, above, average, Paeth) tried on `row` (the file's byte order)
// against the row before it; `out` gets the filter's type and the filtered bytes of the one
// whose bytes, read as signed, add up to the least, which deflate then compresses best;
// `trial` is room for the tries.
void Filter(const Bytes& row, const Bytes& prior, std::size_t pixelBytes, Bytes& out, Bytes& trial)
{
    std::uint64_t best = ~std::uint64_t(0);
    for (std::uint8_t type = 0; type < 5; ++type) {
        trial[0] = type;
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int aboveLeft = i >= pixelBytes ? prior[i - pixelBytes] : 0;
            const int above = prior[i];
            const int predicted = type == 0   ? 0
                                  : type == 1 ? left
                                  : type == 2 ? above
                                  : type == 3 ? (left + above) / 2
                                              : Paeth(left, above, aboveLeft);
            const auto filtered = std::uint8_t(row[i] - predicted);
            trial[1 + i] = filtered;
            sum += filtered < 128 ? filtered : 256 - filtered;
        }
        if (sum < best) {
            best = sum;
            std::swap(out, trial);
        }
    }
}

// The image's rows as PNG stores them (16-bit samples big-endian), each filtered and deflated
// as it is made into `zlib`, the stream of the IDAT chunks. Level 1: frames keep arriving
// while pictures are written. False when zlib fails.
bool Deflate(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, unsigned bits, Bytes& zlib)
{
    z_stream stream{};
    if (deflateInit(&stream, 1) != Z_OK) return false;
    const std::size_t pixelBytes = bits / 8, rowBytes = std::size_t(width) * pixelBytes;
    Bytes row(rowBytes), prior(rowBytes, 0), filtered(rowBytes + 1), trial(rowBytes + 1), out(1 << 16);
    zlib.clear();
    int status = Z_OK;
    // Hands `size` filtered bytes to deflate and keeps all that comes out.
    auto feed = [&](std::size_t size, int flush) {
        stream.next_in = filtered.data();
        stream.avail_in = uInt(size);
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            status = deflate(&stream, flush);
            zlib.insert(zlib.end(), out.begin(), out.end() - std::ptrdiff_t(stream.avail_out));
        } while (status == Z_OK && stream.avail_out == 0);
    };
    for (std::uint32_t y = 0; y < height && status == Z_OK; ++y) {
        const std::uint8_t* in = pixels + y * rowBytes;
        if (bits == 8) {
            std::copy(in, in + rowBytes, row.begin());
        } else {
            for (std::size_t x = 0; x < rowBytes; x += 2) {
                row[x] = in[x + 1];
                row[x + 1] = in[x];
            }
        }
        Filter(row, prior, pixelBytes, filtered, trial);
        feed(filtered.size(), Z_NO_FLUSH);
        std::swap(row, prior);
    }
    if (status == Z_OK) feed(0, Z_FINISH);
    deflateEnd(&stream);
    return status == Z_STREAM_END;
}

bool WritePng(const std::string& path, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
              std::string& error)
{
    Bytes png;
    if (EncodePng(pixels, width, height, 16, png)) return Save(path, png, error);
    error =
        "cannot make a PNG file of " + std::to_string(width) + " x " + std::to_string(height) + " pixels for " + path;
    return false;
}

bool WriteTiff(const std::string& path, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
               std::string& error)
{
    const std::uint64_t size = std::uint64_t(width) * height * 2;
    if (size > 0xFFFF0000u) {
        error = "a picture this large does not fit a TIFF file";
        return false;
    }
    const auto imageBytes = static_cast<std::uint32_t>(size);
    Bytes tiff = {'I', 'I', 42, 0};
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
        Put32LE(tiff, 1);
        Put32LE(tiff, 1);
    }
    return Save(path, tiff, error);
}

}  // namespace

bool EncodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, unsigned bits, Bytes& png)
{
    // PNG's limit on a side (which also keeps a row within what zlib takes at once).
    const std::uint32_t kLargest = 0x7FFFFFFF;
    if ((bits != 8 && bits != 16) || width == 0 || height == 0 || width > kLargest || height > kLargest) return false;
    Bytes zlib;
    if (!Deflate(pixels, width, height, bits, zlib)) return false;

    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32BE(header, width);
    Put32BE(header, height);
    // bits, greyscale, deflate, no filter choice, no interlace
    header.insert(header.end(), {std::uint8_t(bits), 0, 0, 0, 0});
    Chunk(png, "IHDR", header);
    for (std::size_t at = 0; at < zlib.size(); at += 1 << 20) {
        const std::size_t n = std::min<std::size_t>(1 << 20, zlib.size() - at);
        Chunk(png, "IDAT", Bytes(zlib.begin() + std::ptrdiff_t(at), zlib.begin() + std::ptrdiff_t(at + n)));
    }
    Chunk(png, "IEND", {});
    return true;
}

bool Write(Format format, const std::string& path, const std::uint8_t* pixels, std::uint32_t width,
           std::uint32_t height, std::string& error)
{
    return format == Format::Png ? WritePng(path, pixels, width, height, error)
                                 : WriteTiff(path, pixels, width, height, error);
}

const char* Extension(Format format) { return format == Format::Png ? "png" : "tif"; }

}  // namespace camhost::pictures
