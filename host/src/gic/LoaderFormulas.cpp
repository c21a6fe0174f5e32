// The loader's reader of SwissKnife, IntSwissKnife, Converter and IntConverter nodes: their
// variables, constants and expressions, their formulas compiled, and the checks once the
// node is read (names no element defines, a missing formula).
#include "LoaderBuilder.h"

namespace zeb::cam::gic::nodemap {

// `present` is set even when compilation fails, so a formula that does not compile does not also
// draw a "has no formula" warning; its error text is kept in `error`, and `FormulaChecks` then
// skips it.
FormulaNode::Compiled NodeMap::Builder::Compile(const XmlNode* c, const std::string& owner)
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

// Variables, constants and expressions are keyed by their Name attribute, so a repeated name
// replaces the earlier entry. A converter takes FormulaFrom as its formula and also reads
// FormulaTo and pValue; any other node reads Formula. The form that does not fit the node returns
// false and falls to the ignored list or a warning.
bool NodeMap::Builder::FormulaElement(FormulaNode& n, const XmlNode* c, const std::string& el)
{
    if (el == "pVariable")
        n.variables[Attr(c, "Name")] = RefOf(c);
    else if (el == "Constant") {
        double d = 0;
        int64_t i = 0;
        std::string t = Text(c);
        // The integer reading is tried first, so "3" stays an integer constant and "3.5" becomes a
        // float; text that is neither adds no constant.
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

// Only formulas that compiled are checked. Each name they use must be a variable, a constant, an
// expression, PI or E, and in a converter also TO or FROM; any other name draws a warning.
void NodeMap::Builder::FormulaChecks(FormulaNode& f, const XmlNode* e)
{
    std::vector<const Formula*> formulas;
    if (f.formula.present && f.formula.error.empty()) formulas.push_back(&f.formula.formula);
    if (f.formulaTo.present && f.formulaTo.error.empty()) formulas.push_back(&f.formulaTo.formula);
    for (const auto& x : f.expressions)
        if (x.second.error.empty()) formulas.push_back(&x.second.formula);
    for (const Formula* formula : formulas)
        for (const std::string& name : formula->Names()) {
            bool known = f.variables.count(name) != 0 || f.constants.count(name) != 0 ||
                         f.expressions.count(name) != 0 || name == "PI" || name == "E" ||
                         (f.converter() && (name == "TO" || name == "FROM"));
            if (!known) Warn(e, "node " + Quoted(f.name()) + ": formula uses the unknown name " + Quoted(name));
        }
    // A formula that failed to compile still counts as present here.
    if (!f.formula.present) Warn(e, "node " + Quoted(f.name()) + ": has no formula");
}

}  // namespace zeb::cam::gic::nodemap
