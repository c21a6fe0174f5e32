// The builder that reads a GenICam description into a node map, shared by the loader's
// sources: the walk over the description (Loader.cpp), the text of elements, positions
// and warnings (LoaderText.cpp), and the readers of each node family's own elements
// (LoaderValues.cpp, LoaderRegisters.cpp, LoaderFormulas.cpp). Private to the loader.
#pragma once

#include "NodeMap.h"
#include "Nodes.h"

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zeb::cam::gic::nodemap {

using XmlNode = rapidxml::xml_node<char>;

std::string Lower(std::string s);
// At most the first 64 bytes of a text from the description, for warnings: a hostile
// description may hold names and values of any length.
std::string Excerpt(const std::string& s);
std::string Quoted(const std::string& s);
// Elements that carry presentation or caching hints only: accepted without effect.
const std::set<std::string>& IgnoredElements();

struct NodeMap::Builder {
    NodeMap& map;
    std::string fileName;
    const std::string& original;  // the text as given, for line numbers
    std::vector<char>& buffer;    // the copy rapidxml parses in place
    std::vector<size_t> lineStarts;
    int anonymous = 0;
    size_t unkeptWarnings = 0;

    Builder(NodeMap& m, std::string file, const std::string& text, std::vector<char>& buf);

    // ---- positions, warnings and the values of elements (LoaderText.cpp) ----

    // Line and column (from 1) of a position inside the parsed buffer.
    std::pair<int, int> Where(const char* p) const;
    int LineOf(const XmlNode* e) const { return Where(e->name()).first; }
    std::string Describe(const char* p) const;
    [[noreturn]] void Reject(const std::string& what) const;

    void Warn(const XmlNode* e, const std::string& what) { Warn(LineOf(e), what); }
    // Keeps the first kMaxWarnings warnings, each cut to kMaxWarningLength; counts the rest.
    // Texts from the description go in through Quoted, so that building one costs little.
    void Warn(int line, const std::string& what);
    // The count of the warnings not kept, as one more warning.
    void CountUnkeptWarnings();

    static std::string Name(const XmlNode* e) { return std::string(e->name(), e->name_size()); }
    static std::string Attr(const XmlNode* e, const char* name);
    static bool HasAttr(const XmlNode* e, const char* name) { return e->first_attribute(name) != nullptr; }
    // The element's character data, CDATA sections included, without surrounding blanks.
    static std::string Text(const XmlNode* e);

    bool IntOf(const XmlNode* e, const std::string& owner, int64_t& out);
    bool DoubleOf(const XmlNode* e, const std::string& owner, double& out);
    static Ref RefOf(const XmlNode* e);
    static Operand RefOperand(const XmlNode* e);
    static Operand LiteralOperand(const Number& v);
    // The element's integer, or an absent operand (with a warning) when it holds none.
    Operand IntOperand(const XmlNode* e, const std::string& owner);
    // The element's number, or an absent operand (with a warning) when it holds none.
    Operand FloatOperand(const XmlNode* e, const std::string& owner);
    bool AccessOf(const XmlNode* e, const std::string& owner, Access& out);

    // ---- the walk over the description (Loader.cpp) ----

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
    bool NameUsable(const XmlNode* e, const std::string& type, const std::string& name);
    // Nodes are the element children of RegisterDescription; <Group> only wraps them.
    void Nodes(const XmlNode* parent);
    Node* Create(const XmlNode* e, const std::string& type, const std::string& name, bool named);
    // One child element of a node.
    void Element(Node& n, const XmlNode* c);
    bool Common(Node& n, const XmlNode* c, const std::string& el);
    // The elements of the node's own family; false when `el` is not one of them.
    bool Specific(Node& n, const XmlNode* c, const std::string& el);
    // Checks after a node's elements are read.
    void Finish(Node& n, const XmlNode* e);
    // After all nodes are read: each reference to the node it names.
    void Resolve();
    // The features in the order of the category tree below Root, each once.
    void Features();
    void Document(const XmlNode* doc);

    // ---- categories and value features (LoaderValues.cpp) ----

    bool CategoryElement(CategoryNode& n, const XmlNode* c, const std::string& el);
    // Value, pValue and the indexed forms; `literal` reads a Value-like element.
    template <class Literal>
    bool SourceElement(ValueSource& s, Node& n, const XmlNode* c, const std::string& el, Literal literal);
    // Min/pMin, Max/pMax, Inc/pInc; `literal` reads the literal forms.
    template <class Literal>
    bool BoundsElement(Bounds& b, const XmlNode* c, const std::string& el, Literal literal);
    bool IntegerElement(IntegerNode& n, const XmlNode* c, const std::string& el);
    bool FloatElement(FloatNode& n, const XmlNode* c, const std::string& el);
    bool StringElement(StringNode& n, const XmlNode* c, const std::string& el);
    bool BooleanElement(BooleanNode& n, const XmlNode* c, const std::string& el);
    bool CommandElement(CommandNode& n, const XmlNode* c, const std::string& el);
    bool EnumerationElement(EnumerationNode& n, const XmlNode* c, const std::string& el);

    // ---- ports, registers and StructReg (LoaderRegisters.cpp) ----

    bool PortElement(PortNode& n, const XmlNode* c, const std::string& el);
    bool RegisterElement(RegisterNode& n, const XmlNode* c, const std::string& el);
    // The MaskedIntReg nodes that a StructReg stands for.
    void StructReg(const XmlNode* e);

    // ---- SwissKnife and converter nodes (LoaderFormulas.cpp) ----

    FormulaNode::Compiled Compile(const XmlNode* c, const std::string& owner);
    bool FormulaElement(FormulaNode& n, const XmlNode* c, const std::string& el);
    // Names the formulas use that nothing defines, and a missing formula.
    void FormulaChecks(FormulaNode& f, const XmlNode* e);
};

}  // namespace zeb::cam::gic::nodemap
