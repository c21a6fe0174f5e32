// Reads a GenICam description (GenApi XML) into the node map. Whatever the map does not
// support is kept (unsupported node types as UnsupportedNode) and reported as a warning;
// only text that is not well-formed or not a GenICam description fails the load.
#include "Nodes.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

namespace zeb::cam::gic::nodemap {

using XmlNode = rapidxml::xml_node<char>;

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// At most the first 64 bytes of a text from the description, for warnings: a hostile
// description may hold names and values of any length.
std::string Excerpt(const std::string& s)
{
    constexpr size_t kShown = 64;
    if (s.size() <= kShown) return s;
    return s.substr(0, kShown) + "... (" + std::to_string(s.size()) + " bytes)";
}

std::string Quoted(const std::string& s) { return "'" + Excerpt(s) + "'"; }

bool EndsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Elements that carry presentation or caching hints only: accepted without effect.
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
        int depth = 0;
        while (*p_ != 0) {
            if (*p_ != '<') {
                ++p_;
                continue;
            }
            const char* start = p_++;
            if (*p_ == '/') {
                if (depth > 0) --depth;
                if (!SkipPast(">")) return nullptr;
            } else if (*p_ == '?') {
                if (!SkipPast("?>")) return nullptr;
            } else if (*p_ == '!') {
                if (!Markup()) return nullptr;
            } else {
                int opened = Element();
                if (opened < 0) return nullptr;
                depth += opened;
                if (depth > limit) return start;
            }
        }
        return nullptr;
    }

private:
    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool SkipPast(const char* token)
    {
        const std::string_view rest(p_, static_cast<size_t>(end_ - p_));
        const size_t found = rest.find(token);
        if (found == std::string_view::npos) return false;
        p_ += found + std::strlen(token);
        return true;
    }

    bool Markup()
    {
        if (std::strncmp(p_, "!--", 3) == 0) return SkipPast("-->");
        if (std::strncmp(p_, "![CDATA[", 8) == 0) return SkipPast("]]>");
        if (std::strncmp(p_, "!DOCTYPE", 8) == 0 && Blank(p_[8])) {
            p_ += 9;
            while (*p_ != '>') {
                if (*p_ == 0) return false;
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
            ++p_;
            return true;
        }
        return SkipPast(">");
    }

    // 1 when the element stays open, 0 when it closes itself, -1 where rapidxml stops.
    int Element()
    {
        const char* name = p_;
        while (*p_ != 0 && !Blank(*p_) && *p_ != '/' && *p_ != '>' && *p_ != '?')
            ++p_;
        if (p_ == name) return -1;
        for (;;) {
            while (Blank(*p_))
                ++p_;
            if (*p_ == '>') {
                ++p_;
                return 1;
            }
            if (*p_ == '/') return p_[1] == '>' ? (p_ += 2, 0) : -1;
            // attribute: name = quoted value
            const char* attr = p_;
            while (*p_ != 0 && !Blank(*p_) && std::strchr("/<>=?!", *p_) == nullptr)
                ++p_;
            if (p_ == attr) return -1;
            while (Blank(*p_))
                ++p_;
            if (*p_ != '=') return -1;
            ++p_;
            while (Blank(*p_))
                ++p_;
            char quote = *p_;
            if (quote != '"' && quote != '\'') return -1;
            const size_t end = std::string_view(p_ + 1, static_cast<size_t>(end_ - p_ - 1)).find(quote);
            if (end == std::string_view::npos) return -1;
            p_ += end + 2;
        }
    }

    const char* p_;
    const char* end_;
};

}  // namespace

struct NodeMap::Builder {
    NodeMap& map;
    std::string fileName;
    const std::string& original;  // the text as given, for line numbers
    std::vector<char>& buffer;    // the copy rapidxml parses in place
    std::vector<size_t> lineStarts;
    int anonymous = 0;
    size_t unkeptWarnings = 0;

    Builder(NodeMap& m, std::string file, const std::string& text, std::vector<char>& buf)
        : map(m), fileName(std::move(file)), original(text), buffer(buf)
    {
        lineStarts.push_back(0);
        for (size_t i = 0; i < original.size(); ++i)
            if (original[i] == '\n') lineStarts.push_back(i + 1);
    }

    // Line and column (from 1) of a position inside the parsed buffer.
    std::pair<int, int> Where(const char* p) const
    {
        if (p < buffer.data() || p > buffer.data() + buffer.size()) return {0, 0};
        size_t offset = static_cast<size_t>(p - buffer.data());
        auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
        size_t line = static_cast<size_t>(it - lineStarts.begin());
        return {static_cast<int>(line), static_cast<int>(offset - lineStarts[line - 1] + 1)};
    }

    int LineOf(const XmlNode* e) const { return Where(e->name()).first; }

    std::string Describe(const char* p) const
    {
        auto w = Where(p);
        return "line " + std::to_string(w.first) + ", column " + std::to_string(w.second);
    }

    [[noreturn]] void Reject(const std::string& what) const { throw Error("'" + fileName + "' " + what); }

    void Warn(const XmlNode* e, const std::string& what) { Warn(LineOf(e), what); }

    // Keeps the first kMaxWarnings warnings, each cut to kMaxWarningLength; counts the rest.
    // Texts from the description go in through Quoted, so that building one costs little.
    void Warn(int line, const std::string& what)
    {
        if (map.warnings_.size() >= kMaxWarnings) {
            ++unkeptWarnings;
            return;
        }
        std::string text = "line " + std::to_string(line) + ": " + what;
        if (text.size() > kMaxWarningLength) text = text.substr(0, kMaxWarningLength - 3) + "...";
        map.warnings_.push_back(std::move(text));
    }

    // The count of the warnings not kept, as one more warning.
    void CountUnkeptWarnings()
    {
        if (unkeptWarnings == 0) return;
        map.warnings_.push_back(std::to_string(unkeptWarnings) + " more warning(s) not kept (the first " +
                                std::to_string(kMaxWarnings) + " are)");
    }

    static std::string Name(const XmlNode* e) { return std::string(e->name(), e->name_size()); }

    static std::string Attr(const XmlNode* e, const char* name)
    {
        const rapidxml::xml_attribute<char>* a = e->first_attribute(name);
        return a != nullptr ? std::string(a->value(), a->value_size()) : std::string();
    }

    static bool HasAttr(const XmlNode* e, const char* name) { return e->first_attribute(name) != nullptr; }

    // The element's character data, CDATA sections included, without surrounding blanks.
    static std::string Text(const XmlNode* e)
    {
        std::string s;
        for (const XmlNode* c = e->first_node(); c != nullptr; c = c->next_sibling())
            if (c->type() == rapidxml::node_data || c->type() == rapidxml::node_cdata)
                s.append(c->value(), c->value_size());
        return Trim(s);
    }

    // ---- values of elements ----

    bool IntOf(const XmlNode* e, const std::string& owner, int64_t& out)
    {
        std::string t = Text(e);
        if (ParseInt(t, out)) return true;
        double d = 0;
        if (ParseDouble(t, d)) {
            try {
                out = ToInt64(d);
                return true;
            } catch (const Error&) {
            }
        }
        Warn(e,
             "node " + Quoted(owner) + ": <" + Excerpt(Name(e)) + "> holds " + Quoted(t) + ", not an integer; ignored");
        return false;
    }

    bool DoubleOf(const XmlNode* e, const std::string& owner, double& out)
    {
        std::string t = Text(e);
        if (ParseDouble(t, out)) return true;
        Warn(e,
             "node " + Quoted(owner) + ": <" + Excerpt(Name(e)) + "> holds " + Quoted(t) + ", not a number; ignored");
        return false;
    }

    static Ref RefOf(const XmlNode* e)
    {
        Ref r;
        r.SetName(Text(e));
        return r;
    }

    static Operand RefOperand(const XmlNode* e)
    {
        Operand o;
        o.present = true;
        o.ref = RefOf(e);
        return o;
    }

    static Operand LiteralOperand(const Number& v)
    {
        Operand o;
        o.present = true;
        o.literal = v;
        return o;
    }

    // The element's integer, or an absent operand (with a warning) when it holds none.
    Operand IntOperand(const XmlNode* e, const std::string& owner)
    {
        int64_t v = 0;
        return IntOf(e, owner, v) ? LiteralOperand(Number::Int(v)) : Operand();
    }

    // The element's number, or an absent operand (with a warning) when it holds none.
    Operand FloatOperand(const XmlNode* e, const std::string& owner)
    {
        double v = 0;
        return DoubleOf(e, owner, v) ? LiteralOperand(Number::Float(v)) : Operand();
    }

    bool AccessOf(const XmlNode* e, const std::string& owner, Access& out)
    {
        std::string t = Text(e);
        static const std::pair<const char*, Access> modes[] = {
            {"RW", Access::RW}, {"RO", Access::RO}, {"WO", Access::WO}, {"NA", Access::NA}, {"NI", Access::NI}};
        for (const auto& m : modes)
            if (t == m.first) {
                out = m.second;
                return true;
            }
        Warn(e, "node " + Quoted(owner) + ": access mode " + Quoted(t) + " is not one of RW, RO, WO, NA, NI; ignored");
        return false;
    }

    // ---- creating nodes ----

    template <class T, class... A>
    T* Add(const XmlNode* e, bool named, A&&... args)
    {
        auto node = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = node.get();
        raw->line = LineOf(e);
        map.nodes_.push_back(std::move(node));
        if (named) map.byName_[raw->name()] = raw;
        return raw;
    }

    // Whether a node element's Name is given and not yet taken; warns when it is not.
    bool NameUsable(const XmlNode* e, const std::string& type, const std::string& name)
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

    // Nodes are the element children of RegisterDescription; <Group> only wraps them.
    void Nodes(const XmlNode* parent)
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

    Node* Create(const XmlNode* e, const std::string& type, const std::string& name, bool named)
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
            case Kind::Unsupported:
                Warn(e, "node " + Quoted(name) + ": node type <" + Excerpt(type) +
                            "> is not supported; kept without function");
                return Add<UnsupportedNode>(e, named, type, name);
        }
        for (const XmlNode* c = e->first_node(); c != nullptr; c = c->next_sibling())
            if (c->type() == rapidxml::node_element) Element(*node, c);
        Finish(*node, e);
        return node;
    }

    // A StructReg stands for one MaskedIntReg per StructEntry, each with the shared
    // register elements and its own. The shared elements are read once, into a register that
    // no name reaches; each entry starts as a copy of it that shares its placement (address,
    // length, port), so that loading stays linear in the text however many entries share
    // however many elements.
    void StructReg(const XmlNode* e)
    {
        auto* shared =
            Add<MaskedIntRegNode>(e, false, Kind::MaskedIntReg, "StructReg of line " + std::to_string(LineOf(e)));
        std::vector<const XmlNode*> entries;
        for (const XmlNode* c = e->first_node(); c != nullptr; c = c->next_sibling()) {
            if (c->type() != rapidxml::node_element) continue;
            if (Name(c) == "StructEntry")
                entries.push_back(c);
            else
                Element(*shared, c);
        }
        for (const XmlNode* entry : entries) {
            std::string name = Attr(entry, "Name");
            if (!NameUsable(entry, "StructEntry", name)) continue;
            auto* node = Add<MaskedIntRegNode>(entry, true, Kind::MaskedIntReg, name);
            node->CopyOf(*shared);
            for (const XmlNode* c = entry->first_node(); c != nullptr; c = c->next_sibling())
                if (c->type() == rapidxml::node_element) Element(*node, c);
            Finish(*node, entry);
        }
    }

    // One child element of a node.
    void Element(Node& n, const XmlNode* c)
    {
        std::string el = Name(c);
        if (Common(n, c, el) || Specific(n, c, el)) return;
        if (IgnoredElements().count(el) != 0) return;
        Warn(c, "node " + Quoted(n.name()) + ": element <" + Excerpt(el) + "> is not supported; ignored");
    }

    bool Common(Node& n, const XmlNode* c, const std::string& el)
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

    bool Specific(Node& n, const XmlNode* c, const std::string& el)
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

    bool CategoryElement(CategoryNode& n, const XmlNode* c, const std::string& el)
    {
        if (el != "pFeature") return false;
        n.features.push_back(RefOf(c));
        return true;
    }

    // Value, pValue and the indexed forms; `literal` reads a Value-like element.
    template <class Literal>
    bool SourceElement(ValueSource& s, Node& n, const XmlNode* c, const std::string& el, Literal literal)
    {
        if (el == "Value")
            s.value = literal(c);
        else if (el == "pValue")
            s.value = RefOperand(c);
        else if (el == "pIndex")
            s.index = RefOf(c);
        else if (el == "ValueIndexed" || el == "pValueIndexed") {
            int64_t index = 0;
            if (!ParseInt(Attr(c, "Index"), index)) {
                Warn(c, "node " + Quoted(n.name()) + ": <" + el + "> without an integer Index; ignored");
                return true;
            }
            Operand o = el == "pValueIndexed" ? RefOperand(c) : literal(c);
            if (o.present) s.indexed.emplace_back(index, o);
        } else if (el == "ValueDefault")
            s.indexedDefault = literal(c);
        else if (el == "pValueDefault")
            s.indexedDefault = RefOperand(c);
        else if (el == "pValueCopy")
            s.copies.push_back(RefOf(c));
        else
            return false;
        return true;
    }

    // Min/pMin, Max/pMax, Inc/pInc; `literal` reads the literal forms.
    template <class Literal>
    bool BoundsElement(Bounds& b, const XmlNode* c, const std::string& el, Literal literal)
    {
        if (el == "Min")
            b.min = literal(c);
        else if (el == "pMin")
            b.min = RefOperand(c);
        else if (el == "Max")
            b.max = literal(c);
        else if (el == "pMax")
            b.max = RefOperand(c);
        else if (el == "Inc")
            b.inc = literal(c);
        else if (el == "pInc")
            b.inc = RefOperand(c);
        else
            return false;
        return true;
    }

    bool IntegerElement(IntegerNode& n, const XmlNode* c, const std::string& el)
    {
        auto literal = [&](const XmlNode* x) { return IntOperand(x, n.name()); };
        if (SourceElement(n.source, n, c, el, literal) || BoundsElement(n.bounds, c, el, literal)) return true;
        if (el == "ValidValueSet") {
            std::string t = Text(c);
            size_t start = 0;
            while (start <= t.size()) {
                size_t end = t.find(';', start);
                if (end == std::string::npos) end = t.size();
                int64_t v = 0;
                if (ParseInt(t.substr(start, end - start), v)) n.validValues.push_back(v);
                start = end + 1;
            }
        } else
            return false;
        return true;
    }

    bool FloatElement(FloatNode& n, const XmlNode* c, const std::string& el)
    {
        auto literal = [&](const XmlNode* x) { return FloatOperand(x, n.name()); };
        return SourceElement(n.source, n, c, el, literal) || BoundsElement(n.bounds, c, el, literal);
    }

    bool StringElement(StringNode& n, const XmlNode* c, const std::string& el)
    {
        if (el == "Value") {
            n.hasValue = true;
            n.value = Text(c);
        } else if (el == "pValue")
            n.target = RefOf(c);
        else
            return false;
        return true;
    }

    bool BooleanElement(BooleanNode& n, const XmlNode* c, const std::string& el)
    {
        auto literal = [&](const XmlNode* x) { return IntOperand(x, n.name()); };
        if (el == "Value") {
            // A Boolean's own value may be written true/false.
            std::string t = Lower(Text(c));
            if (t == "true" || t == "false") {
                n.source.value.present = true;
                n.source.value.literal = Number::Int(t == "true" ? 1 : 0);
                return true;
            }
        }
        if (SourceElement(n.source, n, c, el, literal)) return true;
        int64_t v = 0;
        if (el == "OnValue") {
            if (IntOf(c, n.name(), v)) n.onValue = v;
        } else if (el == "OffValue") {
            if (IntOf(c, n.name(), v)) n.offValue = v;
        } else
            return false;
        return true;
    }

    bool CommandElement(CommandNode& n, const XmlNode* c, const std::string& el)
    {
        auto literal = [&](const XmlNode* x) { return IntOperand(x, n.name()); };
        if (SourceElement(n.source, n, c, el, literal)) return true;
        if (el == "CommandValue")
            n.commandValue = literal(c);
        else if (el == "pCommandValue")
            n.commandValue = RefOperand(c);
        else
            return false;
        return true;
    }

    bool EnumerationElement(EnumerationNode& n, const XmlNode* c, const std::string& el)
    {
        auto literal = [&](const XmlNode* x) { return IntOperand(x, n.name()); };
        if (el == "EnumEntry") {
            EnumEntry entry;
            entry.name = Attr(c, "Name");
            entry.line = LineOf(c);
            bool hasValue = false;
            for (const XmlNode* x = c->first_node(); x != nullptr; x = x->next_sibling()) {
                if (x->type() != rapidxml::node_element) continue;
                std::string sub = Name(x);
                if (sub == "Value")
                    hasValue = IntOf(x, n.name(), entry.value);
                else if (sub == "pIsImplemented")
                    entry.isImplemented = RefOf(x);
                else if (sub == "pIsAvailable")
                    entry.isAvailable = RefOf(x);
                else if (sub == "Symbolic")
                    entry.name = Text(x);
                else if (sub != "NumericValue" && sub != "IsSelfClearing" && sub != "ImposedAccessMode" &&
                         sub != "pIsLocked" && IgnoredElements().count(sub) == 0)
                    Warn(x, "node " + Quoted(n.name()) + ": entry element <" + Excerpt(sub) +
                                "> is not supported; ignored");
            }
            if (entry.name.empty() || !hasValue)
                Warn(c, "node " + Quoted(n.name()) + ": <EnumEntry> without a Name or an integer Value; ignored");
            else
                n.entries.push_back(entry);
            return true;
        }
        return SourceElement(n.source, n, c, el, literal);
    }

    bool PortElement(PortNode& n, const XmlNode* c, const std::string& el)
    {
        if (el == "SwapEndianess")
            n.swapEndianness = Lower(Text(c)) == "yes";
        else if (el == "ChunkID" || el == "pChunkID") {
            n.chunk = true;
            Warn(c, "node " + Quoted(n.name()) + ": chunk data ports are not supported; it is left unconnected");
        } else
            return false;
        return true;
    }

    bool RegisterElement(RegisterNode& n, const XmlNode* c, const std::string& el)
    {
        static const std::set<std::string> placing = {"Address", "pAddress", "IntSwissKnife", "pIndex",
                                                      "Length",  "pLength",  "pPort"};
        if (!n.ownsPlacement && placing.count(el) != 0) {
            Warn(c, "node " + Quoted(n.name()) + ": <" + el +
                        "> places the register of a whole StructReg, not one entry; ignored");
            return true;
        }
        if (el == "Address") {
            int64_t v = 0;
            if (IntOf(c, n.name(), v)) {
                AddressPart a;
                a.literal = v;
                n.placement->address.push_back(a);
            }
        } else if (el == "pAddress") {
            AddressPart a;
            a.type = AddressPart::Type::Node;
            a.ref = RefOf(c);
            n.placement->address.push_back(a);
        } else if (el == "IntSwissKnife") {
            // An address computed by a formula of its own, named after its register.
            std::string name = n.name() + "#address" + std::to_string(++anonymous);
            Node* knife = Create(c, "IntSwissKnife", name, false);
            AddressPart a;
            a.type = AddressPart::Type::Node;
            a.ref.SetName(name);
            a.ref.node = knife;
            n.placement->address.push_back(a);
        } else if (el == "pIndex") {
            AddressPart a;
            a.type = AddressPart::Type::Index;
            a.ref = RefOf(c);
            if (HasAttr(c, "pOffset")) {
                a.offset.present = true;
                a.offset.ref.SetName(Attr(c, "pOffset"));
            } else if (HasAttr(c, "Offset")) {
                int64_t v = 0;
                if (ParseInt(Attr(c, "Offset"), v))
                    a.offset = LiteralOperand(Number::Int(v));
                else
                    Warn(c, "node " + Quoted(n.name()) + ": pIndex Offset " + Quoted(Attr(c, "Offset")) +
                                " is not an integer");
            }
            n.placement->address.push_back(a);
        } else if (el == "Length")
            n.placement->length = IntOperand(c, n.name());
        else if (el == "pLength")
            n.placement->length = RefOperand(c);
        else if (el == "AccessMode")
            AccessOf(c, n.name(), n.accessMode);
        else if (el == "pPort")
            n.placement->port = RefOf(c);
        else if (el == "Endianess" || el == "Endianness") {
            std::string t = Text(c);
            if (t == "BigEndian")
                n.littleEndian = false;
            else if (t == "LittleEndian")
                n.littleEndian = true;
            else
                Warn(c, "node " + Quoted(n.name()) + ": endianness " + Quoted(t) +
                            " is not BigEndian or LittleEndian; ignored");
        } else if (el == "Sign")
            n.isSigned = Text(c) == "Signed";
        else if (auto* m = dynamic_cast<MaskedIntRegNode*>(&n)) {
            int64_t v = 0;
            if (el != "LSB" && el != "MSB" && el != "Bit") return false;
            if (IntOf(c, n.name(), v)) {
                if (el != "MSB") m->lsb = v;
                if (el != "LSB") m->msb = v;
            }
        } else
            return false;
        return true;
    }

    FormulaNode::Compiled Compile(const XmlNode* c, const std::string& owner)
    {
        FormulaNode::Compiled f;
        f.present = true;
        try {
            f.formula = Formula::Compile(Text(c));
        } catch (const Error& e) {
            f.error = e.what();
            Warn(c, "node " + Quoted(owner) + ": <" + Name(c) + "> does not compile: " + Excerpt(f.error));
        }
        return f;
    }

    bool FormulaElement(FormulaNode& n, const XmlNode* c, const std::string& el)
    {
        if (el == "pVariable")
            n.variables[Attr(c, "Name")] = RefOf(c);
        else if (el == "Constant") {
            double d = 0;
            int64_t i = 0;
            std::string t = Text(c);
            if (ParseInt(t, i))
                n.constants[Attr(c, "Name")] = Number::Int(i);
            else if (DoubleOf(c, n.name(), d))
                n.constants[Attr(c, "Name")] = Number::Float(d);
        } else if (el == "Expression")
            n.expressions[Attr(c, "Name")] = Compile(c, n.name());
        else if ((el == "Formula" && !n.converter()) || (el == "FormulaFrom" && n.converter()))
            n.formula = Compile(c, n.name());
        else if (el == "FormulaTo" && n.converter())
            n.formulaTo = Compile(c, n.name());
        else if (el == "pValue" && n.converter())
            n.target = RefOf(c);
        else
            return false;
        return true;
    }

    // Checks after a node's elements are read.
    void Finish(Node& n, const XmlNode* e)
    {
        auto* f = dynamic_cast<FormulaNode*>(&n);
        if (f == nullptr) return;
        std::vector<const Formula*> formulas;
        if (f->formula.present && f->formula.error.empty()) formulas.push_back(&f->formula.formula);
        if (f->formulaTo.present && f->formulaTo.error.empty()) formulas.push_back(&f->formulaTo.formula);
        for (const auto& x : f->expressions)
            if (x.second.error.empty()) formulas.push_back(&x.second.formula);
        for (const Formula* formula : formulas)
            for (const std::string& name : formula->Names()) {
                bool known = f->variables.count(name) != 0 || f->constants.count(name) != 0 ||
                             f->expressions.count(name) != 0 || name == "PI" || name == "E" ||
                             (f->converter() && (name == "TO" || name == "FROM"));
                if (!known) Warn(e, "node " + Quoted(n.name()) + ": formula uses the unknown name " + Quoted(name));
            }
        if (!f->formula.present) Warn(e, "node " + Quoted(n.name()) + ": has no formula");
    }

    // ---- after all nodes are read ----

    void Resolve()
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

    // The features in the order of the category tree below Root, each once.
    void Features()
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
            auto& top = stack.back();
            if (top.second >= top.first->features.size()) {
                stack.pop_back();
                continue;
            }
            Node* n = top.first->features[top.second++].node;
            if (n == nullptr || !seen.insert(n).second) continue;
            map.features_.push_back(n);
            if (auto* c = dynamic_cast<CategoryNode*>(n)) stack.emplace_back(c, 0);
        }
    }

    void Document(const XmlNode* doc)
    {
        const XmlNode* root = doc->first_node();
        while (root != nullptr && root->type() != rapidxml::node_element)
            root = root->next_sibling();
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
            std::string version = ns.substr(prefix.size());
            if (version != "1_0" && version != "1_1")
                Reject("uses GenApi schema version " + version + ", which is not supported (1_0 and 1_1 are)" + where);
        }
        std::string major = Attr(root, "SchemaMajorVersion");
        if (!major.empty() && Trim(major) != "1")
            Reject("uses GenApi schema major version " + major + ", which is not supported (1 is)" + where);
        Nodes(root);
        Resolve();
        Features();
        CountUnkeptWarnings();
    }
};

std::unique_ptr<NodeMap> NodeMap::Load(const char* text, const std::string& fileName)
{
    if (text == nullptr) throw Error("'" + fileName + "': no description text");
    std::string original(text);
    if (EndsWith(Lower(fileName), ".zip") || original.compare(0, 4, "PK\x03\x04") == 0)
        throw Error("'" + fileName + "' is a zipped description; only plain XML descriptions can be loaded");

    std::unique_ptr<NodeMap> map(new NodeMap());
    std::vector<char> buffer(original.begin(), original.end());
    buffer.push_back('\0');
    Builder b(*map, fileName, original, buffer);

    if (const char* deep = NestingScan(buffer.data(), original.size()).Find(kMaxXmlNesting))
        b.Reject("is not a usable description: elements nest more than " + std::to_string(kMaxXmlNesting) + " deep (" +
                 b.Describe(deep) + ")");

    // The document holds a sizeable memory pool; keep it off the caller's stack.
    auto doc = std::make_unique<rapidxml::xml_document<char>>();
    try {
        doc->parse<rapidxml::parse_validate_closing_tags>(buffer.data());
    } catch (const rapidxml::parse_error& e) {
        b.Reject("is not well-formed XML: " + std::string(e.what()) + " (" + b.Describe(e.where<char>()) + ")");
    }
    b.Document(doc.get());
    return map;
}

}  // namespace zeb::cam::gic::nodemap
