// What every node shares: references and operands, the step and depth bounds of one call,
// the full ranges of integers and doubles and the range text of errors, Node's entry points
// (access after its conditions, the checked numeric and text views), and the value source
// of the nodes that have one.
#include "Nodes.h"

#include <cfloat>
#include <cstdint>

namespace zeb::cam::gic::nodemap {

namespace {

// An imposed mode can only narrow a node's own access, and NI or NA from the node pass unchanged.
// RW with RO imposed gives RO. WO with RO imposed keeps neither right, giving NA, or NI when the
// imposed mode is NI.
Access Intersect(Access a, Access imposed)
{
    if (a == Access::NI || a == Access::NA) return a;
    bool r = IsReadable(a) && (imposed == Access::RO || imposed == Access::RW);
    bool w = IsWritable(a) && (imposed == Access::WO || imposed == Access::RW);
    if (r && w) return Access::RW;
    if (r) return Access::RO;
    if (w) return Access::WO;
    return imposed == Access::NI ? Access::NI : Access::NA;
}

}  // namespace

// ---- references, operands, visits ----

const std::string& Ref::Name() const
{
    // A static empty string lets a Ref without a name return a reference that stays valid.
    static const std::string none;
    return name_ != nullptr ? *name_ : none;
}

Node& Ref::Get(const Node& from) const
{
    if (node != nullptr) return *node;
    // Fail throws, so an unlinked Ref never returns; a missing name and an unknown one get
    // different messages.
    if (!Present()) from.Fail("a required reference is missing");
    from.Fail("refers to unknown node '" + Name() + "'");
}

Number Operand::Get(Context& ctx, const Node& from) const
{
    // A reference is read anew through its node on each call; only a present literal is returned
    // as it stands.
    if (IsRef()) return ref.Get(from).GetNumber(ctx);
    if (!present) from.Fail("a required value is missing");
    return literal;
}

void Charge(Context& ctx, const Node& n)
{
    // Every step counts against the one budget of the Context, so a long chain or loop of
    // evaluations ends with an Error instead of running on.
    if (!ctx.budget.Step())
        throw Error("evaluating node '" + n.name() + "' takes more than " + std::to_string(Budget::kMaxSteps) +
                    " steps (nodes and formula terms)");
}

Visit::Visit(Context& ctx, const Node& n) : ctx_(ctx)
{
    // Each nested visit costs a step, checks the stack and raises depth by one; kMaxReferenceDepth
    // stops a chain of references that loops back on itself.
    Charge(ctx, n);
    ctx.budget.CheckStack();
    if (ctx.depth >= kMaxReferenceDepth)
        throw Error("references nest too deeply at node '" + n.name() + "' (a reference cycle?)");
    ++ctx.depth;
}

// ---- ranges ----

std::string RangeText(int64_t lo, int64_t hi) { return "[" + std::to_string(lo) + ", " + std::to_string(hi) + "]"; }

// The float range stops at plus or minus DBL_MAX, not at infinity.
Number Lowest(bool integer) { return integer ? Number::Int(INT64_MIN) : Number::Float(-DBL_MAX); }

Number Highest(bool integer) { return integer ? Number::Int(INT64_MAX) : Number::Float(DBL_MAX); }

// ---- Node ----

const char* Node::typeName() const { return KindName(kind_); }

void Node::Fail(const std::string& what) const { throw Error("node '" + name_ + "': " + what); }

Access Node::GetAccess(Context& ctx)
{
    Visit v(ctx, *this);
    // Not implemented is checked before not available, so NI wins when both hold. Locking then
    // turns RW into RO and WO into NA.
    if (isImplemented.Present() && !isImplemented.Get(*this).GetNumber(ctx).IsTrue()) return Access::NI;
    if (isAvailable.Present() && !isAvailable.Get(*this).GetNumber(ctx).IsTrue()) return Access::NA;
    Access a = Intersect(DoBaseAccess(ctx), imposed);
    if (IsWritable(a) && isLocked.Present() && isLocked.Get(*this).GetNumber(ctx).IsTrue())
        a = a == Access::RW ? Access::RO : Access::NA;
    return a;
}

Number Node::GetNumber(Context& ctx)
{
    Visit v(ctx, *this);
    return DoGetNumber(ctx);
}

void Node::SetNumber(Context& ctx, const Number& n)
{
    Visit v(ctx, *this);
    DoSetNumber(ctx, n);
}

Number Node::Min(Context& ctx)
{
    Visit v(ctx, *this);
    return DoMin(ctx);
}

Number Node::Max(Context& ctx)
{
    Visit v(ctx, *this);
    return DoMax(ctx);
}

Number Node::Inc(Context& ctx)
{
    Visit v(ctx, *this);
    return DoInc(ctx);
}

std::string Node::GetString(Context& ctx)
{
    Visit v(ctx, *this);
    return DoGetString(ctx);
}

void Node::SetString(Context& ctx, const std::string& s)
{
    Visit v(ctx, *this);
    DoSetString(ctx, s);
}

// Defaults for node kinds without this view; they throw through Fail, so none of them returns.
Number Node::DoGetNumber(Context&) { Fail(std::string("a ") + typeName() + " has no numeric value"); }

void Node::DoSetNumber(Context&, const Number&) { Fail(std::string("a ") + typeName() + " takes no numeric value"); }

Number Node::DoMin(Context&) { Fail(std::string("a ") + typeName() + " has no minimum"); }

Number Node::DoMax(Context&) { Fail(std::string("a ") + typeName() + " has no maximum"); }

Number Node::DoInc(Context&) { Fail(std::string("a ") + typeName() + " has no increment"); }

std::string Node::DoGetString(Context&) { Fail(std::string("a ") + typeName() + " has no text value"); }

void Node::DoSetString(Context&, const std::string&) { Fail(std::string("a ") + typeName() + " takes no text value"); }

void Node::ForEachRef(const std::function<void(Ref&)>& f)
{
    // All three conditions are passed whether set or not, so the callback must accept a Ref that
    // is not present.
    f(isImplemented);
    f(isAvailable);
    f(isLocked);
}

// ---- ValueSource ----

const Operand& ValueSource::Current(Context& ctx, const Node& owner)
{
    // Without pIndex, the plain Value or pValue is used. With it, the index node is read and the
    // indexed entries are searched in order, one budget step each, and the first match wins. For
    // entries {0: A, 2: B}, index 2 gives B, while index 1 falls to the default or fails without
    // one.
    if (!index.Present()) {
        if (!value.present) owner.Fail("has no Value or pValue");
        return value;
    }
    int64_t i = index.Get(owner).GetNumber(ctx).AsInt();
    for (const auto& entry : indexed) {
        Charge(ctx, owner);
        if (entry.first == i) return entry.second;
    }
    if (!indexedDefault.present) owner.Fail("has no value for index " + std::to_string(i));
    return indexedDefault;
}

Node* ValueSource::Target(Context& ctx, const Node& owner)
{
    if (!Present()) return nullptr;
    const Operand& op = Current(ctx, owner);
    // Only a reference yields a target; a literal or an absent source gives null.
    return op.IsRef() ? &op.ref.Get(owner) : nullptr;
}

Number ValueSource::Get(Context& ctx, const Node& owner) { return Current(ctx, owner).Get(ctx, owner); }

void ValueSource::Set(Context& ctx, const Node& owner, const Number& v)
{
    const Operand& op = Current(ctx, owner);
    // A reference passes the write on to its node, and a plain literal is replaced in place; an
    // indexed literal cannot be written. After the main write, each pValueCopy receives the same
    // value, in order.
    if (op.IsRef())
        op.ref.Get(owner).SetNumber(ctx, v);
    else if (index.Present())
        owner.Fail("an indexed constant cannot be written");
    else
        value.literal = v;
    for (Ref& copy : copies)
        copy.Get(owner).SetNumber(ctx, v);
}

Access ValueSource::BaseAccess(Context& ctx, const Node& owner)
{
    // No source gives NA and a reference takes its node's access. A literal is RO when indexed,
    // matching Set's refusal to write it, and RW otherwise.
    if (!Present()) return Access::NA;
    const Operand& op = Current(ctx, owner);
    if (op.IsRef()) return op.ref.Get(owner).GetAccess(ctx);
    return index.Present() ? Access::RO : Access::RW;
}

void ValueSource::ForEachRef(const std::function<void(Ref&)>& f)
{
    // Unused slots are visited too.
    f(value.ref);
    f(index);
    for (auto& entry : indexed)
        f(entry.second.ref);
    f(indexedDefault.ref);
    for (Ref& r : copies)
        f(r);
}

// ---- nodes with a value source ----

Access SourcedNode::DoBaseAccess(Context& ctx) { return source.BaseAccess(ctx, *this); }

void SourcedNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    Node::ForEachRef(f);
    source.ForEachRef(f);
}

void Bounds::ForEachRef(const std::function<void(Ref&)>& f)
{
    f(min.ref);
    f(max.ref);
    f(inc.ref);
}

}  // namespace zeb::cam::gic::nodemap
