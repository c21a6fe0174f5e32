// The loader's reading of the description's text: line and column of a position in it,
// the warnings with their line, and the value one element holds (its text, an integer, a
// number, a reference to a node, an access mode).
#include "LoaderBuilder.h"

#include <algorithm>

namespace zeb::cam::gic::nodemap {

// Folds only the ASCII letters A to Z; every other byte, including those of multibyte characters,
// is left as it is.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Excerpt(const std::string& s)
{
    constexpr size_t kShown = 64;
    // Text of 64 bytes or fewer is shown whole; a 100-byte string becomes its first 64 bytes
    // followed by "... (100 bytes)".
    if (s.size() <= kShown) return s;
    return s.substr(0, kShown) + "... (" + std::to_string(s.size()) + " bytes)";
}

std::string Quoted(const std::string& s) { return "'" + Excerpt(s) + "'"; }

NodeMap::Builder::Builder(NodeMap& m, std::string file, const std::string& text, std::vector<char>& buf)
    : map(m), fileName(std::move(file)), original(text), buffer(buf)
{
    lineStarts.push_back(0);
    for (size_t i = 0; i < original.size(); ++i)
        if (original[i] == '\n') lineStarts.push_back(i + 1);
}

std::pair<int, int> NodeMap::Builder::Where(const char* p) const
{
    if (p < buffer.data() || p > buffer.data() + buffer.size()) return {0, 0};
    size_t offset = static_cast<size_t>(p - buffer.data());
    auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    size_t line = static_cast<size_t>(it - lineStarts.begin());
    return {static_cast<int>(line), static_cast<int>(offset - lineStarts[line - 1] + 1)};
}

std::string NodeMap::Builder::Describe(const char* p) const
{
    auto w = Where(p);
    return "line " + std::to_string(w.first) + ", column " + std::to_string(w.second);
}

void NodeMap::Builder::Reject(const std::string& what) const { throw Error("'" + fileName + "' " + what); }

void NodeMap::Builder::Warn(int line, const std::string& what)
{
    // Past kMaxWarnings, warnings are only counted; CountUnkeptWarnings later turns that count
    // into one line.
    if (map.warnings_.size() >= kMaxWarnings) {
        ++unkeptWarnings;
        return;
    }
    std::string text = "line " + std::to_string(line) + ": " + what;
    // A long warning is cut so that, with the three dots, it is kMaxWarningLength bytes long.
    if (text.size() > kMaxWarningLength) text = text.substr(0, kMaxWarningLength - 3) + "...";
    map.warnings_.push_back(std::move(text));
}

void NodeMap::Builder::CountUnkeptWarnings()
{
    if (unkeptWarnings == 0) return;
    // This summary line is added beyond the cap, so the list can hold kMaxWarnings + 1 entries.
    map.warnings_.push_back(std::to_string(unkeptWarnings) + " more warning(s) not kept (the first " +
                            std::to_string(kMaxWarnings) + " are)");
}

std::string NodeMap::Builder::Attr(const XmlNode* e, const char* name)
{
    const rapidxml::xml_attribute<char>* a = e->first_attribute(name);
    // A missing attribute and an empty one both give an empty string.
    return a != nullptr ? std::string(a->value(), a->value_size()) : std::string();
}

std::string NodeMap::Builder::Text(const XmlNode* e)
{
    std::string s;
    // Joins the element's own data and CDATA children, skipping child elements and their text,
    // then trims the result.
    for (const XmlNode* c = e->first_node(); c != nullptr; c = c->next_sibling())
        if (c->type() == rapidxml::node_data || c->type() == rapidxml::node_cdata)
            s.append(c->value(), c->value_size());
    return Trim(s);
}

bool NodeMap::Builder::IntOf(const XmlNode* e, const std::string& owner, int64_t& out)
{
    std::string t = Text(e);
    // Text that is not an integer may still be a number that ToInt64 turns into one; if ToInt64
    // throws, the text counts as not an integer.
    if (ParseInt(t, out)) return true;
    double d = 0;
    if (ParseDouble(t, d)) {
        try {
            out = ToInt64(d);
            return true;
        } catch (const Error&) {
        }
    }
    Warn(e, "node " + Quoted(owner) + ": <" + Excerpt(Name(e)) + "> holds " + Quoted(t) + ", not an integer; ignored");
    return false;
}

bool NodeMap::Builder::DoubleOf(const XmlNode* e, const std::string& owner, double& out)
{
    std::string t = Text(e);
    if (ParseDouble(t, out)) return true;
    Warn(e, "node " + Quoted(owner) + ": <" + Excerpt(Name(e)) + "> holds " + Quoted(t) + ", not a number; ignored");
    return false;
}

Ref NodeMap::Builder::RefOf(const XmlNode* e)
{
    // Only the name is recorded; Ref::Get fails until the node pointer is linked.
    Ref r;
    r.SetName(Text(e));
    return r;
}

Operand NodeMap::Builder::RefOperand(const XmlNode* e)
{
    Operand o;
    o.present = true;
    o.ref = RefOf(e);
    return o;
}

Operand NodeMap::Builder::LiteralOperand(const Number& v)
{
    Operand o;
    o.present = true;
    o.literal = v;
    return o;
}

Operand NodeMap::Builder::IntOperand(const XmlNode* e, const std::string& owner)
{
    int64_t v = 0;
    // A value that is not an integer gives an absent Operand, which still replaces whatever the
    // slot held before.
    return IntOf(e, owner, v) ? LiteralOperand(Number::Int(v)) : Operand();
}

Operand NodeMap::Builder::FloatOperand(const XmlNode* e, const std::string& owner)
{
    double v = 0;
    return DoubleOf(e, owner, v) ? LiteralOperand(Number::Float(v)) : Operand();
}

bool NodeMap::Builder::AccessOf(const XmlNode* e, const std::string& owner, Access& out)
{
    std::string t = Text(e);
    static const std::pair<const char*, Access> modes[] = {
        {"RW", Access::RW}, {"RO", Access::RO}, {"WO", Access::WO}, {"NA", Access::NA}, {"NI", Access::NI}};
    // Matching is exact and case-sensitive against these five names.
    for (const auto& m : modes)
        if (t == m.first) {
            out = m.second;
            return true;
        }
    Warn(e, "node " + Quoted(owner) + ": access mode " + Quoted(t) + " is not one of RW, RO, WO, NA, NI; ignored");
    return false;
}

}  // namespace zeb::cam::gic::nodemap
