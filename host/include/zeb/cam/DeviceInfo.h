// A device record: which interface it belongs to, its name, and its parameter table.
#pragma once

#include "zeb/String.h"
#include "zeb/Variant.h"

namespace zeb::cam {

// How the host lets the user treat a parameter.
enum EEditLevel : int {
    eEditHidden = 0,    // kept in the record, not shown
    eEditUser = 1,      // shown; the user chooses the value
    eEditReadOnly = 2,  // shown; filled by discovery, not editable
};

const char* EditLevelToString(EEditLevel level);

// An ordered table of named values.
class CParameters {
public:
    class CEntry {
    public:
        CEntry();
        CEntry(const CString& key, const CString& displayName, const CString& description, EEditLevel editLevel,
               CVariant defaultValue);

        const CString& key() const { return key_; }
        const CString& displayName() const { return displayName_; }
        const CString& description() const { return description_; }
        EEditLevel editLevel() const { return editLevel_; }
        const CVariant& defaultValue() const { return default_; }
        const CVariant& value() const { return value_; }

        // Sets the value. On an enumeration, a number or a text that is not itself an
        // enumeration selects a choice (by value, else by text) and keeps the list;
        // false, nothing changed, when it names none. Anything else replaces the value.
        bool setValue(CVariant value);

        // Non-zero when the entry holds a value: built with a non-empty default, or set.
        bool isSet = false;

    private:
        CString key_;
        CString displayName_;
        CString description_;
        EEditLevel editLevel_ = eEditHidden;
        CVariant default_;
        CVariant value_;
    };

    CParameters();
    CParameters(const CParameters& other);
    CParameters(CParameters&& other) noexcept;
    ~CParameters();
    CParameters& operator=(const CParameters& other);
    CParameters& operator=(CParameters&& other) noexcept;

    // Appends an entry; false (table unchanged) when the key is already there or empty.
    bool Add(CEntry entry);
    // The entry with this key. A key that is not there gets a new entry, not set and
    // hidden, at the end (as a map's index operator does).
    CEntry& operator[](const CString& key);
    // Null when the key is not there.
    const CEntry* find(const CString& key) const;
    CEntry* find(const CString& key);

    unsigned int count() const;
    CEntry& at(unsigned int index);
    const CEntry& at(unsigned int index) const;

private:
    struct Impl;
    Impl* impl_;
};

struct SDeviceInfo {
    CString interfaceName;
    CString name;
    CString busType;
    CString connectionType;
    CParameters parameters;
};

}  // namespace zeb::cam
