// camhost's pictures: each writer's file, read back with libpng's or libtiff's reader, holds
// exactly the pixels it was given (16-bit files, and the 8-bit PNG of the report's
// thumbnails); a PNG is compressed and split into IDAT chunks where it is large; grab's writer
// thread saves what several threads queue, whole, and says what failed.
#include "pictures/PictureWriter.h"
#include "pictures/Pictures.h"

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using camhost::pictures::Format;
using Pixels = std::vector<std::uint16_t>;

// Reads a greyscale PNG of `bits` 8 or 16 (one sample a pixel either way); empty when it is
// anything else.
Pixels ReadPng(const std::string& path, std::uint32_t& width, std::uint32_t& height, int bits = 16)
{
    Pixels pixels;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, in);
        png_read_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        if (png_get_bit_depth(png, info) == bits && png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY) {
            if (bits == 16) png_set_swap(png);  // to the machine's order
            const std::size_t rowBytes = png_get_rowbytes(png, info);
            std::vector<png_byte> row(rowBytes);
            pixels.resize(std::size_t(width) * height);
            for (std::uint32_t y = 0; y < height; ++y) {
                png_read_row(png, row.data(), nullptr);
                for (std::uint32_t x = 0; x < width; ++x)
                    pixels[std::size_t(y) * width + x] =
                        bits == 16 ? std::uint16_t(row[2 * x] | row[2 * x + 1] << 8) : row[x];
            }
            png_read_end(png, nullptr);
        }
    } else {
        pixels.clear();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return pixels;
}

// Reads a 16-bit greyscale TIFF; empty when it is anything else.
Pixels ReadTiff(const std::string& path, std::uint32_t& width, std::uint32_t& height)
{
    Pixels pixels;
    TIFFSetErrorHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return pixels;
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (bits == 16 && samples == 1 && photometric == PHOTOMETRIC_MINISBLACK) {
        pixels.resize(std::size_t(width) * height);
        for (std::uint32_t y = 0; y < height; ++y)
            if (TIFFReadScanline(tiff, pixels.data() + std::size_t(y) * width, y, 0) != 1) {
                pixels.clear();
                break;
            }
    }
    TIFFClose(tiff);
    return pixels;
}

struct Writer {
    const char* name;
    Format format;
    std::function<bool(const std::string&, const std::uint8_t*, std::uint32_t, std::uint32_t, std::string&)> write;
};

bool SaveBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

// The bytes of a 16-bit picture of `width` x `height` whose samples use every bit of both
// bytes and hardly compress, and the samples themselves.
std::vector<std::uint8_t> Pattern(std::uint32_t width, std::uint32_t height, Pixels& samples)
{
    std::mt19937 random(17);
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 2);
    samples.resize(std::size_t(width) * height);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = std::uint16_t(random());
        bytes[2 * i] = std::uint8_t(samples[i]);
        bytes[2 * i + 1] = std::uint8_t(samples[i] >> 8);
    }
    return bytes;
}

// The bytes of a 16-bit picture, 64 pixels wide, in bands of rows that each suit one of PNG's
// filters best, and the samples themselves.
std::vector<std::uint8_t> Bands(std::uint32_t& height, Pixels& samples)
{
    constexpr std::uint32_t kWidth = 64;
    std::mt19937 random(5);
    std::vector<std::array<std::uint8_t, 2 * kWidth>> rows;  // as PNG stores them: big-endian
    auto add = [&](auto sample) {
        std::array<std::uint8_t, 2 * kWidth> row{};
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::uint16_t v = sample(x, rows.size());
            row[2 * x] = std::uint8_t(v >> 8);
            row[2 * x + 1] = std::uint8_t(v);
        }
        rows.push_back(row);
    };
    // Small values after nothing (none), then the same row again (above).
    for (int i = 0; i < 4; ++i)
        add([](std::uint32_t x, std::size_t) { return std::uint16_t(x & 1); });
    // Smooth along the row, far from the row above (left).
    for (int i = 0; i < 4; ++i)
        add([](std::uint32_t x, std::size_t y) { return std::uint16_t(3 * x + 9000 * y); });
    // Rough along the row and down the column (Paeth: the nearer of left and above).
    std::array<std::uint16_t, kWidth> rough;
    for (auto& v : rough)
        v = std::uint16_t(random() % 16);
    for (int i = 0; i < 8; ++i)
        add([&](std::uint32_t x, std::size_t y) { return std::uint16_t(rough[x] + 8 * y); });
    // Each byte the mean of those to its left and above it, give or take one (average).
    for (int i = 0; i < 4; ++i) {
        std::array<std::uint8_t, 2 * kWidth> row{};
        for (std::size_t b = 0; b < row.size(); ++b)
            row[b] = std::uint8_t(((b >= 2 ? row[b - 2] : 0) + rows.back()[b]) / 2 + random() % 2);
        rows.push_back(row);
    }
    height = std::uint32_t(rows.size());
    std::vector<std::uint8_t> bytes;
    samples.clear();
    for (const auto& row : rows)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            bytes.push_back(row[2 * x + 1]);
            bytes.push_back(row[2 * x]);
            samples.push_back(std::uint16_t(row[2 * x] << 8 | row[2 * x + 1]));
        }
    return bytes;
}

// A PNG file's chunks in order: type and data.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Chunks(const std::vector<std::uint8_t>& png)
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length =
            std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 | std::size_t(png[at + 2]) << 8 | png[at + 3];
        const auto data = png.begin() + std::ptrdiff_t(at + 8);
        chunks.emplace_back(std::string(data - 4, data),
                            std::vector<std::uint8_t>(data, data + std::ptrdiff_t(length)));
        at += 12 + length;
    }
    return chunks;
}

std::vector<std::string> ChunkTypes(const std::vector<std::uint8_t>& png)
{
    std::vector<std::string> types;
    for (const auto& chunk : Chunks(png))
        types.push_back(chunk.first);
    return types;
}

// The filter types of the rows of a PNG file with rows of `rowBytes`, from its inflated data.
std::vector<int> FilterTypes(const std::vector<std::uint8_t>& png, std::size_t rowBytes, std::uint32_t height)
{
    std::vector<std::uint8_t> deflated;
    for (const auto& [type, data] : Chunks(png))
        if (type == "IDAT") deflated.insert(deflated.end(), data.begin(), data.end());
    std::vector<std::uint8_t> rows((rowBytes + 1) * height);
    uLongf size = uLongf(rows.size());
    std::vector<int> types;
    if (uncompress(rows.data(), &size, deflated.data(), uLong(deflated.size())) != Z_OK || size != rows.size())
        return types;
    for (std::uint32_t y = 0; y < height; ++y)
        types.push_back(rows[y * (rowBytes + 1)]);
    return types;
}

TEST(Pictures, EveryWriterKeepsEverySixteenBitPixel)
{
    const Writer writers[] = {
        {"PNG", Format::Png,
         [](const std::string& p, const std::uint8_t* d, std::uint32_t w, std::uint32_t h, std::string& e) {
             return camhost::pictures::Write(Format::Png, p, d, w, h, e);
         }},
        {"TIFF", Format::Tiff,
         [](const std::string& p, const std::uint8_t* d, std::uint32_t w, std::uint32_t h, std::string& e) {
             return camhost::pictures::Write(Format::Tiff, p, d, w, h, e);
         }},
        // The PNG file made in memory (the viewer's snapshot), saved as it is.
        {"PNG in memory", Format::Png,
         [](const std::string& p, const std::uint8_t* d, std::uint32_t w, std::uint32_t h, std::string&) {
             std::vector<std::uint8_t> png;
             return camhost::pictures::EncodePng(d, w, h, 16, png) && SaveBytes(p, png);
         }},
    };
    // Odd sizes, a single row, and pictures whose compressed data spans several 1 MiB chunks.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {3, 2}, {640, 480}, {16383, 1}, {1000, 700}};
    const auto dir = std::filesystem::temp_directory_path() / "camhost-pictures-test";
    std::filesystem::create_directories(dir);
    for (const Writer& writer : writers) {
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(std::string(writer.name) + " " + std::to_string(width) + "x" + std::to_string(height));
            Pixels expected;
            const std::vector<std::uint8_t> bytes = Pattern(width, height, expected);
            const std::string path =
                (dir / (std::string("picture.") + camhost::pictures::Extension(writer.format))).u8string();
            std::string error;
            ASSERT_TRUE(writer.write(path, bytes.data(), width, height, error)) << error;
            std::uint32_t w = 0, h = 0;
            const Pixels read = writer.format == Format::Png ? ReadPng(path, w, h) : ReadTiff(path, w, h);
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            EXPECT_TRUE(read == expected);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(Pictures, EightBitPngKeepsEveryPixel)
{
    const auto dir = std::filesystem::temp_directory_path() / "camhost-pictures-test-8";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "thumbnail.png").u8string();
    for (const auto& [width, height] : {std::pair<std::uint32_t, std::uint32_t>{1, 1}, {3, 2}, {160, 120}, {159, 7}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::vector<std::uint8_t> bytes(std::size_t(width) * height);
        Pixels expected(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            expected[i] = bytes[i] = std::uint8_t(i * 157u + 3);
        std::vector<std::uint8_t> png;
        ASSERT_TRUE(camhost::pictures::EncodePng(bytes.data(), width, height, 8, png));
        ASSERT_TRUE(SaveBytes(path, png));
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE(ReadPng(path, w, h, 8) == expected);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
    std::filesystem::remove_all(dir);
}

TEST(Pictures, PngRowsTakeTheFilterThatSuitsThem)
{
    std::uint32_t height = 0;
    Pixels expected;
    const std::vector<std::uint8_t> bytes = Bands(height, expected);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(camhost::pictures::EncodePng(bytes.data(), 64, height, 16, png));
    const std::vector<int> types = FilterTypes(png, 128, height);
    EXPECT_EQ(std::set<int>(types.begin(), types.end()), (std::set<int>{0, 1, 2, 3, 4}));
    // libpng undoes each of them.
    const auto path = (std::filesystem::temp_directory_path() / "camhost-filters.png").u8string();
    ASSERT_TRUE(SaveBytes(path, png));
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(ReadPng(path, w, h) == expected);
    std::filesystem::remove(path);
}

TEST(Pictures, PngIsCompressedAndSplitIntoChunks)
{
    // A smooth frame, as a camera sends: a fraction of its 614400 bytes.
    std::vector<std::uint8_t> smooth(640 * 480 * 2);
    for (std::size_t i = 0; i < smooth.size() / 2; ++i) {
        const std::uint16_t v = std::uint16_t((i % 640) * 64 + (i / 640));
        smooth[2 * i] = std::uint8_t(v);
        smooth[2 * i + 1] = std::uint8_t(v >> 8);
    }
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(camhost::pictures::EncodePng(smooth.data(), 640, 480, 16, png));
    EXPECT_LT(png.size(), smooth.size() / 4);
    EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    // Samples that do not compress: their deflated data fills two IDAT chunks of 1 MiB at most.
    Pixels samples;
    const std::vector<std::uint8_t> noisy = Pattern(1000, 700, samples);
    ASSERT_TRUE(camhost::pictures::EncodePng(noisy.data(), 1000, 700, 16, png));
    EXPECT_EQ(ChunkTypes(png), (std::vector<std::string>{"IHDR", "IDAT", "IDAT", "IEND"}));
}

TEST(Pictures, PngThatCannotBeMadeIsRefused)
{
    const std::vector<std::uint8_t> bytes(8, 0);
    std::vector<std::uint8_t> png;
    EXPECT_FALSE(camhost::pictures::EncodePng(bytes.data(), 2, 2, 12, png));  // bits other than 8 and 16
    EXPECT_FALSE(camhost::pictures::EncodePng(bytes.data(), 0, 2, 16, png));  // an empty picture
    EXPECT_FALSE(camhost::pictures::EncodePng(bytes.data(), 2, 0, 8, png));
    const std::string path = (std::filesystem::temp_directory_path() / "camhost-empty.png").u8string();
    std::string error;
    EXPECT_FALSE(camhost::pictures::Write(Format::Png, path, bytes.data(), 0, 0, error));
    EXPECT_NE(error.find("cannot make a PNG file of 0 x 0 pixels"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Pictures, UnwritablePathIsAFailureWithAReason)
{
    const std::vector<std::uint8_t> bytes(8, 0);
    for (Format format : {Format::Png, Format::Tiff}) {
        std::string error;
        EXPECT_FALSE(camhost::pictures::Write(format, "/nonexistent-folder/picture", bytes.data(), 2, 2, error));
        EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    }
}

TEST(PictureWriter, SavesWhatSeveralThreadsQueueWholeAndSaysWhatFailed)
{
    const auto dir = std::filesystem::temp_directory_path() / "camhost-picture-writer-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Pixels expected;
    const std::vector<std::uint8_t> bytes = Pattern(32, 8, expected);
    std::vector<std::uint64_t> heard;  // the writer's thread only, until Finish
    camhost::pictures::PictureWriter writer(
        Format::Png, [&heard](const camhost::pictures::Picture& p) { heard.push_back(p.frame); });
    // Two threads, each queueing more pictures than the writer holds, as two cameras' callbacks do.
    auto queue = [&](const char* camera) {
        for (std::uint64_t frame = 1; frame <= 12; ++frame) {
            camhost::pictures::Picture picture;
            picture.frame = frame;
            picture.path = (dir / (camera + std::to_string(frame) + ".png")).u8string();
            if (frame == 5 && camera[0] == 'b') picture.path = (dir / "missing" / "b5.png").u8string();
            picture.pixels = bytes;
            picture.width = 32;
            picture.height = 8;
            writer.Push(std::move(picture));
        }
    };
    std::thread a(queue, "a"), b(queue, "b");
    a.join();
    b.join();
    writer.Finish();

    EXPECT_EQ(writer.written().size(), 23u);
    EXPECT_EQ(heard.size(), 23u);
    EXPECT_NE(writer.error().find("cannot create " + (dir / "missing" / "b5.png.part").u8string()), std::string::npos)
        << writer.error();
    for (const std::string& path : writer.written()) {
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE(ReadPng(path, w, h) == expected) << path;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    std::filesystem::remove_all(dir);
}

}  // namespace
