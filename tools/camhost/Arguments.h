// A command's own arguments: positional ones and the options it knows.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace camhost {

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // "--baud" -> "9600"
    std::set<std::string> flags;                // "--image"

    bool Has(const std::string& option) const { return values.count(option) != 0 || flags.count(option) != 0; }
    const std::string* Value(const std::string& option) const;
};

constexpr std::size_t kNoLiteral = static_cast<std::size_t>(-1);

// Splits `arguments`: an option of `valueOptions` takes the next argument or its "=VALUE"
// part, one of `flagOptions` stands alone, "--" makes every later argument positional (so
// that text may start with "-"). The positional argument number `literal` (0 first) is
// taken as it stands whatever its first character, so that a value such as "-3" needs no
// "--". False, with a message on standard error naming `command`, for an unknown option or
// a missing value.
bool ParseArguments(const char* command, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& valueOptions, const std::vector<std::string>& flagOptions,
                    Arguments& out, std::size_t literal = kNoLiteral);

}  // namespace camhost
