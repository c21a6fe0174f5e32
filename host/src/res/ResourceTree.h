// The tree of a text-command camera's resources, learnt from the camera's list of commands
// (its answer to "help?"). Pure data: no I/O, so that hostile lists can be tried alone.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hivemap {

struct ResourceNode {
    enum class Write {
        None,
        Assign,    // "name=value"
        Argument,  // "name value"
    };

    std::string name;       // the last part of the path
    std::string path;       // the command name; "" for the root
    bool readable = false;  // "name?"
    Write write = Write::None;
    std::vector<std::size_t> children;  // indices into ResourceTree::nodes, in listed order
};

struct ResourceTree {
    std::vector<ResourceNode> nodes;  // [0] is the root
    std::map<std::string, std::size_t, std::less<>> byPath;

    // The node at `path`, or null.
    const ResourceNode* Find(std::string_view path) const;
    // Resources, the root and grouping nodes not counted.
    std::size_t ResourceCount() const;
};

// Reads a command list such as "Commands: id? temp? baud? baud=<rate> echo <text>". Words are
// separated by blanks, tabs, commas or semicolons; "name?" is readable, "name=..." writable by
// assignment, a bare name followed by a "<...>" placeholder writable with an argument. A name
// is one or more dot-separated parts of letters, digits, '_' and '-', at most kMaxNameLength
// long; anything else (a "Label:", prose, garbage) is skipped. At most kMaxNodes nodes.
ResourceTree ParseCommandList(std::string_view list);

constexpr std::size_t kMaxNameLength = 128;
constexpr std::size_t kMaxNodes = 4096;

}  // namespace hivemap
