/*
 * Splits a command's argument words into positional arguments, option values and flags, checking
 * each option name by linear search in the lists the caller passes. An argument written as
 * "--name=value" is cut at its first '=' so that only the part before it is matched against those
 * lists.
 */
#include "Arguments.h"

#include <algorithm>
#include <cstdio>

namespace camhost {

const std::string* Arguments::Value(const std::string& option) const
{
    auto it = values.find(option);
    // Null both for an option that was not given and for a flag, since flags are kept apart in
    // `flags`.
    return it == values.end() ? nullptr : &it->second;
}

bool ParseArguments(const char* command, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& valueOptions, const std::vector<std::string>& flagOptions,
                    Arguments& out, std::size_t literal)
{
    auto known = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // The word is taken positionally when exactly `literal` positional arguments came before
        // it and it names no known option: with literal 1, "a -3" gives positional "a" then "-3".
        // kNoLiteral is never reached by the count.
        const bool literalHere =
            out.positional.size() == literal && !known(valueOptions, name) && !known(flagOptions, name);
        // A lone "-" is shorter than two characters and so stays positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || literalHere) {
            out.positional.push_back(arg);
            continue;
        }
        if (known(valueOptions, name)) {
            if (equals != std::string::npos) {
                out.values[name] = arg.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next word is taken whatever it starts with, so "--baud -1" stores "-1";
                // `++i` keeps it from being read again.
                out.values[name] = arguments[++i];
            } else {
                std::fprintf(stderr, "camhost: %s: %s needs a value\n", command, name.c_str());
                return false;
            }
        } else if (known(flagOptions, name) && equals == std::string::npos) {
            out.flags.insert(name);
        } else {
            std::fprintf(stderr, "camhost: %s: unknown option %s\n", command, arg.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace camhost
