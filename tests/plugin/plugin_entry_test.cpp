// The plug-in library as the host meets it: loaded through the host's plug-in loader,
// initialised, its interface created and destroyed through the host's factory.
#include "support/EnvGuard.h"
#include "support/LogCapture.h"
#include "support/Paths.h"

#include "zeb/cam/Interface.h"
#include "zeb/host/PluginHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zeb::CString;
using zeb::CVariant;
using zeb::cam::CParameters;
using zeb::cam::IInterface;
using zeb::cam::interfaceFactory;

// Its presence decides whether Init registers anything; the path it names is not checked at that
// point.
constexpr const char* kCti = "EURESYS_GRABLINK_GENTL64_CTI";

// Converts host strings to std::string so gmock matchers can compare them with literals.
std::vector<std::string> Names(const std::vector<CString>& names)
{
    std::vector<std::string> out;
    for (const CString& n : names)
        out.emplace_back(n.c_str());
    return out;
}

// Linear search of the host factory's registered names, compared through CString's == with a C
// string.
bool FactoryHas(const char* name)
{
    zeb::cam::IInterfaceFactory* factory = interfaceFactory();
    for (unsigned int i = 0; i < factory->Count(); ++i)
        if (factory->Name(i) == name) return true;
    return false;
}

// A plug-in freshly loaded from the library beside the test, unloaded afterwards.
class PluginEntry : public ::testing::Test {
protected:
    // Each test gets a freshly loaded plug-in; a load failure stops the test with the loader's
    // error text.
    void SetUp() override
    {
        CString error;
        ASSERT_TRUE(plugin.Load(support::PluginLibraryPath(), &error)) << error.c_str();
    }

    // Constructed with only the name, so each test decides whether the variable is set.
    support::EnvGuard cti{kCti};
    support::LogCapture log;
    zeb::host::CPlugin plugin;
};

// Without the variable, Init returns false, even when verbose, and must not fetch the factory, log
// or register.
TEST_F(PluginEntry, StaysPassiveWithoutProducerPath)
{
    cti.Unset();
    support::VerboseGuard verbose(true);
    // The fetch counter is read before Init, so only fetches made by Init itself would change it.
    const unsigned long long fetches = zeb::host::InterfaceFactoryFetchCount();

    EXPECT_FALSE(plugin.Init());

    EXPECT_EQ(zeb::host::InterfaceFactoryFetchCount(), fetches) << "the factory must not be fetched";
    EXPECT_THAT(log.lines(), IsEmpty());
    EXPECT_THAT(plugin.registeredInterfaces(), IsEmpty());
    EXPECT_FALSE(FactoryHas("EuresysGrablink"));
}

TEST_F(PluginEntry, RegistersSilentlyWhenNotVerboseAndUnregistersOnUnload)
{
    cti.Set("C:\\no such folder\\grabber.cti");  // not examined at registration
    // Not verbose: registration succeeds without the loaded line.
    support::VerboseGuard verbose(false);

    EXPECT_TRUE(plugin.Init());

    EXPECT_THAT(log.lines(), IsEmpty());
    EXPECT_THAT(Names(plugin.registeredInterfaces()), ElementsAre("EuresysGrablink"));
    EXPECT_TRUE(FactoryHas("EuresysGrablink"));
    // Unloading the plug-in removes its name from the factory again.
    plugin.Unload();
    EXPECT_FALSE(FactoryHas("EuresysGrablink"));
}

TEST_F(PluginEntry, WritesLoadedLineOnceBeforeRegisteringWhenVerbose)
{
    cti.Set("grabber.cti");
    support::VerboseGuard verbose(true);
    std::vector<bool> registeredAtLine;
    // The observer records, at each log line, whether the name is already registered; a single
    // false proves the line is written once and before registration.
    log.setObserver([&](const std::string&) { registeredAtLine.push_back(FactoryHas("EuresysGrablink")); });

    EXPECT_TRUE(plugin.Init());

    EXPECT_THAT(log.lines(), ElementsAre("Euresys Grablink Plugin loaded"));
    EXPECT_THAT(registeredAtLine, ElementsAre(false));
    EXPECT_TRUE(FactoryHas("EuresysGrablink"));
}

// Placeholder routines that only let the test occupy the name in the factory.
IInterface* CreateNothing() { return nullptr; }
void DestroyNothing(IInterface*) {}

TEST_F(PluginEntry, ReturnsFactoryRefusal)
{
    cti.Set("grabber.cti");
    // The name is taken, so the host's factory refuses the plug-in's registration.
    ASSERT_TRUE(interfaceFactory()->RegisterInterface("EuresysGrablink", CreateNothing, DestroyNothing));
    // Frees the name on every way out of the test, failed asserts included, so later tests can
    // register it.
    struct Unregister {
        ~Unregister() { interfaceFactory()->UnregisterInterface("EuresysGrablink"); }
    } unregister;

    // Init passes the factory's refusal back as false and records no registered interface.
    EXPECT_FALSE(plugin.Init());

    EXPECT_THAT(log.lines(), IsEmpty());
    EXPECT_THAT(plugin.registeredInterfaces(), IsEmpty());
    // CreateNothing returns null, so an empty pointer shows the placeholder registration is still
    // the one in use.
    zeb::TSharedPtr<IInterface> created = interfaceFactory()->CreateInterface("EuresysGrablink");
    EXPECT_FALSE(created) << "the earlier registration stays";
}

// The plug-in registered, and interface objects made through the host's factory.
class GrablinkInterface : public PluginEntry {
protected:
    // Builds on the base setup: the plug-in is loaded, then initialised with a producer path so
    // that it registers.
    void SetUp() override
    {
        PluginEntry::SetUp();
        cti.Set("grabber.cti");
        ASSERT_TRUE(plugin.Init());
    }

    // Uses EXPECT so the failure is recorded; callers then ASSERT on the pointer before using it.
    zeb::TSharedPtr<IInterface> Create()
    {
        zeb::TSharedPtr<IInterface> object = interfaceFactory()->CreateInterface("EuresysGrablink");
        EXPECT_TRUE(object);
        return object;
    }
};

TEST_F(GrablinkInterface, FillsFieldsAndDeviceTemplate)
{
    zeb::TSharedPtr<IInterface> object = Create();
    ASSERT_TRUE(object);
    EXPECT_STREQ(object->category.c_str(), "FrameGrabber");
    EXPECT_STREQ(object->name.c_str(), "EuresysGrablink");
    EXPECT_STREQ(object->displayName.c_str(), "CameraLink (Euresys Grablink)");
    EXPECT_STREQ(object->description.c_str(), "Euresys CameraLink Frame Grabber interface.");
    EXPECT_STREQ(object->busType.c_str(), "CameraLink");
    EXPECT_EQ(object->order, 100u);
    EXPECT_TRUE(object->flagA);
    EXPECT_TRUE(object->flagB);
    EXPECT_STREQ(object->deviceInfo.interfaceName.c_str(), "EuresysGrablink");
    EXPECT_STREQ(object->deviceInfo.name.c_str(), "Default");
    EXPECT_STREQ(object->deviceInfo.busType.c_str(), "CameraLink");
    EXPECT_STREQ(object->deviceInfo.connectionType.c_str(), "CameraLink");
}

TEST_F(GrablinkInterface, HasSevenParametersInOrderWithDefaults)
{
    struct Expected {
        const char* key;
        const char* display;
        const char* description;
        int editLevel;
        CVariant::EType type;
        const char* text;
    };
    // Identification entries have edit level 2 and start at 0 or empty text; the three
    // enumerations have level 1 and default to 38400, Serial and 1X-1Y.
    const Expected expected[] = {
        {"InterfaceIndex", "Interface Index", "Index of the GenTL interface.", 2, CVariant::eUInt32, "0"},
        {"InterfaceID", "Interface ID", "GenTL ID of the interface.", 2, CVariant::eString, ""},
        {"DeviceIndex", "Device Index", "Index of the GenTL device.", 2, CVariant::eUInt32, "0"},
        {"DeviceID", "Device ID", "GenTL ID of the device.", 2, CVariant::eString, ""},
        {"BaudRate", "Baud Rate", "Data rate in bits per second.", 1, CVariant::eEnum, "38400"},
        {"Control", "Control", "Control method.", 1, CVariant::eEnum, "Serial"},
        {"TapGeometry", "Tap Geometry", "Controls how the image is assembled from one or multiple taps.", 1,
         CVariant::eEnum, "1X-1Y"},
    };
    zeb::TSharedPtr<IInterface> object = Create();
    ASSERT_TRUE(object);
    CParameters& parameters = object->deviceInfo.parameters;
    ASSERT_EQ(parameters.count(), 7u);
    for (unsigned int i = 0; i < 7; ++i) {
        SCOPED_TRACE(expected[i].key);
        const CParameters::CEntry& entry = parameters.at(i);
        EXPECT_STREQ(entry.key().c_str(), expected[i].key);
        EXPECT_STREQ(entry.displayName().c_str(), expected[i].display);
        EXPECT_STREQ(entry.description().c_str(), expected[i].description);
        EXPECT_EQ(static_cast<int>(entry.editLevel()), expected[i].editLevel);
        EXPECT_EQ(entry.value().type(), expected[i].type);
        EXPECT_STREQ(entry.value().ToString().c_str(), expected[i].text);
        EXPECT_TRUE(entry.isSet) << "empty text is a value, not a missing one";
    }
    EXPECT_EQ(parameters["BaudRate"].value().ToUInt32(), 38400u);
    // The conversion operator must agree with ToUInt32 on the enumeration's numeric value.
    EXPECT_EQ(static_cast<unsigned int>(parameters["BaudRate"].value()), 38400u);
    EXPECT_EQ(parameters["Control"].value().getEnumValue(), 1);
    EXPECT_EQ(parameters["TapGeometry"].value().getEnumValue(), 0);
    // Looking up existing keys with operator[] must not add entries.
    EXPECT_EQ(parameters.count(), 7u);
}

TEST_F(GrablinkInterface, ListsEnumerationChoicesInOrder)
{
    using Choices = std::vector<std::pair<std::string, long long>>;
    struct Expected {
        const char* key;
        Choices choices;
    };
    // Choices are compared in listed order, not sorted: TapGeometry's values run 0, 19, 1, so
    // ordering by value would fail.
    const Expected expected[] = {
        {"BaudRate",
         {{"9600", 9600},
          {"19200", 19200},
          {"38400", 38400},
          {"57600", 57600},
          {"115200", 115200},
          {"230400", 230400},
          {"460800", 460800},
          {"921600", 921600}}},
        {"Control", {{"Hivemap", 0}, {"Serial", 1}, {"Gen<i>cam", 2}}},
        {"TapGeometry", {{"1X-1Y", 0}, {"1X4-1Y", 19}, {"1X2-1Y", 1}}},
    };
    zeb::TSharedPtr<IInterface> object = Create();
    ASSERT_TRUE(object);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const CVariant& value = object->deviceInfo.parameters[e.key].value();
        Choices actual;
        for (unsigned int i = 0; i < value.enumCount(); ++i)
            actual.emplace_back(value.enumText(i).c_str(), value.enumValue(i));
        EXPECT_EQ(actual, e.choices);
    }
}

// Two creations give two distinct objects, each counted live by the host until its own pointer is
// reset.
TEST_F(GrablinkInterface, EachCreateGivesAnIndependentObjectDestroyedOnItsOwn)
{
    const unsigned long long live = zeb::host::LiveInterfaceCount();
    zeb::TSharedPtr<IInterface> first = Create();
    zeb::TSharedPtr<IInterface> second = Create();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(zeb::host::LiveInterfaceCount(), live + 2);

    // Changing the first object's BaudRate leaves the second at 38400, so the parameter template
    // is not shared between objects.
    ASSERT_TRUE(first->deviceInfo.parameters["BaudRate"].setValue(CVariant(115200u)));
    EXPECT_EQ(second->deviceInfo.parameters["BaudRate"].value().ToUInt32(), 38400u);

    first.reset();  // destroyed through the plug-in's destroy routine
    EXPECT_EQ(zeb::host::LiveInterfaceCount(), live + 1) << "the destroy routine must delete the object";
    EXPECT_STREQ(second->name.c_str(), "EuresysGrablink");
    EXPECT_EQ(second->deviceInfo.parameters.count(), 7u);
    second.reset();
    EXPECT_EQ(zeb::host::LiveInterfaceCount(), live);
}

// An interface of another class whose destructor sets a flag, so the test can see whether the
// plug-in's destroy routine deleted it.
class ForeignInterface : public IInterface {
public:
    explicit ForeignInterface(bool* destroyed) : destroyed_(destroyed) {}
    ~ForeignInterface() override { *destroyed_ = true; }
    zeb::TSharedPtr<zeb::cam::IDevice> CreateDevice() override { return {}; }
    bool FindDevices(zeb::delegate<void(zeb::cam::SDeviceInfo)>) override { return false; }

private:
    bool* destroyed_;
};

TEST_F(GrablinkInterface, DestroyIgnoresNullAndObjectsOfOtherClasses)
{
    zeb::TSharedPtr<IInterface> object = Create();
    ASSERT_TRUE(object);
    // The factory hands the plug-in's destroy routine over as the pointer's deleter.
    auto destroy = reinterpret_cast<zeb::cam::DestroyInterfaceFn>(object.deleterWord());
    ASSERT_NE(destroy, nullptr);

    // Passing null must return without effect.
    destroy(nullptr);

    bool destroyed = false;
    auto foreign = std::make_unique<ForeignInterface>(&destroyed);
    // The routine must see that the object is not of its own class and leave it alone; the flag
    // stays false until the unique_ptr deletes it.
    destroy(foreign.get());
    EXPECT_FALSE(destroyed);
    foreign.reset();
    EXPECT_TRUE(destroyed);
}

TEST_F(GrablinkInterface, FindDevicesReleasesTheDelegateBeforeReturningTrue)
{
    // With a producer path that does not exist, discovery finds nothing but still returns true.
    cti.Set("no-such-producer.cti");
    zeb::TSharedPtr<IInterface> object = Create();
    ASSERT_TRUE(object);
    // The token is captured by value in the delegate, so its use count shows whether the delegate
    // still exists: 2 while it does, 1 once it is destroyed.
    auto token = std::make_shared<int>(0);
    int calls = 0;
    auto found =
        zeb::delegate<void(zeb::cam::SDeviceInfo)>::fromCallable([token, &calls](zeb::cam::SDeviceInfo) { ++calls; });
    ASSERT_EQ(token.use_count(), 2);

    // The argument outlives the call until the end of the full expression (the caller
    // destroys it on both targets' ABI), so what the plug-in released is seen here, in
    // the same expression, before the argument's own destruction would release it too.
    long ownersAtReturn = 0;
    const auto atReturn = [&](bool result) {
        ownersAtReturn = token.use_count();
        return result;
    };
    EXPECT_TRUE(atReturn(object->FindDevices(std::move(found))));

    // A count of 1 at return means FindDevices destroyed its delegate itself; 2 would mean it was
    // left to the parameter's destruction.
    EXPECT_EQ(ownersAtReturn, 1) << "FindDevices must destroy its delegate before it returns";
    EXPECT_EQ(token.use_count(), 1);
    // No producer loads, so the delegate was never called.
    EXPECT_EQ(calls, 0);
}

}  // namespace
