/*
 * Writes a GenICam feature from text by switching on the feature's kind. Integer, number and
 * boolean text is checked by a local parser first, so a bad text returns kExitUsage before the
 * feature is touched. An enumeration text is matched against the entries the feature lists. A
 * setter that returns false becomes kExitFailure, with the feature's last error in the message.
 */
#include "Features.h"

#include "Command.h"
#include "Match.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace camhost {

namespace {

using zeb::cam::gic::IFeature;

bool ParseInteger(const std::string& text, long long& value)
{
    if (text.empty()) return false;
    // strtoll sets errno only on overflow, so it is cleared first; a leftover value would
    // otherwise reject a valid text.
    errno = 0;
    char* end = nullptr;
    // Base 0 takes decimal, 0x hexadecimal and leading-zero octal: "0x10" gives 16 and "010" gives
    // 8. For "12abc", `end` stops at 'a', so the text is rejected.
    value = std::strtoll(text.c_str(), &end, 0);
    return *end == '\0' && errno == 0;
}

bool ParseFloat(const std::string& text, double& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Only a complete parse is checked: "1.5x" fails, while "1.5" and "1e3" pass.
    return *end == '\0';
}

bool ParseBoolean(const std::string& text, bool& value)
{
    // The spellings are compared exactly, so "TRUE" or "yes" is rejected.
    for (const char* yes : {"1", "true", "True", "on"}) {
        if (text == yes) {
            value = true;
            return true;
        }
    }
    for (const char* no : {"0", "false", "False", "off"}) {
        if (text == no) {
            value = false;
            return true;
        }
    }
    return false;
}

}  // namespace

int WriteFeature(IFeature& feature, const std::string& value, std::string& error)
{
    const zeb::CString featureName = feature.name();
    const char* name = featureName.c_str();
    bool written = false;
    switch (feature.kind()) {
        case IFeature::eInteger: {
            long long number = 0;
            if (!ParseInteger(value, number)) {
                error = std::string(name) + " takes an integer, not \"" + value + "\"";
                return kExitUsage;
            }
            written = feature.setIntegerValue(number);
            break;
        }
        case IFeature::eFloat: {
            double number = 0;
            if (!ParseFloat(value, number)) {
                error = std::string(name) + " takes a number, not \"" + value + "\"";
                return kExitUsage;
            }
            written = feature.setFloatValue(number);
            break;
        }
        case IFeature::eBoolean: {
            bool flag = false;
            if (!ParseBoolean(value, flag)) {
                error = std::string(name) + " takes true or false, not \"" + value + "\"";
                return kExitUsage;
            }
            written = feature.setBooleanValue(flag);
            break;
        }
        case IFeature::eEnumeration: {
            // An entry's name exactly, else ignoring case; the entries are listed for a miss.
            zeb::TArray<zeb::CString> entries;
            std::vector<std::string> names;
            if (feature.getEnumEntries(entries))
                for (const zeb::CString& entry : entries)
                    names.push_back(entry.c_str());
            const int index = MatchChoice(names, value);
            // When the feature lists no entries, the text is not rejected here: it goes to the
            // feature as typed, and the camera decides.
            if (index < 0 && !names.empty()) {
                std::string list;
                for (const std::string& entry : names)
                    list += (list.empty() ? "" : ", ") + entry;
                error = std::string(name) + " has no entry \"" + value + "\"; the entries are " + list + "." +
                        DidYouMean(names, value);
                return kExitUsage;
            }
            // On a match the entry's own spelling is sent, so a text that differs only in case
            // reaches the camera as listed.
            written =
                feature.setEnumValueString(index < 0 ? value.c_str() : names[static_cast<std::size_t>(index)].c_str());
            break;
        }
        case IFeature::eString:
            written = feature.setStringValue(value.c_str());
            break;
        case IFeature::eCommand:
            // A command feature ignores `value`; any text runs it.
            written = feature.execute(true);
            break;
        default:
            // Other kinds have no text form. This is a failure, not a usage error, because the
            // text itself was never judged.
            error = std::string(name) + " (" + feature.typeName().c_str() + ") cannot be set from text";
            return kExitFailure;
    }
    if (!written) {
        error = std::string("setting ") + name + " to \"" + value + "\" failed: " + feature.lastError().c_str();
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace camhost
