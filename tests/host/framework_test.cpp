// The camera framework's tables, factory and plug-in loader.
#include "support/Paths.h"

#include "platform/process.h"

#include "zeb/zeb.h"
#include "zeb/host/PluginHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zeb::CString;
using zeb::CVariant;
using zeb::cam::CParameters;

// Three rates whose labels are their own decimal text, left on 38400 rather than the first choice,
// so a refused set can be seen to change nothing.
CVariant Rates()
{
    CVariant v;
    for (long long r : {9600, 19200, 38400})
        v.AddEnum(zeb::strprintf("%lld", r), r);
    v.setEnumValue(38400);
    return v;
}

TEST(Parameters, KeepInsertionOrderAndRefuseDuplicateKeys)
{
    CParameters p;
    EXPECT_TRUE(p.Add(CParameters::CEntry("B", "b", "", zeb::cam::eEditUser, CVariant(1u))));
    EXPECT_TRUE(p.Add(CParameters::CEntry("A", "a", "", zeb::cam::eEditUser, CVariant(2u))));
    // A duplicate key is refused and the first entry is kept.
    EXPECT_FALSE(p.Add(CParameters::CEntry("B", "again", "", zeb::cam::eEditUser, CVariant(3u))));
    // An entry with an empty key is refused too.
    EXPECT_FALSE(p.Add(CParameters::CEntry("", "no key", "", zeb::cam::eEditUser, CVariant(3u))));
    ASSERT_EQ(p.count(), 2u);
    // at() follows insertion order, so "B" comes before "A".
    EXPECT_STREQ(p.at(0).key().c_str(), "B");
    EXPECT_EQ(p.at(0).value().ToUInt32(), 1u);
    EXPECT_STREQ(p.at(1).key().c_str(), "A");
}

TEST(Parameters, MissingKeyGivesAnEntryThatIsNotSet)
{
    CParameters p;
    p.Add(CParameters::CEntry("Control", "Control", "", zeb::cam::eEditUser, CVariant(1u)));
    EXPECT_TRUE(p["Control"].isSet);
    // Looking up a missing key adds an entry that is not set, which is why the count becomes 2.
    CParameters::CEntry& missing = p["Nothing"];
    EXPECT_FALSE(missing.isSet);
    EXPECT_TRUE(missing.value().isEmpty());
    EXPECT_EQ(p.count(), 2u);
    // Setting a value marks the stored entry as set, so a later lookup sees it.
    EXPECT_TRUE(missing.setValue(CVariant("x")));
    EXPECT_TRUE(p["Nothing"].isSet);
}

TEST(Parameters, SettingAnEnumerationSelectsAChoice)
{
    struct Case {
        CVariant input;
        bool accepted;
        long long current;
    };
    // Numbers are matched against choice values and texts against labels; with no match, setValue
    // returns false, leaving 38400 and the list of 3.
    const Case cases[] = {
        {CVariant(19200u), true, 19200},   // by value
        {CVariant("9600"), true, 9600},    // by text
        {CVariant(12345), false, 38400},   // no such choice
        {CVariant("fast"), false, 38400},  // no such text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.ToString().c_str());
        // A fresh entry for each case, so one case cannot affect the next.
        CParameters::CEntry entry("BaudRate", "Baud Rate", "", zeb::cam::eEditUser, Rates());
        EXPECT_EQ(entry.setValue(c.input), c.accepted);
        EXPECT_TRUE(entry.value().isEnum()) << "the list stays";
        EXPECT_EQ(entry.value().getEnumValue(), c.current);
        EXPECT_EQ(entry.value().enumCount(), 3u);
    }
}

TEST(DeviceInfo, CopiesAreIndependent)
{
    zeb::cam::SDeviceInfo templateInfo;
    templateInfo.name = "Default";
    templateInfo.parameters.Add(CParameters::CEntry("BaudRate", "Baud Rate", "", zeb::cam::eEditUser, Rates()));
    // DeviceID starts as an empty text value.
    templateInfo.parameters.Add(CParameters::CEntry("DeviceID", "Device ID", "", zeb::cam::eEditReadOnly, ""));

    zeb::cam::SDeviceInfo record;
    // After assignment, edits to `record` must not reach `templateInfo`.
    record = templateInfo;
    record.name.Format("%s %s", "If0", "Dev0");
    record.parameters["DeviceID"].setValue(CVariant("Dev0"));
    record.parameters["BaudRate"].setValue(CVariant(9600u));
    // Copied after the edits, so `copy` carries them.
    zeb::cam::SDeviceInfo copy = record;

    EXPECT_STREQ(templateInfo.name.c_str(), "Default");
    EXPECT_STREQ(templateInfo.parameters["DeviceID"].value().ToString().c_str(), "");
    // The template still stands on 38400, so the enumeration was copied deeply, not shared.
    EXPECT_EQ(templateInfo.parameters["BaudRate"].value().ToUInt32(), 38400u);
    EXPECT_STREQ(copy.parameters["DeviceID"].value().ToString().c_str(), "Dev0");
    EXPECT_EQ(copy.parameters["BaudRate"].value().ToUInt32(), 9600u);
}

// Its Get and Set are bound as member delegates; Set refuses zero and keeps the old rate.
struct RateHolder {
    unsigned int rate = 9600;
    bool Get(CString, CVariant& value)
    {
        value = rate;
        return true;
    }
    bool Set(CString, CVariant value)
    {
        if (value.ToUInt32() == 0) return false;
        rate = value.ToUInt32();
        return true;
    }
};

TEST(Properties, RouteReadsAndWritesToTheirDelegates)
{
    RateHolder holder;
    zeb::cam::CProperties properties;
    using P = zeb::cam::CProperties;
    // Arguments are name, group, access, type, getter and setter; access 3 permits writes, as the
    // set calls below show.
    ASSERT_TRUE(properties.add("/BaudRate", 1, 3, CVariant::eUInt32, P::Getter::member<&RateHolder::Get>(&holder),
                               P::Setter::member<&RateHolder::Set>(&holder)));
    // A second registration under the same name is refused, even with empty delegates.
    EXPECT_FALSE(properties.add("/BaudRate", 1, 3, CVariant::eUInt32, {}, {}));
    // With read access only, set is refused before the setter runs, so the rate stays unchanged.
    ASSERT_TRUE(properties.add("/ReadOnly", 0, P::eAccessRead, CVariant::eUInt32,
                               P::Getter::member<&RateHolder::Get>(&holder),
                               P::Setter::member<&RateHolder::Set>(&holder)));

    // The signed value reaches the setter, which stores it through ToUInt32.
    EXPECT_TRUE(properties.set("/BaudRate", CVariant(115200)));
    EXPECT_EQ(holder.rate, 115200u);
    EXPECT_FALSE(properties.set("/BaudRate", CVariant(0)));  // the setter refuses
    EXPECT_EQ(holder.rate, 115200u);
    EXPECT_FALSE(properties.set("/Missing", CVariant(1)));
    EXPECT_FALSE(properties.set("/ReadOnly", CVariant(5)));
    EXPECT_EQ(holder.rate, 115200u);

    CVariant value;
    EXPECT_TRUE(properties.get("/BaudRate", value));
    // The getter assigns an unsigned int, so the read value has type eUInt32.
    EXPECT_EQ(value.type(), CVariant::eUInt32);
    EXPECT_EQ(value.ToUInt32(), 115200u);

    zeb::cam::CProperties::SInfo info;
    // Index 0 gives the first registered property and the values it was added with.
    ASSERT_TRUE(properties.info(0, info));
    EXPECT_STREQ(info.name.c_str(), "/BaudRate");
    EXPECT_EQ(info.group, 1);
    EXPECT_EQ(info.access, 3);
    EXPECT_EQ(info.type, CVariant::eUInt32);
}

// A device reporting a fixed format, for the framework's own GetFrameSize.
class FormatOnlyDevice : public zeb::cam::IDevice {
public:
    // Only GetFrameFormat reports anything: the stored width, height and type, with tap 0; every
    // other override returns failure or an empty value.
    FormatOnlyDevice(unsigned short w, unsigned short h, zeb::SGuid type) : w_(w), h_(h), type_(type) {}
    bool Open(zeb::cam::SDeviceInfo, unsigned int) override { return false; }
    bool IsStreamOpen() override { return false; }
    bool IsControlOpen() override { return false; }
    void Close() override {}
    unsigned int GetCommControl() override { return 0xFFFFFFFF; }
    zeb::cam::HivemapHandle GetHivemap() override { return 0; }
    zeb::TSharedPtr<zeb::cam::gic::IGenICam> GetGenICam() override { return {}; }
    bool GetSupportedFormats(zeb::TArray<SFormat>&) override { return false; }
    bool SetFrameSize(unsigned short, unsigned short, const zeb::SGuid&, zeb::cam::ETapGeometry) override
    {
        return false;
    }
    bool GetFrameFormat(unsigned short& w, unsigned short& h, zeb::SGuid& type, unsigned int& tap) override
    {
        w = w_;
        h = h_;
        type = type_;
        tap = 0;
        return true;
    }
    void GetFrameCallback(zeb::cam::FrameCallback& f, void*& c) override
    {
        f = nullptr;
        c = nullptr;
    }
    bool HasFrameCallback() override { return false; }
    bool IsPaused() override { return false; }
    bool StartContinuous(zeb::cam::FrameCallback, void*) override { return false; }
    bool StopContinuous() override { return false; }
    void PauseContinuous() override {}
    bool ResumeContinuous() override { return false; }

private:
    unsigned short w_, h_;
    zeb::SGuid type_;
};

TEST(Device, FrameSizeComesFromTheFormat)
{
    // `size` starts at 1, so the failing cases can show it stays untouched.
    unsigned int size = 1;
    EXPECT_TRUE(FormatOnlyDevice(640, 480, zeb::kPixelMono16).GetFrameSize(size));
    // 640 × 480 pixels at 2 bytes each is 614400; the 12-in-16 type gives the same size.
    EXPECT_EQ(size, 640u * 480u * 2u);
    EXPECT_TRUE(FormatOnlyDevice(640, 480, zeb::kPixelMono12in16).GetFrameSize(size));
    EXPECT_EQ(size, 640u * 480u * 2u);
    size = 1;
    // An empty GUID is not a known pixel type, so no size can be derived.
    EXPECT_FALSE(FormatOnlyDevice(640, 480, zeb::SGuid()).GetFrameSize(size)) << "unknown pixel type";
    // 65535 × 65535 is 4294836225, just under 2^32, so any pixel wider than one byte overflows 32
    // bits.
    EXPECT_FALSE(FormatOnlyDevice(65535, 65535, zeb::kPixelRGB8).GetFrameSize(size)) << "more than 32 bits";
    // Neither failure wrote `size`.
    EXPECT_EQ(size, 1u);
    EXPECT_STREQ(zeb::cam::TapGeometryToString(zeb::cam::ETapGeometry(19)).c_str(), "1X4-1Y");
    EXPECT_STREQ(zeb::cam::TapGeometryToString(zeb::cam::ETapGeometry(1)).c_str(), "1X2-1Y");
    // A number with no geometry gives "Unknown".
    EXPECT_STREQ(zeb::cam::TapGeometryToString(zeb::cam::ETapGeometry(-1)).c_str(), "Unknown");
}

// Counts live instances, so the test can see the factory destroy what it created.
class StubInterface : public zeb::cam::IInterface {
public:
    static int live;
    StubInterface() { ++live; }
    ~StubInterface() override { --live; }
    zeb::TSharedPtr<zeb::cam::IDevice> CreateDevice() override { return {}; }
    bool FindDevices(zeb::delegate<void(zeb::cam::SDeviceInfo)>) override { return true; }
};
int StubInterface::live = 0;

int gDestroyCalls = 0;
zeb::cam::IInterface* CreateStub() { return new StubInterface(); }
// Counts its calls, so the test can check the factory used this routine to destroy.
void DestroyStub(zeb::cam::IInterface* object)
{
    ++gDestroyCalls;
    delete object;
}

TEST(InterfaceFactory, RegistersOnceAndDestroysThroughTheRegisteredRoutine)
{
    zeb::cam::IInterfaceFactory* factory = zeb::cam::interfaceFactory();
    // The factory is reached through a global accessor and may already hold registrations, so
    // counts and indices are taken relative to `before`.
    const unsigned int before = factory->Count();
    ASSERT_TRUE(factory->RegisterInterface("Stub", CreateStub, DestroyStub));
    EXPECT_FALSE(factory->RegisterInterface("Stub", CreateStub, DestroyStub)) << "name taken";
    EXPECT_FALSE(factory->RegisterInterface("", CreateStub, DestroyStub));
    // A registration needs both a create and a destroy routine.
    EXPECT_FALSE(factory->RegisterInterface("Other", nullptr, DestroyStub));
    EXPECT_FALSE(factory->RegisterInterface("Other", CreateStub, nullptr));
    EXPECT_EQ(factory->Count(), before + 1);
    // The new name is appended at index `before`.
    EXPECT_STREQ(factory->Name(before).c_str(), "Stub");

    gDestroyCalls = 0;
    {
        zeb::TSharedPtr<zeb::cam::IInterface> a = factory->CreateInterface("Stub");
        // Two owners, yet DestroyStub runs once, when the last one leaves scope.
        zeb::TSharedPtr<zeb::cam::IInterface> b = a;
        ASSERT_TRUE(a);
        EXPECT_EQ(StubInterface::live, 1);
    }
    EXPECT_EQ(gDestroyCalls, 1);
    EXPECT_EQ(StubInterface::live, 0);
    // An unregistered name gives an empty pointer.
    EXPECT_FALSE(factory->CreateInterface("Unknown"));

    EXPECT_TRUE(factory->UnregisterInterface("Stub"));
    // A second unregister of the same name fails.
    EXPECT_FALSE(factory->UnregisterInterface("Stub"));
    EXPECT_EQ(factory->Count(), before);
}

TEST(PluginLoader, ReportsFilesThatAreNoPlugins)
{
    zeb::host::CPlugin plugin;
    CString error;
    // A missing file fails with an error mentioning "cannot load", and Init fails with no library
    // loaded.
    EXPECT_FALSE(plugin.Load(support::BinaryPath("no-such-plugin.dll"), &error));
    EXPECT_NE(std::string(error.c_str()).find("cannot load"), std::string::npos) << error.c_str();
    EXPECT_FALSE(plugin.loaded());
    EXPECT_FALSE(plugin.Init());

    // A loadable library without the entry point.
    error = "";
    EXPECT_FALSE(plugin.Load(support::BinaryPath(platform::SharedLibraryName("platform_probe")), &error));
    // The error names the missing entry point, and a library without it is not kept as loaded.
    EXPECT_NE(std::string(error.c_str()).find("zebInitPlugin"), std::string::npos) << error.c_str();
    EXPECT_FALSE(plugin.loaded());
}

}  // namespace
