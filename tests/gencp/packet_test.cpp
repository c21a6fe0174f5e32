// The GenCP packet codec against packets whose bytes were computed outside this code base.
#include "gic/gencp/Packet.h"
#include "support/GenCPKnownPackets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace gencp = zeb::cam::gic::gencp;
using gencp::ParseResult;
using support::KnownGenCPPackets;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each known packet is rebuilt from its header fields and SCD and must match byte for byte,
// checksums included. For commands that are not acknowledges, the specific builders are also
// checked. The SCD is parsed back into the builder's arguments, so the packet's own bytes drive
// the call.
TEST(GenCPPacket, BuildGivesTheKnownBytes)
{
    for (const auto& known : KnownGenCPPackets()) {
        SCOPED_TRACE(known.name);
        EXPECT_EQ(gencp::BuildPacket(known.flagsOrStatus, known.commandId, known.requestId, known.scd.data(),
                                     known.scd.size()),
                  known.bytes);
        // The command builders give the same bytes from the command's own fields.
        const bool resend = (known.flagsOrStatus & gencp::kFlagCommandResend) != 0;
        // The round trip is parse SCD, then rebuild with ReadMemCommand from address, length,
        // request id and resend flag. It must give the whole known packet again.
        if (!known.acknowledge && known.commandId == gencp::kReadMemCmd) {
            std::uint64_t address = 0;
            std::uint16_t length = 0;
            // ASSERT ends this test on failure, because address and length would be meaningless to
            // the builder below.
            ASSERT_TRUE(gencp::ParseReadMemScd(known.scd.data(), known.scd.size(), address, length));
            EXPECT_EQ(gencp::ReadMemCommand(address, length, known.requestId, resend), known.bytes);
        }
        if (!known.acknowledge && known.commandId == gencp::kWriteMemCmd) {
            std::uint64_t address = 0;
            const std::uint8_t* data = nullptr;
            std::size_t size = 0;
            // On success, data points into known.scd, which outlives the WriteMemCommand call that
            // reads it.
            ASSERT_TRUE(gencp::ParseWriteMemScd(known.scd.data(), known.scd.size(), address, data, size));
            EXPECT_EQ(gencp::WriteMemCommand(address, data, size, known.requestId, resend), known.bytes);
        }
    }
}

// ParsePacket is given the packet followed by two unrelated bytes. It must stop at the packet's
// end and report exactly its length in used, so a caller can move on to the next packet in a
// stream.
TEST(GenCPPacket, ParseGivesTheKnownFields)
{
    for (const auto& known : KnownGenCPPackets()) {
        SCOPED_TRACE(known.name);
        // Followed by bytes of the next packet, which parsing must leave alone.
        Bytes stream = known.bytes;
        stream.push_back(0x01);
        stream.push_back(0x00);
        gencp::Header header;
        const std::uint8_t* scd = nullptr;
        std::size_t used = 0;
        ASSERT_EQ(gencp::ParsePacket(stream.data(), stream.size(), header, scd, used), ParseResult::Ok);
        EXPECT_EQ(used, known.bytes.size());
        // Every known packet is checked against channel id 0.
        EXPECT_EQ(header.channelId, 0);
        EXPECT_EQ(header.flagsOrStatus, known.flagsOrStatus);
        EXPECT_EQ(header.commandId, known.commandId);
        EXPECT_EQ(header.requestId, known.requestId);
        EXPECT_EQ(header.scdLength, known.scd.size());
        // scd points into stream, not into a copy, so it is read here while stream is still alive.
        EXPECT_EQ(Bytes(scd, scd + header.scdLength), known.scd);
    }
}

// Every byte of every known packet is flipped with three masks: low bit, high bit and all bits.
// Each single damaged byte must make parsing fail, whether it lands in the preamble, the header, a
// checksum or the SCD.
TEST(GenCPPacket, EveryCorruptedByteIsDetected)
{
    for (const auto& known : KnownGenCPPackets()) {
        SCOPED_TRACE(known.name);
        for (std::size_t i = 0; i < known.bytes.size(); ++i) {
            for (std::uint8_t flip : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xFF)}) {
                Bytes bad = known.bytes;
                bad[i] ^= flip;
                gencp::Header header;
                const std::uint8_t* scd = nullptr;
                std::size_t used = 0;
                const ParseResult r = gencp::ParsePacket(bad.data(), bad.size(), header, scd, used);
                EXPECT_NE(r, ParseResult::Ok) << "byte " << i << " ^ " << int(flip);
                // Damage in the first two bytes must be named BadPreamble rather than a checksum
                // or length error.
                if (i < 2) {
                    EXPECT_EQ(r, ParseResult::BadPreamble);
                }
            }
        }
    }
}

TEST(GenCPPacket, ParsingNeverTrustsTheAnnouncedLength)
{
    gencp::Header header;
    const std::uint8_t* scd = nullptr;
    std::size_t used = 0;
    // Valid CCD checksums (computed outside), READMEM_ACK announcing 1009 and 1008 SCD bytes.
    const Bytes tooLong = {0x01, 0x00, 0xF4, 0x08, 0xF4, 0x08, 0x00, 0x00,
                           0x00, 0x00, 0x08, 0x01, 0x03, 0xF1, 0x00, 0x05};
    const Bytes longest = {0x01, 0x00, 0xF4, 0x09, 0xF4, 0x09, 0x00, 0x00,
                           0x00, 0x00, 0x08, 0x01, 0x03, 0xF0, 0x00, 0x05};
    // ParseHeader needs only the 16 header bytes. It rejects an announced length of 1009 before
    // any SCD is looked at, yet accepts 1008.
    EXPECT_EQ(gencp::ParseHeader(tooLong.data(), tooLong.size(), header), ParseResult::LengthTooLarge);
    ASSERT_EQ(gencp::ParseHeader(longest.data(), longest.size(), header), ParseResult::Ok);
    EXPECT_EQ(header.scdLength, 1008);
    // The 1008 bytes are not there: the packet is incomplete, not read past its end.
    EXPECT_EQ(gencp::ParsePacket(longest.data(), longest.size(), header, scd, used), ParseResult::Incomplete);

    // Every prefix of a valid packet is incomplete.
    const Bytes& full = KnownGenCPPackets()[1].bytes;
    // n runs from 0 to size − 1, so every truncation down to the empty input is covered and the
    // full packet never is. None may be reported as damaged.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const Bytes part(full.begin(), full.begin() + n);
        EXPECT_EQ(gencp::ParsePacket(part.data(), part.size(), header, scd, used), ParseResult::Incomplete) << n;
    }
    // A damaged SCD is told from a damaged header.
    Bytes scdDamaged = full;
    // The last byte lies in the SCD, so the header still checks out and the error must be
    // BadScdChecksum, not a header error.
    scdDamaged.back() ^= 0x10;
    EXPECT_EQ(gencp::ParsePacket(scdDamaged.data(), scdDamaged.size(), header, scd, used), ParseResult::BadScdChecksum);
}

// Builders throw std::length_error instead of producing an oversized packet. A 1000-byte WriteMem
// fills kMaxPacketSize exactly, so 1001 bytes is one too many. A read length or SCD of 1009 is
// refused, the same bound ParseHeader applies.
TEST(GenCPPacket, BuildersRefuseMoreThanTheSerialMaximum)
{
    const Bytes data(1001, 0xAB);
    EXPECT_THROW(gencp::WriteMemCommand(0, data.data(), data.size(), 1, false), std::length_error);
    EXPECT_EQ(gencp::WriteMemCommand(0, data.data(), 1000, 1, false).size(), gencp::kMaxPacketSize);
    EXPECT_THROW(gencp::ReadMemCommand(0, 1009, 1, false), std::length_error);
    EXPECT_THROW(gencp::BuildPacket(0, gencp::kReadMemAck, 1, data.data(), 1009), std::length_error);
}

TEST(GenCPPacket, ScdLayoutsAreChecked)
{
    std::uint64_t address = 0;
    std::uint16_t length = 0, timeout = 0, written = 0;
    bool hasLength = true;
    // The layout is big-endian. Bytes 0–7 hold the address (…0x01, 0x44 → 0x144) and bytes 10–11
    // the length (0x00, 0x40 → 64). Byte 9 must be zero, as the next case shows.
    const Bytes readMem = {0, 0, 0, 0, 0, 0, 0x01, 0x44, 0, 0, 0, 0x40};
    ASSERT_TRUE(gencp::ParseReadMemScd(readMem.data(), readMem.size(), address, length));
    EXPECT_EQ(address, 0x144u);
    EXPECT_EQ(length, 64);
    Bytes reservedSet = readMem;
    reservedSet[9] = 1;
    EXPECT_FALSE(gencp::ParseReadMemScd(reservedSet.data(), reservedSet.size(), address, length));
    // One byte short of the 12-byte layout is refused, not read past.
    EXPECT_FALSE(gencp::ParseReadMemScd(readMem.data(), 11, address, length));

    // A pending acknowledge carries the timeout in its last two bytes: 0x01F4 = 500.
    const Bytes pending = {0, 0, 0x01, 0xF4};
    ASSERT_TRUE(gencp::ParsePendingAckScd(pending.data(), pending.size(), timeout));
    EXPECT_EQ(timeout, 500);
    EXPECT_FALSE(gencp::ParsePendingAckScd(pending.data(), 2, timeout));

    // An empty WriteMem acknowledge is valid and reports no length. A 4-byte one reports the
    // written length from its last two bytes, and 3 bytes is refused.
    ASSERT_TRUE(gencp::ParseWriteMemAckScd(nullptr, 0, hasLength, written));
    EXPECT_FALSE(hasLength);
    const Bytes ackWithLength = {0, 0, 0, 4};
    ASSERT_TRUE(gencp::ParseWriteMemAckScd(ackWithLength.data(), 4, hasLength, written));
    EXPECT_TRUE(hasLength);
    EXPECT_EQ(written, 4);
    EXPECT_FALSE(gencp::ParseWriteMemAckScd(ackWithLength.data(), 3, hasLength, written));
}

// Known statuses are described as their name followed by the hex code. Any other value, including
// ones inside the 0x8000 range, is described as "status 0x…".
TEST(GenCPPacket, StatusesAreNamed)
{
    const struct {
        std::uint16_t status;
        const char* described;
    } cases[] = {
        {0x0000, "GENCP_SUCCESS (0x0000)"},
        {0x8001, "GENCP_NOT_IMPLEMENTED (0x8001)"},
        {0x8002, "GENCP_INVALID_PARAMETER (0x8002)"},
        {0x8003, "GENCP_INVALID_ADDRESS (0x8003)"},
        {0x8004, "GENCP_WRITE_PROTECT (0x8004)"},
        {0x8005, "GENCP_BAD_ALIGNMENT (0x8005)"},
        {0x8006, "GENCP_ACCESS_DENIED (0x8006)"},
        {0x8007, "GENCP_BUSY (0x8007)"},
        {0x800B, "GENCP_MSG_TIMEOUT (0x800B)"},
        {0x800E, "GENCP_INVALID_HEADER (0x800E)"},
        {0x800F, "GENCP_WRONG_CONFIG (0x800F)"},
        {0x8FFF, "GENCP_ERROR (0x8FFF)"},
        {0x8008, "status 0x8008"},
        {0xA001, "status 0xA001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gencp::DescribeStatus(c.status), c.described);
    EXPECT_TRUE(gencp::IsError(0x8003));
    // 0x0001 is non-zero yet not an error, so IsError is more than a zero test.
    EXPECT_FALSE(gencp::IsError(0x0001));
    EXPECT_STREQ(gencp::CommandName(gencp::kPendingAck), "PENDING_ACK");
}

}  // namespace
