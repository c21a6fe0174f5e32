// A camera's resource tree as the host's Hivemap library reads it over the device's control:
// shared by "camhost resources" and the viewer.
#pragma once

#include "zeb/res/Hivemap.h"

#include <string>
#include <vector>

namespace camhost {

struct ResourceNode {
    std::string path, name;
    unsigned int depth = 0;
    std::string access;  // "R", "W", "RW" or ""
    bool hasValue = false;
    std::string value;
    std::string readError;  // why a readable value could not be read
};

// Walks the tree, reading every readable value. Returns Hivemap's status of the walk (0 on
// success); the nodes met are in `nodes` either way.
unsigned int ReadResourceTree(HivemapHandle handle, std::vector<ResourceNode>& nodes);

}  // namespace camhost
