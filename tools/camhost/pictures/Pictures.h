// Pictures of 16-bit greyscale frames, as PNG or TIFF files, by camhost's own writers on both
// targets: PNG compressed with zlib's deflate (8 or 16 bits a pixel), TIFF baseline and
// uncompressed.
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
// samples little-endian in `pixels`) or 8 (one byte a pixel). False when it cannot be made: for
// other bits, an empty picture, or a side of more pixels than PNG allows.
bool EncodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, unsigned bits,
               std::vector<std::uint8_t>& png);

}  // namespace camhost::pictures
