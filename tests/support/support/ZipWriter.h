// ZIP archives for tests of zipped descriptions: written here with zlib's deflate, so that
// the host's reader is checked against a writer it shares nothing with. Every field the
// reader checks can be set to a lie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct ZipMember {
    ZipMember(std::string memberName, std::string memberContent, std::uint16_t compression = 8)
        : name(std::move(memberName)), content(std::move(memberContent)), method(compression)
    {
    }
    // Lies for hostile archives, each replacing the true value in both headers.
    ZipMember& Flags(std::uint16_t value) { return flags = value, *this; }
    ZipMember& ClaimSize(std::uint32_t value) { return size = value, *this; }
    ZipMember& ClaimPackedSize(std::uint32_t value) { return packedSize = value, *this; }
    ZipMember& ClaimCrc(std::uint32_t value) { return crc = value, *this; }
    // The member's data as written, instead of `content` compressed by `method`.
    ZipMember& Data(std::string value) { return data = std::move(value), *this; }

    std::string name;
    std::string content;
    std::uint16_t method;  // 8 DEFLATE, 0 STORE; others are written as STORE bytes
    std::uint16_t flags = 0;
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> packedSize;
    std::optional<std::uint32_t> crc;
    std::optional<std::string> data;
};

std::vector<std::uint8_t> MakeZip(const std::vector<ZipMember>& members);
// Raw DEFLATE data (no zlib header), as a ZIP member holds it.
std::string Deflate(const std::string& data);

}  // namespace support
