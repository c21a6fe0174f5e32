// The sections and keys that the two simulators read, for the warnings about others: a key
// that neither reads is most often a typing error that would otherwise pass unnoticed. A key
// added to either simulator belongs here too. [fault] sections are not checked: their further
// keys belong to the fault mode of the simulator they name.
#include "simcore/config.h"

#include "platform/process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace simcore {

namespace {

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Known {
    const char* section;
    std::vector<std::string> keys;
};

// Built on first use: the simulators read their configuration while they are being loaded,
// before this file's own globals would be made.
const std::vector<Known>& KnownSections()
{
    // The per-device settings that [system] may also give for every device.
    const std::vector<std::string> kDeviceDefaults = {
        "frame_rate",
        "trigger",
        "wait_for_acquisition_start",
        "defines_payload_size",
        "payload_size",
        "streams",
        "sensor_width",
        "sensor_height",
        "width",
        "height",
        "pixel_format",
        "tap_geometry",
        "wire_timing",
    };
    static const std::vector<Known> known = {
        {"system", Join(kDeviceDefaults, {"serial_manufacturer", "serial_version"})},
        {"interface", {"id", "display_name"}},
        {"device", Join(kDeviceDefaults, {"id",
                                          "serial_id",
                                          "url",
                                          "vendor",
                                          "model",
                                          "serial_number",
                                          "baud_mask",
                                          "camera",
                                          "camera_baud",
                                          "camera_baud_mask",
                                          "camera_id",
                                          "camera_temperature",
                                          "camera_brightness",
                                          "camera_pattern",
                                          "gencp_manufacturer",
                                          "gencp_model",
                                          "gencp_family",
                                          "gencp_device_version",
                                          "gencp_manufacturer_info",
                                          "gencp_serial_number",
                                          "gencp_user_name",
                                          "gencp_mdrt_ms",
                                          "gencp_baud_mask",
                                          "gencp_heartbeat_ms",
                                          "gencp_temperature",
                                          "gencp_temperature_rise",
                                          "gencp_width",
                                          "gencp_height",
                                          "gencp_test_pattern",
                                          "gencp_exposure_time",
                                          "gencp_gain",
                                          "gencp_acquiring",
                                          "gencp_xml",
                                          "gencp_xml_format",
                                          "gencp_xml_file",
                                          "gencp_xml_sha1",
                                          "gencp_manifest_entries",
                                          "gencp_xml_size",
                                          "gencp_schema_version",
                                          "gencp_xml_version",
                                          "gencp_confirm_ms"})},
        {"fault", {}},
        {"serial_error", {"status", "text"}},
    };
    return known;
}

std::size_t Distance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string DidYouMean(const std::string& word, const std::vector<std::string>& choices)
{
    // Near: a third of the word's letters wrong at most (one for short words).
    const std::size_t limit = std::max<std::size_t>(1, word.size() / 3);
    const std::string* best = nullptr;
    std::size_t bestDistance = limit + 1;
    for (const auto& choice : choices) {
        const std::size_t d = Distance(word, choice);
        if (d < bestDistance) {
            best = &choice;
            bestDistance = d;
        }
    }
    return best != nullptr ? " (did you mean '" + *best + "'?)" : std::string();
}

std::vector<std::string> Config::Warnings() const
{
    std::vector<std::string> names;
    for (const auto& known : KnownSections())
        names.push_back(known.section);
    std::vector<std::string> out;
    for (const auto& section : sections) {
        auto known = std::find_if(KnownSections().begin(), KnownSections().end(),
                                  [&](const Known& k) { return section.name == k.section; });
        if (known == KnownSections().end()) {
            out.push_back("line " + std::to_string(section.line) + ": unknown section [" + section.name + "]" +
                          DidYouMean(section.name, names) + "; its entries are ignored");
            continue;
        }
        if (known->keys.empty()) continue;
        for (const auto& entry : section.entries) {
            if (std::find(known->keys.begin(), known->keys.end(), entry.key) != known->keys.end()) continue;
            out.push_back("line " + std::to_string(entry.line) + ": unknown key '" + entry.key + "' in [" +
                          section.name + "]" + DidYouMean(entry.key, known->keys) + "; it is ignored");
        }
    }
    return out;
}

void Config::ReportWarnings(const char* library) const
{
    for (const auto& warning : Warnings())
        ReportOnce(library, "warning: simulator configuration " + ConfigSource() + ", " + warning);
}

void ReportOnce(const char* library, const std::string& text)
{
    // The texts already printed, as hashes in a variable of the process's environment: the
    // one place that both libraries see and that outlives each of their loads.
    static const char* const kPrinted = "GRABLINK_SIM_REPORTED";
    const std::string hash = std::to_string(std::hash<std::string>{}(text)&0xFFFFFFFFFFFFull);
    const char* printed = std::getenv(kPrinted);
    std::string list = printed != nullptr ? printed : "";
    if (("," + list + ",").find("," + hash + ",") != std::string::npos) return;
    std::fprintf(stderr, "%s: %s\n", library, text.c_str());
    std::fflush(stderr);
    platform::SetEnv(kPrinted, list.empty() ? hash : list + "," + hash);
}

}  // namespace simcore
