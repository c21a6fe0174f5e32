// Hivemap: handles over Wirelink controls, each with the tree it learnt from its camera.
#include "zeb/res/Hivemap.h"

#include "res/ResourceTree.h"
#include "res/TextExchange.h"
#include "zeb/comm/Wirelink.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

using hivemap::Answer;
using hivemap::ResourceNode;
using hivemap::ResourceTree;

// One handle. The tree is replaced whole, never changed in place, so that a caller keeps the
// one it got while another thread refreshes. No lock is held during I/O: the control's own
// lock orders the exchanges, and a thread that holds the control may use the handle.
class Resources {
public:
    // Nothing is learnt at construction. The first Tree call, or a refresh, talks to the camera.
    explicit Resources(unsigned int control) : control_(control) {}

    unsigned int Control() const { return control_; }
    unsigned int AnswerTime() const { return answerTimeMs_; }
    void SetAnswerTime(unsigned int milliseconds) { answerTimeMs_ = milliseconds; }

    // The tree, learnt now when there is none yet.
    unsigned int Tree(std::shared_ptr<const ResourceTree>& tree)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tree = tree_;
        }
        // Learning runs outside the mutex. Two threads that both find no tree may each learn one,
        // and the one stored last is kept.
        return tree ? 0 : Learn(tree);
    }

    unsigned int Learn(std::shared_ptr<const ResourceTree>& tree)
    {
        // The camera's answer to "help?" is its command list. A failed exchange returns its status
        // and leaves any earlier tree in place.
        Answer answer = hivemap::Exchange(control_, "help?", answerTimeMs_);
        if (answer.status != 0) return answer.status;
        auto learnt = std::make_shared<const ResourceTree>(hivemap::ParseCommandList(answer.line));
        // A list with nothing readable or writable in it, for example prose only, is refused and
        // is not stored.
        if (learnt->ResourceCount() == 0) return kResNoResources;
        std::lock_guard<std::mutex> lock(mutex_);
        tree_ = learnt;
        tree = std::move(learnt);
        return 0;
    }

private:
    const unsigned int control_;
    // Atomic because SetAnswerTime may run while another thread is reading the value for an
    // exchange, and no lock guards it.
    std::atomic<unsigned int> answerTimeMs_{kResDefaultTimeoutMs};
    std::mutex mutex_;
    std::shared_ptr<const ResourceTree> tree_;
};

class Registry {
public:
    // A function-local static, so it is made on first use and from any thread.
    static Registry& Instance()
    {
        // Never destroyed: handles may be used while the process ends.
        static Registry* registry = new Registry();
        return *registry;
    }

    // Counting starts at 1, so 0 is never a handle, and resDestroy treats 0 as nothing to do.
    HivemapHandle Add(std::shared_ptr<Resources> resources)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Handles are never reused, so a stale one cannot reach another camera.
        const HivemapHandle handle = next_++;
        handles_.emplace(handle, std::move(resources));
        return handle;
    }

    // The shared_ptr keeps the Resources alive for this caller even if the handle is removed
    // meanwhile.
    std::shared_ptr<Resources> Find(HivemapHandle handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handles_.find(handle);
        return it == handles_.end() ? nullptr : it->second;
    }

    void Remove(HivemapHandle handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the registry's reference is dropped. Calls already running keep theirs until they
        // return.
        handles_.erase(handle);
    }

private:
    std::mutex mutex_;
    std::map<HivemapHandle, std::shared_ptr<Resources>> handles_;
    HivemapHandle next_ = 1;
};

// Copies `text` by the size rule of the header.
unsigned int CopyText(const std::string& text, char* buffer, unsigned int* size)
{
    // The size counts the terminating NUL. For "abc" with *size 3, needed is 4: *size becomes 4
    // and kResBufferTooSmall is returned, so a null buffer works as a size query. Callers check
    // that size is not null.
    const auto needed = static_cast<unsigned int>(text.size() + 1);
    const bool fits = buffer != nullptr && *size >= needed;
    *size = needed;
    if (!fits) return kResBufferTooSmall;
    std::memcpy(buffer, text.c_str(), needed);
    return 0;
}

unsigned int AccessOf(const ResourceNode& node)
{
    // A readable node that can be assigned gives kResReadable | kResWritable. A grouping node
    // gives 0.
    return (node.readable ? kResReadable : 0) | (node.write != ResourceNode::Write::None ? kResWritable : 0);
}

// The handle's resources, its tree and the node at `path`, each status checked on the way.
struct Lookup {
    std::shared_ptr<Resources> resources;
    std::shared_ptr<const ResourceTree> tree;
    const ResourceNode* node = nullptr;
    unsigned int status = 0;

    // Checks run in a fixed order: the handle, then the path, then the tree (which may mean a
    // first exchange with the camera), then the node. The path "" finds the root.
    Lookup(HivemapHandle handle, const char* path)
    {
        resources = Registry::Instance().Find(handle);
        if (!resources) {
            status = kResInvalidHandle;
        } else if (path == nullptr) {
            status = kResInvalidArgument;
        } else if ((status = resources->Tree(tree)) == 0) {
            node = tree->Find(path);
            if (node == nullptr) status = kResNoSuchResource;
        }
    }
};

// An answer "ERR" or "ERR <reason>" is the camera's refusal; a value such as "ERROR_NONE" is
// not.
unsigned int Checked(const Answer& answer)
{
    if (answer.status != 0) return answer.status;
    const std::string& line = answer.line;
    // "ERR", "ERR busy" and "ERR:busy" are refusals. A short line such as "ER" fails the
    // three-character compare and passes.
    const bool refused = line.compare(0, 3, "ERR") == 0 && (line.size() == 3 || line[3] == ' ' || line[3] == ':');
    return refused ? kResRefused : 0;
}

unsigned int Read(const Resources& resources, const ResourceNode& node, std::string& value)
{
    // Refused without any exchange. A readable node is queried as its path followed by "?", and
    // the answer line is the value.
    if (!node.readable) return kResNotReadable;
    Answer answer = hivemap::Exchange(resources.Control(), node.path + "?", resources.AnswerTime());
    if (unsigned int status = Checked(answer)) return status;
    value = std::move(answer.line);
    return 0;
}

// Depth-first: visit is called for each node before its children. The root itself is never
// visited.
void Walk(const Resources& resources, const ResourceTree& tree, std::size_t index, unsigned int depth, bool readValues,
          ResVisitFunction visit, void* context, unsigned int& stop)
{
    for (std::size_t child : tree.nodes[index].children) {
        // The visitor's nonzero return ends the whole walk. Checking it here, before each node,
        // also stops the recursion into children and every remaining sibling.
        if (stop != 0) return;
        const ResourceNode& node = tree.nodes[child];
        unsigned int status = 0;
        std::string value;
        const bool read = readValues && node.readable;
        if (read) status = Read(resources, node, value);
        // A failed read does not stop the walk: its status is passed on with a null value. Nodes
        // that are not read also get a null value.
        stop = visit(context, node.path.c_str(), node.name.c_str(), depth, AccessOf(node), status,
                     read && status == 0 ? value.c_str() : nullptr);
        Walk(resources, tree, child, depth + 1, readValues, visit, context, stop);
    }
}

}  // namespace

extern "C" {

unsigned int resOpen(HivemapHandle* handle, unsigned int control)
{
    if (handle == nullptr) return kResInvalidArgument;
    // Whether the control exists, without moving a byte.
    void* param = nullptr;
    // Used only to find out whether the control exists; the parameter is discarded. The tree is
    // not learnt until the first lookup or refresh.
    if (unsigned int status = commGetControlParam(control, &param)) return status;
    *handle = Registry::Instance().Add(std::make_shared<Resources>(control));
    return 0;
}

void resDestroy(HivemapHandle handle)
{
    if (handle != 0) Registry::Instance().Remove(handle);
}

unsigned int resRefresh(HivemapHandle handle)
{
    std::shared_ptr<Resources> resources = Registry::Instance().Find(handle);
    if (!resources) return kResInvalidHandle;
    std::shared_ptr<const ResourceTree> tree;
    // Learns again even when a tree exists. Callers holding the old tree keep it. On failure, the
    // old tree stays in use.
    return resources->Learn(tree);
}

unsigned int resGetChildCount(HivemapHandle handle, const char* path, unsigned int* count)
{
    if (count == nullptr) return kResInvalidArgument;
    Lookup found(handle, path);
    if (found.status != 0) return found.status;
    *count = static_cast<unsigned int>(found.node->children.size());
    return 0;
}

unsigned int resGetChildName(HivemapHandle handle, const char* path, unsigned int index, char* name, unsigned int* size)
{
    if (size == nullptr) return kResInvalidArgument;
    Lookup found(handle, path);
    if (found.status != 0) return found.status;
    // Children are in the order the camera listed them.
    if (index >= found.node->children.size()) return kResNoSuchResource;
    return CopyText(found.tree->nodes[found.node->children[index]].name, name, size);
}

unsigned int resGetAccess(HivemapHandle handle, const char* path, unsigned int* access)
{
    if (access == nullptr) return kResInvalidArgument;
    Lookup found(handle, path);
    if (found.status != 0) return found.status;
    *access = AccessOf(*found.node);
    return 0;
}

unsigned int resReadValue(HivemapHandle handle, const char* path, char* value, unsigned int* size)
{
    if (size == nullptr) return kResInvalidArgument;
    Lookup found(handle, path);
    if (found.status != 0) return found.status;
    std::string text;
    // Each call reads from the camera. A size query with a null buffer and the retry after it are
    // two reads, and the value may change between them.
    if (unsigned int status = Read(*found.resources, *found.node, text)) return status;
    return CopyText(text, value, size);
}

unsigned int resWriteValue(HivemapHandle handle, const char* path, const char* value)
{
    if (value == nullptr) return kResInvalidArgument;
    Lookup found(handle, path);
    if (found.status != 0) return found.status;
    const ResourceNode& node = *found.node;
    if (node.write == ResourceNode::Write::None) return kResNotWritable;
    // A line end would end the command early and send the rest as a command of its own.
    const std::size_t length = std::strlen(value);
    // Only 0x20 to 0x7E is accepted, so a tab is refused too. An empty value passes and is sent as
    // "path=" or "path ".
    if (length >= kResMaxValueSize) return kResBadValue;
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(value[i]) < 0x20 || static_cast<unsigned char>(value[i]) > 0x7E)
            return kResBadValue;
    // With "baud" as an assignment node and "9600" as the value, the command is "baud=9600". With
    // "echo" as an argument node and "hi", it is "echo hi".
    const char separator = node.write == ResourceNode::Write::Assign ? '=' : ' ';
    const std::string command = node.path + separator + value;
    return Checked(hivemap::Exchange(found.resources->Control(), command, found.resources->AnswerTime()));
}

unsigned int resSetTimeout(HivemapHandle handle, unsigned int milliseconds)
{
    std::shared_ptr<Resources> resources = Registry::Instance().Find(handle);
    if (!resources) return kResInvalidHandle;
    resources->SetAnswerTime(milliseconds);
    return 0;
}

unsigned int resWalk(HivemapHandle handle, bool readValues, ResVisitFunction visit, void* context)
{
    if (visit == nullptr) return kResInvalidArgument;
    // Looking up "" makes sure the tree is learnt and that the root exists.
    Lookup found(handle, "");
    if (found.status != 0) return found.status;
    unsigned int stop = 0;
    // Starting from the root, index 0, its children are reported at depth 1.
    Walk(*found.resources, *found.tree, 0, 1, readValues, visit, context, stop);
    // Returns the visitor's last nonzero value, or 0 when every node was visited.
    return stop;
}

const char* resStatusText(unsigned int status)
{
    // Both invalid-argument codes share one text. A value not listed here gives "unknown status".
    switch (status) {
        case 0:
            return "done";
        case 4:
            return "the transfer timed out";
        case 6:
            return "the write failed";
        case 7:
            return "the read failed";
        case 0xFFFFFFFFu:
            return "the control has no device";
        case kCommUnknownControl:
            return "no such communication control, or it is closed";
        case kCommNoFunction:
            return "the communication control cannot make this transfer";
        case kCommInvalidArgument:
            return "a required pointer is null";
        case kCommNotLocked:
            return "the control is not held by this thread";
        case kCommNoFreeId:
            return "no communication control id is left";
        case kResInvalidHandle:
            return "no such Hivemap handle, or it is destroyed";
        case kResInvalidArgument:
            return "a required pointer is null";
        case kResNoSuchResource:
            return "no resource has this path";
        case kResNotReadable:
            return "the resource cannot be read";
        case kResNotWritable:
            return "the resource cannot be written";
        case kResBufferTooSmall:
            return "the buffer is too small";
        case kResBadValue:
            return "the value is not one line of printable text";
        case kResNoAnswer:
            return "the camera did not answer";
        case kResBadAnswer:
            return "the camera's answer is not a line of text";
        case kResAnswerTooLong:
            return "the camera's answer is too long";
        case kResAnswerTooSlow:
            return "the camera's answer did not end in time";
        case kResRefused:
            return "the camera refused the command";
        case kResNoResources:
            return "the camera lists no resources";
        case kResIncompleteWrite:
            return "the control sent only part of the command";
        default:
            return "unknown status";
    }
}

}  // extern "C"
