// Pictures through libpng and libtiff (the native build).
#include "Pictures.h"

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace camhost::pictures {

namespace {

// Writes the PNG file of a greyscale picture of `bits` 8 or 16 through `write`.
bool Png(png_rw_ptr write, void* io, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
         unsigned bits)
{
    // All handler arguments are null, so libpng reports errors by longjmp to the setjmp below. A
    // failed create leaves png or info null and goes straight to the destroy.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // setjmp returns nonzero when libpng, or ToFile's png_error, jumps back here on an error,
    // leaving written false.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, io, write, nullptr);
        png_set_IHDR(png, info, width, height, int(bits), PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);  // quick: frames arrive while pictures are written
        png_write_info(png, info);
        if (bits == 16) png_set_swap(png);  // the samples are little-endian; PNG stores them big-endian
        // For example, width 1000 at 16 bits gives rows of 2000 bytes, read back to back from
        // pixels.
        const std::size_t rowBytes = std::size_t(width) * (bits / 8);
        for (std::uint32_t y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(pixels + y * rowBytes));
        png_write_end(png, info);
        written = true;
    }
    // Frees whatever was created, passing null for info when it was never made.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return written;
}

void ToFile(png_structp png, png_bytep data, png_size_t size)
{
    // A short fwrite becomes a libpng error, which jumps to Png's setjmp and makes it return
    // false.
    if (std::fwrite(data, 1, size, static_cast<std::FILE*>(png_get_io_ptr(png))) != size)
        png_error(png, "cannot write");
}

void ToMemory(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

bool WritePng(const std::string& path, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
              std::string& error)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    // Files are always written at 16 bits; only EncodePng takes 8.
    const bool written = Png(ToFile, out, pixels, width, height, 16);
    // The stream is closed before the result is judged, so buffered bytes that fail to reach the
    // file also count as a failure.
    const bool closed = std::fclose(out) == 0;
    if (written && closed) return true;
    error = "cannot write " + path;
    // A failed file is removed, so no partial picture is left under path.
    std::remove(path.c_str());
    return false;
}

bool WriteTiff(const std::string& path, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
               std::string& error)
{
    // libtiff reports through handlers of its own; its messages are not wanted on the console.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Lets libtiff choose how many rows go in each strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    // Samples in the machine's order, which libtiff records in the file's header.
    std::vector<std::uint16_t> row(width);
    bool written = true;
    for (std::uint32_t y = 0; y < height && written; ++y) {
        const std::uint8_t* in = pixels + std::size_t(y) * width * 2;
        for (std::uint32_t x = 0; x < width; ++x)
            row[x] = std::uint16_t(in[2 * x] | in[2 * x + 1] << 8);
        // TIFFWriteScanline returns 1 on success; the loop stops at the first failure.
        written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    if (written) return true;
    error = "cannot write " + path;
    std::remove(path.c_str());
    return false;
}

}  // namespace

bool Write(Format format, const std::string& path, const std::uint8_t* pixels, std::uint32_t width,
           std::uint32_t height, std::string& error)
{
    return format == Format::Png ? WritePng(path, pixels, width, height, error)
                                 : WriteTiff(path, pixels, width, height, error);
}

bool EncodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, unsigned bits,
               std::vector<std::uint8_t>& png)
{
    png.clear();
    // A bits value other than 8 or 16 is refused before libpng sees it, leaving png empty.
    return (bits == 8 || bits == 16) && Png(ToMemory, &png, pixels, width, height, bits);
}

const char* Writers() { return "libpng and libtiff"; }

}  // namespace camhost::pictures
