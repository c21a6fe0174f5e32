// Numbers of the node map and its formulas, the budget of one call into the map, and
// numbers read as descriptions write them. Formulas are compiled in FormulaParser.cpp and
// evaluated in FormulaEvaluator.cpp.
#include "Formula.h"

#include <charconv>
#include <cmath>

namespace zeb::cam::gic::nodemap {

Number Number::Int(int64_t v)
{
    Number n;
    n.i = v;
    n.d = static_cast<double>(v);
    return n;
}

Number Number::Float(double v)
{
    Number n;
    n.isFloat = true;
    n.d = v;
    return n;
}

double Number::AsDouble() const { return isFloat ? d : static_cast<double>(i); }

int64_t Number::AsInt() const { return isFloat ? ToInt64(d) : i; }

bool Number::IsTrue() const { return isFloat ? d != 0.0 : i != 0; }

int64_t ToInt64(double v)
{
    if (!std::isfinite(v)) throw Error("value is not a finite number");
    double r = std::round(v);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) throw Error("value does not fit in 64 bits");
    return static_cast<int64_t>(r);
}

// Frame addresses rather than addresses of locals: a sanitizer may move locals to a heap of
// its own (AddressSanitizer's fake stacks), frames stay on the thread's stack.
Budget::Budget() { base_ = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

void Budget::CheckStack() const
{
    uintptr_t now = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t used = base_ > now ? base_ - now : now - base_;
    if (used > kStackLimit) throw Error("evaluation nests too deeply");
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool ParseUnsignedDigits(const char* first, const char* last, int base, uint64_t& out)
{
    if (first == last) return false;
    auto r = std::from_chars(first, last, out, base);
    return r.ec == std::errc() && r.ptr == last;
}

bool ParseInt(const std::string& text, int64_t& out)
{
    std::string t = Trim(text);
    if (t.empty()) return false;
    const char* p = t.data();
    const char* end = p + t.size();
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    uint64_t magnitude = 0;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (!ParseUnsignedDigits(p + 2, end, 16, magnitude)) return false;
    } else {
        if (!ParseUnsignedDigits(p, end, 10, magnitude)) return false;
        if (!negative && magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
        if (negative && magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    }
    out = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

bool ParseDouble(const std::string& text, double& out)
{
    std::string t = Trim(text);
    if (t.empty()) return false;
    int64_t asInt = 0;
    if (ParseInt(t, asInt)) {
        out = static_cast<double>(asInt);
        return true;
    }
    const char* p = t.data();
    const char* end = p + t.size();
    if (*p == '+') ++p;
    auto r = std::from_chars(p, end, out);
    return r.ec == std::errc() && r.ptr == end;
}

}  // namespace zeb::cam::gic::nodemap
