/*
 * Converts between UTF-8 and the platform's wide strings by hand, with no locale involved. Widen
 * decodes a lead byte and its continuation bytes into a code point and hands it to Append, which
 * splits it into a surrogate pair where wchar_t is 16 bits. Narrow reverses this: it joins a valid
 * high-low pair, then encodes the result in one to four bytes.
 */
#include "platform/text.h"

#include <cstdint>

namespace platform {

namespace {
void Append(std::wstring& out, std::uint32_t c)
{
    // Example: U+1F600 minus 0x10000 is 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the
    // low unit is 0xDC00 + 0x200 = 0xDE00.
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<wchar_t>(c);
    }
}
}  // namespace

std::wstring Widen(const std::string& utf8)
{
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        std::uint32_t c = *p;
        // The lead byte sets how many continuation bytes follow: three from 0xF0, two from 0xE0,
        // one from 0xC0. ASCII and stray bytes 0x80-0xBF have none.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // A lead byte counts only when enough bytes remain after it, and bytes from 0xF8 up are
        // never leads.
        bool ok = c < 0x80 || (c >= 0xC0 && c < 0xF8 && end - p > extra);
        std::uint32_t value = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
        for (int i = 1; ok && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                ok = false;
            else
                value = (value << 6) | (p[i] & 0x3F);
        }
        // On a bad sequence only the lead byte is consumed and emitted as its own value, and the
        // bytes after it are decoded afresh. For example, 0xE9 followed by 'x' gives U+00E9 and
        // then 'x'.
        if (!ok || extra == 0) {
            Append(out, c);
            ++p;
        } else {
            Append(out, value);
            p += extra + 1;
        }
    }
    return out;
}

std::string Narrow(const std::wstring& wide)
{
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        auto c = static_cast<std::uint32_t>(wide[i]);
        if (sizeof(wchar_t) == 2) c &= 0xFFFF;
        // A high surrogate with no valid low one after it, or at the very end, falls through and
        // is encoded alone as three bytes.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
            auto low = static_cast<std::uint32_t>(wide[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low < 0xE000) {
                // Example: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace platform
