/*
 * Tests the simulated library's serial ports through CLSerLibrary and CLSerPort. Identifiers and
 * manufacturer info use the size protocol, a null-buffer size query followed by a read, and
 * injected modes disturb it. The port tests send commands to the camera behind a port and read its
 * answers. They cover baud flags, read time-outs, a read served from another thread, flushing, a
 * camera at another rate, reference checks and injected faults. The last tests reload the
 * configuration or spoil it.
 */
#include "clser/CLSerLibrary.h"

#include "support/SimConfig.h"
#include "support/SimSerial.h"
#include "simcore/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using support::ScopedSimConfig;
using support::SimSerial;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Returns the cl_error that f throws. Without one, it records a failure and returns cl_error(0),
// so the caller's checks still run.
template <class F>
cl_error Caught(F&& f)
{
    try {
        f();
    } catch (const cl_error& e) {
        return e;
    }
    ADD_FAILURE() << "no cl_error";
    return cl_error(0);
}

// Identifiers that a careless comparison or a fixed buffer would confuse.
const std::string kLongId = "Grablink Full XR #0 - " + std::string(290, 'x');
const std::vector<std::string> kIds = {"Port A", "port a", "Port A ", "Port A ", kLongId};

std::string IdentifierConfig()
{
    std::string text = "[system]\nserial_manufacturer = \"ACME Grabbers \"\nserial_version = 4\n[interface]\nid = G\n";
    for (std::size_t i = 0; i < kIds.size(); ++i)
        text += "[device]\nid = D" + std::to_string(i) + "\nserial_id = " + simcore::Quote(kIds[i]) + "\n";
    return text;
}

TEST(SerialPortIdentifier, SizeProtocolGivesExactIdentifiers)
{
    ScopedSimConfig config(IdentifierConfig());
    auto library = GetSharedSerialLibrary();
    SimSerial sim(library->Module());
    ASSERT_EQ(library->GetNumSerialPorts(), kIds.size());
    for (std::uint32_t i = 0; i < kIds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(library->GetSerialPortIdentifier(i), kIds[i]);
    }
    // 313 is the long identifier's 312 characters plus the NUL, the size the final read used.
    const std::string size = std::to_string(kLongId.size() + 1);
    EXPECT_THAT(sim.Calls("clGetSerialPortIdentifier").back(),
                "clGetSerialPortIdentifier(index=4, buffer=given, size=" + size + ") = 0");

    // A 256-byte buffer is too small for the long one: the library reports the size.
    char buffer[256];
    // Filled first so that any byte written by the failing call would show.
    std::memset(buffer, '#', sizeof buffer);
    std::uint32_t n = sizeof buffer;
    // The call fails with -10001, puts the needed 313 in n and leaves the buffer untouched.
    EXPECT_EQ(library->clGetSerialPortIdentifier(4, buffer, &n), -10001);
    EXPECT_EQ(n, kLongId.size() + 1);
    EXPECT_EQ(buffer[0], '#');
    n = sizeof buffer;
    EXPECT_EQ(library->clGetSerialPortIdentifier(2, buffer, &n), 0);
    // On success n holds the bytes written: seven characters and the NUL.
    EXPECT_EQ(n, 8u);
    EXPECT_STREQ(buffer, "Port A ");
}

TEST(SerialPortIdentifier, FailuresThrowWithTheirStatus)
{
    ScopedSimConfig config(IdentifierConfig());
    auto library = GetSharedSerialLibrary();
    SimSerial sim(library->Module());

    // Indices run from 0 to 4, so index 5 throws -10005 with the simulator's own text, fetched
    // through clGetErrorText.
    cl_error bad = Caught([&] { library->GetSerialPortIdentifier(5); });
    EXPECT_EQ(bad.code, -10005);
    EXPECT_STREQ(bad.what(), "No serial port has this index");

    // An identifier that changes between the size query and the read.
    sim.AddFaultMode("clGetSerialPortIdentifier", "grow");
    // With grow, the read needs one byte more than the query reported. The read fails with -10001
    // and the call throws rather than asking again.
    cl_error grown = Caught([&] { library->GetSerialPortIdentifier(0); });
    EXPECT_EQ(grown.code, -10001);
    EXPECT_STREQ(grown.what(), "Buffer too small");

    // A library that reports a size of 0 (no room even for the NUL) gives an empty text.
    sim.ClearFaults();
    sim.AddFaultMode("clGetSerialPortIdentifier", "size_zero");
    EXPECT_EQ(library->GetSerialPortIdentifier(0), "");
    sim.ClearFaults();

    // The fault fails the next call only, so the following query counts all five ports again.
    sim.AddFault("clGetNumSerialPorts", 1, -10002);
    EXPECT_EQ(Caught([&] { library->GetNumSerialPorts(); }).code, -10002);
    EXPECT_EQ(library->GetNumSerialPorts(), kIds.size());
}

TEST(ManufacturerInfo, SizeProtocolGivesNameAndVersion)
{
    ScopedSimConfig config(IdentifierConfig());
    auto library = GetSharedSerialLibrary();
    SimSerial sim(library->Module());
    CLSerManufacturerInfo info = library->GetManufacturerInfo();
    EXPECT_EQ(info.name, "ACME Grabbers ");
    EXPECT_EQ(info.version, 4u);
    // Size 15 is the 14 characters of "ACME Grabbers " and the NUL.
    EXPECT_THAT(sim.Calls("clGetManufacturerInfo"), ElementsAre("clGetManufacturerInfo(buffer=null, size=0) = -10001",
                                                                "clGetManufacturerInfo(buffer=given, size=15) = 0"));

    // A size query answered with success goes on with the size it reported.
    sim.AddFaultMode("clGetManufacturerInfo", "query_ok");
    EXPECT_EQ(library->GetManufacturerInfo().name, "ACME Grabbers ");
}

// Port A supports only flags 0x1F. The camera of port B runs at 19200 and gives its own id; port B
// keeps the default mask.
const char* kPortConfig =
    "[interface]\nid = Grabber\n"
    "[device]\nid = Port A\nbaud_mask = 0x1F\n"
    "[device]\nid = Port B\ncamera_baud = 19200\ncamera_id = \"Fast camera\"\n";

class SerialPortTest : public ::testing::Test {
protected:
    ScopedSimConfig config{kPortConfig};
    std::shared_ptr<CLSerLibrary> library = GetSharedSerialLibrary();
    SimSerial sim{library->Module()};

    static void Send(CLSerPort& port, const std::string& text)
    {
        // Write must report every byte as written within the 1000 ms time-out.
        EXPECT_EQ(port.Write(text.data(), static_cast<std::uint32_t>(text.size()), 1000), text.size());
    }
    // Reads exactly the expected reply.
    static std::string Receive(CLSerPort& port, std::size_t count)
    {
        std::string reply(count, '\0');
        // Read throws on failure, so a returned string holds the whole reply.
        port.Read(reply.data(), static_cast<std::uint32_t>(count), 1000);
        return reply;
    }
};

TEST_F(SerialPortTest, BaudFlagFollowsAcceptedChangesOnly)
{
    auto port = library->OpenPort(0);
    // A newly opened port starts at flag 1, which is 9600.
    EXPECT_EQ(port->GetBaudRate(), 1u);
    EXPECT_EQ(port->GetSupportedBaudRates(), 0x1Fu);

    struct Step {
        std::uint32_t flag;
        bool accepted;
        std::uint32_t after;
    };
    const Step steps[] = {
        {0, false, 1},     // no flag
        {16, true, 16},    // 115200
        {3, false, 16},    // two flags
        {128, false, 16},  // 921600, not in the port's mask
        {0x100, false, 16}, {2, true, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.flag);
        if (s.accepted) {
            EXPECT_NO_THROW(port->SetBaudRate(s.flag));
        } else {
            cl_error e = Caught([&] { port->SetBaudRate(s.flag); });
            EXPECT_EQ(e.code, -10008);
            EXPECT_STREQ(e.what(), "The port does not support this baud rate");
        }
        // A rejected change leaves the flag as it was. The trace line shows the flag and the
        // status of each attempt.
        EXPECT_EQ(port->GetBaudRate(), s.after);
        EXPECT_THAT(sim.Calls("clSetBaudRate").back(),
                    HasSubstr("flag=" + std::to_string(s.flag) + ") = " + (s.accepted ? "0" : "-10008")));
    }
}

TEST_F(SerialPortTest, ReadTimeOutConsumesNothing)
{
    auto port = library->OpenPort(0);
    Send(*port, "id?\r");
    const std::string reply = "Simulated Camera Link camera on Port A\r\n";
    // With wire timing off by default, the whole 40-byte reply has arrived before Send returns.
    ASSERT_EQ(port->GetNumBytesAvail(), reply.size());

    // The forwarder returns the time-out and copies nothing.
    std::string buffer(reply.size() + 5, '~');
    std::uint32_t count = static_cast<std::uint32_t>(buffer.size());
    // Asking for 45 bytes when only 40 are there fails with -10004 after 20 ms. The read is all or
    // nothing: the tildes stay and all 40 bytes remain available.
    EXPECT_EQ(library->clSerialRead(port->SerialRef(), buffer.data(), &count, 20), -10004);
    EXPECT_EQ(buffer, std::string(reply.size() + 5, '~'));
    EXPECT_EQ(port->GetNumBytesAvail(), reply.size());

    // The port throws it.
    cl_error e = Caught([&] { port->Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), 20); });
    EXPECT_EQ(e.code, -10004);
    EXPECT_STREQ(e.what(), "The serial transfer timed out");
    EXPECT_EQ(buffer, std::string(reply.size() + 5, '~'));

    // Asking for exactly 40 bytes then gets the whole reply.
    EXPECT_EQ(Receive(*port, reply.size()), reply);
    EXPECT_EQ(port->GetNumBytesAvail(), 0u);
    EXPECT_THAT(
        sim.Calls("clSerialRead"),
        ElementsAre(
            HasSubstr("size=45, timeout=20) = -10004"), HasSubstr("size=45, timeout=20) = -10004"),
            HasSubstr("size=40, timeout=1000, data=\"Simulated Camera Link camera on Port A\\x0D\\x0A\") = 0")));
}

TEST_F(SerialPortTest, ReadReturnsWhenBytesArriveFromAnotherThread)
{
    auto port = library->OpenPort(0);
    const std::string reply = "OK 7\r\n";
    std::string got(reply.size(), '\0');
    // Starts at 1, which is not a success status, so a read that never returned cannot pass.
    std::int32_t status = 1;
    std::thread reader([&] {
        std::uint32_t count = static_cast<std::uint32_t>(got.size());
        // Waits up to a minute; the write from the main thread lets it return at once.
        status = library->clSerialRead(port->SerialRef(), got.data(), &count, 60000);
    });
    Send(*port, "echo OK 7\n");
    reader.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got, reply);
}

TEST_F(SerialPortTest, FlushDiscardsWhatArrived)
{
    auto port = library->OpenPort(0);
    Send(*port, "temp?\r");
    EXPECT_GT(port->GetNumBytesAvail(), 0u);
    port->Flush();
    EXPECT_EQ(port->GetNumBytesAvail(), 0u);
    Send(*port, "temp?\r");
    // The second command gets only its own 8-byte answer; nothing of the first is left.
    EXPECT_EQ(Receive(*port, 8), "41.5 C\r\n");
}

TEST_F(SerialPortTest, CameraAnswersOnlyAtItsOwnRate)
{
    // The camera of port B runs at 19200; the port starts at 9600.
    auto port = library->OpenPort(1);
    Send(*port, "id?\r\n");
    EXPECT_EQ(port->GetNumBytesAvail(), 0u);  // the camera saw garbage and said nothing

    // Flag 2 is 19200, the camera's rate.
    port->SetBaudRate(2);
    // The garbage is still in the camera's line: ending it gets an error, then commands work.
    Send(*port, "\r");
    EXPECT_EQ(Receive(*port, 21), "ERR unknown command\r\n");
    Send(*port, "id?\r");
    EXPECT_EQ(Receive(*port, 13), "Fast camera\r\n");

    // The camera switches after answering; the port must follow.
    Send(*port, "baud=57600\r");
    EXPECT_EQ(Receive(*port, 4), "OK\r\n");
    Send(*port, "baud?\r");
    // The port is still at 19200 while the camera answers at 57600. Whatever arrives is read with
    // a time-out of 0 and must have its high bit set.
    std::uint32_t garbage = port->GetNumBytesAvail();
    std::string seen(garbage, '\0');
    if (garbage > 0) port->Read(seen.data(), garbage, 0);
    for (char c : seen)
        EXPECT_NE(c & 0x80, 0) << "a readable byte across different rates";
    port->SetBaudRate(8);
    // The leading CR ends the garbled "baud?" still in the camera's line, which gives the 21-byte
    // error. The next "baud?" answers 57600 in 7 bytes.
    Send(*port, "\rbaud?\r");
    EXPECT_EQ(Receive(*port, 21 + 7), "ERR unknown command\r\n57600\r\n");
}

TEST_F(SerialPortTest, ReferencesAreChecked)
{
    void* first = nullptr;
    ASSERT_EQ(library->clSerialInit(0, &first), 0);
    void* second = nullptr;
    // A port takes one reference at a time: a second init fails with -10003 and leaves the output
    // null. Index 2 lies past the two ports.
    EXPECT_EQ(library->clSerialInit(0, &second), -10003);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(library->clSerialInit(2, &second), -10005);
    EXPECT_EQ(sim.OpenReferences(), 1u);

    library->clSerialClose(first);
    EXPECT_EQ(sim.OpenReferences(), 0u);
    char byte = 0;
    std::uint32_t count = 1;
    std::uint32_t mask = 0;
    // A closed reference, like null, gets -10006 from every function that takes a reference.
    EXPECT_EQ(library->clSerialRead(first, &byte, &count, 0), -10006);
    EXPECT_EQ(library->clSerialWrite(first, &byte, &count, 0), -10006);
    EXPECT_EQ(library->clSetBaudRate(first, 1), -10006);
    EXPECT_EQ(library->clGetSupportedBaudRates(nullptr, &mask), -10006);
    EXPECT_EQ(library->clFlushPort(nullptr), -10006);
    library->clSerialClose(first);
    EXPECT_THAT(sim.Calls("clSerialClose").back(), HasSubstr(") = -10006"));

    // A reopened port has a new reference and starts at 9600 again, where the camera is.
    auto port = library->OpenPort(0);
    EXPECT_NE(port->SerialRef(), first);
    // Only the port changes rate here; the camera stays at 9600. Reopening resets the flag to 1,
    // so "baud?" gets a readable 9600.
    port->SetBaudRate(4);
    port = library->OpenPort(1);  // the other port, then the first again
    port = library->OpenPort(0);
    Send(*port, "baud?\r");
    EXPECT_EQ(Receive(*port, 6), "9600\r\n");
    port.reset();
    EXPECT_EQ(sim.OpenReferences(), 0u);
}

TEST_F(SerialPortTest, InjectedFaultsReachBothLayers)
{
    auto port = library->OpenPort(0);
    // The write inside Send succeeds, and the direct call that follows gets -10004.
    sim.AddFault("clSerialWrite", 2, -10004);
    Send(*port, "id?\r");
    std::uint32_t count = 4;
    char text[] = "id?\r";
    EXPECT_EQ(library->clSerialWrite(port->SerialRef(), text, &count, 1000), -10004);
    sim.AddFault("clSerialWrite", 0, -10006);
    EXPECT_EQ(Caught([&] { port->Write(text, 4, 1000); }).code, -10006);
    EXPECT_THAT(sim.Calls("clSerialWrite"),
                ElementsAre(HasSubstr(") = 0"), HasSubstr(") = -10004"), HasSubstr(") = -10006")));
}

TEST(SimulatedSerialLibrary, ReloadReadsTheConfigurationAgain)
{
    ScopedSimConfig config(kPortConfig);
    auto library = GetSharedSerialLibrary();
    SimSerial sim(library->Module());
    auto port = library->OpenPort(0);
    EXPECT_EQ(sim.ConfigError(), "");

    config.Rewrite(
        "[interface]\nid = Other\n[device]\nid = X\n[fault]\nlibrary = serial\n"
        "function = clGetNumSerialPorts\ncall = 2\nstatus = -10002\n");
    // Reload rebuilds ports and faults from the new text. There is one port, "Other - X", and the
    // first port-count query succeeds while the second fails with -10002.
    ASSERT_TRUE(sim.Reload());
    EXPECT_EQ(library->GetSerialPortIdentifier(0), "Other - X");
    EXPECT_EQ(library->GetNumSerialPorts(), 1u);
    EXPECT_EQ(Caught([&] { library->GetNumSerialPorts(); }).code, -10002);
    EXPECT_EQ(Caught([&] { port->GetNumBytesAvail(); }).code, -10006);  // the old session is gone

    config.Rewrite("[device]\nid = orphan\n");
    EXPECT_FALSE(sim.Reload());
    EXPECT_THAT(sim.ConfigError(), HasSubstr("line 1"));
    EXPECT_EQ(library->GetSerialPortIdentifier(0), "Other - X");
}

TEST(SimulatedSerialLibrary, FaultyConfigurationLoadsWithoutPorts)
{
    // This camera_baud is refused: the library still loads, with no ports, and the error names the
    // key.
    ScopedSimConfig config("[interface]\nid = G\n[device]\nid = A\ncamera_baud = 1234\n");
    auto library = GetSharedSerialLibrary();
    EXPECT_EQ(library->GetNumSerialPorts(), 0u);
    EXPECT_THAT(SimSerial(library->Module()).ConfigError(), HasSubstr("camera_baud"));
}

}  // namespace
