/*
 * Builds simulator configuration text in INI form and puts it in a file that the simulator finds
 * through an environment variable. SimConfig keeps system keys apart from interface, device and
 * fault sections, and those sections keep the order they were added in. Text puts the system
 * section first. ScopedSimConfig writes the text to a fresh file, points the variable at it and
 * deletes the file when it ends. Rewrite replaces the contents while the path stays the same.
 */
#include "support/SimConfig.h"

#include "simcore/config.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace support {

namespace {

namespace fs = std::filesystem;

std::string Lines(const SimConfig::Settings& settings)
{
    std::string text;
    // Every value passes through simcore::Quote; keys are written as given.
    for (const auto& [key, value] : settings)
        text += key + " = " + simcore::Quote(value) + "\n";
    return text;
}

// A new file name in the temporary folder, unique across processes running at once.
std::string UniquePath()
{
    // The random number separates processes, and the counter separates files made within one
    // process.
    static std::atomic<int> serial{0};
    fs::path dir = fs::temp_directory_path() / "grablink-sim-tests";
    fs::create_directories(dir);
    return (dir / ("config-" + std::to_string(std::random_device{}()) + "-" + std::to_string(serial++) + ".ini"))
        .u8string();
}

}  // namespace

SimConfig& SimConfig::System(const std::string& key, const std::string& value)
{
    system_ += key + " = " + simcore::Quote(value) + "\n";
    return *this;
}

SimConfig& SimConfig::Interface(const std::string& id, const Settings& settings)
{
    body_ += "[interface]\nid = " + simcore::Quote(id) + "\n" + Lines(settings);
    return *this;
}

SimConfig& SimConfig::Device(const std::string& id, const Settings& settings)
{
    body_ += "[device]\nid = " + simcore::Quote(id) + "\n" + Lines(settings);
    return *this;
}

SimConfig& SimConfig::Fault(const std::string& function, std::uint64_t call, std::int32_t status,
                            const Settings& settings)
{
    // Fault sections always name the producer library; extra settings follow the status line.
    body_ += "[fault]\nlibrary = producer\nfunction = " + function + "\ncall = " + std::to_string(call) +
             "\nstatus = " + std::to_string(status) + "\n" + Lines(settings);
    return *this;
}

std::string SimConfig::Text() const { return "[system]\n" + system_ + body_; }

ScopedSimConfig::ScopedSimConfig(const SimConfig& config) : ScopedSimConfig(config.Text()) {}

ScopedSimConfig::ScopedSimConfig(const std::string& text) : path_(UniquePath()), variable_(simcore::kConfigVariable)
{
    // The file is written before the variable names it.
    Rewrite(text);
    variable_.Set(path_);
}

ScopedSimConfig::~ScopedSimConfig()
{
    // Errors while removing the file are ignored rather than thrown.
    std::error_code ignored;
    fs::remove(fs::u8path(path_), ignored);
}

void ScopedSimConfig::Rewrite(const std::string& text) const
{
    std::ofstream out(fs::u8path(path_), std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Checked after close, so that a failure while flushing also throws.
    if (!out) throw std::runtime_error("cannot write " + path_);
}

}  // namespace support
