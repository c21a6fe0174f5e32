// Reads a GenICam description (GenApi XML) into the node map. Whatever the map does not
// support is kept (unsupported node types as UnsupportedNode) and reported as a warning;
// only text that is not well-formed or not a GenICam description fails the load.
//
// This file holds the walk: the checks on the text and its root, the nodes it holds (the
// node created for each type, the elements every node may carry), then the references
// resolved and the feature order. What each node family's own elements mean is read in
// LoaderValues.cpp, LoaderRegisters.cpp and LoaderFormulas.cpp (LoaderBuilder.h).
#include "LoaderBuilder.h"

#include <cstring>
#include <string_view>

namespace zeb::cam::gic::nodemap {

namespace {

// Compares only the tail of `s`; the size check comes first so that `s.size() - suffix.size()`
// cannot wrap around when the suffix is longer than the text.
bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Mirrors rapidxml's grammar closely enough to measure how deeply elements nest before
// rapidxml (which recurses once per level) sees the text. Stops where rapidxml would
// report an error, since rapidxml goes no deeper than that point either.
class NestingScan {
public:
    // `text` holds `size` bytes and a NUL after them. Searches stay within them rather than
    // going through strstr and strchr, whose sanitizer checks measure the whole rest of the
    // text at every call.
    NestingScan(const char* text, size_t size) : p_(text), end_(text + size) {}

    // The position of the first element that nests deeper than `limit`, or null.
    const char* Find(int limit)
    {
        // `depth` counts the elements still open. For "<a><b/></a>", "<a" raises it to 1, "<b/>"
        // leaves it at 1, and "</a>" brings it back to 0; with a limit of 1, "<a><b>" reaches 2
        // and the position of "<b" is returned.
        int depth = 0;
        // The NUL after the text ends the scan, so the loop needs no separate bound.
        while (*p_ != 0) {
            if (*p_ != '<') {
                ++p_;
                continue;
            }
            // Remembers the '<' so that the position reported for a too-deep element is its
            // opening bracket, which `Describe` turns into a line and column.
            const char* start = p_++;
            if (*p_ == '/') {
                // A closing tag never takes the depth below 0, so a stray closing tag cannot
                // offset later opening tags.
                if (depth > 0) --depth;
                if (!SkipPast(">")) return nullptr;
            } else if (*p_ == '?') {
                if (!SkipPast("?>")) return nullptr;
            } else if (*p_ == '!') {
                if (!Markup()) return nullptr;
            } else {
                // `Element` returns 1, 0 or -1; -1 means rapidxml would reject the text here, so
                // the scan stops without a finding and leaves the error to the parser.
                int opened = Element();
                if (opened < 0) return nullptr;
                depth += opened;
                // The check comes after adding, so the first element at depth `limit + 1` is the
                // one reported.
                if (depth > limit) return start;
            }
        }
        return nullptr;
    }

private:
    // The four whitespace characters that XML allows between tokens.
    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Moves `p_` past the first occurrence of `token` at or after it, searching only up to `end_`.
    // For "/a>rest" and token ">", the match is at offset 2, so `p_` moves by 3 to "rest". On
    // failure `p_` is left unchanged, and the caller ends the scan because the construct is
    // unterminated.
    bool SkipPast(const char* token)
    {
        const std::string_view rest(p_, static_cast<size_t>(end_ - p_));
        const size_t found = rest.find(token);
        if (found == std::string_view::npos) return false;
        p_ += found + std::strlen(token);
        return true;
    }

    // Called with `p_` on the '!' after '<'. Comments and CDATA end only at their own terminators,
    // so a '<' inside them is never taken for an element.
    bool Markup()
    {
        if (std::strncmp(p_, "!--", 3) == 0) return SkipPast("-->");
        if (std::strncmp(p_, "![CDATA[", 8) == 0) return SkipPast("]]>");
        // The keyword must be followed by a blank; adding 9 skips "!DOCTYPE" together with that
        // blank.
        if (std::strncmp(p_, "!DOCTYPE", 8) == 0 && Blank(p_[8])) {
            p_ += 9;
            while (*p_ != '>') {
                if (*p_ == 0) return false;
                // An internal subset in brackets may hold '>' and nested brackets. `d` counts the
                // open brackets, so in "[<!ENTITY x 'y'>]" the '>' does not end the declaration;
                // only the ']' that brings `d` back to 0 does.
                if (*p_ == '[') {
                    int d = 1;
                    ++p_;
                    while (d > 0) {
                        if (*p_ == 0) return false;
                        if (*p_ == '[')
                            ++d;
                        else if (*p_ == ']')
                            --d;
                        ++p_;
                    }
                    continue;
                }
                ++p_;
            }
            // Steps past the '>' that closes the declaration.
            ++p_;
            return true;
        }
        // Any other "<!" construct ends at the next '>'.
        return SkipPast(">");
    }

    // 1 when the element stays open, 0 when it closes itself, -1 where rapidxml stops.
    int Element()
    {
        // Called with `p_` just past '<'. The element name runs until a blank, '/', '>', '?' or
        // the NUL; an empty name, as in "<>" or "< a", is where rapidxml stops.
        const char* name = p_;
        while (*p_ != 0 && !Blank(*p_) && *p_ != '/' && *p_ != '>' && *p_ != '?')
            ++p_;
        if (p_ == name) return -1;
        // Each pass skips blanks and then finds a '>' (the element stays open), a "/>" (it closes
        // itself) or an attribute.
        for (;;) {
            while (Blank(*p_))
                ++p_;
            if (*p_ == '>') {
                ++p_;
                return 1;
            }
            // A '/' that is not directly followed by '>' ends the scan.
            if (*p_ == '/') return p_[1] == '>' ? (p_ += 2, 0) : -1;
            // attribute: name = quoted value
            const char* attr = p_;
            // The attribute name stops at a blank or at any of "/<>=?!"; strchr also matches the
            // NUL, so the end of the text stops it too.
            while (*p_ != 0 && !Blank(*p_) && std::strchr("/<>=?!", *p_) == nullptr)
                ++p_;
            if (p_ == attr) return -1;
            while (Blank(*p_))
                ++p_;
            // An attribute without '=' ends the scan.
            if (*p_ != '=') return -1;
            ++p_;
            while (Blank(*p_))
                ++p_;
            char quote = *p_;
            if (quote != '"' && quote != '\'') return -1;
            // Looks for the matching quote after the opening one, within the text. For "'ab' >",
            // `end` is 2, and `p_ += end + 2` moves past the opening quote, the value and the
            // closing quote to " >".
            const size_t end = std::string_view(p_ + 1, static_cast<size_t>(end_ - p_ - 1)).find(quote);
            if (end == std::string_view::npos) return -1;
            p_ += end + 2;
        }
    }

    // The scan position, advanced by every helper; `end_` points at the NUL.
    const char* p_;
    const char* end_;
};

}  // namespace

// Built once, on the first call. `Element` consults it only after the common and family readers
// have declined, so a name listed here that a family does read still takes effect for that family.
const std::set<std::string>& IgnoredElements()
{
    static const std::set<std::string> names = {
        "Extension", "ToolTip",        "Description",     "DisplayName",      "Visibility",
        "DocuURL",   "IsDeprecated",   "EventID",         "pBlockPolling",    "pError",
        "pAlias",    "pCastAlias",     "Streamable",      "pInvalidator",     "pSelected",
        "Unit",      "Representation", "DisplayNotation", "DisplayPrecision", "Slope",
        "IsLinear",  "Cachable",       "PollingTime",     "CacheChunkData",   "InputDirection"};
    return names;
}

// An empty Name gets a warning naming the element type. On a repeated Name the first node keeps
// it, and the later element is dropped together with all its children; for example, a second
// <Integer Name="Gain"> is ignored.
bool NodeMap::Builder::NameUsable(const XmlNode* e, const std::string& type, const std::string& name)
{
    if (name.empty()) {
        Warn(e, "<" + Excerpt(type) + "> without a Name; ignored");
        return false;
    }
    if (map.byName_.count(name) != 0) {
        Warn(e, "a second node named " + Quoted(name) + "; ignored");
        return false;
    }
    return true;
}

// Only element children count. <Group> is entered recursively and creates no node, so its nodes
// land flat in the map; the recursion depth is bounded by the nesting scan that runs before
// parsing. StructReg expands into several nodes of its own.
void NodeMap::Builder::Nodes(const XmlNode* parent)
{
    for (const XmlNode* e = parent->first_node(); e != nullptr; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element) continue;
        std::string type = Name(e);
        if (type == "Group") {
            Nodes(e);
            continue;
        }
        if (type == "StructReg") {
            StructReg(e);
            continue;
        }
        std::string name = Attr(e, "Name");
        if (NameUsable(e, type, name)) Create(e, type, name, true);
    }
}

// The type is found by a linear search over `kinds`; any other type stays `Unsupported`. The four
// formula types share FormulaNode and differ only in `kind`. When `named` is false, `Add` creates
// the node but does not enter it in `byName_`.
Node* NodeMap::Builder::Create(const XmlNode* e, const std::string& type, const std::string& name, bool named)
{
    static const std::pair<const char*, Kind> kinds[] = {{"Category", Kind::Category},
                                                         {"Integer", Kind::Integer},
                                                         {"IntReg", Kind::IntReg},
                                                         {"MaskedIntReg", Kind::MaskedIntReg},
                                                         {"Register", Kind::Register},
                                                         {"StringReg", Kind::StringReg},
                                                         {"String", Kind::String},
                                                         {"Float", Kind::Float},
                                                         {"FloatReg", Kind::FloatReg},
                                                         {"Boolean", Kind::Boolean},
                                                         {"Command", Kind::Command},
                                                         {"Enumeration", Kind::Enumeration},
                                                         {"Port", Kind::Port},
                                                         {"Converter", Kind::Converter},
                                                         {"IntConverter", Kind::IntConverter},
                                                         {"SwissKnife", Kind::SwissKnife},
                                                         {"IntSwissKnife", Kind::IntSwissKnife}};
    Kind kind = Kind::Unsupported;
    // The loop does not break, but the type names are distinct, so at most one entry matches.
    for (const auto& k : kinds)
        if (type == k.first) kind = k.second;
    Node* node = nullptr;
    switch (kind) {
        case Kind::Category:
            node = Add<CategoryNode>(e, named, kind, name);
            break;
        case Kind::Integer:
            node = Add<IntegerNode>(e, named, kind, name);
            break;
        case Kind::IntReg:
            node = Add<IntRegNode>(e, named, kind, name);
            break;
        case Kind::MaskedIntReg:
            node = Add<MaskedIntRegNode>(e, named, kind, name);
            break;
        case Kind::Register:
            node = Add<RegisterNode>(e, named, kind, name);
            break;
        case Kind::StringReg:
            node = Add<StringRegNode>(e, named, kind, name);
            break;
        case Kind::String:
            node = Add<StringNode>(e, named, kind, name);
            break;
        case Kind::Float:
            node = Add<FloatNode>(e, named, kind, name);
            break;
        case Kind::FloatReg:
            node = Add<FloatRegNode>(e, named, kind, name);
            break;
        case Kind::Boolean:
            node = Add<BooleanNode>(e, named, kind, name);
            break;
        case Kind::Command:
            node = Add<CommandNode>(e, named, kind, name);
            break;
        case Kind::Enumeration:
            node = Add<EnumerationNode>(e, named, kind, name);
            break;
        case Kind::Port:
            node = Add<PortNode>(e, named, kind, name);
            break;
        case Kind::Converter:
        case Kind::IntConverter:
        case Kind::SwissKnife:
        case Kind::IntSwissKnife:
            node = Add<FormulaNode>(e, named, kind, name);
            break;
        // An unsupported node is returned at once: its children are never read and `Finish` is not
        // run on it.
        case Kind::Unsupported:
            Warn(e, "node " + Quoted(name) + ": node type <" + Excerpt(type) +
                        "> is not supported; kept without function");
            return Add<UnsupportedNode>(e, named, type, name);
    }
    for (const XmlNode* c = e->first_node(); c != nullptr; c = c->next_sibling())
        if (c->type() == rapidxml::node_element) Element(*node, c);
    // Runs after every child has been read, so the checks see all of a node's elements whatever
    // their order in the text.
    Finish(*node, e);
    return node;
}

// The order is the common elements, then the node family's own, then the ignored list, and only
// then a warning, with the element name cut to its excerpt.
void NodeMap::Builder::Element(Node& n, const XmlNode* c)
{
    std::string el = Name(c);
    if (Common(n, c, el) || Specific(n, c, el)) return;
    if (IgnoredElements().count(el) != 0) return;
    Warn(c, "node " + Quoted(n.name()) + ": element <" + Excerpt(el) + "> is not supported; ignored");
}

// The references are stored by name only; `Resolve` binds them once all nodes exist. A repeated
// element overwrites the earlier value.
bool NodeMap::Builder::Common(Node& n, const XmlNode* c, const std::string& el)
{
    if (el == "pIsImplemented")
        n.isImplemented = RefOf(c);
    else if (el == "pIsAvailable")
        n.isAvailable = RefOf(c);
    else if (el == "pIsLocked")
        n.isLocked = RefOf(c);
    else if (el == "ImposedAccessMode")
        AccessOf(c, n.name(), n.imposed);
    else
        return false;
    return true;
}

// The first cast that succeeds decides which reader gets the element. A node whose class matches
// none of these has no elements of its own here, so all but the common ones go to the ignored list
// or a warning.
bool NodeMap::Builder::Specific(Node& n, const XmlNode* c, const std::string& el)
{
    if (auto* x = dynamic_cast<CategoryNode*>(&n)) return CategoryElement(*x, c, el);
    if (auto* x = dynamic_cast<IntegerNode*>(&n)) return IntegerElement(*x, c, el);
    if (auto* x = dynamic_cast<FloatNode*>(&n)) return FloatElement(*x, c, el);
    if (auto* x = dynamic_cast<StringNode*>(&n)) return StringElement(*x, c, el);
    if (auto* x = dynamic_cast<BooleanNode*>(&n)) return BooleanElement(*x, c, el);
    if (auto* x = dynamic_cast<CommandNode*>(&n)) return CommandElement(*x, c, el);
    if (auto* x = dynamic_cast<EnumerationNode*>(&n)) return EnumerationElement(*x, c, el);
    if (auto* x = dynamic_cast<PortNode*>(&n)) return PortElement(*x, c, el);
    if (auto* x = dynamic_cast<RegisterNode*>(&n)) return RegisterElement(*x, c, el);
    if (auto* x = dynamic_cast<FormulaNode*>(&n)) return FormulaElement(*x, c, el);
    return false;
}

// Only formula nodes have checks at this point.
void NodeMap::Builder::Finish(Node& n, const XmlNode* e)
{
    if (auto* f = dynamic_cast<FormulaNode*>(&n)) FormulaChecks(*f, e);
}

// Runs after every node has been created, so a reference to a node defined later in the text
// resolves as well. References that are absent or already bound are skipped. An unknown name
// leaves `r.node` null and is reported at the referring node's line.
void NodeMap::Builder::Resolve()
{
    for (auto& node : map.nodes_) {
        Node& n = *node;
        n.ForEachRef([&](Ref& r) {
            if (!r.Present() || r.node != nullptr) return;
            auto it = map.byName_.find(r.Name());
            if (it != map.byName_.end())
                r.node = it->second;
            else
                Warn(n.line, "node " + Quoted(n.name()) + " refers to unknown node " + Quoted(r.Name()));
        });
    }
}

// With a Root category the result is a depth-first preorder of its tree. For Root → {A → {X}, Y}
// it is A, X, Y; Root itself is marked seen but never added. Without one, the result is each node
// that owns its entry in `byName_`, in creation order.
void NodeMap::Builder::Features()
{
    auto root = map.byName_.find("Root");
    auto* rootCategory = root != map.byName_.end() ? dynamic_cast<CategoryNode*>(root->second) : nullptr;
    if (rootCategory == nullptr) {
        for (auto& node : map.nodes_) {
            auto named = map.byName_.find(node->name());
            if (named != map.byName_.end() && named->second == node.get()) map.features_.push_back(node.get());
        }
        return;
    }
    std::set<const Node*> seen{rootCategory};
    // Depth-first without recursion: categories may nest without bound.
    std::vector<std::pair<CategoryNode*, size_t>> stack{{rootCategory, 0}};
    while (!stack.empty()) {
        // `top` refers into `stack` and is used only before `emplace_back`, which may reallocate
        // the vector.
        auto& top = stack.back();
        if (top.second >= top.first->features.size()) {
            stack.pop_back();
            continue;
        }
        Node* n = top.first->features[top.second++].node;
        // Unresolved references are skipped. The `seen` set keeps a node that several categories
        // list at its first place, and it stops cycles between categories.
        if (n == nullptr || !seen.insert(n).second) continue;
        map.features_.push_back(n);
        // A category is pushed right after being added itself, so its own features follow it
        // directly.
        if (auto* c = dynamic_cast<CategoryNode*>(n)) stack.emplace_back(c, 0);
    }
}

// The root is the first element child of the document, so a declaration or comment before it is
// skipped. Each `Reject` throws, so a description that fails a check is never walked.
void NodeMap::Builder::Document(const XmlNode* doc)
{
    const XmlNode* root = doc->first_node();
    while (root != nullptr && root->type() != rapidxml::node_element)
        root = root->next_sibling();
    // `Reject` does not return, so `root` is non-null from here on.
    if (root == nullptr) Reject("is not a GenICam description: it holds no element");
    const std::string where = " (" + Describe(root->name()) + ")";
    if (Name(root) != "RegisterDescription")
        Reject("is not a GenICam description: its root element is <" + Name(root) + ">, not <RegisterDescription>" +
               where);
    std::string ns = Attr(root, "xmlns");
    const std::string prefix = "http://www.genicam.org/GenApi/Version_";
    if (!ns.empty()) {
        if (ns.compare(0, prefix.size(), prefix) != 0)
            Reject("is not a GenICam description: its namespace is '" + ns + "'" + where);
        // The part after the prefix; ".../Version_1_1" gives "1_1". An empty xmlns skips this
        // check entirely.
        std::string version = ns.substr(prefix.size());
        if (version != "1_0" && version != "1_1")
            Reject("uses GenApi schema version " + version + ", which is not supported (1_0 and 1_1 are)" + where);
    }
    std::string major = Attr(root, "SchemaMajorVersion");
    // Compared after trimming, so " 1 " is accepted; an absent attribute is accepted as well.
    if (!major.empty() && Trim(major) != "1")
        Reject("uses GenApi schema major version " + major + ", which is not supported (1 is)" + where);
    // The order matters: references resolve only once every node exists, the feature tree needs
    // resolved references, and the count of unkept warnings comes last so that it includes the
    // warnings of every earlier step.
    Nodes(root);
    Resolve();
    Features();
    CountUnkeptWarnings();
}

// Rejects a missing text and zipped input, copies the text into a buffer for rapidxml, checks the
// nesting depth, parses, and walks the result. Every failure throws, and the partly built map is
// then freed by its unique_ptr.
std::unique_ptr<NodeMap> NodeMap::Load(const char* text, const std::string& fileName)
{
    if (text == nullptr) throw Error("'" + fileName + "': no description text");
    // Constructed from a C string, so the text ends at its first NUL.
    std::string original(text);
    // Zipped input is recognised by a ".zip" file name in any letter case, or by the ZIP local
    // file header at the start. A text shorter than 4 bytes simply fails that comparison.
    if (EndsWith(Lower(fileName), ".zip") || original.compare(0, 4, "PK\x03\x04") == 0)
        throw Error("'" + fileName + "' is a zipped description; only plain XML descriptions can be loaded");

    std::unique_ptr<NodeMap> map(new NodeMap());
    // rapidxml parses in place and writes into the text, so it gets a NUL-terminated copy, and
    // `original` stays intact for line numbers.
    std::vector<char> buffer(original.begin(), original.end());
    buffer.push_back('\0');
    Builder b(*map, fileName, original, buffer);

    // Runs before parsing because rapidxml recurses once per nesting level; the size passed
    // excludes the added NUL.
    if (const char* deep = NestingScan(buffer.data(), original.size()).Find(kMaxXmlNesting))
        b.Reject("is not a usable description: elements nest more than " + std::to_string(kMaxXmlNesting) + " deep (" +
                 b.Describe(deep) + ")");

    // The document holds a sizeable memory pool; keep it off the caller's stack.
    auto doc = std::make_unique<rapidxml::xml_document<char>>();
    try {
        // With this flag, a closing tag whose name does not match the open element is a parse
        // error.
        doc->parse<rapidxml::parse_validate_closing_tags>(buffer.data());
    } catch (const rapidxml::parse_error& e) {
        b.Reject("is not well-formed XML: " + std::string(e.what()) + " (" + b.Describe(e.where<char>()) + ")");
    }
    // The map is returned only when the walk completes; a `Reject` inside it throws and releases
    // the map.
    b.Document(doc.get());
    return map;
}

}  // namespace zeb::cam::gic::nodemap
