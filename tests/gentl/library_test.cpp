// Loading, the function table and its missing-function rule, the shared handles and the
// registry, the owning handle objects, and the ID, URL and port protocols.
#include "ProducerFixture.h"

#include "platform/win32.h"

#include <functional>
#include <string>
#include <vector>

namespace gentltest {
namespace {

using zeb::cam::GenTLDeviceHandle;
using zeb::cam::GenTLInterfaceHandle;
using zeb::cam::GenTLLibrary;
using zeb::cam::GenTLStreamHandle;
using zeb::cam::GenTLSystemHandle;

// Interface ID that the default configuration provides and that most tests open; kSecond is
// another interface of the same configuration, so two distinct IDs can be opened side by side.
const std::string kFirst = "PC1633 - Grablink Full XR #0";
const std::string kSecond = "Second #1";

// ---- Loading ------------------------------------------------------------------------------

TEST(GenTLLibraryLoad, UnloadableProducerThrowsFailedToLoad)
{
    // An empty path and a path to a producer that does not exist both end in the same load error,
    // so the message does not tell the two apart.
    const std::wstring paths[] = {L"", support::SimProducerWidePath("no_such_producer")};
    for (const auto& path : paths) {
        EXPECT_EQ(ErrorOf([&] { GenTLLibrary library(path.c_str()); }), "failed to load cti library");
    }
}

TEST_F(ProducerTest, InitialisesOnLoadAndClosesAtDestruction)
{
    // Loading calls GCInitLib and nothing else; resetting library_ destroys the library, which
    // must then call GCCloseLib exactly once, get success back and leave the producer
    // uninitialised.
    Load();
    EXPECT_TRUE(lib().IsLoaded());
    EXPECT_TRUE(sim().Initialized());
    ASSERT_EQ(sim().Functions(), std::vector<std::string>{"GCInitLib"});
    library_.reset();
    EXPECT_FALSE(sim().Initialized());
    auto closes = sim().Calls("GCCloseLib");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].status, 0);
}

TEST(GenTLLibraryLoad, FailedInitialisationClosesAndFreesTheProducer)
{
    // A one-interface, one-device configuration whose GCInitLib is made to fail with -1010; the
    // constructor turns that status into "GenTL: IO" and throws, but only after calling
    // GCCloseLib, as the order check below requires.
    support::ScopedSimConfig config(SimConfig().Interface("A").Device("B"));
    support::SimProducer sim;
    sim.AddFaultRule("function = GCInitLib\nstatus = -1010");
    EXPECT_EQ(ErrorOf([] { GenTLLibrary library(support::SimProducerWidePath().c_str()); }), "GenTL: IO");
    EXPECT_TRUE(support::InOrder(sim.Functions(), {"GCInitLib", "GCCloseLib"}));
    EXPECT_FALSE(sim.Initialized());
}

TEST(GenTLLibraryLoad, ProducerWithoutInitLibFailsNotInitialized)
{
    // This producer variant exports no GCInitLib, so the constructor cannot initialise it and
    // throws "GenTL: Not Initialized".
    support::SimProducer sim("grablink_sim_no_initlib");
    EXPECT_EQ(ErrorOf([] { GenTLLibrary library(support::SimProducerWidePath("grablink_sim_no_initlib").c_str()); }),
              "GenTL: Not Initialized");
    // It still receives GCCloseLib before it is freed.
    EXPECT_EQ(sim.Functions(), std::vector<std::string>{"GCCloseLib"});
}

TEST(GenTLLibraryLoad, ProducerWithoutCloseLibIsFreedWithoutIt)
{
    // This variant exports no GCCloseLib; the library must skip that call and still free the
    // module.
    const std::string name = "grablink_sim_no_closelib";
    {
        support::SimProducer sim(name);
        {
            GenTLLibrary library(support::SimProducerWidePath(name).c_str());
        }
        // Only GCInitLib was called: with no GCCloseLib to call, teardown calls nothing in the
        // producer.
        EXPECT_EQ(sim.Functions(), std::vector<std::string>{"GCInitLib"});
    }
    // Nothing else holds it now: after a load and teardown by the library alone, a new load
    // finds a fresh copy, so the library did free it.
    {
        // This load initialises whatever copy of the module the process gets. If the library had
        // kept the module mapped, the SimProducer made afterwards would see this copy with one
        // init counted; a count of zero shows a fresh copy, so the library freed it.
        GenTLLibrary library(support::SimProducerWidePath(name).c_str());
    }
    support::SimProducer fresh(name);
    EXPECT_EQ(fresh.InitCount(), 0u);
}

// ---- Missing functions ----------------------------------------------------------------------

TEST_F(ProducerTest, MissingLaterFunctionIsNotImplemented)
{
    // This variant lacks IFGetParentTL, a function of the later group; a missing later function
    // reports Not Implemented in both the throwing form and the raw table entry, and the producer
    // is never reached.
    Load(DefaultConfig(), "grablink_sim_no_later");
    GenTLSystemHandle system = lib().OpenSystem();
    GenTLInterfaceHandle iface = lib().OpenInterface(system.Get(), kFirst);
    EXPECT_EQ(ErrorOf([&] { lib().GetParentSystem(iface.Get()); }), "GenTL: Not Implemented");
    // The raw table entry returns the status instead of throwing.
    EXPECT_EQ(lib().IFGetParentTL(iface.Get(), nullptr), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(sim().Count("IFGetParentTL"), 0u);
}

TEST_F(ProducerTest, LaterFunctionWorksWhenExported)
{
    Load();
    GenTLSystemHandle system = lib().OpenSystem();
    GenTLInterfaceHandle iface = lib().OpenInterface(system.Get(), kFirst);
    EXPECT_EQ(lib().GetParentSystem(iface.Get()), system.Get());
}

TEST_F(ProducerTest, MissingCoreFunctionIsNotInitialized)
{
    // EventFlush belongs to the core group; a missing core function reports Not Initialized
    // instead of Not Implemented, which is how the two groups differ.
    Load(DefaultConfig(), "grablink_sim_no_eventflush");
    EXPECT_EQ(ErrorOf([&] { lib().FlushEvent(nullptr); }), "GenTL: Not Initialized");
    // A core function that is exported reaches the producer, which refuses the null handle.
    EXPECT_EQ(ErrorOf([&] { lib().KillEvent(nullptr); }), "GenTL: Invalid Handle");
    EXPECT_EQ(sim().Count("EventFlush"), 0u);
}

TEST_F(ProducerTest, NothingLoadedMakesEveryFunctionNotInitialized)
{
    Load();
    // Unload calls GCCloseLib once; afterwards every entry, core or later, answers
    // GC_ERR_NOT_INITIALIZED, and the throwing forms turn that into the matching error.
    lib().Unload();
    EXPECT_FALSE(lib().IsLoaded());
    EXPECT_EQ(sim().Count("GCCloseLib"), 1u);
    EXPECT_EQ(lib().IFGetParentTL(nullptr, nullptr), GC_ERR_NOT_INITIALIZED);  // later group, nothing loaded
    TL_HANDLE system = nullptr;
    EXPECT_EQ(lib().TLOpen(&system), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(ErrorOf([&] { lib().OpenSystem(); }), "GenTL: Not Initialized");
}

// ---- Shared system and interface handles ----------------------------------------------------

TEST_F(ProducerTest, SystemHandleIsSharedAndClosedByItsLastHolder)
{
    Load();
    // Two opens share one handle: the registry counts holders and only the first open asks the
    // producer, so TLOpen runs once.
    GenTLSystemHandle first = lib().OpenSystem();
    GenTLSystemHandle second = lib().OpenSystem();
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(sim().Count("TLOpen"), 1u);
    EXPECT_EQ(lib().TLOpen(nullptr), GC_ERR_INVALID_PARAMETER);  // already open: needs somewhere to write

    // A handle the registry never issued is refused without reaching the producer, as the zero
    // TLClose count below confirms.
    EXPECT_EQ(ErrorOf([&] { lib().CloseSystem(reinterpret_cast<TL_HANDLE>(0x1234)); }), "GenTL: Invalid Handle");
    // Closing one of two holders only drops its share; TLClose runs when the last holder closes.
    first.Close();
    EXPECT_EQ(sim().Count("TLClose"), 0u);
    TL_HANDLE handle = second.Get();
    second.Close();
    EXPECT_EQ(sim().Count("TLClose"), 1u);
    // Once closed by its last holder the handle is forgotten, so closing it again is refused and
    // the producer is not asked a second time.
    EXPECT_EQ(ErrorOf([&] { lib().CloseSystem(handle); }), "GenTL: Invalid Handle");
    EXPECT_EQ(sim().Count("TLClose"), 1u);
}

TEST_F(ProducerTest, InterfaceHandleIsSharedPerId)
{
    Load();
    GenTLSystemHandle system = lib().OpenSystem();
    GenTLInterfaceHandle a = lib().OpenInterface(system.Get(), kFirst);
    // The const char* form is keyed by the same ID text, so it shares the handle opened through
    // the std::string form.
    GenTLInterfaceHandle b = lib().OpenInterface(system.Get(), kFirst.c_str());
    GenTLInterfaceHandle other = lib().OpenInterface(system.Get(), kSecond);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_NE(a.Get(), other.Get());
    // Two distinct IDs, two producer opens; the repeat of kFirst cost none.
    EXPECT_EQ(sim().Count("TLOpenInterface"), 2u);

    // Same holder counting as for the system: IFClose runs only when b, the last holder, closes.
    a.Close();
    EXPECT_EQ(sim().Count("IFClose"), 0u);
    b.Close();
    ASSERT_EQ(sim().Count("IFClose"), 1u);
    // An unknown system handle is refused before any TLOpenInterface call, so the count stays at
    // two.
    EXPECT_EQ(ErrorOf([&] { lib().OpenInterface(reinterpret_cast<TL_HANDLE>(0x1234), kFirst); }),
              "GenTL: Invalid Handle");
    EXPECT_EQ(sim().Count("TLOpenInterface"), 2u);
}

TEST_F(ProducerTest, DeviceOpensOnceAtATime)
{
    Load();
    GenTLSystemHandle system = lib().OpenSystem();
    GenTLInterfaceHandle iface = lib().OpenInterface(system.Get(), kFirst);
    GenTLDeviceHandle device = lib().OpenDevice(iface.Get(), "Port A", DEVICE_ACCESS_EXCLUSIVE);
    // The library itself refuses a second open of an ID already open on this interface, so
    // IFOpenDevice runs only once.
    EXPECT_EQ(ErrorOf([&] { lib().OpenDevice(iface.Get(), "Port A", DEVICE_ACCESS_EXCLUSIVE); }),
              "GenTL: Resource In Use");
    EXPECT_EQ(sim().Count("IFOpenDevice"), 1u);

    // The producer refuses a second open by itself as well.
    auto rawOpen = sim().Resolve<IFOpenDevice_t>("IFOpenDevice");
    DEV_HANDLE second = nullptr;
    EXPECT_EQ(rawOpen(iface.Get(), "Port A", DEVICE_ACCESS_EXCLUSIVE, &second), GC_ERR_RESOURCE_IN_USE);

    device.Close();
    // Once the first device object has closed, the same ID opens again.
    GenTLDeviceHandle again = lib().OpenDevice(iface.Get(), "Port A", DEVICE_ACCESS_EXCLUSIVE);
    EXPECT_TRUE(again.IsOpen());
}

TEST_F(ProducerTest, InterfaceClosedByItsLastUserForgetsItsDevices)
{
    Load();
    GenTLSystemHandle system = lib().OpenSystem();
    GenTLInterfaceHandle iface = lib().OpenInterface(system.Get(), kFirst);
    IF_HANDLE old = iface.Get();
    GenTLDeviceHandle device = lib().OpenDevice(old, "Port A", DEVICE_ACCESS_EXCLUSIVE);
    // Closing the interface's last holder drops the library's record of it and of its devices, so
    // the old handle is refused by the library without an IFOpenDevice call.
    iface.Close();  // the producer closes the device with its interface
    // expectedOrphans_ counts objects the producer released together with their parent, here the
    // device.
    expectedOrphans_ = 1;
    EXPECT_EQ(ErrorOf([&] { lib().OpenDevice(old, "Port B", DEVICE_ACCESS_EXCLUSIVE); }), "GenTL: Invalid Handle");
    EXPECT_EQ(sim().Count("IFOpenDevice"), 1u);
    // The device object still closes through the producer, which no longer knows the handle.
    EXPECT_EQ(ErrorOf([&] { device.Close(); }), "GenTL: Invalid Handle");
}

// ---- Owning handle objects --------------------------------------------------------------------

TEST_F(ProducerTest, EmptyHandleObjectsCallNothing)
{
    Load();
    // The trace is cleared after loading, so any call made by the default-constructed objects,
    // their Close calls or their destructors would show up; an empty trace proves they make none.
    sim().ClearTrace();
    {
        GenTLSystemHandle system;
        GenTLInterfaceHandle iface;
        GenTLDeviceHandle device;
        GenTLStreamHandle stream;
        EXPECT_FALSE(system.IsOpen());
        system.Close();
        stream.Close();
    }
    EXPECT_TRUE(sim().Trace().empty());
}

TEST_F(ProducerTest, MoveAssignmentClosesTheTargetFirst)
{
    Load();
    GenTLSystemHandle system = lib().OpenSystem();
    GenTLInterfaceHandle a = lib().OpenInterface(system.Get(), kFirst);
    GenTLInterfaceHandle b = lib().OpenInterface(system.Get(), kSecond);
    IF_HANDLE first = a.Get(), second = b.Get();
    // Move assignment closes the interface a held (first) before taking b's handle, so exactly one
    // IFClose, naming first, is recorded and b is left empty.
    a = std::move(b);
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(a.Get(), second);
    auto closes = sim().Calls("IFClose");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0].Has("hIface=" + simcore::FormatHandle(first)));

    // Move construction takes the handle without closing anything: IFClose stays at one.
    GenTLInterfaceHandle moved(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(moved.Get(), second);
    EXPECT_EQ(sim().Count("IFClose"), 1u);
}

TEST_F(ProducerTest, FailedCloseKeepsThePairForTheDestructor)
{
    struct Case {
        const char* function;
        std::size_t producerCalls;  // calls of the close function by the end
    };
    // The registry keeps a handle whose close the producer refused, so the destructor's second
    // attempt reaches the producer for the system and an interface as for a device or a stream.
    const Case cases[] = {{"DSClose", 2}, {"DevClose", 2}, {"IFClose", 2}, {"TLClose", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        Load();
        // call = 1 fails only the first call of that function, so the destructor's retry succeeds.
        sim().AddFaultRule(std::string("function = ") + c.function + "\ncall = 1\nstatus = -1010");
        {
            OpenChain chain(lib());
            const std::string f = c.function;
            // A parent cannot close before its children, so the lambda closes from the stream
            // upward and stops at the level whose close fails, leaving the higher levels to the
            // destructor.
            auto close = [&] {
                chain.stream.Close();
                if (f == "DSClose") return;
                chain.device_.Close();
                if (f == "DevClose") return;
                chain.interface_.Close();
                if (f == "IFClose") return;
                chain.system.Close();
            };
            EXPECT_EQ(ErrorOf(close), "GenTL: IO");
            // Each line checks only the level under test: after a refused close its object still
            // reports open.
            EXPECT_TRUE(f != "DSClose" || chain.stream.IsOpen());
            EXPECT_TRUE(f != "DevClose" || chain.device_.IsOpen());
            EXPECT_TRUE(f != "IFClose" || chain.interface_.IsOpen());
            EXPECT_TRUE(f != "TLClose" || chain.system.IsOpen());
        }
        EXPECT_EQ(sim().Count(c.function), c.producerCalls);
        // Each case loads its own library, so the fixture's teardown runs once per case before the
        // next Load.
        TearDown();
    }
}

// Until the producer has closed the system, later opens share the handle that is still open; an
// interface that the producer never lets close goes with the system, and its ID opens afresh.
TEST_F(ProducerTest, HandleTheProducerKeepsOpenStaysSharedUntilItCloses)
{
    Load();
    // Only the first TLClose fails, so the first close attempt below is refused and a later one
    // succeeds.
    sim().AddFaultRule("function = TLClose\ncall = 1\nstatus = -1010");
    GenTLSystemHandle system = lib().OpenSystem();
    const TL_HANDLE first = system.Get();
    EXPECT_EQ(ErrorOf([&] { system.Close(); }), "GenTL: IO");
    // The refused handle is still registered, so this open shares it and TLOpen stays at one.
    GenTLSystemHandle again = lib().OpenSystem();
    EXPECT_EQ(again.Get(), first) << "the refused handle is still the producer's open system";
    EXPECT_EQ(sim().Count("TLOpen"), 1u);

    // call = 0 makes every IFClose fail, the explicit close and the destructor's retry alike.
    sim().AddFaultRule("function = IFClose\ncall = 0\nstatus = -1010");
    {
        GenTLInterfaceHandle iface = lib().OpenInterface(again.Get(), kFirst);
        EXPECT_EQ(ErrorOf([&] { iface.Close(); }), "GenTL: IO");
    }  // the destructor's attempt is refused too
    // system still holds a share after its refused close, so this Close only drops that share; the
    // TLClose that succeeds comes from again, the last holder.
    system.Close();
    again.Close();  // the producer closes the system, and the interface with it
    // Two refused IFClose calls, the explicit one and the destructor's; the two TLClose calls are
    // the refused one and the one that closed the system.
    EXPECT_EQ(sim().Count("IFClose"), 2u);
    EXPECT_EQ(sim().Count("TLClose"), 2u);

    sim().ClearFaults();
    GenTLSystemHandle fresh = lib().OpenSystem();
    GenTLInterfaceHandle reopened = lib().OpenInterface(fresh.Get(), kFirst);
    // A second TLOpenInterface shows that the interface record was discarded with its system
    // instead of reused, and the device open below proves that the fresh handle works.
    EXPECT_EQ(sim().Count("TLOpenInterface"), 2u) << "the ID is opened afresh, not taken from a stale record";
    EXPECT_NO_THROW(lib().OpenDevice(reopened.Get(), "Port A", DEVICE_ACCESS_EXCLUSIVE));
    expectedOrphans_ = 1;  // the interface, released with its system
}

// ---- IDs and URLs -------------------------------------------------------------------------------

// A producer may answer a call that hands back a handle with success and a null handle. The
// throwing form refuses it with an error that names the call; the registry keeps nothing of it
// (the next open asks the producer again), and the null handle reaches no later call.
TEST_F(ProducerTest, NullHandleHandedBackWithSuccessIsAFailureOfThatCall)
{
    // Same text as kFirst.
    const std::string iface = "PC1633 - Grablink Full XR #0";
    struct Opened {
        GenTLSystemHandle system;
        GenTLInterfaceHandle interface_;
        GenTLDeviceHandle device;
        GenTLStreamHandle stream;
    };
    std::vector<unsigned char> memory(1024);
    const struct {
        const char* function;
        // depth opens the chain down to the object the call needs; for example, 3 opens the
        // system, interface and device before DevGetPort or DevOpenDataStream.
        int depth;  // what is opened first: 0 nothing, 1 system, 2 interface, 3 device, 4 stream
        std::function<void*(GenTLLibrary&, Opened&)> call;
        std::function<void(GenTLLibrary&, Opened&, void*)> release;  // what a good answer opened
    } cases[] = {
        {"TLOpen",
         0,
         [](GenTLLibrary& lib, Opened& o) {
             o.system = lib.OpenSystem();
             return o.system.Get();
         },
         {}},
        {"TLOpenInterface",
         1,
         [&](GenTLLibrary& lib, Opened& o) {
             o.interface_ = lib.OpenInterface(o.system.Get(), iface);
             return o.interface_.Get();
         },
         {}},
        {"IFOpenDevice",
         2,
         [](GenTLLibrary& lib, Opened& o) {
             o.device = lib.OpenDevice(o.interface_.Get(), "Port A", DEVICE_ACCESS_EXCLUSIVE);
             return o.device.Get();
         },
         {}},
        {"DevGetPort", 3, [](GenTLLibrary& lib, Opened& o) { return lib.GetDevicePort(o.device.Get()); }, {}},
        {"DevOpenDataStream",
         3,
         [](GenTLLibrary& lib, Opened& o) {
             o.stream = lib.OpenDataStream(o.device.Get(), "Stream0");
             return o.stream.Get();
         },
         {}},
        {"GCRegisterEvent", 4,
         [](GenTLLibrary& lib, Opened& o) { return lib.RegisterEvent(o.stream.Get(), EVENT_NEW_BUFFER); },
         [](GenTLLibrary& lib, Opened& o, void*) { lib.UnregisterEvent(o.stream.Get(), EVENT_NEW_BUFFER); }},
        {"DSAllocAndAnnounceBuffer", 4,
         [](GenTLLibrary& lib, Opened& o) { return lib.AllocAndAnnounceBuffer(o.stream.Get(), 1024, nullptr); },
         [](GenTLLibrary& lib, Opened& o, void* b) { lib.RevokeBuffer(o.stream.Get(), b, nullptr, nullptr); }},
        {"DSAnnounceBuffer", 4,
         [&](GenTLLibrary& lib, Opened& o) {
             return lib.AnnounceBuffer(o.stream.Get(), memory.data(), memory.size(), nullptr);
         },
         [](GenTLLibrary& lib, Opened& o, void* b) { lib.RevokeBuffer(o.stream.Get(), b, nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        Load();
        {
            Opened opened;
            if (c.depth >= 1) opened.system = lib().OpenSystem();
            if (c.depth >= 2) opened.interface_ = lib().OpenInterface(opened.system.Get(), iface);
            if (c.depth >= 3)
                opened.device = lib().OpenDevice(opened.interface_.Get(), "Port A", DEVICE_ACCESS_EXCLUSIVE);
            if (c.depth >= 4) opened.stream = lib().OpenDataStream(opened.device.Get(), "Stream0");
            // Counted before the fault, so that a null answer must leave the producer's count of
            // open objects unchanged.
            const std::size_t openObjects = sim().OpenObjects();
            sim().ClearTrace();
            // call = 0 with mode = null_handle makes every call of the function answer success
            // with a null handle until the faults are cleared.
            sim().AddFaultRule(std::string("function = ") + c.function + "\ncall = 0\nmode = null_handle");
            EXPECT_EQ(ErrorOf([&] { c.call(lib(), opened); }),
                      std::string("GenTL: ") + c.function + " returned a null handle");
            // The producer answered success; the error comes from the library rejecting the null
            // handle.
            EXPECT_EQ(sim().Calls(c.function).at(0).status, 0) << "the producer answered success";
            EXPECT_EQ(sim().OpenObjects(), openObjects);

            sim().ClearFaults();
            // Asked again after ClearFaults, the producer runs the function a second time, which
            // shows that nothing from the null answer was kept.
            void* handle = c.call(lib(), opened);
            EXPECT_NE(handle, nullptr);
            EXPECT_EQ(sim().Count(c.function), 2u) << "the producer is asked again";
            // Only events and buffers need an explicit release; the handle objects in opened close
            // at the end of the scope.
            if (c.release) c.release(lib(), opened, handle);
            // The trace must hold no call that was given a null handle; CallGivenNullHandle names
            // such a call and returns "" when there is none.
            EXPECT_EQ(support::CallGivenNullHandle(sim().Trace()), "");
        }
        TearDown();
    }
}

TEST_F(ProducerTest, IdsComeBackExactly)
{
    // Blanks, quotes, percent signs and escape-like text, an ID of 1004 characters and the empty
    // ID: each must come back byte for byte and in order.
    const std::vector<std::string> interfaces = {kFirst, "  blanks around  ", "100% \"quoted\"; 50%s\\n",
                                                 std::string(1000, 'x') + "#end", ""};
    const std::vector<std::string> devices = {"Port A", "Port\tB", std::string(300, '%')};
    SimConfig config;
    for (const auto& id : interfaces)
        config.Interface(id);
    for (const auto& id : devices)
        config.Device(id);
    Load(config);
    GenTLSystemHandle system = lib().OpenSystem();
    ASSERT_EQ(lib().GetNumInterfaces(system.Get()), interfaces.size());
    for (std::uint32_t i = 0; i < interfaces.size(); ++i)
        EXPECT_EQ(lib().GetInterfaceID(system.Get(), i), interfaces[i]);
    // The empty ID is the last interface, and it opens like any other.
    GenTLInterfaceHandle last = lib().OpenInterface(system.Get(), interfaces.back());
    ASSERT_EQ(lib().GetNumDevices(last.Get()), devices.size());
    for (std::uint32_t j = 0; j < devices.size(); ++j)
        EXPECT_EQ(lib().GetDeviceID(last.Get(), j), devices[j]);

    // Each ID takes a size query and then a read of exactly that size.
    auto calls = sim().Calls("TLGetInterfaceID");
    // Each of the five IDs takes two calls.
    ASSERT_EQ(calls.size(), 2 * interfaces.size());
    EXPECT_TRUE(calls[0].Has("buffer=null"));
    // The size query reports the length with its terminating NUL: kFirst has 28 characters, so 29,
    // and the read then passes exactly that size.
    EXPECT_TRUE(calls[0].Has("size_out=" + std::to_string(kFirst.size() + 1)));
    EXPECT_TRUE(calls[1].Has("size=" + std::to_string(kFirst.size() + 1)));
    // The empty ID is one byte, its terminator alone.
    EXPECT_TRUE(calls.back().Has("size_out=1"));  // the empty ID
    // Index 5 is one past the last of the five interfaces.
    EXPECT_EQ(ErrorOf([&] { lib().GetInterfaceID(system.Get(), 5); }), "GenTL: Invalid Index");
}

TEST_F(ProducerTest, HostileIdSizes)
{
    struct Case {
        const char* mode;
        const char* error;  // "" when the call succeeds
        std::string id;     // then the ID read
    };
    const Case cases[] = {
        {"size_zero", "GenTL: No Data", ""},
        {"size_grows", "GenTL: Buffer Too Small", ""},
        {"size_shrinks", "", std::string("Port \0", 6)},  // the announced length, whatever was written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Load();
        // index = 1 limits the fault to device index 1, so index 0 still reads normally.
        sim().AddFaultRule(std::string("function = IFGetDeviceID\nmode = ") + c.mode + "\nindex = 1");
        {
            GenTLSystemHandle system = lib().OpenSystem();
            GenTLInterfaceHandle iface = lib().OpenInterface(system.Get(), kFirst);
            EXPECT_EQ(lib().GetDeviceID(iface.Get(), 0), "Port A");  // other indices unaffected
            std::string id;
            EXPECT_EQ(ErrorOf([&] { id = lib().GetDeviceID(iface.Get(), 1); }), c.error);
            EXPECT_EQ(id, c.id);
        }
        TearDown();
    }
}

TEST_F(ProducerTest, PortUrlListSplitsAtNuls)
{
    // The middle URL is empty: GetPortURLs splits the list at its NULs and drops the empty entry,
    // while GetNumPortURLs still reports three.
    Load(SimConfig().Interface("I").Device(
        "D", {{"url", "local:///first.xml;100000;10"}, {"url", ""}, {"url", "file:///second.xml"}}));
    OpenChain chain(lib(), "I", "D");
    EXPECT_EQ(lib().GetPortURLs(chain.port),
              (std::vector<std::string>{"local:///first.xml;100000;10", "file:///second.xml"}));
    EXPECT_EQ(lib().GetNumPortURLs(chain.port), 3u);
}

TEST_F(ProducerTest, PortUrlWithoutTerminatorIsDropped)
{
    Load(SimConfig().Interface("I").Device(
        "D", {{"url", "local:///first.xml;100000;10"}, {"url", "local:///second.xml;0;1"}}));
    // The producer withholds the list's final NUL, so the unterminated last URL is dropped and the
    // first still comes back.
    sim().AddFaultRule("function = GCGetPortURL\nmode = no_terminator");
    OpenChain chain(lib(), "I", "D");
    EXPECT_EQ(lib().GetPortURLs(chain.port), std::vector<std::string>{"local:///first.xml;100000;10"});
}

TEST_F(ProducerTest, DevicePortServesItsDescription)
{
    Load();
    OpenChain chain(lib());
    auto urls = lib().GetPortURLs(chain.port);
    ASSERT_EQ(urls.size(), 1u);
    const std::string& url = urls[0];
    // The URL starts with the file name and a fixed field, then carries the description's length,
    // then the schema version after '?'.
    ASSERT_EQ(url.rfind("local:///grabber.xml;100000;", 0), 0u) << url;
    ASSERT_NE(url.find("?SchemaVersion=1.1.0"), std::string::npos) << url;
    // 28 is the length of the prefix checked above: 9 + 11 + 1 + 6 + 1. The length field runs from
    // there up to '?' and is read as hex, so for example "1A2B" gives 6699 bytes.
    std::size_t length = std::stoul(url.substr(28, url.find('?') - 28), nullptr, 16);
    std::string xml(length, '\0');
    // ReadPort returns the number of bytes read, here the whole description.
    EXPECT_EQ(lib().ReadPort(chain.port, reg::XmlBase, xml.data(), length), length);
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("</RegisterDescription>"), std::string::npos);
    // Served with its placeholders filled in from the register map.
    EXPECT_EQ(xml.find("{{"), std::string::npos);
    EXPECT_NE(xml.find("<Address>0x100C</Address>\n    <Length>4</Length>\n    <AccessMode>RW</AccessMode>"),
              std::string::npos);
    char beyond[2];
    // Two bytes starting at the description's last byte run past its end, so the read is refused
    // with the address error.
    EXPECT_EQ(ErrorOf([&] { lib().ReadPort(chain.port, reg::XmlBase + length - 1, beyond, 2); }),
              "GenTL: Inalid Address");
}

TEST_F(ProducerTest, GrabberRegistersHoldTheFrameFormat)
{
    Load();
    OpenChain chain(lib());
    // Each write is read back unchanged from the grabber's registers.
    WriteRegister(lib(), chain.port, reg::Width, 64);
    WriteRegister(lib(), chain.port, reg::Height, 8);
    WriteRegister(lib(), chain.port, reg::PixelFormat, pfnc::Mono16);
    WriteRegister(lib(), chain.port, reg::DeviceTapGeometry, 2);
    EXPECT_EQ(ReadRegister(lib(), chain.port, reg::Width), 64u);
    EXPECT_EQ(ReadRegister(lib(), chain.port, reg::Height), 8u);
    EXPECT_EQ(ReadRegister(lib(), chain.port, reg::PixelFormat), pfnc::Mono16);
    EXPECT_EQ(ReadRegister(lib(), chain.port, reg::DeviceTapGeometry), 2u);
    // SensorWidth was never written, and it reads 4096.
    EXPECT_EQ(ReadRegister(lib(), chain.port, reg::SensorWidth), 4096u);
    std::size_t payload = 0, size = sizeof payload;
    std::int32_t type = INFO_DATATYPE_SIZET;
    lib().GetStreamInfo(chain.stream.Get(), STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size);
    // 64 x 8 pixels of Mono16 at two bytes each give 1024 bytes, so the stream's payload follows
    // the registers.
    EXPECT_EQ(payload, 64u * 8u * 2u);

    struct Refused {
        std::uint64_t address;
        std::uint32_t value;
        const char* error;
    };
    // Refused writes: a zero width, a width of 4097 (one past the sensor's 4096), an unknown pixel
    // format, tap geometry 7, a zero AcquisitionStart, writes to the read-only SensorWidth,
    // AcquisitionActive and XmlBase, and two addresses the map refuses.
    const Refused refused[] = {
        {reg::Width, 0, "GenTL: Invalid Value"},
        {reg::Width, 4097, "GenTL: Invalid Value"},
        {reg::PixelFormat, 0x1234, "GenTL: Invalid Value"},
        {reg::DeviceTapGeometry, 7, "GenTL: Invalid Value"},
        {reg::AcquisitionStart, 0, "GenTL: Invalid Value"},
        {reg::SensorWidth, 100, "GenTL: Access Denied"},
        {reg::AcquisitionActive, 1, "GenTL: Access Denied"},
        {0x1002, 1, "GenTL: Inalid Address"},
        {0x2000, 1, "GenTL: Inalid Address"},
        {reg::XmlBase, 1, "GenTL: Access Denied"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.address);
        EXPECT_EQ(ErrorOf([&] { WriteRegister(lib(), chain.port, r.address, r.value); }), r.error);
    }
    // None of the refused writes changed the width written earlier.
    EXPECT_EQ(ReadRegister(lib(), chain.port, reg::Width), 64u);
}

}  // namespace
}  // namespace gentltest
