// The host's text type: a NUL-terminated, length-counted byte string (UTF-8 by convention).
#pragma once

#include <cstddef>

namespace zeb {

class CString {
public:
    CString();
    // `length` -1 takes the text up to its NUL; otherwise exactly `length` bytes
    // (which may contain NULs). A null `text` gives the empty string.
    CString(const char* text, int length = -1);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    ~CString();

    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* text);
    CString& operator+=(const char* text);
    CString& operator+=(const CString& other);

    const char* c_str() const { return data_ ? data_ : ""; }
    std::size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }

    // printf-style; replaces the content.
    CString& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void Assign(const char* text, std::size_t length);
    void Append(const char* text, std::size_t length);

    char* data_ = nullptr;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
};

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
inline bool operator==(const char* a, const CString& b) { return b == a; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(b == a); }
bool operator<(const CString& a, const CString& b);
CString operator+(const CString& a, const CString& b);

// printf-style formatting into a new string.
CString strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zeb
