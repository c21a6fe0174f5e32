/*
 * Builds a node map over a GenTL port, in one pass at construction. The constructor takes the
 * port's first URL, ParsePortUrl splits it into a file name, an address and a length, and
 * DownloadPortXml reads that many bytes of register space into a memory file and ends them with a
 * NUL. The text is then loaded and the node map is connected to this object. After that, the node
 * map's Read and Write go straight to ReadPort and WritePort on the same port, and any exception
 * becomes false. HexToU64 is the base-16 conversion ParsePortUrl uses.
 */
#include "gentl/GenTLGenICam.h"

#include "gentl/GenTLLibrary.h"

#include <new>
#include <stdexcept>
#include <vector>

namespace zeb::cam {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// std::stoull(text, nullptr, 16), with the messages that the host's runtime gives on both
// targets (libstdc++ words them differently).
std::uint64_t HexToU64(const std::string& text)
{
    const char* p = text.c_str();
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    // A sign is accepted as std::stoull accepts it; a minus is applied only at the end, by
    // wrapping.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The prefix is skipped only when a hex digit follows it, so "0x" alone reads as 0 and stops
    // at the 'x'.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    const char* digits = p;
    std::uint64_t value = 0;
    bool overflow = false;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) {
        // This checks that value * 16 + d still fits. Digits keep being consumed after an
        // overflow, so the whole run is scanned before the throw. For example, seventeen 'f'
        // digits reach UINT64_MAX after sixteen, and the seventeenth fails the test.
        if (value > (UINT64_MAX - static_cast<std::uint64_t>(d)) / 16)
            overflow = true;
        else
            value = value * 16 + static_cast<std::uint64_t>(d);
    }
    if (p == digits) throw std::invalid_argument("invalid stoull argument");
    if (overflow) throw std::out_of_range("stoull argument out of range");
    // Unsigned wrap-around: "-1" gives 0 - 1 = UINT64_MAX.
    return negative ? 0 - value : value;
}

}  // namespace

bool ParsePortUrl(const std::string& url, std::string& fileName, std::uint64_t& address, std::uint64_t& length)
{
    if (url.empty()) return false;
    const std::size_t second = url.rfind(';');
    // Rejecting a position of 0 keeps second - 1 from wrapping in the next search.
    if (second == std::string::npos || second == 0) return false;
    const std::size_t first = url.rfind(';', second - 1);
    if (first == std::string::npos) return false;

    const std::string lengthText = url.substr(second + 1);
    const std::string addressText = url.substr(first + 1, second - first - 1);
    // The first six characters are the scheme, local:, and are skipped unread.
    if (url.size() < 6) throw std::out_of_range("invalid string position");
    // When the first ';' lies inside the first six characters, the file name is the whole rest of
    // the URL from index 6.
    fileName = first >= 6 ? url.substr(6, first - 6) : url.substr(6);

    address = HexToU64(addressText);
    length = HexToU64(lengthText);
    return true;
}

bool DownloadPortXml(GenTLLibrary* gentl, PORT_HANDLE port, const TSharedPtr<CMemFile>& file, std::uint64_t address,
                     std::uint64_t length)
{
    if (gentl == nullptr || !file) return false;
    // The file is sized before the read because ReadPort writes straight into its memory.
    if (!file->SetLength(length)) throw std::bad_alloc();
    try {
        gentl->ReadPort(port, address, file->data(), static_cast<std::size_t>(length));
    } catch (...) {
        return false;
    }
    // The node map reads the text up to its NUL.
    file->SeekToEnd();
    if (!file->PutChar(0)) throw std::bad_alloc();
    file->SeekToBegin();
    return true;
}

GenTLGenICam::GenTLGenICam(GenTLLibrary* gentlLibrary, PORT_HANDLE portHandle)
{
    if (gentlLibrary == nullptr || portHandle == nullptr)
        throw std::invalid_argument("gentl and port arguments must not be null.");
    gentl = gentlLibrary;
    port = portHandle;

    // Only the first URL counts. A port without any is treated like an empty URL.
    const std::string url = gentl->GetFirstPortURL(port);
    std::string fileName;
    std::uint64_t address = 0, length = 0;
    if (!ParsePortUrl(url, fileName, address, length)) throw std::runtime_error("Malformed url.");

    TSharedPtr<CMemFile> file = CMemFile::Create();
    if (!DownloadPortXml(gentl, port, file, address, length)) throw std::runtime_error("Failed to download xml.");

    // The data is NUL-terminated by DownloadPortXml, so it can be passed as a C string.
    LoadXMLFromString(reinterpret_cast<const char*>(file->data()), CString(fileName.c_str()));
    // Read and Write are private, so the node map can reach them only through this IPort
    // connection.
    Connect(static_cast<gic::IPort*>(this), nullptr);
}

GenTLGenICam::~GenTLGenICam() = default;

bool GenTLGenICam::Read(unsigned long long address, void* buffer, unsigned int length)
{
    try {
        gentl->ReadPort(port, address, buffer, length);
        return true;
    } catch (...) {
        return false;
    }
}

bool GenTLGenICam::Write(unsigned long long address, const void* buffer, unsigned int length)
{
    try {
        gentl->WritePort(port, address, buffer, length);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace zeb::cam
