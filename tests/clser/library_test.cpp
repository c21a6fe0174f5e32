/*
 * Checks the instance that GetSharedSerialLibrary hands out. Every holder gets the same instance,
 * and open ports keep it alive too. It is unloaded with its last holder, so the next call loads
 * afresh and reads the configuration again. Further tests cover construction from several threads
 * at once, a name that cannot load, and a function table that matches the module's exports. They
 * also cover the -10099 that forwarders return for functions a partial library lacks. SimSerial
 * over the module reads the simulator's trace and its count of open references.
 */
#include "clser/CLSerLibrary.h"

#include "sim_serial.h"
#include "support/SimConfig.h"
#include "support/SimSerial.h"
#include "simcore/trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using support::ScopedSimConfig;
using support::SimSerial;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// One interface with one device; the simulator names the port "<interface id> - Port A".
std::string OnePort(const std::string& interfaceId)
{
    return "[interface]\nid = " + interfaceId + "\n[device]\nid = Port A\n";
}

TEST(SharedSerialLibrary, OneInstanceUntilTheLastHolderIncludingAPort)
{
    ScopedSimConfig config(OnePort("First"));
    std::unique_ptr<CLSerPort> port;
    {
        auto a = GetSharedSerialLibrary();
        auto b = GetSharedSerialLibrary();
        ASSERT_EQ(a, b);
        EXPECT_EQ(a->GetSerialPortIdentifier(0), "First - Port A");
        port = a->OpenPort(0);
    }
    // Only the port holds the library now: it is still loaded and still the instance.
    ASSERT_EQ(port->Library().use_count(), 1);
    // Equal pointers show that the call returns the instance the port keeps, rather than loading a
    // second one.
    EXPECT_EQ(GetSharedSerialLibrary(), port->Library());
    SimSerial sim(port->Library()->Module());
    EXPECT_THAT(sim.Calls("clSerialInit"), ElementsAre(StartsWith("clSerialInit(index=0, ref=")));
    EXPECT_EQ(sim.OpenReferences(), 1u);

    // Destroying the port closes its reference and unloads the library: the next instance
    // is a fresh load that reads the configuration again and has recorded nothing.
    port.reset();
    // The configuration is rewritten only after the unload, so "Second" can only appear through a
    // fresh load.
    config.Rewrite(OnePort("Second"));
    auto again = GetSharedSerialLibrary();
    EXPECT_EQ(again->GetSerialPortIdentifier(0), "Second - Port A");
    EXPECT_THAT(SimSerial(again->Module()).Calls("clSerialInit"), IsEmpty());
}

TEST(SharedSerialLibrary, PortClosesItsReferenceOnce)
{
    ScopedSimConfig config(OnePort("Grabber"));
    auto library = GetSharedSerialLibrary();
    SimSerial sim(library->Module());
    auto port = library->OpenPort(0);
    void* reference = port->SerialRef();
    port.reset();
    EXPECT_EQ(sim.OpenReferences(), 0u);
    // Exactly one close line, carrying the port's reference formatted the way the trace formats
    // handles.
    EXPECT_THAT(sim.Calls("clSerialClose"),
                ElementsAre("clSerialClose(ref=" + simcore::FormatHandle(reference) + ") = 0"));
}

TEST(SharedSerialLibrary, ThreadsConstructingAtOnceGetOneInstance)
{
    ScopedSimConfig config(OnePort("Grabber"));
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::shared_ptr<CLSerLibrary>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread announces itself, then spins until go is set, so the eight calls overlap as
        // far as the scheduler allows.
        threads.emplace_back([&, i] {
            ++ready;
            while (!go)
                std::this_thread::yield();
            got[i] = GetSharedSerialLibrary();
        });
    }
    while (ready < kThreads)
        std::this_thread::yield();
    go = true;
    for (auto& t : threads)
        t.join();
    ASSERT_NE(got[0], nullptr);
    for (const auto& library : got)
        EXPECT_EQ(library, got[0]);
    // Once the threads have ended, only the vector holds the instance, so the count of eight shows
    // that the function keeps no strong reference of its own.
    EXPECT_EQ(got[0].use_count(), kThreads);
}

TEST(CLSerLibrary, UnknownLibraryFailsToLoad)
{
    try {
        // A name that no search finds fails with -10098 and the built-in text.
        CLSerLibrary library("clser_nowhere_to_be_found");
        FAIL() << "loaded";
    } catch (const cl_error& e) {
        EXPECT_EQ(e.code, -10098);
        EXPECT_STREQ(e.what(), "Unable to load dll");
    }
}

TEST(CLSerLibrary, ResolvesTheTableInOrder)
{
    ScopedSimConfig config(OnePort("Grabber"));
    auto library = GetSharedSerialLibrary();
    const CLSerFunctionTable& f = library->Functions();
    const void* entries[] = {
        reinterpret_cast<const void*>(f.clSerialInit),
        reinterpret_cast<const void*>(f.clSerialWrite),
        reinterpret_cast<const void*>(f.clSerialRead),
        reinterpret_cast<const void*>(f.clSerialClose),
        reinterpret_cast<const void*>(f.clGetManufacturerInfo),
        reinterpret_cast<const void*>(f.clGetNumSerialPorts),
        reinterpret_cast<const void*>(f.clGetSerialPortIdentifier),
        reinterpret_cast<const void*>(f.clGetSupportedBaudRates),
        reinterpret_cast<const void*>(f.clSetBaudRate),
        reinterpret_cast<const void*>(f.clGetErrorText),
        reinterpret_cast<const void*>(f.clGetNumBytesAvail),
        reinterpret_cast<const void*>(f.clFlushInputBuffer),
        reinterpret_cast<const void*>(f.clFlushPort),
    };
    const char* names[] = {"clSerialInit",
                           "clSerialWrite",
                           "clSerialRead",
                           "clSerialClose",
                           "clGetManufacturerInfo",
                           "clGetNumSerialPorts",
                           "clGetSerialPortIdentifier",
                           "clGetSupportedBaudRates",
                           "clSetBaudRate",
                           "clGetErrorText",
                           "clGetNumBytesAvail",
                           "clFlushInputBuffer",
                           "clFlushPort"};
    // Breaks the build if the table gains or loses a pointer-sized entry; the loop bound of 13
    // must follow such a change.
    static_assert(sizeof entries == sizeof(CLSerFunctionTable), "one entry per function");
    for (std::size_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(names[i]);
        // Each entry must equal the module's export of the same name, null where there is none.
        // This also checks the order of the table.
        auto exported = reinterpret_cast<const void*>(platform::resolve<void()>(library->Module(), names[i]));
        EXPECT_EQ(entries[i], exported);
    }
    // The simulator, like a v1.1 library, has no clFlushInputBuffer.
    EXPECT_EQ(f.clFlushInputBuffer, nullptr);
    EXPECT_NE(f.clFlushPort, nullptr);
}

TEST(CLSerLibrary, MissingFunctionsGiveFunctionNotFound)
{
    ScopedSimConfig config(OnePort("Grabber"));
    auto library = std::make_shared<CLSerLibrary>(clsertest::PartialLibraryName().c_str());
    EXPECT_EQ(library->Functions().clFlushPort, nullptr);
    EXPECT_EQ(library->Functions().clGetErrorText, nullptr);
    SimSerial sim(library->Module());

    auto port = library->OpenPort(0);
    // Forwarders for missing functions return -10099 without touching their outputs, so size keeps
    // its 7.
    EXPECT_EQ(library->clFlushPort(port->SerialRef()), -10099);
    std::uint32_t size = 7;
    EXPECT_EQ(library->clGetErrorText(-10004, nullptr, &size), -10099);
    EXPECT_EQ(size, 7u);
    try {
        // Throws with the built-in text, because there is no clGetErrorText to ask.
        port->Flush();
        FAIL() << "no exception";
    } catch (const cl_error& e) {
        EXPECT_EQ(e.code, -10099);
        EXPECT_STREQ(e.what(), "Function not found");
    }
    // The functions that exist still work, and nothing reached the library for the others.
    EXPECT_EQ(port->GetNumBytesAvail(), 0u);
    // Only the calls to functions that exist reach the library.
    EXPECT_THAT(sim.TraceLines(), ElementsAre(StartsWith("clSerialInit("), StartsWith("clGetNumBytesAvail(")));
}

}  // namespace
