/*
 * Keeps a function-local list that each CommandRegistration object appends to during static
 * initialisation. Commands returns a copy of that list sorted by name with strcmp. FindCommand
 * searches the unsorted list for an exact name and returns a pointer into it, or null when no
 * command has that name.
 */
#include "Command.h"

#include <algorithm>
#include <cstring>

namespace camhost {

namespace {

// Filled during static initialisation, in whatever order the files' registrations run.
std::vector<Command>& Registry()
{
    static std::vector<Command> commands;
    return commands;
}

}  // namespace

CommandRegistration::CommandRegistration(const Command& command) { Registry().push_back(command); }

std::vector<Command> Commands()
{
    std::vector<Command> sorted = Registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    return sorted;
}

const Command* FindCommand(const std::string& name)
{
    for (const Command& c : Registry())
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace camhost
