// GenCP packets on a serial link: building commands and acknowledges and parsing them back,
// with both checksums, and the names and texts that messages give statuses, commands and
// numbers. Pure functions over bytes; no I/O.
//
// A packet is an 8-byte serial prefix (preamble 0x0100, CCD checksum, SCD checksum,
// channel id), the 8-byte CCD (flags or status, command id, SCD length, request id) and the
// SCD. Every field is big-endian. The CCD checksum covers channel id and CCD, the SCD
// checksum channel id, CCD and SCD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeb::cam::gic::gencp {

constexpr std::uint16_t kPreamble = 0x0100;
constexpr std::size_t kPrefixSize = 8;
constexpr std::size_t kHeaderSize = 16;  // serial prefix and CCD
// The serial link's largest packet, and what it leaves for a ReadMem's data and a
// WriteMem's data (after the 8-byte address).
constexpr std::size_t kMaxPacketSize = 1024;
constexpr std::size_t kMaxScdSize = kMaxPacketSize - kHeaderSize;
constexpr std::size_t kMaxReadLength = kMaxScdSize;
constexpr std::size_t kMaxWriteLength = kMaxScdSize - 8;

constexpr std::uint16_t kFlagRequestAck = 0x4000;
constexpr std::uint16_t kFlagCommandResend = 0x8000;

constexpr std::uint16_t kReadMemCmd = 0x0800;
constexpr std::uint16_t kReadMemAck = 0x0801;
constexpr std::uint16_t kWriteMemCmd = 0x0802;
constexpr std::uint16_t kWriteMemAck = 0x0803;
constexpr std::uint16_t kPendingAck = 0x0805;

constexpr std::uint16_t kStatusSuccess = 0x0000;
constexpr std::uint16_t kStatusNotImplemented = 0x8001;
constexpr std::uint16_t kStatusInvalidParameter = 0x8002;
constexpr std::uint16_t kStatusInvalidAddress = 0x8003;
constexpr std::uint16_t kStatusWriteProtect = 0x8004;
constexpr std::uint16_t kStatusBadAlignment = 0x8005;
constexpr std::uint16_t kStatusAccessDenied = 0x8006;
constexpr std::uint16_t kStatusBusy = 0x8007;
constexpr std::uint16_t kStatusMsgTimeout = 0x800B;
constexpr std::uint16_t kStatusInvalidHeader = 0x800E;
constexpr std::uint16_t kStatusWrongConfig = 0x800F;
constexpr std::uint16_t kStatusError = 0x8FFF;

// An error status (severity bit set): the command was not executed. Other non-zero
// statuses are warnings: the command was executed.
constexpr bool IsError(std::uint16_t status) { return (status & 0x8000) != 0; }

// The name of a status ("GENCP_INVALID_ADDRESS"), or null for one the standard does not name.
const char* StatusName(std::uint16_t status);
// The name when there is one, else the value: "GENCP_BUSY (0x8007)", "status 0xA001".
std::string DescribeStatus(std::uint16_t status);
// A number in hexadecimal for messages of the client and the session: "0x1F".
std::string HexText(std::uint64_t value);
// "READMEM_CMD", "PENDING_ACK", ...; null for others.
const char* CommandName(std::uint16_t commandId);

// The checksum of the serial prefix: the one's complement of the one's-complement sum of
// the bytes taken as big-endian 16-bit words (an odd last byte padded with zero).
std::uint16_t Checksum(const std::uint8_t* data, std::size_t size);

// The fields of a packet's prefix and CCD.
struct Header {
    std::uint16_t ccdChecksum = 0;
    std::uint16_t scdChecksum = 0;
    std::uint16_t channelId = 0;
    std::uint16_t flagsOrStatus = 0;  // a command's flags, an acknowledge's status
    std::uint16_t commandId = 0;
    std::uint16_t scdLength = 0;
    std::uint16_t requestId = 0;
};

// A whole packet. Throws std::length_error when the SCD exceeds kMaxScdSize.
std::vector<std::uint8_t> BuildPacket(std::uint16_t flagsOrStatus, std::uint16_t commandId, std::uint16_t requestId,
                                      const std::uint8_t* scd, std::size_t scdSize, std::uint16_t channelId = 0);
// The commands, with RequestAck set (and CommandResend for a resend). `length` of a ReadMem
// at most kMaxReadLength, `size` of a WriteMem at most kMaxWriteLength (else length_error).
std::vector<std::uint8_t> ReadMemCommand(std::uint64_t address, std::uint16_t length, std::uint16_t requestId,
                                         bool resend);
std::vector<std::uint8_t> WriteMemCommand(std::uint64_t address, const std::uint8_t* data, std::size_t size,
                                          std::uint16_t requestId, bool resend);

enum class ParseResult {
    Ok,
    Incomplete,      // fewer bytes than the header or the length it announces
    BadPreamble,     // not a GenCP packet (or bytes sampled at another baud rate)
    BadCcdChecksum,  // the header cannot be trusted, its length included
    LengthTooLarge,  // the announced SCD exceeds the serial maximum
    BadScdChecksum,  // the payload is damaged
};
const char* ParseResultText(ParseResult result);

// Checks the prefix and the CCD of `size` bytes at `data` and fills `header`. Only reads
// within the given bytes; an announced length is checked against kMaxScdSize, not trusted.
ParseResult ParseHeader(const std::uint8_t* data, std::size_t size, Header& header);
// Checks the SCD checksum of a header parsed by ParseHeader and the `size` bytes of its
// SCD; `size` must equal the header's length.
ParseResult CheckScd(const Header& header, const std::uint8_t* scd, std::size_t size);
// A whole packet at the start of `data`: its header and its SCD (`scd` points into `data`).
// `used` receives the packet's size when the result is Ok.
ParseResult ParsePacket(const std::uint8_t* data, std::size_t size, Header& header, const std::uint8_t*& scd,
                        std::size_t& used);

// SCD contents. Each is false when the SCD does not have the layout.
bool ParseReadMemScd(const std::uint8_t* scd, std::size_t size, std::uint64_t& address, std::uint16_t& length);
// A WriteMem command's address and the data that follows it.
bool ParseWriteMemScd(const std::uint8_t* scd, std::size_t size, std::uint64_t& address, const std::uint8_t*& data,
                      std::size_t& dataSize);
// A PENDING_ACK's temporary timeout in milliseconds.
bool ParsePendingAckScd(const std::uint8_t* scd, std::size_t size, std::uint16_t& timeoutMs);
// A WRITEMEM_ACK: empty (`hasLength` false) or carrying length_written.
bool ParseWriteMemAckScd(const std::uint8_t* scd, std::size_t size, bool& hasLength, std::uint16_t& written);

// Big-endian fields.
inline std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t Get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline std::uint64_t Get64(const std::uint8_t* p) { return std::uint64_t(Get32(p)) << 32 | Get32(p + 4); }
inline void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void Put32(std::uint8_t* p, std::uint32_t v)
{
    Put16(p, static_cast<std::uint16_t>(v >> 16));
    Put16(p + 2, static_cast<std::uint16_t>(v));
}
inline void Put64(std::uint8_t* p, std::uint64_t v)
{
    Put32(p, static_cast<std::uint32_t>(v >> 32));
    Put32(p + 4, static_cast<std::uint32_t>(v));
}

}  // namespace zeb::cam::gic::gencp
