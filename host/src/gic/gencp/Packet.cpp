// GenCP packet codec.
#include "gic/gencp/Packet.h"

#include <cstdio>
#include <stdexcept>

namespace zeb::cam::gic::gencp {

namespace {

// Where the checksummed region starts: the channel id, the last field of the prefix.
constexpr std::size_t kChannelOffset = 6;

// A row that pairs a 16-bit code with its printable name; Find searches the two tables below by
// it.
struct Named {
    std::uint16_t value;
    const char* name;
};

constexpr Named kStatuses[] = {
    {kStatusSuccess, "GENCP_SUCCESS"},
    {kStatusNotImplemented, "GENCP_NOT_IMPLEMENTED"},
    {kStatusInvalidParameter, "GENCP_INVALID_PARAMETER"},
    {kStatusInvalidAddress, "GENCP_INVALID_ADDRESS"},
    {kStatusWriteProtect, "GENCP_WRITE_PROTECT"},
    {kStatusBadAlignment, "GENCP_BAD_ALIGNMENT"},
    {kStatusAccessDenied, "GENCP_ACCESS_DENIED"},
    {kStatusBusy, "GENCP_BUSY"},
    {kStatusMsgTimeout, "GENCP_MSG_TIMEOUT"},
    {kStatusInvalidHeader, "GENCP_INVALID_HEADER"},
    {kStatusWrongConfig, "GENCP_WRONG_CONFIG"},
    {kStatusError, "GENCP_ERROR"},
};

// The stacked and event ids are named here by their literal values, so messages can name them even
// though no constant is declared for them.
constexpr Named kCommands[] = {
    {kReadMemCmd, "READMEM_CMD"},
    {kReadMemAck, "READMEM_ACK"},
    {kWriteMemCmd, "WRITEMEM_CMD"},
    {kWriteMemAck, "WRITEMEM_ACK"},
    {kPendingAck, "PENDING_ACK"},
    {0x0806, "READMEM_STACKED_CMD"},
    {0x0807, "READMEM_STACKED_ACK"},
    {0x0808, "WRITEMEM_STACKED_CMD"},
    {0x0809, "WRITEMEM_STACKED_ACK"},
    {0x0C00, "EVENT_CMD"},
    {0x0C01, "EVENT_ACK"},
};

// A linear search that returns the name in the first row whose value matches, or null when no row
// does. N is deduced from the array, so adding a row needs no count to change.
template <std::size_t N>
const char* Find(const Named (&table)[N], std::uint16_t value)
{
    for (const Named& n : table)
        if (n.value == value) return n.name;
    return nullptr;
}

}  // namespace

const char* StatusName(std::uint16_t status) { return Find(kStatuses, status); }

// The longest result is "0x" plus 16 hex digits plus the terminator, 19 bytes, so 24 bytes never
// truncate; 255 gives "0xFF".
std::string HexText(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// The longest named form, "GENCP_INVALID_PARAMETER (0x8002)", is 32 characters, so 64 bytes never
// truncate. The value is always printed with four hex digits.
std::string DescribeStatus(std::uint16_t status)
{
    char text[64];
    if (const char* name = StatusName(status))
        std::snprintf(text, sizeof text, "%s (0x%04X)", name, static_cast<unsigned>(status));
    else
        std::snprintf(text, sizeof text, "status 0x%04X", static_cast<unsigned>(status));
    return text;
}

const char* CommandName(std::uint16_t commandId) { return Find(kCommands, commandId); }

// Adds big-endian 16-bit words into a 32-bit sum and folds the carry back after each addition.
// Bytes 00 01 00 02 sum to 0x0003 and give 0xFFFC. Three bytes 00 01 05 add 0x0001 and 0x0500 for
// 0x0501 and give 0xFAFE. An empty range gives 0xFFFF.
std::uint16_t Checksum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < size; i += 2) {
        sum += Get16(data + i);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    if (i < size) {
        sum += std::uint32_t(data[i]) << 8;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// Writes both checksums last because they cover the fields written before them. Offsets 2 and 4
// lie outside the covered bytes, so storing the checksums there changes neither sum. A 12-byte
// ReadMem SCD makes a 28-byte packet whose SCD checksum covers 22 bytes.
std::vector<std::uint8_t> BuildPacket(std::uint16_t flagsOrStatus, std::uint16_t commandId, std::uint16_t requestId,
                                      const std::uint8_t* scd, std::size_t scdSize, std::uint16_t channelId)
{
    // This bound also keeps the cast of scdSize to 16 bits below lossless.
    if (scdSize > kMaxScdSize)
        throw std::length_error("GenCP: a packet's SCD exceeds the serial maximum of 1008 bytes");
    std::vector<std::uint8_t> packet(kHeaderSize + scdSize);
    std::uint8_t* p = packet.data();
    Put16(p, kPreamble);
    Put16(p + 6, channelId);
    Put16(p + 8, flagsOrStatus);
    Put16(p + 10, commandId);
    Put16(p + 12, static_cast<std::uint16_t>(scdSize));
    Put16(p + 14, requestId);
    for (std::size_t i = 0; i < scdSize; ++i)
        p[kHeaderSize + i] = scd[i];
    // Covers bytes 6 to 15: the channel id and the four CCD fields, 10 bytes.
    Put16(p + 2, Checksum(p + kChannelOffset, kHeaderSize - kChannelOffset));
    Put16(p + 4, Checksum(p + kChannelOffset, packet.size() - kChannelOffset));
    return packet;
}

// The SCD is the 8-byte address, then two zero bytes, then the 16-bit length. ParseReadMemScd
// demands those zero bytes at offset 8. The flags come out as 0xC000 for a resend and 0x4000
// otherwise.
std::vector<std::uint8_t> ReadMemCommand(std::uint64_t address, std::uint16_t length, std::uint16_t requestId,
                                         bool resend)
{
    if (length > kMaxReadLength) throw std::length_error("GenCP: a ReadMem asks for more than 1008 bytes");
    std::uint8_t scd[12] = {};
    Put64(scd, address);
    Put16(scd + 10, length);
    const std::uint16_t flags = kFlagRequestAck | (resend ? kFlagCommandResend : 0);
    return BuildPacket(flags, kReadMemCmd, requestId, scd, sizeof scd);
}

std::vector<std::uint8_t> WriteMemCommand(std::uint64_t address, const std::uint8_t* data, std::size_t size,
                                          std::uint16_t requestId, bool resend)
{
    // 1000 data bytes plus the 8-byte address make exactly the 1008-byte SCD maximum.
    if (size > kMaxWriteLength) throw std::length_error("GenCP: a WriteMem carries more than 1000 bytes");
    std::vector<std::uint8_t> scd(8 + size);
    Put64(scd.data(), address);
    for (std::size_t i = 0; i < size; ++i)
        scd[8 + i] = data[i];
    const std::uint16_t flags = kFlagRequestAck | (resend ? kFlagCommandResend : 0);
    return BuildPacket(flags, kWriteMemCmd, requestId, scd.data(), scd.size());
}

// The return after the switch is reached only for a value outside the enumerators, such as one
// cast from an integer.
const char* ParseResultText(ParseResult result)
{
    switch (result) {
        case ParseResult::Ok:
            return "a valid packet";
        case ParseResult::Incomplete:
            return "an incomplete packet";
        case ParseResult::BadPreamble:
            return "bytes without the GenCP preamble";
        case ParseResult::BadCcdChecksum:
            return "a packet with a wrong CCD checksum";
        case ParseResult::LengthTooLarge:
            return "a packet announcing more than 1008 SCD bytes";
        case ParseResult::BadScdChecksum:
            return "a packet with a wrong SCD checksum";
    }
    return "an unknown parse result";
}

// Rejects foreign bytes as soon as two are present, without waiting for a full header. `header` is
// written only on Ok. Because the CCD checksum is checked before the length, a damaged header
// reports BadCcdChecksum rather than LengthTooLarge.
ParseResult ParseHeader(const std::uint8_t* data, std::size_t size, Header& header)
{
    if (size < 2) return ParseResult::Incomplete;
    if (Get16(data) != kPreamble) return ParseResult::BadPreamble;
    if (size < kHeaderSize) return ParseResult::Incomplete;
    Header h;
    h.ccdChecksum = Get16(data + 2);
    h.scdChecksum = Get16(data + 4);
    h.channelId = Get16(data + 6);
    h.flagsOrStatus = Get16(data + 8);
    h.commandId = Get16(data + 10);
    h.scdLength = Get16(data + 12);
    h.requestId = Get16(data + 14);
    if (Checksum(data + kChannelOffset, kHeaderSize - kChannelOffset) != h.ccdChecksum)
        return ParseResult::BadCcdChecksum;
    if (h.scdLength > kMaxScdSize) return ParseResult::LengthTooLarge;
    header = h;
    return ParseResult::Ok;
}

// Rebuilds the channel id and CCD from the parsed fields instead of rereading raw bytes, so the
// SCD may sit in a separate buffer. Returns Incomplete when `size` differs from the announced
// length in either direction.
ParseResult CheckScd(const Header& header, const std::uint8_t* scd, std::size_t size)
{
    if (size != header.scdLength) return ParseResult::Incomplete;
    // The checksum continues the CCD's sum with the SCD: rebuild the covered bytes.
    std::uint8_t covered[kHeaderSize - kChannelOffset];
    Put16(covered, header.channelId);
    Put16(covered + 2, header.flagsOrStatus);
    Put16(covered + 4, header.commandId);
    Put16(covered + 6, header.scdLength);
    Put16(covered + 8, header.requestId);
    std::vector<std::uint8_t> all(covered, covered + sizeof covered);
    all.insert(all.end(), scd, scd + size);
    return Checksum(all.data(), all.size()) == header.scdChecksum ? ParseResult::Ok : ParseResult::BadScdChecksum;
}

ParseResult ParsePacket(const std::uint8_t* data, std::size_t size, Header& header, const std::uint8_t*& scd,
                        std::size_t& used)
{
    Header h;
    ParseResult r = ParseHeader(data, size, h);
    if (r != ParseResult::Ok) return r;
    // ParseHeader returns Ok only when at least kHeaderSize bytes are present, so this subtraction
    // cannot wrap.
    if (size - kHeaderSize < h.scdLength) return ParseResult::Incomplete;
    r = CheckScd(h, data + kHeaderSize, h.scdLength);
    if (r != ParseResult::Ok) return r;
    // The outputs are set only once the whole packet checks out. `used` lets a caller drop this
    // packet from a stream and parse the next one.
    header = h;
    scd = data + kHeaderSize;
    used = kHeaderSize + h.scdLength;
    return ParseResult::Ok;
}

// Requires exactly 12 bytes with zero at offset 8, the layout ReadMemCommand writes.
bool ParseReadMemScd(const std::uint8_t* scd, std::size_t size, std::uint64_t& address, std::uint16_t& length)
{
    if (size != 12 || Get16(scd + 8) != 0) return false;
    address = Get64(scd);
    length = Get16(scd + 10);
    return true;
}

// `data` points into the SCD, not into a copy. It is empty when the SCD holds only the address.
bool ParseWriteMemScd(const std::uint8_t* scd, std::size_t size, std::uint64_t& address, const std::uint8_t*& data,
                      std::size_t& dataSize)
{
    if (size < 8) return false;
    address = Get64(scd);
    data = scd + 8;
    dataSize = size - 8;
    return true;
}

// The first two of the four bytes are neither read nor checked; the timeout is the second 16-bit
// word.
bool ParsePendingAckScd(const std::uint8_t* scd, std::size_t size, std::uint16_t& timeoutMs)
{
    if (size != 4) return false;
    timeoutMs = Get16(scd + 2);
    return true;
}

// On an empty SCD `written` is left untouched, so it means something only when `hasLength` is
// true.
bool ParseWriteMemAckScd(const std::uint8_t* scd, std::size_t size, bool& hasLength, std::uint16_t& written)
{
    if (size == 0) {
        hasLength = false;
        return true;
    }
    if (size != 4) return false;
    hasLength = true;
    written = Get16(scd + 2);
    return true;
}

}  // namespace zeb::cam::gic::gencp
