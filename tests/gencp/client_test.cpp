// The GenCP client over a Wirelink control, against a camera that the test plays: packet
// sizes per rate, request ids, and every way an answer can go wrong, recovered or reported.
#include "ScriptedCamera.h"
#include "gic/gencp/Client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

namespace gencp = zeb::cam::gic::gencp;
using gencptest::Bytes;
using gencptest::Now;
using gencptest::Piece;
using gencptest::Received;
using gencptest::ScriptedCamera;
using testing::HasSubstr;

// Short waits: the played camera answers at once.
gencp::ClientTiming Fast()
{
    // These timings keep every wait short; the PENDING_ACK recovery case depends on the ordinary
    // wait staying well under its 250 ms delay.
    gencp::ClientTiming t;
    t.responseTimeMs = 20;
    t.marginMs = 30;
    t.waitForQuiet = false;
    return t;
}

// Byte i is seed + 13*i, truncated to 8 bits; seed 7 gives 7, 20, 33, … Reads and writes use
// different seeds, so a crossed-up transfer fails the comparison.
Bytes Pattern(std::size_t n, std::uint8_t seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 13);
    return b;
}

// A packet with any fields, its checksums right.
Bytes Packet(std::uint16_t status, std::uint16_t commandId, std::uint16_t requestId, const Bytes& scd,
             std::uint16_t channel = 0)
{
    // Used to forge answers with any status, command, request id or channel that the client must
    // still parse. The channel defaults to 0.
    return gencp::BuildPacket(status, commandId, requestId, scd.data(), scd.size(), channel);
}

// Each row gives the packet limits for one rate: the write limit is always 8 below the read limit,
// and from 57600 up both stay at 1008 and 1000. For 2100 bytes at 9600, reads take 4×480 plus 180
// (five packets); at 1008, reads take 2×1008 plus 84 (three packets).
TEST(GenCPClient, SplitsTransfersIntoPacketsSizedToTheRate)
{
    const struct {
        std::uint32_t rate;
        std::size_t read;
        std::size_t write;
    } cases[] = {{9600, 480, 472}, {19200, 960, 952}, {57600, 1008, 1000}, {921600, 1008, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ScriptedCamera camera;
        gencp::Client client(camera.control, Fast());
        client.SetBaudRate(c.rate);
        EXPECT_EQ(client.MaxReadPerPacket(), c.read);
        EXPECT_EQ(client.MaxWritePerPacket(), c.write);

        const Bytes stored = Pattern(2100, 7);
        camera.Put(0x10000, stored);
        Bytes read(stored.size());
        client.ReadMem(0x10000, read.data(), read.size());
        EXPECT_EQ(read, stored);
        const Bytes written = Pattern(2100, 99);
        client.WriteMem(0x20000, written.data(), written.size());
        EXPECT_EQ(camera.Get(0x20000, written.size()), written);

        // Every packet but the last of each transfer is full, and they follow each other.
        std::uint64_t readAt = 0x10000, writeAt = 0x20000;
        // All commands land in one list, so the command id picks which running address, read or
        // write, the packet must continue.
        for (const Received& r : camera.received) {
            const bool isRead = r.header.commandId == gencp::kReadMemCmd;
            std::uint64_t& at = isRead ? readAt : writeAt;
            const std::uint64_t end = (isRead ? 0x10000 : 0x20000) + 2100;
            EXPECT_EQ(r.address, at);
            // Only the last packet may be short. At 9600 the fifth read starts 1920 bytes in and
            // asks for the remaining 180.
            EXPECT_EQ(r.length, std::min<std::uint64_t>(isRead ? c.read : c.write, end - at));
            EXPECT_LE(r.header.scdLength + gencp::kHeaderSize, gencp::kMaxPacketSize);
            at += r.length;
        }
        EXPECT_EQ(readAt, 0x10000u + 2100);
        EXPECT_EQ(writeAt, 0x20000u + 2100);
        // A clean exchange never flushes the line.
        EXPECT_EQ(camera.flushes, 0u);
    }
}

TEST(GenCPClient, RequestIdsCountUpWithZeroForReadsOnly)
{
    ScriptedCamera camera;
    gencp::Client client(camera.control, Fast());
    std::uint8_t word[4] = {};
    client.ReadMem(0, word, 4);
    client.WriteMem(0x100, word, 4);
    client.ReadMem(0, word, 4);
    ASSERT_EQ(camera.received.size(), 3u);
    // The ids count per command, whatever its type: read, write, read gives 0, 1, 2.
    EXPECT_EQ(camera.received[0].header.requestId, 0);
    EXPECT_EQ(camera.received[1].header.requestId, 1);
    EXPECT_EQ(camera.received[2].header.requestId, 2);
    // Every request, read or write, carries the request-acknowledge flag.
    for (const Received& r : camera.received)
        EXPECT_EQ(r.header.flagsOrStatus, gencp::kFlagRequestAck);

    // A session that begins with a write starts at 1; after 0xFFFF the count goes on at 1.
    ScriptedCamera other;
    gencp::Client writer(other.control, Fast());
    writer.WriteMem(0x100, word, 4);
    // The write takes id 1 and 0xFFFF reads follow, making 0x10000 commands. Indices 1 to 0xFFFE
    // get ids 2 to 0xFFFF, and the read at index 0xFFFF wraps to 1, not 0.
    for (int i = 0; i < 0xFFFF; ++i)
        writer.ReadMem(0, word, 4);
    ASSERT_EQ(other.received.size(), 0x10000u);
    EXPECT_EQ(other.received[0].header.requestId, 1);
    EXPECT_EQ(other.received[0xFFFE].header.requestId, 0xFFFF);
    EXPECT_EQ(other.received[0xFFFF].header.requestId, 1);
}

// One recoverable fault: a script shaping the camera's answers, and the resulting counts of
// commands, flushes and discarded packets.
struct Recovery {
    const char* fault;
    ScriptedCamera::Script script;
    std::size_t commands;  // the camera receives, resends included
    unsigned int flushes;
    std::uint64_t discarded;
};

TEST(GenCPClient, RecoversFromEachCameraFault)
{
    // The first six faults cost exactly one resend and one flush. The last three are settled
    // within the single exchange: a valid packet meant for something else is discarded (counted)
    // or, for PENDING_ACK, simply waited out.
    const Recovery cases[] = {
        {"first answer lost",
         [](const Received&, const Bytes& regular, std::size_t i) {
             return i == 0 ? std::vector<Piece>{} : Now(regular);
         },
         2, 1, 0},
        {"SCD checksum damaged",
         [](const Received&, const Bytes& regular, std::size_t i) {
             Bytes bad = regular;
             // Alters the final byte of the answer; the same change is reported as a wrong SCD
             // checksum when it never stops.
             if (i == 0) bad.back() ^= 0x40;
             return Now(bad);
         },
         2, 1, 0},
        {"CCD checksum damaged",
         [](const Received&, const Bytes& regular, std::size_t i) {
             Bytes bad = regular;
             // Byte 3 lies in the header's CCD checksum field (offset 2, as OverlongHeader writes
             // it), so only the header check fails.
             if (i == 0) bad[3] ^= 0x01;
             return Now(bad);
         },
         2, 1, 0},
        {"garbage from a rate mismatch",
         [](const Received&, const Bytes& regular, std::size_t i) {
             // Bytes that form no packet at all, as a line at the wrong rate would deliver.
             return i == 0 ? Now(Bytes(45, 0xF8)) : Now(regular);
         },
         2, 1, 0},
        {"answer broken off after its header",
         [](const Received&, const Bytes& regular, std::size_t i) {
             // Cuts the answer after 30 bytes: past the 16-byte header OverlongHeader builds, but
             // short of the 64 data bytes, so the rest never arrives.
             return i == 0 ? Now(Bytes(regular.begin(), regular.begin() + 30)) : Now(regular);
         },
         2, 1, 0},
        {"unexpected acknowledge",
         [](const Received& c, const Bytes& regular, std::size_t i) {
             // A write acknowledge carrying the right id is still the wrong answer to a read, and
             // forces a resend.
             return i == 0 ? Now(Packet(0, gencp::kWriteMemAck, c.header.requestId, {})) : Now(regular);
         },
         2, 1, 0},
        {"late answer to an earlier request first",
         [](const Received& c, const Bytes& regular, std::size_t) {
             // The first real command has id 0, since the empty read below sends nothing. The
             // stray packet's id therefore wraps to 0xFFFF; it is discarded and the real answer in
             // the same bytes is used without a resend.
             Bytes both = Packet(0, gencp::kReadMemAck, static_cast<std::uint16_t>(c.header.requestId - 1), {1, 2});
             both.insert(both.end(), regular.begin(), regular.end());
             return Now(both);
         },
         1, 0, 1},
        {"event of another channel first",
         [](const Received& c, const Bytes& regular, std::size_t) {
             // Same request id but channel 1 instead of the default 0, so the client has to tell
             // it apart by channel.
             Bytes both = Packet(0, 0x0C00, c.header.requestId, Bytes(12, 0), 1);
             both.insert(both.end(), regular.begin(), regular.end());
             return Now(both);
         },
         1, 0, 1},
        // The answer comes 250 ms later, far past the normal wait (some 50 ms), but within
        // the 400 ms that the PENDING_ACK announces.
        {"PENDING_ACK first",
         [](const Received& c, const Bytes& regular, std::size_t) {
             // The PENDING_ACK payload holds 0x0190, which is 400 ms, big-endian.
             return std::vector<Piece>{{0, Packet(0, gencp::kPendingAck, c.header.requestId, {0, 0, 0x01, 0x90})},
                                       {250, regular}};
         },
         1, 0, 0},
    };
    for (const Recovery& c : cases) {
        SCOPED_TRACE(c.fault);
        ScriptedCamera camera;
        camera.script = c.script;
        gencp::Client client(camera.control, Fast());
        client.SetBaudRate(115200);
        const Bytes stored = Pattern(64, 3);
        camera.Put(0x144, stored);
        // Because nothing is sent here, script index 0 and request id 0 both belong to the 64-byte
        // read.
        client.ReadMem(0, Bytes(4).data(), 0);  // nothing to read: no exchange
        Bytes read(64);
        ASSERT_NO_THROW(client.ReadMem(0x144, read.data(), read.size()));
        EXPECT_EQ(read, stored);
        ASSERT_EQ(camera.received.size(), c.commands);
        // A resend repeats the command with the same request id and the CommandResend flag.
        for (std::size_t i = 1; i < camera.received.size(); ++i) {
            EXPECT_TRUE(camera.received[i].resend());
            EXPECT_EQ(camera.received[i].header.requestId, camera.received[0].header.requestId);
            EXPECT_EQ(camera.received[i].scd, camera.received[0].scd);
        }
        EXPECT_FALSE(camera.received[0].resend());
        EXPECT_EQ(camera.flushes, c.flushes);
        // Every command past the first is a resend.
        EXPECT_EQ(client.statistics().resends, c.commands - 1);
        EXPECT_EQ(client.statistics().discarded, c.discarded);
    }
}

// A packet header whose CCD is valid but announces more than the serial maximum.
Bytes OverlongHeader(std::uint16_t requestId)
{
    // A 16-byte header: preamble at 0, command at 10, SCD length at 12 (1009, one over the serial
    // maximum), request id at 14. The CCD checksum at 2 covers bytes 6–15, so it is written last.
    Bytes h(16, 0);
    gencp::Put16(h.data(), gencp::kPreamble);
    gencp::Put16(h.data() + 10, gencp::kReadMemAck);
    gencp::Put16(h.data() + 12, 1009);
    gencp::Put16(h.data() + 14, requestId);
    gencp::Put16(h.data() + 2, gencp::Checksum(h.data() + 6, 10));
    return h;
}

// One unrecoverable fault: the error kind expected, substrings each of which must appear in the
// message, and how many commands the camera receives.
struct Failure {
    const char* fault;
    bool write;
    ScriptedCamera::Script script;
    gencp::Error::Kind kind;
    std::vector<std::string> message;
    std::size_t commands;
};

TEST(GenCPClient, ReportsWhatItCannotRecoverByCommandAddressAndCause)
{
    // A status error or a wrong length fails after one command. Silence, damage and an overlong
    // header are retried until four attempts.
    const Failure cases[] = {
        {"error status",
         false,
         [](const Received& c, const Bytes&, std::size_t) {
             return Now(Packet(0x8003, gencp::kReadMemAck, c.header.requestId, {}));
         },
         gencp::Error::Kind::Status,
         {"GenCP ReadMem of 64 bytes at 0x144: the camera answered GENCP_INVALID_ADDRESS (0x8003)"},
         1},
        {"unnamed error status",
         true,
         [](const Received& c, const Bytes&, std::size_t) {
             return Now(Packet(0xA001, gencp::kWriteMemAck, c.header.requestId, {}));
         },
         gencp::Error::Kind::Status,
         {"GenCP WriteMem of 8 bytes at 0x144: the camera answered status 0xA001"},
         1},
        {"never answers",
         false,
         [](const Received&, const Bytes&, std::size_t) { return std::vector<Piece>{}; },
         gencp::Error::Kind::NoAnswer,
         {"GenCP ReadMem of 64 bytes at 0x144 (request id 0): no answer within ", "gave up after 4 attempts"},
         4},
        {"answers always damaged",
         false,
         [](const Received&, const Bytes& regular, std::size_t) {
             Bytes bad = regular;
             bad.back() ^= 1;
             return Now(bad);
         },
         gencp::Error::Kind::BadAnswer,
         {"received a packet with a wrong SCD checksum; gave up after 4 attempts"},
         4},
        {"length above the serial maximum",
         false,
         [](const Received& c, const Bytes&, std::size_t) { return Now(OverlongHeader(c.header.requestId)); },
         gencp::Error::Kind::BadAnswer,
         {"a packet announcing more than 1008 SCD bytes"},
         4},
        {"fewer bytes than asked",
         false,
         [](const Received& c, const Bytes&, std::size_t) {
             // Ten bytes come back where 64 were asked; this is reported at once, not resent.
             return Now(Packet(0, gencp::kReadMemAck, c.header.requestId, Bytes(10, 0)));
         },
         gencp::Error::Kind::BadAnswer,
         {"GenCP ReadMem of 64 bytes at 0x144: the camera answered 10 bytes"},
         1},
        {"pending without end",
         false,
         [](const Received& c, const Bytes&, std::size_t) {
             // Each pending packet announces 0x0258 (600 ms). Renewed after 5 ms, the waiting runs
             // past the 1000 ms maxPendingMs set below, which is what the message reports.
             const Bytes pending = Packet(0, gencp::kPendingAck, c.header.requestId, {0, 0, 0x02, 0x58});
             return std::vector<Piece>{{0, pending}, {5, pending}};
         },
         gencp::Error::Kind::NoAnswer,
         {"kept request 0 pending for more than 1000 ms"},
         1},
        {"short write",
         true,
         [](const Received& c, const Bytes&, std::size_t) {
             // The acknowledge reports 4 bytes written out of the 8 sent.
             return Now(Packet(0, gencp::kWriteMemAck, c.header.requestId, {0, 0, 0, 4}));
         },
         gencp::Error::Kind::BadAnswer,
         {"GenCP WriteMem of 8 bytes at 0x144: the camera wrote 4 bytes"},
         1},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.fault);
        ScriptedCamera camera;
        camera.script = c.script;
        gencp::ClientTiming timing = Fast();
        timing.maxPendingMs = 1000;
        gencp::Client client(camera.control, timing);
        client.SetBaudRate(115200);
        // 8 bytes for writes and 64 for reads, matching the sizes the expected messages name.
        Bytes buffer(c.write ? 8 : 64);
        try {
            if (c.write)
                client.WriteMem(0x144, buffer.data(), buffer.size());
            else
                client.ReadMem(0x144, buffer.data(), buffer.size());
            // Reached only when the call returns without throwing.
            ADD_FAILURE() << "no error";
        } catch (const gencp::Error& e) {
            EXPECT_EQ(e.kind(), c.kind);
            for (const std::string& part : c.message)
                EXPECT_THAT(e.what(), HasSubstr(part));
        }
        // Shows whether the client retried or stopped at once.
        EXPECT_EQ(camera.received.size(), c.commands);
    }
}

TEST(GenCPClient, AControlThatCannotCarryTheExchangeFailsAtOnce)
{
    unsigned int closed = 0;
    // The id is created and then closed, so the client is given a control that no longer exists.
    ASSERT_EQ(commCreateControl(0, &closed), 0u);
    ASSERT_EQ(commCloseControl(closed), 0u);
    gencp::Client client(closed, Fast());
    std::uint8_t word[4];
    try {
        client.ReadMem(0, word, 4);
        ADD_FAILURE() << "no error";
    } catch (const gencp::Error& e) {
        EXPECT_EQ(e.kind(), gencp::Error::Kind::Link);
        EXPECT_THAT(e.what(), HasSubstr("GenCP ReadMem of 4 bytes at 0x0: holding the control failed on Wirelink "
                                        "control " +
                                        std::to_string(closed) + ": unknown or closed control (status 0x100)"));
    }
    // A range past the end of the address space is refused before anything is sent.
    ScriptedCamera camera;
    gencp::Client other(camera.control, Fast());
    // 0xFFFFFFFFFFFFFFFE plus 4 bytes runs past 2^64.
    EXPECT_THROW(other.ReadMem(0xFFFFFFFFFFFFFFFEull, word, 4), std::invalid_argument);
    EXPECT_TRUE(camera.received.empty());
}

}  // namespace
