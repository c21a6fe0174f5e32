// camhost's pictures: each writer's file, read back with libpng or libtiff, holds exactly the
// 16-bit pixels it was given; camhost's own writers (those of the Windows build) included.
#include "pictures/Pictures.h"

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using camhost::pictures::Format;
using Pixels = std::vector<std::uint16_t>;

// Reads a 16-bit greyscale PNG; empty when it is anything else.
Pixels ReadPng(const std::string& path, std::uint32_t& width, std::uint32_t& height)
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
        if (png_get_bit_depth(png, info) == 16 && png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY) {
            png_set_swap(png);  // to the machine's order
            pixels.resize(std::size_t(width) * height);
            for (std::uint32_t y = 0; y < height; ++y)
                png_read_row(png, reinterpret_cast<png_bytep>(pixels.data() + std::size_t(y) * width), nullptr);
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

TEST(Pictures, EveryWriterKeepsEverySixteenBitPixel)
{
    const Writer writers[] = {
        {"libpng", Format::Png,
         [](const std::string& p, const std::uint8_t* d, std::uint32_t w, std::uint32_t h, std::string& e) {
             return camhost::pictures::Write(Format::Png, p, d, w, h, e);
         }},
        {"libtiff", Format::Tiff,
         [](const std::string& p, const std::uint8_t* d, std::uint32_t w, std::uint32_t h, std::string& e) {
             return camhost::pictures::Write(Format::Tiff, p, d, w, h, e);
         }},
        {"own PNG", Format::Png, camhost::pictures::own::WritePng},
        // The PNG files made in memory (the viewer's snapshot), saved as they are.
        {"libpng in memory", Format::Png,
         [](const std::string& p, const std::uint8_t* d, std::uint32_t w, std::uint32_t h, std::string& e) {
             std::vector<std::uint8_t> png;
             return camhost::pictures::EncodePng(d, w, h, 16, png) && SaveBytes(p, png);
         }},
        {"own PNG in memory", Format::Png,
         [](const std::string& p, const std::uint8_t* d, std::uint32_t w, std::uint32_t h, std::string& e) {
             std::vector<std::uint8_t> png;
             camhost::pictures::own::EncodePng(d, w, h, 16, png);
             return SaveBytes(p, png);
         }},
        {"own TIFF", Format::Tiff, camhost::pictures::own::WriteTiff},
    };
    // Sizes below and across the own PNG writer's 65535-byte deflate blocks and 1 MiB chunks.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {3, 2}, {640, 480}, {16383, 1}, {1000, 700}};
    const auto dir = std::filesystem::temp_directory_path() / "camhost-pictures-test";
    std::filesystem::create_directories(dir);
    for (const Writer& writer : writers) {
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(std::string(writer.name) + " " + std::to_string(width) + "x" + std::to_string(height));
            std::vector<std::uint8_t> bytes(std::size_t(width) * height * 2);
            Pixels expected(std::size_t(width) * height);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                expected[i] = std::uint16_t(i * 40503u + 17);  // every bit of both bytes in use
                bytes[2 * i] = std::uint8_t(expected[i]);
                bytes[2 * i + 1] = std::uint8_t(expected[i] >> 8);
            }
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

TEST(Pictures, UnwritablePathIsAFailureWithAReason)
{
    const std::vector<std::uint8_t> bytes(8, 0);
    for (Format format : {Format::Png, Format::Tiff}) {
        std::string error;
        EXPECT_FALSE(camhost::pictures::Write(format, "/nonexistent-folder/picture", bytes.data(), 2, 2, error));
        EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(camhost::pictures::own::WritePng("/nonexistent-folder/p.png", bytes.data(), 2, 2, error));
    EXPECT_FALSE(camhost::pictures::own::WriteTiff("/nonexistent-folder/p.tif", bytes.data(), 2, 2, error));
}

}  // namespace
