// Pixel types. Each is a GUID; a derived type belongs to the family of its base type,
// so that a device offering a base type accepts every type of its family.
#pragma once

#include "zeb/Guid.h"
#include "zeb/String.h"

namespace zeb {

// Base types.
constexpr SGuid kPixelMono8{0x3B1E4C12, 0x7A2D, 0x4F55, 0x8E, 0x21, 0x4C, 0x0A, 0x19, 0xD3, 0x6E, 0x02};
// 16-bit monochrome, one pixel per unsigned 16-bit word.
constexpr SGuid kPixelMono16{0x6D4A7D67, 0xC5FB, 0x4DE1, 0x99, 0x04, 0xE5, 0x6F, 0x06, 0x7A, 0xB1, 0x26};
constexpr SGuid kPixelRGB8{0x91F0A3C4, 0x25B7, 0x4E18, 0xA6, 0x3D, 0x0B, 0x72, 0xC9, 0x14, 0x58, 0xE1};
// Members of the 16-bit monochrome family: fewer significant bits in each 16-bit word
// (low-aligned).
constexpr SGuid kPixelMono10in16{0x6D4A7D67, 0xC5FB, 0x4DE1, 0x99, 0x04, 0xE5, 0x6F, 0x06, 0x7A, 0xB1, 0x0A};
constexpr SGuid kPixelMono12in16{0x6D4A7D67, 0xC5FB, 0x4DE1, 0x99, 0x04, 0xE5, 0x6F, 0x06, 0x7A, 0xB1, 0x0C};
constexpr SGuid kPixelMono14in16{0x6D4A7D67, 0xC5FB, 0x4DE1, 0x99, 0x04, 0xE5, 0x6F, 0x06, 0x7A, 0xB1, 0x0E};

// "Mono16", "Mono12 in 16 bits", ...; an unknown type by its GUID text.
CString PixelTypeToString(const SGuid& type);
// True when `type` is `base` or derives from it.
bool IsPixelBaseType(const SGuid& type, const SGuid& base);
// The base type of a type's family (the type itself for a base type; a null GUID for
// an unknown type).
SGuid PixelBaseType(const SGuid& type);
// Bytes per pixel; 0 for an unknown type.
unsigned int PixelTypeBytes(const SGuid& type);

}  // namespace zeb
