// The loader's readers of the elements of categories and value features: Category,
// Integer, Float, String, Boolean, Command and Enumeration nodes, with the value sources
// (Value, pValue, the indexed forms) and bounds (Min, Max, Inc) that they share.
#include "LoaderBuilder.h"

namespace zeb::cam::gic::nodemap {

bool NodeMap::Builder::CategoryElement(CategoryNode& n, const XmlNode* c, const std::string& el)
{
    // Only pFeature belongs to a Category; returning false leaves every other element to the
    // caller.
    if (el != "pFeature") return false;
    n.features.push_back(RefOf(c));
    return true;
}

template <class Literal>
bool NodeMap::Builder::SourceElement(ValueSource& s, Node& n, const XmlNode* c, const std::string& el, Literal literal)
{
    // The Integer, Float, Boolean, Command and Enumeration readers all share this; literal decides
    // how a written value is read, and a later element replaces an earlier one in the same slot.
    // True means the element was consumed, even when it was ignored with a warning.
    if (el == "Value")
        s.value = literal(c);
    else if (el == "pValue")
        s.value = RefOperand(c);
    else if (el == "pIndex")
        s.index = RefOf(c);
    else if (el == "ValueIndexed" || el == "pValueIndexed") {
        int64_t index = 0;
        // An indexed value needs an integer Index attribute; without one the element is dropped
        // but still counts as read.
        if (!ParseInt(Attr(c, "Index"), index)) {
            Warn(c, "node " + Quoted(n.name()) + ": <" + el + "> without an integer Index; ignored");
            return true;
        }
        Operand o = el == "pValueIndexed" ? RefOperand(c) : literal(c);
        // Only present operands are kept, so a value that fails to parse drops its entry. Entries
        // stay in order, and ValueSource::Current takes the first one with a matching index.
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

template <class Literal>
bool NodeMap::Builder::BoundsElement(Bounds& b, const XmlNode* c, const std::string& el, Literal literal)
{
    // Each bound takes a literal or a reference; Min followed by pMin, for example, keeps only the
    // reference.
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

bool NodeMap::Builder::IntegerElement(IntegerNode& n, const XmlNode* c, const std::string& el)
{
    // Literals of this node are read as integers, with warnings naming it.
    auto literal = [&](const XmlNode* x) { return IntOperand(x, n.name()); };
    if (SourceElement(n.source, n, c, el, literal) || BoundsElement(n.bounds, c, el, literal)) return true;
    if (el == "ValidValueSet") {
        std::string t = Text(c);
        size_t start = 0;
        // The text is split on ';' and pieces that are not integers are skipped. For "5;7" (size
        // 3), the first piece ends at 1 and gives 5. Then start 2 finds no ';', so the piece runs
        // to 3 and gives 7, and start 4 passes the size and ends the loop.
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

bool NodeMap::Builder::FloatElement(FloatNode& n, const XmlNode* c, const std::string& el)
{
    auto literal = [&](const XmlNode* x) { return FloatOperand(x, n.name()); };
    return SourceElement(n.source, n, c, el, literal) || BoundsElement(n.bounds, c, el, literal);
}

bool NodeMap::Builder::StringElement(StringNode& n, const XmlNode* c, const std::string& el)
{
    if (el == "Value") {
        // hasValue tells a written empty Value apart from no Value at all.
        n.hasValue = true;
        n.value = Text(c);
    } else if (el == "pValue")
        n.target = RefOf(c);
    else
        return false;
    return true;
}

bool NodeMap::Builder::BooleanElement(BooleanNode& n, const XmlNode* c, const std::string& el)
{
    auto literal = [&](const XmlNode* x) { return IntOperand(x, n.name()); };
    if (el == "Value") {
        // A Boolean's own value may be written true/false.
        std::string t = Lower(Text(c));
        // true or false, in any letter case, become 1 or 0; any other text falls through and is
        // read as an integer by SourceElement.
        if (t == "true" || t == "false") {
            n.source.value.present = true;
            n.source.value.literal = Number::Int(t == "true" ? 1 : 0);
            return true;
        }
    }
    if (SourceElement(n.source, n, c, el, literal)) return true;
    int64_t v = 0;
    if (el == "OnValue") {
        // A value that is not an integer leaves the earlier one in place.
        if (IntOf(c, n.name(), v)) n.onValue = v;
    } else if (el == "OffValue") {
        if (IntOf(c, n.name(), v)) n.offValue = v;
    } else
        return false;
    return true;
}

bool NodeMap::Builder::CommandElement(CommandNode& n, const XmlNode* c, const std::string& el)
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

bool NodeMap::Builder::EnumerationElement(EnumerationNode& n, const XmlNode* c, const std::string& el)
{
    auto literal = [&](const XmlNode* x) { return IntOperand(x, n.name()); };
    if (el == "EnumEntry") {
        // Symbolic, when given, replaces the Name attribute, and of several Value children the
        // last decides hasValue. NumericValue, IsSelfClearing, ImposedAccessMode and pIsLocked are
        // accepted without being read.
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
                Warn(x,
                     "node " + Quoted(n.name()) + ": entry element <" + Excerpt(sub) + "> is not supported; ignored");
        }
        // An entry without a name or an integer value is dropped; duplicate names are not checked
        // here.
        if (entry.name.empty() || !hasValue)
            Warn(c, "node " + Quoted(n.name()) + ": <EnumEntry> without a Name or an integer Value; ignored");
        else
            n.entries.push_back(entry);
        return true;
    }
    // All other elements of an Enumeration are read as its value source.
    return SourceElement(n.source, n, c, el, literal);
}

}  // namespace zeb::cam::gic::nodemap
