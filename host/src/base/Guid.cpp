/*
 * Formats, parses and compares GUIDs held as one 32-bit field, two 16-bit fields and eight single
 * bytes. Parse accepts the 36-character hyphenated form with or without braces, gathers its 32 hex
 * digits into 16 bytes and reads those most significant first into the fields. ToString writes the
 * braced form in upper-case digits.
 */
#include "zeb/Guid.h"

#include <cctype>
#include <cstring>

namespace zeb {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool SGuid::isNull() const { return *this == SGuid(); }

CString SGuid::ToString() const
{
    return strprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3, data4[0], data4[1],
                     data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
}

bool SGuid::Parse(const char* text, SGuid& out)
{
    if (!text) return false;
    std::size_t n = std::strlen(text);
    // A 38-character text must be braced; the braces are stripped and the inner 36 characters are
    // checked like the bare form.
    if (n == 38) {
        if (text[0] != '{' || text[37] != '}') return false;
        ++text;
        n = 36;
    }
    if (n != 36) return false;
    // 8-4-4-4-12 hexadecimal digits.
    unsigned char bytes[16];
    int nibbles = 0;
    for (std::size_t i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
            continue;
        }
        const int d = HexDigit(text[i]);
        if (d < 0) return false;
        // An even nibble sets a byte's high half and the odd one after it completes the byte: "4A"
        // gives 0x4A.
        if (nibbles % 2 == 0)
            bytes[nibbles / 2] = static_cast<unsigned char>(d << 4);
        else
            bytes[nibbles / 2] |= static_cast<unsigned char>(d);
        ++nibbles;
    }
    SGuid g;
    // Bytes 0 to 3 form data1, most significant first: 12 34 56 78 gives 0x12345678.
    g.data1 =
        (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.data4, bytes + 8, 8);
    out = g;
    return true;
}

bool operator==(const SGuid& a, const SGuid& b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && std::memcmp(a.data4, b.data4, 8) == 0;
}

// Compares field by field, and data4 byte by byte, so GUIDs sort in the same order as their
// fixed-width text.
bool operator<(const SGuid& a, const SGuid& b)
{
    if (a.data1 != b.data1) return a.data1 < b.data1;
    if (a.data2 != b.data2) return a.data2 < b.data2;
    if (a.data3 != b.data3) return a.data3 < b.data3;
    return std::memcmp(a.data4, b.data4, 8) < 0;
}

}  // namespace zeb
