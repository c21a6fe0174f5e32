// camhost interfaces: what the plug-in registered, with each interface's fields and the
// parameter table of its device records.
#include "Command.h"
#include "Session.h"

#include "zeb/cam/DeviceInfo.h"
#include "zeb/cam/Interface.h"

#include <cstdio>
#include <string>

namespace camhost {

namespace {

// A value as a user would type it: texts quoted, enumerations as their choice and value.
std::string Show(const zeb::CVariant& v)
{
    // Empty variants print "(none)" so that a missing value stands apart from an empty text, which
    // prints as "". Enumerations show their choice text and then the number getEnumValue gives: a
    // choice "X" whose value is 2 prints as "X" (2), with the quotes.
    switch (v.type()) {
        case zeb::CVariant::eEmpty:
            return "(none)";
        case zeb::CVariant::eString:
            return "\"" + std::string(v.ToString().c_str()) + "\"";
        case zeb::CVariant::eEnum:
            return "\"" + std::string(v.ToString().c_str()) + "\" (" + std::to_string(v.getEnumValue()) + ")";
        default:
            // Every other type falls back to the variant's own text, unquoted, so numbers and
            // flags read as they would be typed.
            return v.ToString().c_str();
    }
}

void PrintParameters(const zeb::cam::CParameters& parameters)
{
    // The count comes first; entries are indexed from 0 but numbered from 1 in the output.
    std::printf("  parameters (%u):\n", parameters.count());
    for (unsigned int i = 0; i < parameters.count(); ++i) {
        const zeb::cam::CParameters::CEntry& e = parameters.at(i);
        std::printf("    %u. %s\n", i + 1, e.key().c_str());
        std::printf("       display name:  %s\n", e.displayName().c_str());
        std::printf("       description:   %s\n", e.description().c_str());
        std::printf("       edit level:    %d (%s)\n", static_cast<int>(e.editLevel()),
                    zeb::cam::EditLevelToString(e.editLevel()));
        // The type shown is the type of the current value, not of the default.
        std::printf("       type:          %s\n", zeb::VariantTypeName(e.value().type()));
        std::printf("       default:       %s\n", Show(e.defaultValue()).c_str());
        // An entry whose isSet is false still shows the value it holds, with " (not set)" after
        // it.
        std::printf("       value:         %s%s\n", Show(e.value()).c_str(), e.isSet ? "" : " (not set)");
        const zeb::CVariant& v = e.value();
        // Only enumerations get a choices line. Each choice prints as text = value, followed by a
        // comma unless it is the last. Any choice whose value equals the current getEnumValue is
        // marked " *", so two choices that share that value are both marked.
        if (v.isEnum()) {
            std::printf("       choices:      ");
            for (unsigned int c = 0; c < v.enumCount(); ++c)
                std::printf(" \"%s\" = %lld%s%s", v.enumText(c).c_str(), v.enumValue(c),
                            v.enumValue(c) == v.getEnumValue() ? " *" : "", c + 1 < v.enumCount() ? "," : "");
            std::printf("\n");
        }
    }
}

int RunInterfaces(Session& session, const std::vector<std::string>& arguments)
{
    // Any argument is a usage error, reported before the plug-in is touched.
    if (!arguments.empty()) {
        std::fprintf(stderr, "camhost: interfaces takes no arguments\n");
        return kExitUsage;
    }
    // The path and the init result are printed before registration is required, so they appear
    // even when RequireRegistration fails.
    std::printf("plug-in: %s\n", session.pluginPath().c_str());
    std::printf("zebInitPlugin: %s\n", session.initResult() ? "true" : "false");
    if (!session.RequireRegistration()) return kExitFailure;

    int result = kExitOk;
    const auto& names = session.interfaces();
    for (std::size_t n = 0; n < names.size(); ++n) {
        std::printf("\ninterface %zu of %zu: %s\n", n + 1, names.size(), names[n].c_str());
        // An interface that cannot be created keeps its header line and marks the run as failed.
        // The loop then goes on, so the remaining interfaces are still shown.
        zeb::TSharedPtr<zeb::cam::IInterface> object = session.CreateInterface(names[n]);
        if (!object) {
            result = kExitFailure;
            continue;
        }
        std::printf("  category:        %s\n", object->category.c_str());
        std::printf("  name:            %s\n", object->name.c_str());
        std::printf("  display name:    %s\n", object->displayName.c_str());
        std::printf("  description:     %s\n", object->description.c_str());
        std::printf("  bus type:        %s\n", object->busType.c_str());
        std::printf("  order:           %u\n", object->order);
        std::printf("  flagA:           %s\n", object->flagA ? "true" : "false");
        std::printf("  flagB:           %s\n", object->flagB ? "true" : "false");
        // The interface's deviceInfo is printed as the device record template, ending with its
        // full parameter table.
        const zeb::cam::SDeviceInfo& info = object->deviceInfo;
        std::printf("  device template:\n");
        std::printf("    interface name:  %s\n", info.interfaceName.c_str());
        std::printf("    name:            %s\n", info.name.c_str());
        std::printf("    bus type:        %s\n", info.busType.c_str());
        std::printf("    connection type: %s\n", info.connectionType.c_str());
        PrintParameters(info.parameters);
    }
    // kExitFailure if any interface could not be created, otherwise kExitOk.
    return result;
}

const CommandRegistration kInterfaces{{
    "interfaces",
    "",
    "Shows the interfaces the plug-in registered, with their fields and parameter tables.",
    RunInterfaces,
    "For each interface: its category, names, description, bus type, order and flags,\n"
    "its device record template, and every parameter of the record (key, display name,\n"
    "description, edit level, type, default, current value and, for enumerations, the\n"
    "choices with their values; * marks the current one).",
}};

}  // namespace

}  // namespace camhost
