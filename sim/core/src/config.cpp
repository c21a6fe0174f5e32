/*
 * Reads the simulators' configuration, an INI-like text of [section] headers and key = value
 * entries. The text comes from the file named by the environment variable, or from the built-in
 * default text when that variable is unset or empty. Load checks the file and passes its text to
 * Parse, which builds the list of Sections and keeps each entry's line number. Section's getters
 * convert values on demand and throw ConfigError naming the line of the bad entry. Quoted values
 * are unescaped by Unquote, and Quote writes text in the escaped form that Unquote reads back.
 */
#include "simcore/config.h"

#include "simcore/trace.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace simcore {

namespace {

// Strips leading and trailing whitespace, so an all-blank text gives an empty string. The cast to
// unsigned char keeps bytes with the high bit set from reaching isspace as negative values.
std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Value of one hexadecimal digit in either case, or -1 for any other character, which Unquote
// treats as an error.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a value that starts with a double quote up to its closing quote, handling the escapes
// backslash, quote, n, t and xHH. For example, \x1F adds one byte of value 1*16+15 = 31. Only
// whitespace may follow the closing quote; anything else throws.
std::string Unquote(const std::string& raw, int line)
{
    // raw starts with '"'
    std::string out;
    size_t i = 1;
    for (; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '"') break;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character leaves nothing to escape.
        if (++i >= raw.size()) throw ConfigError(line, "unterminated escape");
        switch (raw[i]) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // Each digit is checked against the string's end first, so a short \x at the end
                // of the value reports the same error as a non-hex digit.
                int hi = i + 1 < raw.size() ? HexDigit(raw[i + 1]) : -1;
                int lo = i + 2 < raw.size() ? HexDigit(raw[i + 2]) : -1;
                if (hi < 0 || lo < 0) throw ConfigError(line, "\\x needs two hexadecimal digits");
                out += static_cast<char>(hi * 16 + lo);
                // Skips both digits; the loop's ++i then moves past the second one.
                i += 2;
                break;
            }
            default:
                throw ConfigError(line, std::string("unknown escape \\") + raw[i]);
        }
    }
    // Reaching the end without a break means no closing quote was found.
    if (i >= raw.size()) throw ConfigError(line, "unterminated quoted value");
    if (!Trim(raw.substr(i + 1)).empty()) throw ConfigError(line, "text after the closing quote");
    return out;
}

// Parses with base 0, so "0x10" reads as 16 and "010" as 8. It fails on empty text, on trailing
// characters and on values outside long long, which strtoll reports through errno. errno is
// cleared first because strtoll sets it only on error.
bool ParseInt(const std::string& text, std::int64_t& value)
{
    std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') return false;
    value = v;
    return true;
}

// A leading '-' is rejected here because strtoull would otherwise accept "-1" and return it
// wrapped to the largest value.
bool ParseUInt(const std::string& text, std::uint64_t& value)
{
    std::string t = Trim(text);
    if (t.empty() || t[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(t.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') return false;
    value = v;
    return true;
}

}  // namespace

// A line of 0 or less leaves out the ", line n" part, which is how Load reports errors about the
// file as a whole.
ConfigError::ConfigError(int line, const std::string& reason)
    : std::runtime_error("simulator configuration " + ConfigSource() +
                         (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + reason),
      line_(line),
      reason_(reason)
{
}

// Names where the configuration came from, for error and warning texts: either the variable with
// its path, or the built-in text when the variable is unset or empty.
std::string ConfigSource()
{
    const char* path = std::getenv(kConfigVariable);
    if (path == nullptr || *path == '\0') return "(built-in; GRABLINK_SIM_CONFIG is not set)";
    return std::string(kConfigVariable) + "=\"" + path + "\"";
}

// Searches from the end, as Find and the typed getters do, so the last of several entries with one
// key counts. Without the key, the section header's line is returned.
int Section::LineOf(const std::string& key) const
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->key == key) return it->line;
    return line;
}

std::optional<std::string> Section::Find(const std::string& key) const
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->key == key) return it->value;
    return std::nullopt;
}

std::string Section::Text(const std::string& key, const std::string& fallback) const
{
    auto v = Find(key);
    return v ? *v : fallback;
}

// Only the last entry with the key is parsed; earlier entries with that key are never checked.
std::int64_t Section::Int(const std::string& key, std::int64_t fallback) const
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->key != key) continue;
        std::int64_t v = 0;
        if (!ParseInt(it->value, v)) throw ConfigError(it->line, "'" + key + "' is not an integer");
        return v;
    }
    return fallback;
}

std::uint64_t Section::UInt(const std::string& key, std::uint64_t fallback) const
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->key != key) continue;
        std::uint64_t v = 0;
        if (!ParseUInt(it->value, v)) throw ConfigError(it->line, "'" + key + "' is not an unsigned integer");
        return v;
    }
    return fallback;
}

double Section::Real(const std::string& key, double fallback) const
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->key != key) continue;
        std::string t = Trim(it->value);
        char* end = nullptr;
        // strtod on empty text leaves end at the terminator, so the t.empty() test is what rejects
        // a blank value.
        double v = std::strtod(t.c_str(), &end);
        if (t.empty() || *end != '\0') throw ConfigError(it->line, "'" + key + "' is not a number");
        return v;
    }
    return fallback;
}

// Compares case-insensitively, so "Yes" and "ON" are accepted. Any other word throws rather than
// returning the fallback.
bool Section::Flag(const std::string& key, bool fallback) const
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->key != key) continue;
        std::string t = Trim(it->value);
        for (auto& c : t)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (t == "1" || t == "true" || t == "yes" || t == "on") return true;
        if (t == "0" || t == "false" || t == "no" || t == "off") return false;
        throw ConfigError(it->line, "'" + key + "' is not a flag (true/false)");
    }
    return fallback;
}

// Unlike the other getters, returns every value of the key in file order, so a repeated key can
// form a list.
std::vector<std::string> Section::All(const std::string& key) const
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (e.key == key) out.push_back(e.value);
    return out;
}

// Lines are numbered from 1 for errors. A '#' starts a comment only at the beginning of a trimmed
// line; anywhere else it stays part of the value.
Config Config::Parse(const std::string& text)
{
    Config config;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        // Drops the carriage return of Windows line ends, which getline leaves in place.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string t = Trim(raw);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            // t is not empty here, so back() is valid. The name between the brackets is trimmed,
            // so "[ device ]" names device.
            if (t.back() != ']') throw ConfigError(line, "section header without ']'");
            Section s;
            s.name = Trim(t.substr(1, t.size() - 2));
            s.line = line;
            if (s.name.empty()) throw ConfigError(line, "empty section name");
            config.sections.push_back(std::move(s));
            continue;
        }
        auto eq = t.find('=');
        if (eq == std::string::npos) throw ConfigError(line, "expected 'key = value' or '[section]'");
        // Entries are appended to the last section, so at least one section must exist.
        if (config.sections.empty()) throw ConfigError(line, "entry before the first section");
        Entry e;
        e.key = Trim(t.substr(0, eq));
        e.line = line;
        if (e.key.empty()) throw ConfigError(line, "entry without a key");
        // The value is taken from the raw line so that a quoted value keeps its blanks.
        std::string value = raw.substr(raw.find('=') + 1);
        std::string trimmed = Trim(value);
        // Only the first '=' separates key and value: "a = b = c" gives key "a" and value "b = c".
        // A value that does not start with a quote is kept trimmed but not unescaped.
        if (!trimmed.empty() && trimmed[0] == '"') {
            e.value = Unquote(trimmed, line);
        } else {
            e.value = trimmed;
        }
        config.sections.back().entries.push_back(std::move(e));
    }
    return config;
}

Config Config::Load()
{
    const char* path = std::getenv(kConfigVariable);
    if (path == nullptr || *path == '\0') return Parse(DefaultText());
    std::error_code error;
    // u8path reads the variable's bytes as UTF-8 text when it builds the native path.
    const auto file = std::filesystem::u8path(path);
    // The error code takes any failure of this check, so a missing path falls through to the open
    // below instead of throwing here.
    if (std::filesystem::is_directory(file, error)) throw ConfigError(0, "is a folder, not a file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ConfigError(0, "cannot be read (no such file, or no permission)");
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw ConfigError(0, "cannot be read");
    const std::string text = content.str();
    if (Trim(text).empty()) throw ConfigError(0, "is empty");
    // Counts newlines up to the bad byte so that its line number matches the numbering in Parse.
    int line = 1;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && c != '\n' && c != '\r' && c != '\t') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", b);
            throw ConfigError(line, std::string("is not a text file (byte ") + hex + ")");
        }
        line += c == '\n';
    }
    return Parse(text);
}

// Used when the variable is unset or empty. It describes one interface with two devices, where
// port A has camera = gencp.
const char* Config::DefaultText()
{
    return "# A two-port Camera Link grabber: a GenCP camera on port A (at 9600 baud, able to\n"
           "# switch up to 115200), a camera with a text protocol on port B.\n"
           "[system]\n"
           "# Frames per second of every port, as a camera would send them (max: as fast as\n"
           "# queued buffers allow).\n"
           "frame_rate = 30\n"
           "[interface]\n"
           "id = PC1633 - Grablink Full XR #0\n"
           "[device]\n"
           "id = Port A\n"
           "camera = gencp\n"
           "[device]\n"
           "id = Port B\n";
}

// The pointers point into sections and stay valid only while that vector is not changed.
std::vector<const Section*> Config::Sections(const std::string& name) const
{
    std::vector<const Section*> out;
    for (const auto& s : sections)
        if (s.name == name) out.push_back(&s);
    return out;
}

const Section& Config::First(const std::string& name) const
{
    // A static empty section lets callers read keys of a missing section and get the fallbacks,
    // with no null check.
    static const Section empty;
    for (const auto& s : sections)
        if (s.name == name) return s;
    return empty;
}

std::string Quote(const std::string& value)
{
    // The trace writes text in the same escaped form that the parser reads back.
    return FormatText(value.data(), value.size());
}

}  // namespace simcore
