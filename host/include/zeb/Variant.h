// The host's value type: empty, a number, a text, or an enumeration (a list of texts
// with values, in display order, plus the current value).
#pragma once

#include "zeb/String.h"

#include <cstdint>

namespace zeb {

class CVariant {
public:
    // Numbered so that the codes stay stable for callers that pass them as numbers.
    enum EType : int {
        eEmpty = 0,
        eBool = 1,
        eUInt8 = 2,
        eInt16 = 3,
        eUInt16 = 4,
        eInt32 = 5,
        eUInt32 = 6,
        eInt64 = 7,
        eUInt64 = 8,
        eDouble = 9,
        eString = 10,
        eEnum = 11,
    };

    CVariant();
    CVariant(bool value);
    CVariant(int value);
    CVariant(unsigned int value);
    // long is 32 bits on Windows and 64 elsewhere; the type follows its size.
    CVariant(long value);
    CVariant(unsigned long value);
    CVariant(long long value);
    CVariant(unsigned long long value);
    CVariant(double value);
    CVariant(const char* text);
    CVariant(const CString& text);
    CVariant(const CVariant& other);
    CVariant(CVariant&& other) noexcept;
    ~CVariant();

    CVariant& operator=(const CVariant& other);
    CVariant& operator=(CVariant&& other) noexcept;
    // Replaces the content (also an enumeration) with an unsigned 32-bit number.
    CVariant& operator=(unsigned int value);

    EType type() const { return type_; }
    bool isEmpty() const { return type_ == eEmpty; }
    bool isEnum() const { return type_ == eEnum; }

    // Conversions. Numbers convert to each other (out-of-range values wrap as in C++);
    // a text converts by its leading number (base 0, as strtoll), 0 if it has none; an
    // enumeration converts by its current value; empty gives 0.
    operator unsigned int() const { return ToUInt32(); }
    std::uint32_t ToUInt32() const;
    std::int32_t ToInt32() const;
    std::int64_t ToInt64() const;
    std::uint64_t ToUInt64() const;
    double ToDouble() const;
    bool ToBool() const;
    // Numbers in decimal, texts as they are, an enumeration as the text of its current
    // value (the decimal value when it names no choice), empty as "".
    CString ToString() const;

    // Enumerations. AddEnum turns a variant that is not yet an enumeration into an empty
    // one first; choices keep the order in which they were added. The current value of a
    // new enumeration is its first choice's value.
    void AddEnum(const CString& text, long long value);
    // False, and the current value unchanged, when the value is none of the choices.
    bool setEnumValue(long long value);
    long long getEnumValue() const;
    unsigned int enumCount() const;
    CString enumText(unsigned int index) const;
    long long enumValue(unsigned int index) const;
    // The value of the choice with this text; false when there is none.
    bool findEnumText(const char* text, long long& value) const;

    // Empties the variant (type eEmpty) so that it can be reused.
    void Destroy();

private:
    struct EnumData;

    EType type_ = eEmpty;
    union {
        std::int64_t i;
        std::uint64_t u;
        double d;
        bool b;
    } number_;
    CString text_;
    EnumData* enum_ = nullptr;
};

// "Empty", "UInt32", ...
const char* VariantTypeName(CVariant::EType type);

}  // namespace zeb
