/*
 * Turns Hivemap's resource walk into a list of ResourceNode. ReadResourceTree clears the list and
 * hands it to resWalk as the context pointer. resWalk calls AddNode once for each node, and
 * AddNode appends one filled node.
 */
#include "ResourceTree.h"

namespace camhost {

namespace {

const char* AccessText(unsigned int access)
{
    // Only the readable and writable bits are looked at; with neither set the access text is
    // empty.
    switch (access & (kResReadable | kResWritable)) {
        case kResReadable:
            return "R";
        case kResWritable:
            return "W";
        case kResReadable | kResWritable:
            return "RW";
        default:
            return "";
    }
}

unsigned int AddNode(void* context, const char* path, const char* name, unsigned int depth, unsigned int access,
                     unsigned int status, const char* value)
{
    ResourceNode node;
    node.path = path != nullptr ? path : "";
    node.name = name != nullptr ? name : "";
    node.depth = depth;
    node.access = AccessText(access);
    // A value that was delivered always wins. A read error is recorded only for a readable node
    // with a nonzero status; otherwise the node has neither.
    if (value != nullptr) {
        node.hasValue = true;
        node.value = value;
    } else if ((access & kResReadable) != 0 && status != 0) {
        node.readError = resStatusText(status);
    }
    static_cast<std::vector<ResourceNode>*>(context)->push_back(std::move(node));
    return 0;
}

}  // namespace

unsigned int ReadResourceTree(HivemapHandle handle, std::vector<ResourceNode>& nodes)
{
    // Clearing first means the list holds only the nodes of this walk, even when the walk stops
    // early.
    nodes.clear();
    return resWalk(handle, true, AddNode, &nodes);
}

}  // namespace camhost
