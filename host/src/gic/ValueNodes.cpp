// The nodes that hold or forward a value: Category, Integer and Float (NumericNode), String,
// Boolean, Command and Enumeration.
#include "Nodes.h"

#include <algorithm>
#include <cstdint>

namespace zeb::cam::gic::nodemap {

// ---- Category ----

void CategoryNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    // Visits the common node refs first, then each feature ref.
    Node::ForEachRef(f);
    for (Ref& r : features)
        f(r);
}

// ---- Integer and Float ----

Number NumericNode::DoGetNumber(Context& ctx) { return Typed(source.Get(ctx, *this)); }

// The node's own operand wins. Otherwise the bound is inherited from the source's target when that
// is an Integer node, or also a Float node when this node is not an integer; anything else gives
// the fallback. An Integer node never inherits from a Float target.
Number NumericNode::Bound(Context& ctx, const Operand& own, BoundOf inherited, const Number& fallback)
{
    if (own.present) return Typed(own.Get(ctx, *this));
    Node* t = source.Target(ctx, *this);
    if (t != nullptr && (t->iface() == Interface::Integer || (!integer() && t->iface() == Interface::Float)))
        return Typed((t->*inherited)(ctx));
    return fallback;
}

// Without an own or inherited bound, min and max fall back to the type's lowest and highest
// values.
Number NumericNode::DoMin(Context& ctx) { return Bound(ctx, bounds.min, &Node::Min, Lowest(integer())); }

Number NumericNode::DoMax(Context& ctx) { return Bound(ctx, bounds.max, &Node::Max, Highest(integer())); }

void NumericNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    SourcedNode::ForEachRef(f);
    bounds.ForEachRef(f);
}

// Checks range, then increment, then valid values, and writes the source only after all three
// pass.
void IntegerNode::DoSetNumber(Context& ctx, const Number& n)
{
    int64_t v = n.AsInt();
    int64_t lo = Min(ctx).AsInt();
    int64_t hi = Max(ctx).AsInt();
    if (v < lo || v > hi) Fail("value " + std::to_string(v) + " is out of range " + RangeText(lo, hi));
    int64_t step = Inc(ctx).AsInt();
    // The difference is taken in uint64_t so that v - lo cannot overflow. With lo -10 and step 4,
    // v 2 gives 12 % 4 == 0 and passes, while v 3 fails. Steps of 1 or less skip the test.
    if (step > 1 && (static_cast<uint64_t>(v) - static_cast<uint64_t>(lo)) % static_cast<uint64_t>(step) != 0)
        Fail("value " + std::to_string(v) + " is not the minimum " + std::to_string(lo) + " plus a multiple of " +
             std::to_string(step));
    if (!validValues.empty() && std::find(validValues.begin(), validValues.end(), v) == validValues.end())
        Fail("value " + std::to_string(v) + " is not one of the valid values");
    source.Set(ctx, *this, Number::Int(v));
}

// Without an own or inherited increment, the step is 1.
Number IntegerNode::DoInc(Context& ctx) { return Bound(ctx, bounds.inc, &Node::Inc, Number::Int(1)); }

void FloatNode::DoSetNumber(Context& ctx, const Number& n)
{
    double v = n.AsDouble();
    double lo = Min(ctx).AsDouble();
    double hi = Max(ctx).AsDouble();
    // Written as a negated conjunction so that NaN, which compares false with everything, also
    // fails.
    if (!(v >= lo && v <= hi))
        Fail("value " + std::to_string(v) + " is out of range [" + std::to_string(lo) + ", " + std::to_string(hi) +
             "]");
    source.Set(ctx, *this, Number::Float(v));
}

Number FloatNode::DoInc(Context& ctx)
{
    // Unlike IntegerNode, a Float node has no default increment and inherits none.
    if (bounds.inc.present) return Typed(bounds.inc.Get(ctx, *this));
    Fail("has no increment");
}

// ---- String ----

Access StringNode::DoBaseAccess(Context& ctx)
{
    // A node holding its own value is always read-write; otherwise it reports its target's access,
    // or NA when it has neither.
    if (hasValue) return Access::RW;
    if (target.Present()) return target.Get(*this).GetAccess(ctx);
    return Access::NA;
}

std::string StringNode::DoGetString(Context& ctx)
{
    // hasValue picks the local value or the target, and DoSetString writes to the same place.
    if (hasValue) return value;
    return target.Get(*this).GetString(ctx);
}

void StringNode::DoSetString(Context& ctx, const std::string& v)
{
    if (hasValue)
        value = v;
    else
        target.Get(*this).SetString(ctx, v);
}

void StringNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    Node::ForEachRef(f);
    f(target);
}

// ---- Boolean ----

bool BooleanNode::GetBool(Context& ctx)
{
    Visit v(ctx, *this);
    // The raw value must equal OnValue or OffValue exactly; any other value fails rather than
    // reading as false. If both are equal, OnValue wins.
    int64_t raw = source.Get(ctx, *this).AsInt();
    if (raw == onValue) return true;
    if (raw == offValue) return false;
    Fail("value " + std::to_string(raw) + " is neither its OnValue nor its OffValue");
}

void BooleanNode::SetBool(Context& ctx, bool b)
{
    Visit v(ctx, *this);
    source.Set(ctx, *this, Number::Int(b ? onValue : offValue));
}

Number BooleanNode::DoGetNumber(Context& ctx) { return Number::Int(GetBool(ctx) ? 1 : 0); }

// Any number for which IsTrue holds writes OnValue; all others write OffValue.
void BooleanNode::DoSetNumber(Context& ctx, const Number& n) { SetBool(ctx, n.IsTrue()); }

// ---- Command ----

void CommandNode::Execute(Context& ctx)
{
    Visit v(ctx, *this);
    // Access is checked before the command value is written to the source.
    Access a = GetAccess(ctx);
    if (!IsWritable(a)) Fail(std::string("is not writable (") + AccessName(a) + ")");
    source.Set(ctx, *this, commandValue.Get(ctx, *this));
}

bool CommandNode::IsDone(Context& ctx)
{
    Visit v(ctx, *this);
    Node* t = source.Target(ctx, *this);
    // A missing or unreadable target counts as done. Otherwise the command is done once the value
    // read back differs from the command value.
    if (t == nullptr || !IsReadable(t->GetAccess(ctx))) return true;
    return t->GetNumber(ctx).AsInt() != commandValue.Get(ctx, *this).AsInt();
}

void CommandNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    SourcedNode::ForEachRef(f);
    f(commandValue.ref);
}

// ---- Enumeration ----

bool EnumerationNode::EntryUsable(Context& ctx, const EnumEntry& e)
{
    // A missing IsImplemented or IsAvailable ref counts as true.
    if (e.isImplemented.Present() && !e.isImplemented.Get(*this).GetNumber(ctx).IsTrue()) return false;
    if (e.isAvailable.Present() && !e.isAvailable.Get(*this).GetNumber(ctx).IsTrue()) return false;
    return true;
}

const EnumEntry* EnumerationNode::FindEntry(Context& ctx, const std::string& entryName)
{
    for (const EnumEntry& e : entries) {
        Charge(ctx, *this);
        // The first entry with a matching name wins.
        if (e.name == entryName) return &e;
    }
    return nullptr;
}

Number EnumerationNode::DoGetNumber(Context& ctx) { return Number::Int(source.Get(ctx, *this).AsInt()); }

void EnumerationNode::DoSetNumber(Context& ctx, const Number& n)
{
    int64_t v = n.AsInt();
    for (const EnumEntry& e : entries) {
        Charge(ctx, *this);
        // An entry with the value that is not usable does not stop the search; a later usable
        // entry with the same value still accepts it.
        if (e.value == v && EntryUsable(ctx, e)) {
            source.Set(ctx, *this, Number::Int(v));
            return;
        }
    }
    Fail("value " + std::to_string(v) + " is not the value of an available entry");
}

std::string EnumerationNode::DoGetString(Context& ctx)
{
    int64_t v = source.Get(ctx, *this).AsInt();
    for (const EnumEntry& e : entries) {
        Charge(ctx, *this);
        // Reading does not check usability; the first entry with the value supplies the name.
        if (e.value == v) return e.name;
    }
    Fail("value " + std::to_string(v) + " matches no entry");
}

void EnumerationNode::DoSetString(Context& ctx, const std::string& v)
{
    const EnumEntry* e = FindEntry(ctx, v);
    // An unknown name and an unusable entry fail with different messages.
    if (e == nullptr) Fail("has no entry '" + v + "'");
    if (!EntryUsable(ctx, *e)) Fail("entry '" + v + "' is not available");
    source.Set(ctx, *this, Number::Int(e->value));
}

void EnumerationNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    SourcedNode::ForEachRef(f);
    for (EnumEntry& e : entries) {
        f(e.isImplemented);
        f(e.isAvailable);
    }
}

}  // namespace zeb::cam::gic::nodemap
