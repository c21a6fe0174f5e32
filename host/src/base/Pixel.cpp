/*
 * Looks pixel formats up in a fixed table that gives each one a display name, the base format it
 * is stored as and its bytes per pixel. A format not in the table falls back to its GUID text, no
 * base and zero bytes.
 */
#include "zeb/Pixel.h"

namespace zeb {

namespace {

struct PixelType {
    SGuid type;
    const char* name;
    SGuid base;
    unsigned int bytes;
};

constexpr PixelType kPixelTypes[] = {
    {kPixelMono8, "Mono8", kPixelMono8, 1},
    {kPixelMono16, "Mono16", kPixelMono16, 2},
    {kPixelRGB8, "RGB8", kPixelRGB8, 3},
    {kPixelMono10in16, "Mono10 in 16 bits", kPixelMono16, 2},
    {kPixelMono12in16, "Mono12 in 16 bits", kPixelMono16, 2},
    {kPixelMono14in16, "Mono14 in 16 bits", kPixelMono16, 2},
};

const PixelType* Find(const SGuid& type)
{
    for (const PixelType& p : kPixelTypes)
        if (p.type == type) return &p;
    return nullptr;
}

}  // namespace

CString PixelTypeToString(const SGuid& type)
{
    const PixelType* p = Find(type);
    return p ? CString(p->name) : type.ToString();
}

// A format is its own base even when it is not in the table; Mono12 in 16 bits has Mono16 as its
// base.
bool IsPixelBaseType(const SGuid& type, const SGuid& base)
{
    if (type == base) return true;
    const PixelType* p = Find(type);
    return p && p->base == base;
}

SGuid PixelBaseType(const SGuid& type)
{
    const PixelType* p = Find(type);
    return p ? p->base : SGuid();
}

unsigned int PixelTypeBytes(const SGuid& type)
{
    const PixelType* p = Find(type);
    return p ? p->bytes : 0;
}

}  // namespace zeb
