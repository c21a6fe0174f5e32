/*
 * Turns a parsed Config into the Model by walking the sections in file order. Each [device]
 * attaches to the [interface] before it, and each [fault] section becomes a FaultRule. Every
 * [system] section is merged into one.
 */
#include "simcore/model.h"

namespace simcore {

Model Model::From(const Config& config)
{
    Model model;
    for (const auto& section : config.sections) {
        if (section.name == "system") {
            // Entries of several [system] sections are appended in order, so a key given again
            // later wins through Section's last-entry lookup.
            for (const auto& e : section.entries)
                model.system.entries.push_back(e);
            model.system.name = "system";
        } else if (section.name == "interface") {
            auto id = section.Find("id");
            if (!id) throw ConfigError(section.line, "[interface] without id");
            model.interfaces.push_back(InterfaceModel{*id, section, {}});
        } else if (section.name == "device") {
            if (model.interfaces.empty()) throw ConfigError(section.line, "[device] before any [interface]");
            auto id = section.Find("id");
            if (!id) throw ConfigError(section.line, "[device] without id");
            auto& iface = model.interfaces.back();
            // Ids only need to be unique within one interface; the same id may appear on another
            // interface.
            for (const auto& other : iface.devices)
                if (other.id == *id)
                    throw ConfigError(section.LineOf("id"), "a second device with id " + Quote(*id) + " on interface " +
                                                                Quote(iface.id) + " (first at line " +
                                                                std::to_string(other.settings.LineOf("id")) + ")");
            // Without serial_id, interface "X" and device "Port A" give "X - Port A".
            std::string serial = section.Text("serial_id", iface.id + " - " + *id);
            iface.devices.push_back(DeviceModel{*id, serial, section});
        } else if (section.name == "fault") {
            FaultRule rule;
            rule.library = section.Text("library", "producer");
            rule.function = section.Text("function");
            if (rule.function.empty()) throw ConfigError(section.line, "[fault] without function");
            // call defaults to 0, which means every call. status defaults to 0, and OnCall
            // triggers such a rule only through a mode.
            rule.call = section.UInt("call", 0);
            rule.status = static_cast<std::int32_t>(section.Int("status", 0));
            rule.settings = section;
            model.faults.push_back(std::move(rule));
        }
        // Other sections belong to one simulator and are read from the Config directly.
    }
    return model;
}

std::vector<FaultRule> Model::FaultsFor(const std::string& library) const
{
    std::vector<FaultRule> out;
    for (const auto& f : faults)
        if (f.library == library) out.push_back(f);
    return out;
}

}  // namespace simcore
