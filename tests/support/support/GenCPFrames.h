// Raw GenCP packets on a serial link for tests and benchmarks that drive the simulated GenCP
// camera byte by byte: commands built and acknowledges taken apart, checksums included. It
// is checked against GenCPKnownPackets.h like the camera is; it is not the host's codec.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support::gencp {

constexpr std::uint16_t kRequestAck = 0x4000;
constexpr std::uint16_t kCommandResend = 0x8000;
constexpr std::uint16_t kReadMem = 0x0800;
constexpr std::uint16_t kReadMemAck = 0x0801;
constexpr std::uint16_t kWriteMem = 0x0802;
constexpr std::uint16_t kWriteMemAck = 0x0803;
constexpr std::uint16_t kPendingAck = 0x0805;
constexpr std::size_t kHeaderSize = 16;

inline std::string Bytes(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::string BigEndian(std::uint64_t value, std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[size - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

inline std::uint64_t FromBigEndian(std::string_view bytes)
{
    std::uint64_t value = 0;
    for (char c : bytes)
        value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

inline std::uint16_t Checksum(std::string_view bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t word = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 8;
        if (i + 1 < bytes.size()) word |= static_cast<unsigned char>(bytes[i + 1]);
        sum += word;
    }
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

// A packet: serial prefix, CCD (flags or status, command id, SCD length, request id), SCD.
inline std::string Packet(std::uint16_t flagsOrStatus, std::uint16_t commandId, std::uint16_t requestId,
                          std::string_view scd, std::uint16_t channel = 0)
{
    std::string body = BigEndian(channel, 2) + BigEndian(flagsOrStatus, 2) + BigEndian(commandId, 2) +
                       BigEndian(scd.size(), 2) + BigEndian(requestId, 2) + std::string(scd);
    return std::string("\x01\x00", 2) + BigEndian(Checksum(std::string_view(body).substr(0, 10)), 2) +
           BigEndian(Checksum(body), 2) + body;
}

inline std::string ReadMemScd(std::uint64_t address, std::uint16_t length)
{
    return BigEndian(address, 8) + BigEndian(0, 2) + BigEndian(length, 2);
}

inline std::string WriteMemScd(std::uint64_t address, std::string_view data)
{
    return BigEndian(address, 8) + std::string(data);
}

inline std::string ReadMem(std::uint16_t requestId, std::uint64_t address, std::uint16_t length,
                           std::uint16_t flags = kRequestAck)
{
    return Packet(flags, kReadMem, requestId, ReadMemScd(address, length));
}

inline std::string WriteMem(std::uint16_t requestId, std::uint64_t address, std::string_view data,
                            std::uint16_t flags = kRequestAck)
{
    return Packet(flags, kWriteMem, requestId, WriteMemScd(address, data));
}

struct Ack {
    std::uint16_t status = 0;
    std::uint16_t commandId = 0;
    std::uint16_t requestId = 0;
    std::string scd;
    std::string bytes;      // the whole packet
    bool ccdValid = false;  // preamble, channel 0 and CCD checksum
    bool scdValid = false;  // SCD checksum
};

// Takes an acknowledge apart from its 16-byte header and the SCD that the header announced.
inline Ack ParseAck(std::string_view header, std::string_view scd)
{
    Ack ack;
    ack.bytes = std::string(header) + std::string(scd);
    ack.status = static_cast<std::uint16_t>(FromBigEndian(header.substr(8, 2)));
    ack.commandId = static_cast<std::uint16_t>(FromBigEndian(header.substr(10, 2)));
    ack.requestId = static_cast<std::uint16_t>(FromBigEndian(header.substr(14, 2)));
    ack.scd = std::string(scd);
    ack.ccdValid = header.substr(0, 2) == std::string_view("\x01\x00", 2) && FromBigEndian(header.substr(6, 2)) == 0 &&
                   Checksum(header.substr(6, 10)) == FromBigEndian(header.substr(2, 2));
    ack.scdValid = Checksum(std::string_view(ack.bytes).substr(6)) == FromBigEndian(header.substr(4, 2));
    return ack;
}

inline std::size_t ScdLength(std::string_view header)
{
    return static_cast<std::size_t>(FromBigEndian(header.substr(12, 2)));
}

}  // namespace support::gencp
