// Loads the input as a GenICam description and works every feature it offers over a
// port whose registers hold bytes derived from their address (some reads and writes
// fail). Whatever the text, the node map must fail with an exception or a false
// result, never crash, hang or run away with memory.
#include "zeb/cam/gic/GenICam.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

class PatternPort final : public zeb::cam::gic::IPort {
public:
    bool Read(unsigned long long address, void* buffer, unsigned int length) override
    {
        if (address % 61 == 7) return false;
        auto* out = static_cast<unsigned char*>(buffer);
        for (unsigned int i = 0; i < length; ++i)
            out[i] = static_cast<unsigned char>((address + i) * 37u >> 3);
        return true;
    }
    bool Write(unsigned long long address, const void*, unsigned int) override { return address % 53 != 5; }
};

void Work(zeb::cam::gic::IFeature& f)
{
    f.name();
    f.kind();
    f.typeName();
    f.accessMode();
    f.valueText();
    f.isReadable();
    f.isWritable();
    long long v = 0, lo = 0, hi = 0, inc = 0;
    if (f.getIntegerValue(v)) f.setIntegerValue(v);
    if (f.getIntegerRange(lo, hi, inc)) {
        f.setIntegerValue(lo);
        f.setIntegerValue(hi);
    }
    double d = 0;
    if (f.getFloatValue(d)) f.setFloatValue(d * 2);
    bool b = false;
    if (f.getBooleanValue(b)) f.setBooleanValue(!b);
    zeb::CString s;
    if (f.getStringValue(s)) f.setStringValue("fuzz");
    zeb::TArray<zeb::CString> entries;
    if (f.getEnumEntries(entries) && entries.count() > 0) f.setEnumValueString(entries[entries.count() - 1].c_str());
    f.getEnumValueString(s);
    f.execute(false);
    f.lastError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The node map takes NUL-terminated text: a NUL inside the input ends it early.
    std::string text(reinterpret_cast<const char*>(data), size);
    zeb::cam::gic::CNodeBridge bridge;
    try {
        bridge.LoadXMLFromString(text.c_str(), zeb::CString("fuzz.xml"));
    } catch (const std::runtime_error&) {
        return 0;
    }
    PatternPort port;
    bridge.Connect(&port, nullptr);
    unsigned int count = bridge.featureCount();
    for (unsigned int i = 0; i < count && i < 256; ++i)
        if (zeb::TSharedPtr<zeb::cam::gic::IFeature> f = bridge.feature(i)) Work(*f);
    for (const char* name : {"Width", "Height", "PixelFormat", "PayloadSize", "AcquisitionStart"})
        if (zeb::TSharedPtr<zeb::cam::gic::IFeature> f = bridge.feature(name)) Work(*f);
    bridge.loadWarningCount();
    return 0;
}
