/*
 * Turns a camera's command list into a tree held as a flat vector of nodes linked by index, plus a
 * map from path to index. The list is split into words, and each word is classified as readable,
 * assignable or argument-taking. Names that fail IsName are dropped. Ensure creates each missing
 * group above a name, so "cam.exp.time" also yields "cam" and "cam.exp". Node 0 is the root, with
 * path "".
 */
#include "res/ResourceTree.h"

namespace hivemap {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// One or more dot-separated non-empty parts of name characters.
bool IsName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '.' || name.back() == '.') return false;
    char previous = '\0';
    for (char c : name) {
        // "a.b" passes. "a..b" fails here on the second dot; ".a" and "a." failed on the check
        // above.
        if (c == '.' ? previous == '.' : !IsNameChar(c)) return false;
        previous = c;
    }
    return true;
}

std::vector<std::string_view> Words(std::string_view list)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // Runs of separators collapse, so no word is ever empty.
    while (i < list.size()) {
        while (i < list.size() && IsSeparator(list[i]))
            ++i;
        std::size_t start = i;
        while (i < list.size() && !IsSeparator(list[i]))
            ++i;
        if (i > start) words.push_back(list.substr(start, i - start));
    }
    return words;
}

// The node at `path`, made with the groups above it when missing; null when the tree is full.
ResourceNode* Ensure(ResourceTree& tree, std::string_view path)
{
    if (auto it = tree.byPath.find(path); it != tree.byPath.end()) return &tree.nodes[it->second];
    std::size_t dot = path.rfind('.');
    std::size_t parent = 0;
    if (dot != std::string_view::npos) {
        // Ancestors are made first, so a parent always has a lower index than its children.
        ResourceNode* above = Ensure(tree, path.substr(0, dot));
        if (above == nullptr) return nullptr;
        parent = static_cast<std::size_t>(above - tree.nodes.data());
    }
    // The limit is checked after the ancestors are made. When only the node itself does not fit,
    // its groups stay in the tree with no resource under them.
    if (tree.nodes.size() >= kMaxNodes) return nullptr;
    ResourceNode node;
    node.path = std::string(path);
    node.name = std::string(dot == std::string_view::npos ? path : path.substr(dot + 1));
    const std::size_t index = tree.nodes.size();
    tree.nodes.push_back(std::move(node));  // may move the nodes: indices only from here
    tree.nodes[parent].children.push_back(index);
    // The map keeps its own copy of the path as its key, so a later reallocation of nodes does not
    // affect it.
    tree.byPath.emplace(tree.nodes[index].path, index);
    return &tree.nodes[index];
}

}  // namespace

const ResourceNode* ResourceTree::Find(std::string_view path) const
{
    auto it = byPath.find(path);
    return it == byPath.end() ? nullptr : &nodes[it->second];
}

std::size_t ResourceTree::ResourceCount() const
{
    std::size_t count = 0;
    for (const auto& node : nodes)
        if (node.readable || node.write != ResourceNode::Write::None) ++count;
    return count;
}

ResourceTree ParseCommandList(std::string_view list)
{
    ResourceTree tree;
    tree.nodes.emplace_back();
    // The root goes in first, so the empty path maps to index 0.
    tree.nodes.reserve(64);
    tree.byPath.emplace("", 0);

    const std::vector<std::string_view> words = Words(list);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view word = words[i];
        std::string_view name;
        ResourceNode::Write write = ResourceNode::Write::None;
        bool readable = false;
        // The size check keeps a lone "?" from becoming a readable empty name. "id?" gives "id",
        // readable. "baud=<rate>" gives "baud" with assignment. "Commands:" matches no case, is
        // left empty and is skipped.
        if (word.size() > 1 && word.back() == '?') {
            name = word.substr(0, word.size() - 1);
            readable = true;
        } else if (std::size_t equals = word.find('='); equals != std::string_view::npos) {
            name = word.substr(0, equals);
            write = ResourceNode::Write::Assign;
        } else if (i + 1 < words.size() && words[i + 1].front() == '<') {
            name = word;
            write = ResourceNode::Write::Argument;
        }
        if (!IsName(name)) continue;
        ResourceNode* node = Ensure(tree, name);
        // A full tree ends the parse, and the rest of the list is ignored.
        if (node == nullptr) break;
        // Repeated names merge: "baud?" followed by "baud=<rate>" leaves one node that is both
        // readable and assignable. A word with no write kind never clears an earlier one.
        node->readable = node->readable || readable;
        // An assignment wins over an argument when a camera lists both.
        if (write == ResourceNode::Write::Assign || node->write == ResourceNode::Write::None) node->write = write;
    }
    return tree;
}

}  // namespace hivemap
