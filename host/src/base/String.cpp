/*
 * A heap-backed byte string whose buffer grows by doubling and always holds a NUL after length_
 * bytes. The length is stored on its own, so embedded NULs survive copies and comparisons. Every
 * way text enters goes through Assign and Append. Assignments and appends that take a pointer
 * first check whether it points into this string's own buffer, and copy it if so, because Append
 * may reallocate and move that buffer. Format and strprintf share VFormat.
 */
#include "zeb/String.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace zeb {

namespace {

CString VFormat(const char* format, va_list args)
{
    // Measuring uses up a va_list, so the copy is measured and args is kept for the second pass
    // into a block of exactly the needed size.
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format ? format : "", copy);
    va_end(copy);
    // An encoding error from vsnprintf gives an empty string.
    if (n < 0) return CString();
    if (static_cast<std::size_t>(n) < sizeof small) return CString(small, n);
    char* big = static_cast<char*>(std::malloc(static_cast<std::size_t>(n) + 1));
    if (!big) throw std::bad_alloc();
    std::vsnprintf(big, static_cast<std::size_t>(n) + 1, format, args);
    CString result(big, n);
    std::free(big);
    return result;
}

}  // namespace

CString::CString() = default;

// A negative length means the text's own strlen; a null text leaves the string empty.
CString::CString(const char* text, int length)
{
    if (!text) return;
    Assign(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
}

CString::CString(const CString& other) { Assign(other.c_str(), other.length_); }

// The moved-from string is left with no buffer and length zero.
CString::CString(CString&& other) noexcept : data_(other.data_), length_(other.length_), capacity_(other.capacity_)
{
    other.data_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
}

CString::~CString() { std::free(data_); }

CString& CString::operator=(const CString& other)
{
    if (this != &other) Assign(other.c_str(), other.length_);
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.length_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

// A pointer into this string's own buffer is copied first, because Assign reuses and may
// reallocate that buffer; a null pointer empties the string.
CString& CString::operator=(const char* text)
{
    if (!text) {
        Assign("", 0);
    } else if (data_ && text >= data_ && text <= data_ + length_) {
        *this = CString(text);  // a part of this very string
    } else {
        Assign(text, std::strlen(text));
    }
    return *this;
}

CString& CString::operator+=(const char* text)
{
    if (!text) return *this;
    if (data_ && text >= data_ && text <= data_ + length_) return *this += CString(text);
    Append(text, std::strlen(text));
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    // Appending a string to itself copies it first, since the realloc for growth could move the
    // source.
    if (&other == this) return *this += CString(other);
    Append(other.c_str(), other.length_);
    return *this;
}

CString& CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CString result = VFormat(format, args);
    va_end(args);
    return *this = std::move(result);
}

// Resetting only the length keeps the buffer, so assigning text that fits the capacity allocates
// nothing.
void CString::Assign(const char* text, std::size_t length)
{
    length_ = 0;
    Append(text, length);
}

void CString::Append(const char* text, std::size_t length)
{
    const std::size_t needed = length_ + length + 1;
    if (needed > capacity_) {
        // Capacity starts at 16 and doubles: appending 20 bytes to an empty string needs 21 and
        // gets 32.
        std::size_t capacity = capacity_ ? capacity_ : 16;
        while (capacity < needed)
            capacity *= 2;
        char* block = static_cast<char*>(std::realloc(data_, capacity));
        if (!block) throw std::bad_alloc();
        data_ = block;
        capacity_ = capacity;
    }
    if (length) std::memcpy(data_ + length_, text, length);
    length_ += length;
    data_[length_] = '\0';
}

bool operator==(const CString& a, const CString& b)
{
    return a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), a.length()) == 0;
}

bool operator==(const CString& a, const char* b)
{
    // A null pointer equals only an empty string.
    if (!b) return a.empty();
    const std::size_t n = std::strlen(b);
    return a.length() == n && std::memcmp(a.c_str(), b, n) == 0;
}

// Compares the common prefix byte by byte as unsigned values, and on a tie the shorter string
// comes first: "ab" < "abc".
bool operator<(const CString& a, const CString& b)
{
    const std::size_t n = a.length() < b.length() ? a.length() : b.length();
    const int c = std::memcmp(a.c_str(), b.c_str(), n);
    return c < 0 || (c == 0 && a.length() < b.length());
}

CString operator+(const CString& a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString strprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CString result = VFormat(format, args);
    va_end(args);
    return result;
}

}  // namespace zeb
