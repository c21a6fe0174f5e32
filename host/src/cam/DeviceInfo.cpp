/*
 * Keeps a device's named parameters in insertion order. Each entry holds a key, display texts, an
 * edit level, a default and a current value. Lookup is a linear scan by key; operator[] creates a
 * hidden entry on a miss, while Add rejects empty or duplicate keys. Writing to an enum entry
 * selects one of its choices instead of replacing it, and isSet records whether the entry holds a
 * non-empty value.
 */
#include "zeb/cam/DeviceInfo.h"

#include <utility>
#include <vector>

namespace zeb::cam {

const char* EditLevelToString(EEditLevel level)
{
    switch (level) {
        case eEditHidden:
            return "hidden";
        case eEditUser:
            return "user";
        case eEditReadOnly:
            return "read-only";
    }
    return "unknown";
}

CParameters::CEntry::CEntry() = default;

CParameters::CEntry::CEntry(const CString& key, const CString& displayName, const CString& description,
                            EEditLevel editLevel, CVariant defaultValue)
    : isSet(!defaultValue.isEmpty()),
      key_(key),
      displayName_(displayName),
      description_(description),
      editLevel_(editLevel),
      default_(defaultValue),
      value_(std::move(defaultValue))
{
}

bool CParameters::CEntry::setValue(CVariant value)
{
    // An enum entry keeps its choices: strings are matched as choice text first, other values by
    // number, and a miss returns false with the value untouched. E.g. with ("slow",1) and
    // ("fast",2), "fast", "2" and 2 all select 2, while 3 fails.
    if (value_.isEnum() && !value.isEnum() && !value.isEmpty()) {
        long long chosen = 0;
        if (value.type() == CVariant::eString) {
            if (!value_.findEnumText(value.ToString().c_str(), chosen)) {
                // A number written as text ("57600") selects by value.
                chosen = value.ToInt64();
                if (!value_.setEnumValue(chosen)) return false;
                isSet = true;
                return true;
            }
        } else {
            chosen = value.ToInt64();
        }
        if (!value_.setEnumValue(chosen)) return false;
        isSet = true;
        return true;
    }
    // Any other write, including an empty one to an enum entry, replaces the whole value.
    isSet = !value.isEmpty();
    value_ = std::move(value);
    return true;
}

struct CParameters::Impl {
    std::vector<CEntry> entries;
};

CParameters::CParameters() : impl_(new Impl) {}

CParameters::CParameters(const CParameters& other) : impl_(new Impl(*other.impl_)) {}

// Swapping with a fresh Impl leaves the source empty but still usable.
CParameters::CParameters(CParameters&& other) noexcept : impl_(new Impl) { std::swap(impl_, other.impl_); }

CParameters::~CParameters() { delete impl_; }

CParameters& CParameters::operator=(const CParameters& other)
{
    if (this != &other) {
        // The copy is made before the old Impl is freed, so a throwing copy leaves this object
        // unchanged.
        Impl* copy = new Impl(*other.impl_);
        delete impl_;
        impl_ = copy;
    }
    return *this;
}

CParameters& CParameters::operator=(CParameters&& other) noexcept
{
    std::swap(impl_, other.impl_);
    return *this;
}

bool CParameters::Add(CEntry entry)
{
    if (entry.key().empty() || find(entry.key())) return false;
    impl_->entries.push_back(std::move(entry));
    return true;
}

CParameters::CEntry& CParameters::operator[](const CString& key)
{
    if (CEntry* entry = find(key)) return *entry;
    // Entries live in a vector, so references from operator[], find or at may dangle after a later
    // insertion.
    impl_->entries.emplace_back(key, key, CString(), eEditHidden, CVariant());
    return impl_->entries.back();
}

const CParameters::CEntry* CParameters::find(const CString& key) const
{
    for (const CEntry& entry : impl_->entries)
        if (entry.key() == key) return &entry;
    return nullptr;
}

CParameters::CEntry* CParameters::find(const CString& key)
{
    for (CEntry& entry : impl_->entries)
        if (entry.key() == key) return &entry;
    return nullptr;
}

unsigned int CParameters::count() const { return static_cast<unsigned int>(impl_->entries.size()); }

CParameters::CEntry& CParameters::at(unsigned int index) { return impl_->entries.at(index); }

const CParameters::CEntry& CParameters::at(unsigned int index) const { return impl_->entries.at(index); }

}  // namespace zeb::cam
