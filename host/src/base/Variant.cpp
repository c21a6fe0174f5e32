/*
 * Implements a tagged value: type_ selects which member of the number_ union, text_ or the
 * heap-held EnumData is meaningful. Signed integers share number_.i and unsigned ones number_.u,
 * so each conversion reads whichever member the tag names and widens or narrows from there.
 * Copying duplicates the EnumData, while moving hands it over and leaves the source empty. Destroy
 * resets everything before a type change. An enum variant keeps an ordered list of text/value
 * choices plus a current value, and the To* conversions read that current value.
 */
#include "zeb/Variant.h"

#include <cinttypes>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zeb {

struct CVariant::EnumData {
    std::vector<std::pair<CString, long long>> choices;
    long long current = 0;
};

CVariant::CVariant() { number_.u = 0; }
CVariant::CVariant(bool value) : type_(eBool) { number_.u = value ? 1 : 0; }
CVariant::CVariant(int value) : type_(eInt32) { number_.i = value; }
CVariant::CVariant(unsigned int value) : type_(eUInt32) { number_.u = value; }
// long maps to the 64-bit tag where long is 8 bytes and to the 32-bit tag otherwise, so the tag
// matches the value's real width.
CVariant::CVariant(long value) : type_(sizeof(long) == 8 ? eInt64 : eInt32) { number_.i = value; }
CVariant::CVariant(unsigned long value) : type_(sizeof(long) == 8 ? eUInt64 : eUInt32) { number_.u = value; }
CVariant::CVariant(long long value) : type_(eInt64) { number_.i = value; }
CVariant::CVariant(unsigned long long value) : type_(eUInt64) { number_.u = value; }
CVariant::CVariant(double value) : type_(eDouble) { number_.d = value; }
CVariant::CVariant(const char* text) : type_(eString), text_(text) { number_.u = 0; }
CVariant::CVariant(const CString& text) : type_(eString), text_(text) { number_.u = 0; }

CVariant::CVariant(const CVariant& other)
    : type_(other.type_),
      number_(other.number_),
      text_(other.text_),
      enum_(other.enum_ ? new EnumData(*other.enum_) : nullptr)
{
}

CVariant::CVariant(CVariant&& other) noexcept
    : type_(other.type_), number_(other.number_), text_(std::move(other.text_)), enum_(other.enum_)
{
    // The source keeps no pointer to the EnumData it gave up, so its destructor cannot free it a
    // second time.
    other.enum_ = nullptr;
    other.type_ = eEmpty;
    other.number_.u = 0;
}

CVariant::~CVariant() { delete enum_; }

CVariant& CVariant::operator=(const CVariant& other)
{
    if (this != &other) {
        // The copy is made first and then moved in, so a throwing copy leaves this variant
        // unchanged; the move assignment frees the old EnumData.
        CVariant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CVariant& CVariant::operator=(CVariant&& other) noexcept
{
    if (this != &other) {
        delete enum_;
        type_ = other.type_;
        number_ = other.number_;
        text_ = std::move(other.text_);
        enum_ = other.enum_;
        other.enum_ = nullptr;
        other.type_ = eEmpty;
        other.number_.u = 0;
    }
    return *this;
}

CVariant& CVariant::operator=(unsigned int value)
{
    // Destroy frees any EnumData and clears text_, so a former string or enum keeps no stale data.
    Destroy();
    type_ = eUInt32;
    number_.u = value;
    return *this;
}

std::int64_t CVariant::ToInt64() const
{
    switch (type_) {
        case eEmpty:
            return 0;
        case eBool:
            return number_.u ? 1 : 0;
        case eUInt8:
        case eUInt16:
        case eUInt32:
        case eUInt64:
            return static_cast<std::int64_t>(number_.u);
        case eInt16:
        case eInt32:
        case eInt64:
            return number_.i;
        case eDouble:
            // Truncates toward zero, e.g. -2.7 gives -2.
            return static_cast<std::int64_t>(number_.d);
        case eString: {
            const char* s = text_.c_str();
            // Negative numbers through strtoll, the full unsigned range through strtoull.
            while (*s == ' ' || *s == '\t')
                ++s;
            if (*s == '-') return std::strtoll(s, nullptr, 0);
            // Base 0 accepts 0x hex and leading-zero octal. E.g. "0xFFFFFFFFFFFFFFFF" parses to
            // 18446744073709551615 and is returned as -1, which ToUInt64 turns back into the full
            // value.
            return static_cast<std::int64_t>(std::strtoull(s, nullptr, 0));
        }
        case eEnum:
            return enum_ ? enum_->current : 0;
    }
    return 0;
}

std::uint64_t CVariant::ToUInt64() const { return static_cast<std::uint64_t>(ToInt64()); }
// Narrowing keeps the low 32 bits, e.g. 4294967297 gives 1.
std::uint32_t CVariant::ToUInt32() const { return static_cast<std::uint32_t>(ToInt64()); }
std::int32_t CVariant::ToInt32() const { return static_cast<std::int32_t>(ToInt64()); }

double CVariant::ToDouble() const
{
    switch (type_) {
        case eDouble:
            return number_.d;
        case eString:
            return std::strtod(text_.c_str(), nullptr);
        case eUInt8:
        case eUInt16:
        case eUInt32:
        case eUInt64:
            // Unsigned tags convert from number_.u directly, so values above 2^63 are not read as
            // negative through ToInt64.
            return static_cast<double>(number_.u);
        default:
            return static_cast<double>(ToInt64());
    }
}

bool CVariant::ToBool() const
{
    // Only the exact text "true" or a number that parses nonzero is true; "false" and "yes" both
    // give false.
    if (type_ == eString) return text_ == "true" || ToInt64() != 0;
    if (type_ == eDouble) return number_.d != 0.0;
    return ToInt64() != 0;
}

CString CVariant::ToString() const
{
    switch (type_) {
        case eEmpty:
            return CString();
        case eBool:
            return CString(number_.u ? "true" : "false");
        case eUInt8:
        case eUInt16:
        case eUInt32:
        case eUInt64:
            return strprintf("%" PRIu64, number_.u);
        case eInt16:
        case eInt32:
        case eInt64:
            return strprintf("%" PRId64, number_.i);
        case eDouble:
            return strprintf("%g", number_.d);
        case eString:
            return text_;
        case eEnum:
            if (enum_) {
                for (const auto& choice : enum_->choices)
                    if (choice.second == enum_->current) return choice.first;
                return strprintf("%lld", enum_->current);
            }
            return CString();
    }
    return CString();
}

void CVariant::AddEnum(const CString& text, long long value)
{
    // Turning a non-enum variant into an enum discards its previous value.
    if (type_ != eEnum) {
        Destroy();
        type_ = eEnum;
        enum_ = new EnumData();
    }
    // The first choice added becomes the current value, e.g. adding ("off",0) then ("on",1) leaves
    // current at 0.
    if (enum_->choices.empty()) enum_->current = value;
    enum_->choices.emplace_back(text, value);
}

bool CVariant::setEnumValue(long long value)
{
    if (type_ != eEnum) return false;
    // Only a value present among the choices is accepted; any other value leaves current unchanged
    // and returns false.
    for (const auto& choice : enum_->choices) {
        if (choice.second == value) {
            enum_->current = value;
            return true;
        }
    }
    return false;
}

// For non-enum variants this falls back to the numeric conversion.
long long CVariant::getEnumValue() const { return type_ == eEnum ? enum_->current : ToInt64(); }

unsigned int CVariant::enumCount() const
{
    return type_ == eEnum ? static_cast<unsigned int>(enum_->choices.size()) : 0;
}

CString CVariant::enumText(unsigned int index) const
{
    // enumCount is 0 for non-enum variants, so any index yields an empty text without touching
    // enum_.
    return index < enumCount() ? enum_->choices[index].first : CString();
}

long long CVariant::enumValue(unsigned int index) const
{
    return index < enumCount() ? enum_->choices[index].second : 0;
}

bool CVariant::findEnumText(const char* text, long long& value) const
{
    if (type_ != eEnum) return false;
    for (const auto& choice : enum_->choices) {
        // The first choice with the same text wins.
        if (choice.first == text) {
            value = choice.second;
            return true;
        }
    }
    return false;
}

void CVariant::Destroy()
{
    delete enum_;
    enum_ = nullptr;
    text_ = "";
    number_.u = 0;
    type_ = eEmpty;
}

// Returns a fixed display name for each tag, or "Unknown" for values outside the enumeration.
const char* VariantTypeName(CVariant::EType type)
{
    switch (type) {
        case CVariant::eEmpty:
            return "Empty";
        case CVariant::eBool:
            return "Bool";
        case CVariant::eUInt8:
            return "UInt8";
        case CVariant::eInt16:
            return "Int16";
        case CVariant::eUInt16:
            return "UInt16";
        case CVariant::eInt32:
            return "Int32";
        case CVariant::eUInt32:
            return "UInt32";
        case CVariant::eInt64:
            return "Int64";
        case CVariant::eUInt64:
            return "UInt64";
        case CVariant::eDouble:
            return "Double";
        case CVariant::eString:
            return "String";
        case CVariant::eEnum:
            return "Enum";
    }
    return "Unknown";
}

}  // namespace zeb
