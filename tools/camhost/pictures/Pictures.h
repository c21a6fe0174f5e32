// Pictures of 16-bit greyscale frames, as PNG or TIFF files. The native build writes them
// with libpng and libtiff; the Windows build, for which the distribution offers neither,
// with small writers of camhost's own (uncompressed TIFF, PNG with stored deflate blocks),
// which every reader of the two formats accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace camhost::pictures {

enum class Format { Png, Tiff };

// The file name extension of a format, without the dot.
const char* Extension(Format format);

// Writes a picture of `width` x `height` pixels; `pixels` holds them row after row, each
// an unsigned 16-bit little-endian number. False, with `error` set, when the file cannot be
// written (nothing usable is left under `path` then).
bool Write(Format format, const std::string& path, const std::uint8_t* pixels, std::uint32_t width,
           std::uint32_t height, std::string& error);

// The PNG file of a greyscale picture, made in memory: `bits` 16 (the file that Write makes,
// samples little-endian in `pixels`) or 8 (one byte a pixel). False when it cannot be made.
bool EncodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, unsigned bits,
               std::vector<std::uint8_t>& png);

// What writes the pictures in this build, for --help.
const char* Writers();

// camhost's own writers, in every build (tests compare them with the libraries).
namespace own {
void EncodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, unsigned bits,
               std::vector<std::uint8_t>& png);
bool WritePng(const std::string& path, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
              std::string& error);
bool WriteTiff(const std::string& path, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
               std::string& error);
}  // namespace own

}  // namespace camhost::pictures
