// The simulated GenCP camera's protocol as a host meets it over the real serial library:
// known packets, statuses, framing, the resend rule and the injected faults.
#include "GenCPCameraPort.h"

#include "support/GenCPKnownPackets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

using gencptest::CameraPort;
using gencptest::OneCamera;
using namespace support::gencp;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Linear search by name; an unknown name throws, so a misspelt packet name fails the test instead
// of sending something else.
const support::KnownGenCPPacket& Known(const std::string& name)
{
    for (const auto& p : support::KnownGenCPPackets())
        if (name == p.name) return p;
    throw std::invalid_argument("no known packet " + name);
}

// Four big-endian bytes, so U32(1024) is 00 00 04 00, as in "data=00000400" in the traces.
std::string U32(std::uint32_t value) { return BigEndian(value, 4); }

std::string Float(float value)
{
    // memcpy takes the raw bits of the float without breaking aliasing rules, so float registers
    // are written and compared bit for bit.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return U32(bits);
}

// The std::string built from c_str stops at the first NUL, so a 64-byte read of a padded string
// register gives only its text.
std::string Text(const Ack& ack) { return std::string(ack.scd.c_str()); }

TEST(GenCPCamera, DefaultGrabberAnswersKnownPacketsWithTheirExactBytes)
{
    CameraPort cam(nullptr);  // the default grabber: its GenCP camera is on port A
    const std::pair<const char*, const char*> exchanges[] = {
        {"ReadMemCommand", "ReadMemAck"},      {"ReadMemRequestIdZero", "ReadMemRequestIdZeroAck"},
        {"ReadMemInvalidAddress", "ErrorAck"}, {"WriteMemOddLength", "WriteMemOddLengthAck"},
        {"WriteMemCommand", "WriteMemAck"},  // last: the camera runs at 115200 afterwards
    };
    for (const auto& [command, answer] : exchanges) {
        SCOPED_TRACE(command);
        // Drain returns everything the camera sent, so an extra or a missing byte also fails the
        // comparison.
        cam.Send(Bytes(Known(command).bytes));
        EXPECT_EQ(cam.Drain(), Bytes(Known(answer).bytes));
    }
    // The refused read at 0x208 matches no register, so its trace line has no register name and
    // shows status 0x8003.
    EXPECT_THAT(
        cam.sim().Calls("gencp"),
        ElementsAre("gencp(port=0, command=READMEM, request=1, flags=0x4000, address=0x0, length=4, "
                    "register=Version) = 0x0000",
                    "gencp(port=0, command=READMEM, request=0, flags=0x4000, address=0x1D8, length=8, "
                    "register=SBRMAddress) = 0x0000",
                    "gencp(port=0, command=READMEM, request=34, flags=0x4000, address=0x208, length=4) = 0x8003",
                    "gencp(port=0, command=WRITEMEM, request=65535, flags=0x4000, address=0x184, length=3, "
                    "register=UserDefinedName, data=616263) = 0x0000",
                    "gencp(port=0, command=WRITEMEM, request=7, flags=0x4000, address=0x10004, length=4, "
                    "register=CurrentBaudrate, data=00000010) = 0x0000"));
    EXPECT_THAT(cam.sim().Calls("gencp_event"),
                ElementsAre("gencp_event(port=0, event=baud_switched, rate=115200) = 0"));

    // The second port keeps the camera with the text protocol.
    auto portB = cam.library().OpenPort(1);
    portB->Write("id?\r", 4, 1000);
    std::string reply(40, '\0');
    // The 40-byte buffer is exactly the length of the expected reply, counting the trailing
    // "\r\n".
    portB->Read(reply.data(), 40, 1000);
    EXPECT_EQ(reply, "Simulated Camera Link camera on Port B\r\n");
}

TEST(GenCPCamera, RefusedCommandsGetTheirStatusAndChangeNothing)
{
    CameraPort cam(OneCamera());
    struct Case {
        const char* what;
        // Each case builds its packet from a fresh id, because repeating an id would only bring
        // back the earlier answer under the resend rule.
        std::function<std::string(std::uint16_t id)> packet;
        std::uint16_t status;
        std::uint16_t ackId;
    };
    const Case cases[] = {
        {"read in a gap", [](std::uint16_t id) { return ReadMem(id, 0x208, 4); }, 0x8003, kReadMemAck},
        {"read running into a gap", [](std::uint16_t id) { return ReadMem(id, 0x10004, 8); }, 0x8003, kReadMemAck},
        {"read longer than a packet holds", [](std::uint16_t id) { return ReadMem(id, 0x100000, 1009); }, 0x8002,
         kReadMemAck},
        {"read with the reserved field set",
         [](std::uint16_t id) {
             // The SCD is an 8-byte address, two bytes with the value 1, then the last two bytes
             // of U32(4), 00 04, which makes 12 bytes.
             return Packet(kRequestAck, kReadMem, id, BigEndian(0, 8) + BigEndian(1, 2) + U32(4).substr(2));
         },
         0x8002, kReadMemAck},
        {"read with a short SCD", [](std::uint16_t id) { return Packet(kRequestAck, kReadMem, id, BigEndian(0, 8)); },
         0x8002, kReadMemAck},
        {"write to a read-only register", [](std::uint16_t id) { return WriteMem(id, 0x0, U32(0x00020000)); }, 0x8004,
         kWriteMemAck},
        {"write of half a register", [](std::uint16_t id) { return WriteMem(id, 0x20008, U32(1024).substr(2)); },
         0x8005, kWriteMemAck},
        {"write into the middle of a register", [](std::uint16_t id) { return WriteMem(id, 0x2000A, U32(1024)); },
         0x8005, kWriteMemAck},
        {"write of a string past its end", [](std::uint16_t id) { return WriteMem(id, 0x184, std::string(65, 'n')); },
         0x8005, kWriteMemAck},
        {"write in a gap", [](std::uint16_t id) { return WriteMem(id, 0x208, U32(0)); }, 0x8003, kWriteMemAck},
        {"width not a multiple of 16", [](std::uint16_t id) { return WriteMem(id, 0x20008, U32(1000)); }, 0x8002,
         kWriteMemAck},
        {"exposure time below its range", [](std::uint16_t id) { return WriteMem(id, 0x20018, Float(5.0f)); }, 0x8002,
         kWriteMemAck},
        {"pixel format the camera lacks", [](std::uint16_t id) { return WriteMem(id, 0x20010, U32(0x01100007)); },
         0x8002, kWriteMemAck},
        {"rate the camera lacks", [](std::uint16_t id) { return WriteMem(id, 0x10004, U32(0x20)); }, 0x8002,
         kWriteMemAck},
        {"two rates at once", [](std::uint16_t id) { return WriteMem(id, 0x10004, U32(0x03)); }, 0x8002, kWriteMemAck},
        {"access privilege 2", [](std::uint16_t id) { return WriteMem(id, 0x204, U32(2)); }, 0x8002, kWriteMemAck},
        {"heartbeat timeout 0", [](std::uint16_t id) { return WriteMem(id, 0x1E8, U32(0)); }, 0x8002, kWriteMemAck},
        {"multi-event enable without the capability",
         [](std::uint16_t id) { return WriteMem(id, 0x1E0, BigEndian(3, 8)); }, 0x8002, kWriteMemAck},
        {"write without data", [](std::uint16_t id) { return Packet(kRequestAck, kWriteMem, id, BigEndian(0x184, 8)); },
         0x8002, kWriteMemAck},
        {"write with request id 0", [](std::uint16_t) { return WriteMem(0, 0x184, "zero"); }, 0x8002, kWriteMemAck},
        {"unknown command", [](std::uint16_t id) { return Packet(kRequestAck, 0x0806, id, ReadMemScd(0, 4)); }, 0x8001,
         0x0807},
        {"unknown flag", [](std::uint16_t id) { return Packet(0x4001, kReadMem, id, ReadMemScd(0, 4)); }, 0x800E,
         kReadMemAck},
        {"another channel", [](std::uint16_t id) { return Packet(kRequestAck, kReadMem, id, ReadMemScd(0, 4), 1); },
         0x800E, kReadMemAck},
        {"bad SCD checksum",
         [](std::uint16_t id) {
             std::string p = ReadMem(id, 0x0, 4);
             p[20] ^= 0x10;  // an address byte
             return p;
         },
         0x800E, kReadMemAck},
        {"SCD longer than a packet holds",
         [](std::uint16_t id) {
             return Packet(kRequestAck, kWriteMem, id, BigEndian(0x184, 8) + std::string(1001, 'x'));
         },
         0x800E, kWriteMemAck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint16_t id = cam.NextId();
        std::string packet = c.packet(id);
        // The id is read back from bytes 14 and 15 of the packet. The case that sends id 0 ignores
        // its argument, so the ack is checked against the id that was really sent.
        std::uint16_t sentId = static_cast<std::uint16_t>(FromBigEndian(std::string_view(packet).substr(14, 2)));
        Ack ack = cam.Exchange(packet);
        EXPECT_EQ(ack.status, c.status);
        EXPECT_EQ(ack.commandId, c.ackId);
        EXPECT_EQ(ack.requestId, sentId);
        EXPECT_THAT(ack.scd, IsEmpty());
        // Each refused packet must get exactly one ack.
        EXPECT_EQ(cam.Available(), 0u) << "more than one answer";
    }
    // None of the refused writes changed anything: width, exposure, name, baud rate and privilege
    // still hold their earlier values.
    EXPECT_EQ(cam.Value(0x20008), 2048u);
    EXPECT_EQ(cam.Value(0x20018), FromBigEndian(Float(5000.0f)));
    EXPECT_EQ(Text(cam.Read(0x184, 64)), "");
    EXPECT_EQ(cam.Value(0x10004), 1u);
    EXPECT_EQ(cam.Value(0x204), 0u);
    // NextId is called for every case, including the one that sends id 0, so the 21st case is
    // request 21 and the 24th is request 24.
    EXPECT_THAT(cam.sim().Calls("gencp"),
                testing::Contains("gencp(port=0, command=0x0806, request=21, flags=0x4000, length=12) = 0x8001"));
    EXPECT_THAT(cam.sim().Calls("gencp"),
                testing::Contains("gencp(port=0, command=READMEM, request=24, flags=0x4000, length=12, "
                                  "problem=scd_checksum) = 0x800E"));
}

TEST(GenCPCamera, AcceptedWritesTakeEffectAndAreTraced)
{
    CameraPort cam(OneCamera());
    struct Write {
        std::uint64_t address;
        std::string data;
    };
    const Write writes[] = {
        {0x20008, U32(1024)},     {0x2000C, U32(100)},        {0x20010, U32(0x01100005)},
        {0x20014, U32(3)},        {0x20018, Float(1234.5f)},  {0x2001C, Float(6.5f)},
        {0x184, "Line 3 camera"}, {0x30010, U32(7) + U32(9)}, {0x1E8, U32(5000)},
    };
    // Each accepted write is read back at once with the same length and must return the same
    // bytes.
    for (const auto& w : writes) {
        SCOPED_TRACE(w.address);
        EXPECT_EQ(cam.Write(w.address, w.data).status, 0);
        Ack back = cam.Read(w.address, static_cast<std::uint16_t>(w.data.size()));
        EXPECT_EQ(back.scd, w.data);
    }
    EXPECT_EQ(Text(cam.Read(0x184, 64)), "Line 3 camera");
    // The port's Write and Read each take a new request id, starting at 1.
    EXPECT_THAT(cam.sim().Calls("gencp").front(),
                "gencp(port=0, command=WRITEMEM, request=1, flags=0x4000, address=0x20008, length=4, register=Width, "
                "data=00000400) = 0x0000");
    // The eighth write is request 15 (seven write and read pairs, then 1), and the trace names its
    // address as an offset into LookupTable.
    EXPECT_THAT(cam.sim().Calls("gencp"),
                testing::Contains("gencp(port=0, command=WRITEMEM, request=15, flags=0x4000, address=0x30010, "
                                  "length=8, register=LookupTable+0x10, data=0000000700000009) = 0x0000"));

    // Commands are self-clearing; the acquisition state follows them.
    EXPECT_EQ(cam.Write(0x20020, U32(1)).status, 0);
    // The start command reads back as 0 while the state register 0x20028 shows 1; the stop at
    // 0x20024 sets it back to 0.
    EXPECT_EQ(cam.Value(0x20020), 0u);
    EXPECT_EQ(cam.Value(0x20028), 1u);
    EXPECT_EQ(cam.Write(0x20024, U32(1)).status, 0);
    EXPECT_EQ(cam.Value(0x20028), 0u);

    // While the transport layer has the parameters locked, the image format cannot change.
    EXPECT_EQ(cam.Write(0x2002C, U32(1)).status, 0);
    EXPECT_EQ(cam.Write(0x20008, U32(512)).status, 0x8006);
    EXPECT_EQ(cam.Write(0x20010, U32(0x01080001)).status, 0x8006);
    // Register 0x20014 is still writable while the lock is held; once the lock is cleared, the
    // width write refused before now succeeds.
    EXPECT_EQ(cam.Write(0x20014, U32(0)).status, 0);
    EXPECT_EQ(cam.Write(0x2002C, U32(0)).status, 0);
    EXPECT_EQ(cam.Write(0x20008, U32(512)).status, 0);
    EXPECT_EQ(cam.Value(0x20008), 512u);
}

TEST(GenCPCamera, FramingSkipsGarbageAndDropsPacketsWithABadCcd)
{
    CameraPort cam(OneCamera());
    // The five bytes of "hello" before the preamble are dropped, and the packet after them is
    // answered.
    cam.Send("hello" + ReadMem(1, 0x0, 4));
    EXPECT_EQ(cam.Answer().status, 0);

    // A CCD that does not match its checksum gets no answer at all; the next packet does.
    std::string bad = ReadMem(2, 0x0, 4);
    bad[15] ^= 0x01;  // the request id
    cam.Send(bad);
    EXPECT_EQ(cam.Available(), 0u);
    // The trace records a single discarded byte for the damaged packet, and the next packet is
    // answered normally.
    EXPECT_EQ(cam.Exchange(ReadMem(3, 0x0, 4)).requestId, 3);

    // A packet split over two writes is answered once it is whole.
    std::string split = ReadMem(4, 0x144, 64);
    // Twenty bytes is less than a whole packet, so nothing is answered until the rest arrives.
    cam.Send(split.substr(0, 20));
    EXPECT_EQ(cam.Available(), 0u);
    cam.Send(split.substr(20));
    EXPECT_EQ(Text(cam.Answer()), "LS24-000417");

    // Without RequestAck a write is carried out silently, and a read is not answered.
    cam.Send(WriteMem(5, 0x184, "quiet", 0));
    cam.Send(ReadMem(6, 0x184, 64, 0));
    EXPECT_EQ(cam.Available(), 0u);
    EXPECT_EQ(Text(cam.Read(0x184, 64)), "quiet");

    EXPECT_THAT(cam.sim().TraceLines(),
                testing::IsSupersetOf({"gencp_discarded(port=0, bytes=5, reason=no_preamble) = 0",
                                       "gencp_discarded(port=0, bytes=1, reason=ccd_checksum) = 0"}));
    EXPECT_THAT(cam.sim().Calls("gencp"),
                testing::Contains(EndsWith("request=5, flags=0x0000, address=0x184, length=5, "
                                           "register=UserDefinedName, data=7175696574) = 0x0000 unacknowledged")));
}

TEST(GenCPCamera, SameRequestIdAgainGetsThePreviousAckWithoutExecuting)
{
    CameraPort cam(OneCamera());
    Ack first = cam.Exchange(WriteMem(10, 0x184, "first"));
    // Same id 10 with the resend flag: the ack is byte for byte the first one, and "second" is
    // never written, as the read at 359 shows.
    Ack again = cam.Exchange(WriteMem(10, 0x184, "second", kRequestAck | kCommandResend));
    Ack plain = cam.Exchange(WriteMem(10, 0x184, "third"));  // the flag is no condition
    EXPECT_EQ(again.bytes, first.bytes);
    EXPECT_EQ(plain.bytes, first.bytes);
    EXPECT_EQ(Text(cam.Exchange(ReadMem(11, 0x184, 64))), "first");

    // Request id 0 is always carried out afresh.
    cam.Exchange(ReadMem(0, 0x184, 64));
    cam.Exchange(WriteMem(12, 0x184, "changed"));
    cam.Exchange(ReadMem(0, 0x184, 64));
    EXPECT_EQ(Text(cam.Exchange(ReadMem(0, 0x184, 64))), "changed");

    // A packet that arrived damaged sets up no resend: the repaired one is carried out.
    std::string damaged = WriteMem(13, 0x184, "repaired");
    // Flipping a byte inside the SCD makes its checksum fail (0x800E). Id 13 is then not
    // remembered, so the good packet with the same id is carried out.
    damaged[25] ^= 0x20;
    EXPECT_EQ(cam.Exchange(damaged).status, 0x800E);
    EXPECT_EQ(cam.Exchange(WriteMem(13, 0x184, "repaired")).status, 0);
    EXPECT_EQ(Text(cam.Exchange(ReadMem(14, 0x184, 64))), "repaired");

    std::vector<std::string> lines = cam.sim().Calls("gencp");
    ASSERT_GE(lines.size(), 3u);
    // Only the two repeated writes with id 10 are traced as "resent"; the later commands,
    // including those with id 0 and id 13, are not.
    EXPECT_THAT(lines[1], EndsWith("data=7365636F6E64) = 0x0000 resent"));
    EXPECT_THAT(lines[2], EndsWith("data=7468697264) = 0x0000 resent"));
    for (std::size_t i = 3; i < lines.size(); ++i)
        EXPECT_THAT(lines[i], Not(HasSubstr("resent"))) << lines[i];
}

// Each mode on the second command, a write; then a resend of it.
TEST(GenCPCamera, FaultsShapeTheAnswerOfTheirCommand)
{
    struct Case {
        const char* mode;
        std::function<void(const std::optional<Ack>&, std::uint16_t id)> check;
        bool executed;
        const char* note;
    };
    const Case cases[] = {
        {"mode = drop", [](const std::optional<Ack>& a, std::uint16_t) { EXPECT_FALSE(a.has_value()); }, true,
         "0x0000 dropped"},
        {"mode = corrupt",
         [](const std::optional<Ack>& a, std::uint16_t id) {
             ASSERT_TRUE(a.has_value());
             EXPECT_TRUE(a->ccdValid);
             EXPECT_FALSE(a->scdValid);
             EXPECT_EQ(a->requestId, id);
         },
         true, "0x0000 corrupted"},
        {"mode = corrupt\nchecksum = ccd",
         [](const std::optional<Ack>& a, std::uint16_t) {
             ASSERT_TRUE(a.has_value());
             EXPECT_FALSE(a->ccdValid);
         },
         true, "0x0000 corrupted"},
        {"mode = wrong_id",
         [](const std::optional<Ack>& a, std::uint16_t id) {
             ASSERT_TRUE(a.has_value());
             EXPECT_TRUE(a->ccdValid && a->scdValid);
             EXPECT_EQ(a->requestId, id - 1);
             EXPECT_EQ(a->commandId, kWriteMemAck);
         },
         true, "0x0000 wrong_id=6"},
        {"mode = status\nstatus = 0x8006",
         [](const std::optional<Ack>& a, std::uint16_t id) {
             ASSERT_TRUE(a.has_value());
             EXPECT_EQ(a->status, 0x8006);
             EXPECT_EQ(a->requestId, id);
         },
         false, "0x8006 injected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CameraPort cam(OneCamera());
        // Call 2 is the write, because the read just before it is call 1.
        cam.sim().AddFaultRule(std::string("function = gencp\ncall = 2\n") + c.mode);
        EXPECT_EQ(cam.Exchange(ReadMem(6, 0x0, 4)).status, 0);
        cam.Send(WriteMem(7, 0x184, "faulty"));
        // A timeout of 0 takes only an answer that is already there, so a dropped answer shows up
        // as an empty optional.
        std::optional<Ack> answer = cam.Receive(0);
        c.check(answer, 7);
        EXPECT_EQ(cam.Available(), 0u);
        // For the modes that carried out the write, the resend gets status 0 and "faulty" is
        // stored. For the injected status, the resend repeats 0x8006 and the name stays empty.
        Ack resent = cam.Exchange(WriteMem(7, 0x184, "faulty", kRequestAck | kCommandResend));
        EXPECT_EQ(resent.requestId, 7);
        EXPECT_EQ(resent.status, c.executed ? 0 : 0x8006);
        EXPECT_EQ(Text(cam.Exchange(ReadMem(8, 0x184, 64))), c.executed ? "faulty" : "");
        std::vector<std::string> lines = cam.sim().Calls("gencp");
        // Four gencp lines: the read, the faulted write, the resend and the final read; CallCount
        // matches, so a dropped answer still counts as a call.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_THAT(lines[1], EndsWith(std::string(" = ") + c.note));
        EXPECT_THAT(lines[2], EndsWith(" resent"));
        EXPECT_EQ(cam.sim().CallCount("gencp"), 4u);
    }
}

TEST(GenCPCamera, FaultsFromTheConfigurationAndForEveryCommand)
{
    support::SimConfig config = OneCamera();
    config.Fault("gencp", 2, 0, {{"library", "serial"}, {"mode", "never"}});
    CameraPort cam(config);
    EXPECT_EQ(cam.Exchange(ReadMem(1, 0x0, 4)).status, 0);
    // From the second command on the camera is silent and does nothing.
    cam.Send(WriteMem(2, 0x184, "lost"));
    cam.Send(ReadMem(3, 0x0, 4));
    EXPECT_EQ(cam.Available(), 0u);
    EXPECT_THAT(cam.sim().Calls("gencp").back(), EndsWith(" = none never"));

    cam.sim().ClearFaults();
    // After ClearFaults the name is still empty, which shows that the "lost" write was never
    // carried out.
    EXPECT_EQ(Text(cam.Exchange(ReadMem(4, 0x184, 64))), "");

    // call = 0: every command.
    cam.sim().AddFaultRule("function = gencp\ncall = 0\nmode = wrong_id");
    // With call = 0 every command is faulted, and wrong_id answers with one less than the request
    // id: 20 gives 19, 30 gives 29.
    EXPECT_EQ(cam.Exchange(ReadMem(20, 0x0, 4)).requestId, 19);
    EXPECT_EQ(cam.Exchange(ReadMem(30, 0x0, 4)).requestId, 29);
    EXPECT_THROW(cam.sim().AddFaultRule("call = 1"), std::invalid_argument);  // no function
}

TEST(GenCPCamera, PendingAnswerComesLaterAndBlocksOtherRequests)
{
    CameraPort cam(OneCamera());
    cam.sim().AddFaultRule("function = gencp\ncall = 1\nmode = pending\npending_ms = 3000");
    Ack pending = cam.Exchange(WriteMem(5, 0x20008, U32(1024)));
    EXPECT_EQ(pending.commandId, kPendingAck);
    EXPECT_EQ(pending.requestId, 5);
    // The SCD is two zero bytes followed by 3250 as two big-endian bytes.
    EXPECT_EQ(pending.scd, std::string("\0\0", 2) + BigEndian(3250, 2));  // announces pending_ms + 250
    EXPECT_EQ(cam.Available(), 0u);

    // Asked again, the camera is still busy with it; another request is refused.
    Ack again = cam.Exchange(WriteMem(5, 0x20008, U32(1024), kRequestAck | kCommandResend));
    EXPECT_EQ(again.commandId, kPendingAck);
    // The resend gets another pending ack; the time left is somewhere from 1 to 3250.
    std::uint64_t left = FromBigEndian(std::string_view(again.scd).substr(2));
    EXPECT_GE(left, 1u);
    EXPECT_LE(left, 3250u);
    // While the write is pending, a different request is refused with 0x8007, and its ack still
    // carries its own command and id.
    Ack busy = cam.Exchange(ReadMem(6, 0x20008, 4));
    EXPECT_EQ(busy.status, 0x8007);
    EXPECT_EQ(busy.commandId, kReadMemAck);
    EXPECT_EQ(busy.requestId, 6);

    // A read waiting for the answer gets it when its time has come.
    std::optional<Ack> answer;
    // The reader blocks in Receive while the main thread advances the simulated clock by 3000;
    // join comes before any check of answer, so the thread's write to it is visible.
    std::thread reader([&] { answer = cam.Receive(60000); });
    cam.sim().AdvanceClock(3000);
    reader.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->commandId, kWriteMemAck);
    EXPECT_EQ(answer->status, 0);
    EXPECT_EQ(answer->requestId, 5);
    // The pending write is carried out when its answer comes, so the width now reads 1024.
    EXPECT_EQ(cam.Value(0x20008), 1024u);
    // The four traced calls are the first write with pending=3250, its resend, the refused read
    // and the completed write.
    EXPECT_THAT(cam.sim().Calls("gencp"),
                ElementsAre(EndsWith("data=00000400) = 0x0000 pending=3250"), HasSubstr(" = 0x0000 pending="),
                            EndsWith("register=Width) = 0x8007"), EndsWith("register=Width) = 0x0000")));
}

}  // namespace
