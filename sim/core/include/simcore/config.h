// The simulated grabber's configuration: one text file, named by the environment variable
// GRABLINK_SIM_CONFIG, read by both the simulated GenTL producer and the simulated Camera
// Link serial library, so that serial port identifiers and GenTL IDs come from one place.
//
// Format: line based, '#' starts a comment line. "[name]" opens a section; "key = value"
// adds an entry to the current section. A value is taken trimmed, unless it is written in
// double quotes, where blanks are kept and \\ \" \n \t \xHH escapes are understood (so IDs
// may carry leading or trailing blanks, '%', '#', or any byte). Keys repeat freely; each
// simulator reads the keys it knows and ignores the others.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace simcore {

constexpr const char* kConfigVariable = "GRABLINK_SIM_CONFIG";

class ConfigError : public std::runtime_error {
public:
    ConfigError(int line, const std::string& what);
    int line() const { return line_; }

private:
    int line_;
};

struct Entry {
    std::string key;
    std::string value;
    int line = 0;
};

class Section {
public:
    std::string name;
    int line = 0;
    std::vector<Entry> entries;

    // The last value given for the key, if any.
    std::optional<std::string> Find(const std::string& key) const;
    std::string Text(const std::string& key, const std::string& fallback = {}) const;
    // Integers accept decimal, 0x hexadecimal and a leading minus; a malformed number
    // throws ConfigError naming the entry's line.
    std::int64_t Int(const std::string& key, std::int64_t fallback) const;
    std::uint64_t UInt(const std::string& key, std::uint64_t fallback) const;
    double Real(const std::string& key, double fallback) const;
    // true/false, yes/no, on/off, 1/0.
    bool Flag(const std::string& key, bool fallback) const;
    // Every value given for the key, in order.
    std::vector<std::string> All(const std::string& key) const;
};

struct Config {
    std::vector<Section> sections;

    // Throws ConfigError on a line that is neither a comment, a section, nor an entry,
    // on an entry before the first section, and on an unterminated quoted value.
    static Config Parse(const std::string& text);
    // Reads the file named by GRABLINK_SIM_CONFIG, or the default configuration when the
    // variable is unset or empty. Throws ConfigError when the file cannot be read.
    static Config Load();
    // A two-port grabber (one interface, a camera on each of its two devices): a GenCP
    // camera on the first port, a line camera on the second.
    static const char* DefaultText();

    std::vector<const Section*> Sections(const std::string& name) const;
    // The first section of that name, or an empty one.
    const Section& First(const std::string& name) const;
};

// Quotes a value for the configuration file so that it reads back byte for byte.
std::string Quote(const std::string& value);

}  // namespace simcore
