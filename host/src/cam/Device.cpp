/*
 * Supplies camera-device helpers. A name table covers tap geometries. A property registry routes
 * reads and writes to per-property getter and setter callbacks, gated by access bits. A frame-size
 * calculation works from whatever GetFrameFormat reports. Properties keep insertion order, are
 * found by name with a linear scan, and are exposed by index through info().
 */
#include "zeb/cam/Device.h"

#include "zeb/Pixel.h"

#include <utility>
#include <vector>

namespace zeb::cam {

CString TapGeometryToString(ETapGeometry geometry)
{
    static const char* const kNames[] = {
        "1X-1Y",  "1X2-1Y", "1X2-1Y2", "2X-1Y",  "2X-1Y2",  "2XE-1Y", "2XE-1Y2", "2XM-1Y", "2XM-1Y2",
        "1X-1Y2", "1X-2YE", "1X3-1Y",  "3X-1Y",  "1X",      "1X2",    "2X",      "2XE",    "2XM",
        "1X3",    "1X4-1Y", "4X-1Y",   "2X2-1Y", "2X2E-1Y", "1X8-1Y", "1X10-1Y",
    };
    const int index = static_cast<int>(geometry);
    // Enum values index the table directly; a negative value or one past its end yields "Unknown"
    // instead of reading outside the table.
    if (index < 0 || index >= static_cast<int>(sizeof kNames / sizeof kNames[0])) return CString("Unknown");
    return CString(kNames[index]);
}

struct CProperties::Impl {
    struct Property {
        SInfo info;
        Getter getter;
        Setter setter;
    };
    std::vector<Property> properties;

    Property* Find(const CString& name)
    {
        for (Property& p : properties)
            if (p.info.name == name) return &p;
        return nullptr;
    }
};

CProperties::CProperties() : impl_(new Impl) {}

CProperties::~CProperties() { delete impl_; }

bool CProperties::add(const CString& name, unsigned char group, unsigned char access, CVariant::EType type,
                      Getter getter, Setter setter)
{
    // Names are kept unique and non-empty, so Find returns at most the one registered property.
    if (name.empty() || impl_->Find(name)) return false;
    impl_->properties.push_back({SInfo{name, group, access, type}, std::move(getter), std::move(setter)});
    return true;
}

bool CProperties::set(const CString& name, CVariant value)
{
    Impl::Property* p = impl_->Find(name);
    // Fails without calling anything when the name is unknown, the write bit is not set or no
    // setter was given; otherwise the setter's own result is returned.
    if (!p || !(p->info.access & eAccessWrite) || !p->setter) return false;
    return p->setter(name, std::move(value));
}

bool CProperties::get(const CString& name, CVariant& value)
{
    Impl::Property* p = impl_->Find(name);
    if (!p || !(p->info.access & eAccessRead) || !p->getter) return false;
    return p->getter(name, value);
}

unsigned int CProperties::count() const { return static_cast<unsigned int>(impl_->properties.size()); }

bool CProperties::info(unsigned int index, SInfo& out) const
{
    if (index >= impl_->properties.size()) return false;
    out = impl_->properties[index].info;
    return true;
}

IDevice::SFormat::SFormat(unsigned short w, unsigned short h, SGuid type) : width(w), height(h), pixelType(type) {}

IDevice::IDevice() = default;

IDevice::~IDevice() = default;

bool IDevice::GetFrameSize(unsigned int& size)
{
    unsigned short width = 0;
    unsigned short height = 0;
    SGuid pixelType;
    unsigned int tapGeometry = 0;
    if (!GetFrameFormat(width, height, pixelType, tapGeometry)) return false;
    const unsigned int bytes = PixelTypeBytes(pixelType);
    if (bytes == 0) return false;
    // At most 65535 x 65535 x 3, which can exceed 32 bits.
    const unsigned long long total = 1ULL * width * height * bytes;
    // E.g. 65535 x 65535 x 2 = 8589672450 exceeds 4294967295, so the call fails instead of
    // truncating.
    if (total > 0xFFFFFFFFULL) return false;
    size = static_cast<unsigned int>(total);
    return true;
}

}  // namespace zeb::cam
