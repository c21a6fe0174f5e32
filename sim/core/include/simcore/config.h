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

// A fault of the configuration: what() names the variable, the file's path, the line of the
// entry (0 for the file as a whole) and the reason.
class ConfigError : public std::runtime_error {
public:
    ConfigError(int line, const std::string& reason);
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }

private:
    int line_;
    std::string reason_;
};

// Where the configuration comes from, for messages: GRABLINK_SIM_CONFIG="<path>", or the
// built-in configuration when the variable is unset or empty.
std::string ConfigSource();

// Prints "<library>: <text>" on standard error, unless one of the simulators of this process
// has printed the same text before (the producer and the serial library read one file and are
// loaded and unloaded many times over; the user is told each thing once).
void ReportOnce(const char* library, const std::string& text);

// " (did you mean 'x'?)" when one of the choices is a near miss of `word`, else empty.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& choices);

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
    // The line of the last entry of the key, or the section's own line when it has none.
    int LineOf(const std::string& key) const;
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
    // variable is unset or empty. Throws ConfigError when the file cannot be read, is a
    // folder, is empty or is not text.
    static Config Load();

    // Sections and keys that neither simulator reads, each as "line N: unknown ... (did you
    // mean ...?)". The simulators' keys are listed in sim/core/src/keys.cpp.
    std::vector<std::string> Warnings() const;
    // Reports each warning once (ReportOnce), naming the configuration's source.
    void ReportWarnings(const char* library) const;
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
