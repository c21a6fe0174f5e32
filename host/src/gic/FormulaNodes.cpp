// The formula nodes (SwissKnife, IntSwissKnife, Converter, IntConverter): their formulas
// evaluated over the nodes and constants they name.
#include "Nodes.h"

#include <cstdint>

namespace zeb::cam::gic::nodemap {

// ---- formulas ----

namespace {

// Resolves a formula's names for one FormulaNode read or write, in this order: the special name
// (TO or FROM), variables, constants, then named expressions. Returning false leaves the name to
// the built-in PI and E.
class NodeScope final : public FormulaScope {
public:
    NodeScope(Context& ctx, FormulaNode& owner, const char* special, const Number* specialValue,
              std::map<std::string, Ref>& variables, std::map<std::string, Number>& constants,
              std::map<std::string, FormulaNode::Compiled>& expressions, bool integer)
        : ctx_(ctx),
          owner_(owner),
          special_(special),
          specialValue_(specialValue),
          variables_(variables),
          constants_(constants),
          expressions_(expressions),
          integer_(integer)
    {
    }

    bool Lookup(const std::string& name, const std::string& member, Number& out) override
    {
        // The special value matches only a bare name and shadows a variable of the same name.
        if (special_ != nullptr && member.empty() && name == special_) {
            out = *specialValue_;
            return true;
        }
        auto v = variables_.find(name);
        if (v != variables_.end()) {
            out = Variable(v->second.Get(owner_), member);
            return true;
        }
        auto c = constants_.find(name);
        // Constants and expressions match only bare names; "C.Min" on a constant falls through to
        // an unknown-name error.
        if (c != constants_.end() && member.empty()) {
            out = c->second;
            return true;
        }
        auto e = expressions_.find(name);
        if (e != expressions_.end() && member.empty()) {
            if (!e->second.error.empty()) owner_.Fail("expression '" + name + "' does not compile: " + e->second.error);
            // Expressions may use each other; Visit bounds a cycle among them.
            Visit visit(ctx_, owner_);
            // The sub-expression uses this same scope and ctx_.budget, so it sees the same TO or
            // FROM value and its terms count against the whole call.
            out = e->second.formula.Evaluate(*this, integer_, ctx_.budget);
            return true;
        }
        return false;
    }

private:
    // An empty member or "Value" reads the value; on an enumeration any other member is an entry
    // name with "Entry." stripped, so "Mode.Entry.Auto" and "Mode.Auto" both give Auto's value.
    Number Variable(Node& n, const std::string& member)
    {
        if (member.empty() || member == "Value") return n.GetNumber(ctx_);
        if (member == "Min") return n.Min(ctx_);
        if (member == "Max") return n.Max(ctx_);
        if (member == "Inc") return n.Inc(ctx_);
        if (auto* e = dynamic_cast<EnumerationNode*>(&n)) {
            std::string entry = member.compare(0, 6, "Entry.") == 0 ? member.substr(6) : member;
            if (const EnumEntry* found = e->FindEntry(ctx_, entry)) return Number::Int(found->value);
        }
        owner_.Fail("formula asks for unknown member '" + member + "' of node '" + n.name() + "'");
    }

    Context& ctx_;
    FormulaNode& owner_;
    const char* special_;
    const Number* specialValue_;
    std::map<std::string, Ref>& variables_;
    std::map<std::string, Number>& constants_;
    std::map<std::string, FormulaNode::Compiled>& expressions_;
    bool integer_;
};

}  // namespace

// Only a FormulaError is passed to Fail; other Errors, such as a failed read of a referenced node,
// leave unchanged.
Number FormulaNode::Evaluate(Context& ctx, const Compiled& f, const char* special, const Number* specialValue)
{
    if (!f.present) Fail("has no formula");
    if (!f.error.empty()) Fail("formula does not compile: " + f.error);
    NodeScope scope(ctx, *this, special, specialValue, variables, constants, expressions, integer());
    try {
        return f.formula.Evaluate(scope, integer(), ctx.budget);
    } catch (const FormulaError& e) {
        Fail(e.what());
    }
}

Access FormulaNode::DoBaseAccess(Context& ctx)
{
    if (!converter()) return Access::RO;
    return target.Get(*this).GetAccess(ctx);
}

Number FormulaNode::DoGetNumber(Context& ctx)
{
    if (!converter()) return Evaluate(ctx, formula, nullptr, nullptr);
    // Reading a converter evaluates its formula with the target's value bound to TO.
    Number to = target.Get(*this).GetNumber(ctx);
    return Evaluate(ctx, formula, "TO", &to);
}

void FormulaNode::DoSetNumber(Context& ctx, const Number& v)
{
    if (!converter()) Fail("is read-only");
    // The written value takes the node's mode before binding to FROM; for an integer, enumeration
    // or boolean target the result is rounded, so FROM * 2 with FROM = 2.5 sends Int 5.
    Number from = integer() ? Number::Int(v.AsInt()) : Number::Float(v.AsDouble());
    Number raw = Evaluate(ctx, formulaTo, "FROM", &from);
    Node& t = target.Get(*this);
    if (t.iface() == Interface::Integer || t.iface() == Interface::Enumeration || t.iface() == Interface::Boolean)
        raw = Number::Int(raw.AsInt());
    t.SetNumber(ctx, raw);
}

// Maps the target's Min and Max through the formula and keeps the larger or smaller, since the
// formula may decrease: with Min 0, Max 10 and 100 - TO, Max is 100. Any Error gives the full
// range.
Number FormulaNode::ConvertedBound(Context& ctx, bool highest)
{
    Number full = highest ? Highest(integer()) : Lowest(integer());
    if (!converter()) return full;
    try {
        Node& t = target.Get(*this);
        Number a = t.Min(ctx), b = t.Max(ctx);
        Number x = Evaluate(ctx, formula, "TO", &a), y = Evaluate(ctx, formula, "TO", &b);
        if (highest) return x.AsDouble() >= y.AsDouble() ? x : y;
        return x.AsDouble() <= y.AsDouble() ? x : y;
    } catch (const Error&) {
        return full;
    }
}

Number FormulaNode::DoMin(Context& ctx) { return ConvertedBound(ctx, false); }

Number FormulaNode::DoMax(Context& ctx) { return ConvertedBound(ctx, true); }

Number FormulaNode::DoInc(Context&)
{
    if (integer()) return Number::Int(1);
    Fail("has no increment");
}

// Hands target to f as well, whether or not the node is a converter.
void FormulaNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    Node::ForEachRef(f);
    for (auto& v : variables)
        f(v.second);
    f(target);
}

}  // namespace zeb::cam::gic::nodemap
