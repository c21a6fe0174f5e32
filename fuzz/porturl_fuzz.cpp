// Splits the input as a GenTL URL list and parses every URL as a local: URL, the way the
// grabber's node map does with what its port reports. Checks the parse against
// std::stoull: same values, same kind of exception.
#include "gentl/GenTLGenICam.h"
#include "gentl/GenTLLibrary.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// The three outcomes a parse can have, held as values so that the parser's exception and the
// reference's can be compared.
enum class Result { Value, InvalidArgument, OutOfRange };

// Parses hex with std::stoull and turns its two exception kinds into a Result; the whole text must
// be consumed only as far as stoull itself requires.
Result Reference(const std::string& text, std::uint64_t& value)
{
    try {
        value = std::stoull(text, nullptr, 16);
        return Result::Value;
    } catch (const std::invalid_argument&) {
        return Result::InvalidArgument;
    } catch (const std::out_of_range&) {
        return Result::OutOfRange;
    }
}

void Check(bool condition)
{
    // abort rather than assert, so the check also holds in builds without assertions, and the
    // fuzzer reports it as a crash.
    if (!condition) std::abort();
}

void ParseOne(const std::string& url)
{
    std::string name;
    std::uint64_t address = 0, length = 0;
    Result result = Result::Value;
    bool parsed = false;
    try {
        parsed = zeb::cam::ParsePortUrl(url, name, address, length);
    } catch (const std::invalid_argument& e) {
        Check(std::string(e.what()) == "invalid stoull argument");
        result = Result::InvalidArgument;
    } catch (const std::out_of_range& e) {
        Check(std::string(e.what()) == "stoull argument out of range" ||
              std::string(e.what()) == "invalid string position");
        result = Result::OutOfRange;
        // A substring taken past the end is allowed only for URLs shorter than the 6 characters
        // that the name starts after; nothing else can be checked then.
        if (std::string(e.what()) == "invalid string position") {
            Check(url.size() < 6);
            return;
        }
    }
    std::size_t second = url.rfind(';');
    // Shaped means two semicolons, the last not at the front. For example, "local:a;10;20" gives
    // second 10 and first 7.
    bool shaped = second != std::string::npos && second != 0 && url.rfind(';', second - 1) != std::string::npos;
    // A plain false without an exception is allowed only for URLs without that shape.
    if (result == Result::Value && !parsed) {
        Check(!shaped);
        return;
    }
    Check(shaped);
    std::size_t first = url.rfind(';', second - 1);
    // The name runs from character 6 up to the first of the two semicolons; in the example it is
    // "a".
    Check(name == (first >= 6 ? url.substr(6, first - 6) : url.substr(6)));
    std::uint64_t expectedAddress = 0, expectedLength = 0;
    Result a = Reference(url.substr(first + 1, second - first - 1), expectedAddress);
    // The length is parsed only when the address parsed, so the first field that fails decides
    // which exception is expected.
    Result l = a == Result::Value ? Reference(url.substr(second + 1), expectedLength) : Result::Value;
    Result expected = a != Result::Value ? a : l;
    Check(result == expected);
    if (result == Result::Value) Check(address == expectedAddress && length == expectedLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& url : zeb::cam::SplitPortUrlList(text)) {
        // Each URL from the split must be non-empty and free of NULs.
        Check(!url.empty() && url.find('\0') == std::string::npos);
        ParseOne(url);
    }
    // A URL as one text, NULs and all.
    ParseOne(text);
    return 0;
}
