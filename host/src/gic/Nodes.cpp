/*
 * Evaluates GenICam nodes: each public Node operation opens a Visit that charges the caller's
 * Budget and bounds the nesting of references, then dispatches to a virtual Do hook whose default
 * fails. Values come from a ValueSource (a literal, a referenced node or a choice by index) and
 * pass through integer, float, boolean, enumeration, string and formula nodes down to register
 * nodes. Register nodes turn bytes moved through a bound PortNode's RegisterPort into integers,
 * bit fields, floats and text. Failures are raised through Node::Fail as Error naming the node,
 * and one Context is shared by all the nested work of a call.
 */
#include "Nodes.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace zeb::cam::gic::nodemap {

namespace {

// Builds the digits from the least significant end. Because the loop is do-while, 0 gives "0x0".
// For example, 418 gives "0x1A2".
std::string Hex(uint64_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return "0x" + s;
}

// NI and NA pass through unchanged. Otherwise only the directions both sides allow remain. For
// example, RW with RO imposed gives RO. WO with RO imposed keeps no direction and gives NA, or NI
// when NI is imposed.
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

// The value range of an integer field of `bits` bits.
int64_t FieldMin(unsigned bits, bool isSigned)
{
    // For example, 8 signed bits give -128. The shift for 64 bits would overflow, so that case
    // returns INT64_MIN directly.
    if (!isSigned) return 0;
    return bits >= 64 ? INT64_MIN : -(int64_t(1) << (bits - 1));
}

// For example, 8 bits give 127 signed or 255 unsigned. 64 unsigned bits give INT64_MAX, because
// the result is an int64_t.
int64_t FieldMax(unsigned bits, bool isSigned)
{
    if (bits >= 64) return INT64_MAX;
    if (isSigned) return (int64_t(1) << (bits - 1)) - 1;
    return int64_t((uint64_t(1) << bits) - 1);
}

// A shift by 64 is undefined in C++, hence the branch.
uint64_t Mask(unsigned bits) { return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }

// Copies the field's top bit into all higher bits. For example, 0xFF in 8 bits gives -1, and 0x7F
// gives 127.
int64_t SignExtend(uint64_t v, unsigned bits)
{
    if (bits >= 64) return static_cast<int64_t>(v);
    uint64_t sign = uint64_t(1) << (bits - 1);
    if (v & sign) v |= ~Mask(bits);
    return static_cast<int64_t>(v);
}

std::string Range(int64_t lo, int64_t hi) { return "[" + std::to_string(lo) + ", " + std::to_string(hi) + "]"; }

}  // namespace

// ---- references, operands, visits ----

const std::string& Ref::Name() const
{
    // The static empty string keeps the returned reference valid when the Ref has no name.
    static const std::string none;
    return name_ != nullptr ? *name_ : none;
}

// Distinguishes a reference the description never gave from one naming a node the load did not
// find. Fail throws in both cases.
Node& Ref::Get(const Node& from) const
{
    if (node != nullptr) return *node;
    if (!Present()) from.Fail("a required reference is missing");
    from.Fail("refers to unknown node '" + Name() + "'");
}

// A reference wins over the literal. A missing value fails rather than returning a default.
Number Operand::Get(Context& ctx, const Node& from) const
{
    if (IsRef()) return ref.Get(from).GetNumber(ctx);
    if (!present) from.Fail("a required value is missing");
    return literal;
}

// One step per node visit and per loop iteration over entries. The message tells which node
// exhausted the budget.
void Charge(Context& ctx, const Node& n)
{
    if (!ctx.budget.Step())
        throw Error("evaluating node '" + n.name() + "' takes more than " + std::to_string(Budget::kMaxSteps) +
                    " steps (nodes and formula terms)");
}

// At most kMaxReferenceDepth Visits can be open at once: with depth at 64 the next one throws. A
// cycle of references therefore ends in an Error rather than unbounded recursion.
Visit::Visit(Context& ctx, const Node& n) : ctx_(ctx)
{
    Charge(ctx, n);
    ctx.budget.CheckStack();
    if (ctx.depth >= kMaxReferenceDepth)
        throw Error("references nest too deeply at node '" + n.name() + "' (a reference cycle?)");
    ++ctx.depth;
}

// ---- Node ----

const char* Node::typeName() const { return KindName(kind_); }

// Every caller relies on this throwing. Several non-void functions end in a Fail call with no
// return after it.
void Node::Fail(const std::string& what) const { throw Error("node '" + name_ + "': " + what); }

// The checks run in a fixed order: isImplemented false gives NI, then isAvailable false gives NA.
// Only after those are the base access and imposed evaluated. A true isLocked takes away writing,
// so RW becomes RO and WO becomes NA.
Access Node::GetAccess(Context& ctx)
{
    Visit v(ctx, *this);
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

// These defaults make a node support only the operations its kind overrides. For example, reading
// a number from a Category fails with "a Category has no numeric value".
Number Node::DoGetNumber(Context&) { Fail(std::string("a ") + typeName() + " has no numeric value"); }

void Node::DoSetNumber(Context&, const Number&) { Fail(std::string("a ") + typeName() + " takes no numeric value"); }

Number Node::DoMin(Context&) { Fail(std::string("a ") + typeName() + " has no minimum"); }

Number Node::DoMax(Context&) { Fail(std::string("a ") + typeName() + " has no maximum"); }

Number Node::DoInc(Context&) { Fail(std::string("a ") + typeName() + " has no increment"); }

std::string Node::DoGetString(Context&) { Fail(std::string("a ") + typeName() + " has no text value"); }

void Node::DoSetString(Context&, const std::string&) { Fail(std::string("a ") + typeName() + " takes no text value"); }

// Hands each reference the node holds to f. Subclasses call their base first and then add their
// own.
void Node::ForEachRef(const std::function<void(Ref&)>& f)
{
    f(isImplemented);
    f(isAvailable);
    f(isLocked);
}

// ---- ValueSource ----

const Operand& ValueSource::Current(Context& ctx, const Node& owner)
{
    // Without an index the plain value is used. With an index, the index node is evaluated and
    // indexed is searched in order, charging each pair, with indexedDefault as the fallback. For
    // example, index 2 with pairs (0, a) and (2, b) returns b after two steps.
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

// The node the current operand refers to. It is nullptr when there is no source or the operand is
// a literal.
Node* ValueSource::Target(Context& ctx, const Node& owner)
{
    if (!Present()) return nullptr;
    const Operand& op = Current(ctx, owner);
    return op.IsRef() ? &op.ref.Get(owner) : nullptr;
}

Number ValueSource::Get(Context& ctx, const Node& owner) { return Current(ctx, owner).Get(ctx, owner); }

// A referenced node is written; a plain literal is replaced in place. An indexed literal fails
// before any copy is touched. After a successful store, each node in copies gets the same value.
void ValueSource::Set(Context& ctx, const Node& owner, const Number& v)
{
    const Operand& op = Current(ctx, owner);
    if (op.IsRef())
        op.ref.Get(owner).SetNumber(ctx, v);
    else if (index.Present())
        owner.Fail("an indexed constant cannot be written");
    else
        value.literal = v;
    for (Ref& copy : copies)
        copy.Get(owner).SetNumber(ctx, v);
}

// Matches what Set allows: a plain literal is RW, an indexed literal is RO, a reference takes its
// node's access and no source at all is NA.
Access ValueSource::BaseAccess(Context& ctx, const Node& owner)
{
    if (!Present()) return Access::NA;
    const Operand& op = Current(ctx, owner);
    if (op.IsRef()) return op.ref.Get(owner).GetAccess(ctx);
    return index.Present() ? Access::RO : Access::RW;
}

void ValueSource::ForEachRef(const std::function<void(Ref&)>& f)
{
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

// ---- Category ----

void CategoryNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    Node::ForEachRef(f);
    for (Ref& r : features)
        f(r);
}

// ---- Integer and Float ----

Number NumericNode::DoGetNumber(Context& ctx) { return Typed(source.Get(ctx, *this)); }

// A node's own bound is used first. Otherwise the bound is taken from the node its value refers
// to, when that node's interface offers bounds, and otherwise the fallback. Each result is
// converted by Typed to this node's number type.
Number NumericNode::Bound(Context& ctx, const Operand& own, BoundOf inherited, const Number& fallback)
{
    if (own.present) return Typed(own.Get(ctx, *this));
    Node* t = source.Target(ctx, *this);
    if (t != nullptr && TakesBoundsOf(t->iface())) return Typed((t->*inherited)(ctx));
    return fallback;
}

void NumericNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    SourcedNode::ForEachRef(f);
    bounds.ForEachRef(f);
}

// The range is checked first, then the increment, then validValues. The difference v - lo is taken
// in uint64_t, so it cannot overflow when v >= lo. For example, with lo 0 and step 4, the value 6
// leaves 2 and fails; with lo -10 and step 5, the value 0 gives 10 and passes.
void IntegerNode::DoSetNumber(Context& ctx, const Number& n)
{
    int64_t v = n.AsInt();
    int64_t lo = Min(ctx).AsInt();
    int64_t hi = Max(ctx).AsInt();
    if (v < lo || v > hi) Fail("value " + std::to_string(v) + " is out of range " + Range(lo, hi));
    int64_t step = Inc(ctx).AsInt();
    if (step > 1 && (static_cast<uint64_t>(v) - static_cast<uint64_t>(lo)) % static_cast<uint64_t>(step) != 0)
        Fail("value " + std::to_string(v) + " is not the minimum " + std::to_string(lo) + " plus a multiple of " +
             std::to_string(step));
    if (!validValues.empty() && std::find(validValues.begin(), validValues.end(), v) == validValues.end())
        Fail("value " + std::to_string(v) + " is not one of the valid values");
    source.Set(ctx, *this, Number::Int(v));
}

// Without a bound of its own or an inherited one, an integer spans the whole int64_t range with
// step 1.
Number IntegerNode::DoMin(Context& ctx) { return Bound(ctx, bounds.min, &Node::Min, Number::Int(INT64_MIN)); }

Number IntegerNode::DoMax(Context& ctx) { return Bound(ctx, bounds.max, &Node::Max, Number::Int(INT64_MAX)); }

Number IntegerNode::DoInc(Context& ctx) { return Bound(ctx, bounds.inc, &Node::Inc, Number::Int(1)); }

void FloatNode::DoSetNumber(Context& ctx, const Number& n)
{
    double v = n.AsDouble();
    double lo = Min(ctx).AsDouble();
    double hi = Max(ctx).AsDouble();
    // Written as a negated conjunction so that NaN, which compares false both ways, is also
    // refused.
    if (!(v >= lo && v <= hi))
        Fail("value " + std::to_string(v) + " is out of range [" + std::to_string(lo) + ", " + std::to_string(hi) +
             "]");
    source.Set(ctx, *this, Number::Float(v));
}

Number FloatNode::DoMin(Context& ctx) { return Bound(ctx, bounds.min, &Node::Min, Number::Float(-DBL_MAX)); }

Number FloatNode::DoMax(Context& ctx) { return Bound(ctx, bounds.max, &Node::Max, Number::Float(DBL_MAX)); }

// Unlike Min and Max, the increment is not inherited from the target. A float without one fails.
Number FloatNode::DoInc(Context& ctx)
{
    if (bounds.inc.present) return Typed(bounds.inc.Get(ctx, *this));
    Fail("has no increment");
}

// ---- String ----

Access StringNode::DoBaseAccess(Context& ctx)
{
    if (hasValue) return Access::RW;
    if (target.Present()) return target.Get(*this).GetAccess(ctx);
    return Access::NA;
}

std::string StringNode::DoGetString(Context& ctx)
{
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
    // onValue is tested first, so if OnValue equals OffValue the node reads true. Any other raw
    // value fails.
    Visit v(ctx, *this);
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

// Formulas and other numeric readers see a boolean as 1 or 0.
Number BooleanNode::DoGetNumber(Context& ctx) { return Number::Int(GetBool(ctx) ? 1 : 0); }

// Any value for which IsTrue holds writes OnValue; anything else writes OffValue.
void BooleanNode::DoSetNumber(Context& ctx, const Number& n) { SetBool(ctx, n.IsTrue()); }

// ---- Command ----

void CommandNode::Execute(Context& ctx)
{
    Visit v(ctx, *this);
    Access a = GetAccess(ctx);
    if (!IsWritable(a)) Fail(std::string("is not writable (") + AccessName(a) + ")");
    source.Set(ctx, *this, commandValue.Get(ctx, *this));
}

// For example, with command value 1 the target reading 1 means still running, and any other value
// means done. An absent or unreadable target counts as done.
bool CommandNode::IsDone(Context& ctx)
{
    Visit v(ctx, *this);
    Node* t = source.Target(ctx, *this);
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
    // Only the entry's own conditions count. No Visit is opened here, so the referenced nodes
    // charge the budget themselves.
    if (e.isImplemented.Present() && !e.isImplemented.Get(*this).GetNumber(ctx).IsTrue()) return false;
    if (e.isAvailable.Present() && !e.isAvailable.Get(*this).GetNumber(ctx).IsTrue()) return false;
    return true;
}

// A linear search by name, charging one step per entry compared. It returns nullptr when no entry
// matches.
const EnumEntry* EnumerationNode::FindEntry(Context& ctx, const std::string& entryName)
{
    for (const EnumEntry& e : entries) {
        Charge(ctx, *this);
        if (e.name == entryName) return &e;
    }
    return nullptr;
}

// Returns the raw value without checking that an entry has it.
Number EnumerationNode::DoGetNumber(Context& ctx) { return Number::Int(source.Get(ctx, *this).AsInt()); }

// The first entry with this value that is usable is taken. When two entries share a value and the
// first is unavailable, the later one still allows the write.
void EnumerationNode::DoSetNumber(Context& ctx, const Number& n)
{
    int64_t v = n.AsInt();
    for (const EnumEntry& e : entries) {
        Charge(ctx, *this);
        if (e.value == v && EntryUsable(ctx, e)) {
            source.Set(ctx, *this, Number::Int(v));
            return;
        }
    }
    Fail("value " + std::to_string(v) + " is not the value of an available entry");
}

// Names the first entry with the current value, whether or not it is available now.
std::string EnumerationNode::DoGetString(Context& ctx)
{
    int64_t v = source.Get(ctx, *this).AsInt();
    for (const EnumEntry& e : entries) {
        Charge(ctx, *this);
        if (e.value == v) return e.name;
    }
    Fail("value " + std::to_string(v) + " matches no entry");
}

void EnumerationNode::DoSetString(Context& ctx, const std::string& v)
{
    const EnumEntry* e = FindEntry(ctx, v);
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

// ---- registers ----

Access RegisterNode::DoBaseAccess(Context&)
{
    // A register is NA unless its placement's port resolves to a PortNode with a bound
    // RegisterPort. Its accessMode applies only after that.
    auto* p = dynamic_cast<PortNode*>(placement->port.node);
    if (p == nullptr || p->bound == nullptr) return Access::NA;
    return accessMode;
}

void RegisterNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    Node::ForEachRef(f);
    // Only the node that owns the placement reports its references, so a placement shared with
    // CopyOf copies is visited once.
    if (!ownsPlacement) return;
    for (AddressPart& a : placement->address) {
        f(a.ref);
        f(a.offset.ref);
    }
    f(placement->length.ref);
    f(placement->port);
}

bool RegisterNode::LittleEndian() const
{
    auto* p = dynamic_cast<PortNode*>(placement->port.node);
    // The port's swapEndianness flips the byte order the register declares.
    return (p != nullptr && p->swapEndianness) ? !littleEndian : littleEndian;
}

uint32_t RegisterNode::Length(Context& ctx)
{
    const Operand& length = placement->length;
    if (!length.present) Fail("has no Length");
    int64_t n = length.Get(ctx, *this).AsInt();
    // The register length must lie in 1 to kMaxRegisterLength bytes (1 << 20). For example, 0
    // fails, and so does a negative formula result.
    if (n <= 0 || n > static_cast<int64_t>(kMaxRegisterLength))
        Fail("length " + std::to_string(n) + " is out of range [1, " + std::to_string(kMaxRegisterLength) + "]");
    return static_cast<uint32_t>(n);
}

// The sum wraps in uint64_t. An Index part adds the index node's value times its offset, or times
// the register's length when it has no offset. For example, a literal 0x1000 plus index 3 of a
// 4-byte register gives 0x100C.
uint64_t RegisterNode::Address(Context& ctx)
{
    uint64_t sum = 0;
    for (const AddressPart& a : placement->address) {
        switch (a.type) {
            case AddressPart::Type::Literal:
                sum += static_cast<uint64_t>(a.literal);
                break;
            case AddressPart::Type::Node:
                sum += static_cast<uint64_t>(a.ref.Get(*this).GetNumber(ctx).AsInt());
                break;
            case AddressPart::Type::Index: {
                uint64_t i = static_cast<uint64_t>(a.ref.Get(*this).GetNumber(ctx).AsInt());
                uint64_t offset =
                    a.offset.present ? static_cast<uint64_t>(a.offset.Get(ctx, *this).AsInt()) : Length(ctx);
                sum += i * offset;
                break;
            }
        }
    }
    return sum;
}

// The three failures are a missing pPort, a pPort naming a non-port node and an unconnected port.
PortNode& RegisterNode::BoundPort(Context&)
{
    const Ref& port = placement->port;
    if (!port.Present()) Fail("has no pPort");
    auto* p = dynamic_cast<PortNode*>(&port.Get(*this));
    if (p == nullptr) Fail("pPort '" + port.Name() + "' is not a Port node");
    if (p->bound == nullptr) Fail("port '" + p->name() + "' is not connected");
    return *p;
}

std::vector<uint8_t> RegisterNode::ReadBytes(Context& ctx)
{
    // Checks only the register's declared accessMode, not the node's evaluated access. The callers
    // in NodeMap check that.
    if (!IsReadable(accessMode)) Fail(std::string("register is not readable (") + AccessName(accessMode) + ")");
    PortNode& p = BoundPort(ctx);
    uint32_t len = Length(ctx);
    uint64_t addr = Address(ctx);
    std::vector<uint8_t> bytes(len);
    bool ok = false;
    try {
        // An exception thrown by the port counts as a failed read, so the caller always gets a
        // node Error naming the address.
        ok = p.bound->Read(addr, bytes.data(), len);
    } catch (...) {
        ok = false;
    }
    if (!ok) Fail("reading " + std::to_string(len) + " bytes at " + Hex(addr) + " failed");
    return bytes;
}

void RegisterNode::WriteBytes(Context& ctx, const std::vector<uint8_t>& bytes)
{
    if (!IsWritable(accessMode)) Fail(std::string("register is not writable (") + AccessName(accessMode) + ")");
    PortNode& p = BoundPort(ctx);
    uint32_t len = Length(ctx);
    // The data must match the length exactly. Shorter data is not padded.
    if (bytes.size() != len) Fail("takes " + std::to_string(len) + " bytes, not " + std::to_string(bytes.size()));
    uint64_t addr = Address(ctx);
    bool ok = false;
    try {
        ok = p.bound->Write(addr, bytes.data(), len);
    } catch (...) {
        ok = false;
    }
    if (!ok) Fail("writing " + std::to_string(len) + " bytes at " + Hex(addr) + " failed");
}

// Combines the first len bytes of the register. Little-endian takes b[len-1] as the most
// significant byte. For example, bytes 34 12 give 0x1234 little-endian and 0x3412 big-endian.
uint64_t RegisterNode::ReadUnsigned(Context& ctx, uint32_t len)
{
    std::vector<uint8_t> b = ReadBytes(ctx);
    uint64_t v = 0;
    if (LittleEndian())
        for (uint32_t k = len; k-- > 0;)
            v = (v << 8) | b[k];
    else
        for (uint32_t k = 0; k < len; ++k)
            v = (v << 8) | b[k];
    return v;
}

void RegisterNode::WriteUnsigned(Context& ctx, uint32_t len, uint64_t v)
{
    std::vector<uint8_t> b(len);
    // Byte k is the k-th least significant byte of v. Bits above 8 * len are dropped.
    for (uint32_t k = 0; k < len; ++k) {
        uint8_t byte = static_cast<uint8_t>(v >> (8 * k));
        b[LittleEndian() ? k : len - 1 - k] = byte;
    }
    WriteBytes(ctx, b);
}

namespace {

// Limits integer registers to 8 bytes, so their value fits the uint64_t arithmetic in ReadUnsigned
// and the field shifts.
uint32_t IntLength(RegisterNode& r, Context& ctx, uint32_t len)
{
    if (len > 8) r.Fail("an integer register of " + std::to_string(len) + " bytes is longer than 8 bytes");
    return len;
}

}  // namespace

Number IntegerRegisterNode::DoGetNumber(Context& ctx)
{
    uint32_t len = IntLength(*this, ctx, Length(ctx));
    unsigned low = 0, width = 0;
    Field(len, low, width);
    // The field is shifted down, masked to its width and sign-extended when signed. For example,
    // in a little-endian byte 0xAB, bits 4..7 give 0xA unsigned or -6 signed.
    uint64_t v = (ReadUnsigned(ctx, len) >> low) & Mask(width);
    return Number::Int(isSigned ? SignExtend(v, width) : static_cast<int64_t>(v));
}

// Accepted values are limited by the field's width, not by the whole register.
void IntegerRegisterNode::DoSetNumber(Context& ctx, const Number& n)
{
    uint32_t len = IntLength(*this, ctx, Length(ctx));
    unsigned low = 0, width = 0;
    Field(len, low, width);
    int64_t v = n.AsInt();
    int64_t lo = FieldMin(width, isSigned), hi = FieldMax(width, isSigned);
    if (v < lo || v > hi) Fail("value " + std::to_string(v) + " is out of range " + Range(lo, hi));
    // A field's other bits keep their value when the register can be read.
    uint64_t reg = KeepsOtherBits() && IsReadable(accessMode) ? ReadUnsigned(ctx, len) : 0;
    uint64_t mask = Mask(width) << low;
    // For example, writing 3 into bits 4..7 of 0xAB gives (0xAB & ~0xF0) | 0x30 = 0x3B. Without
    // the read, the other bits become 0.
    reg = (reg & ~mask) | ((static_cast<uint64_t>(v) << low) & mask);
    WriteUnsigned(ctx, len, reg);
}

// The bounds follow from the field width alone and read nothing from the device.
Number IntegerRegisterNode::DoMin(Context& ctx)
{
    unsigned low = 0, width = 0;
    Field(IntLength(*this, ctx, Length(ctx)), low, width);
    return Number::Int(FieldMin(width, isSigned));
}

Number IntegerRegisterNode::DoMax(Context& ctx)
{
    unsigned low = 0, width = 0;
    Field(IntLength(*this, ctx, Length(ctx)), low, width);
    return Number::Int(FieldMax(width, isSigned));
}

// The copy shares the placement, with ownsPlacement false, so its ForEachRef skips the placement's
// references. Its access, byte order and bit field are taken over from shared.
void MaskedIntRegNode::CopyOf(const MaskedIntRegNode& shared)
{
    isImplemented = shared.isImplemented;
    isAvailable = shared.isAvailable;
    isLocked = shared.isLocked;
    imposed = shared.imposed;
    placement = shared.placement;
    ownsPlacement = false;
    accessMode = shared.accessMode;
    littleEndian = shared.littleEndian;
    isSigned = shared.isSigned;
    lsb = shared.lsb;
    msb = shared.msb;
}

void MaskedIntRegNode::Field(uint32_t len, unsigned& low, unsigned& width) const
{
    // The bit numbers come from the description: checked before any arithmetic on them.
    const int64_t bits = 8 * static_cast<int64_t>(len);
    if (lsb < 0 || msb < 0 || lsb >= bits || msb >= bits)
        Fail("bits " + std::to_string(lsb) + ".." + std::to_string(msb) + " do not lie within its " +
             std::to_string(len) + "-byte register");
    int64_t lo = lsb, hi = msb;
    // Big-endian numbering counts bits from the most significant end, so bit n becomes bits - 1 -
    // n. For example, in a 4-byte register, lsb 31 and msb 24 become 0 and 7, giving low 0 and
    // width 8.
    if (!LittleEndian()) {
        lo = bits - 1 - lsb;
        hi = bits - 1 - msb;
    }
    if (lo > hi) std::swap(lo, hi);
    low = static_cast<unsigned>(lo);
    width = static_cast<unsigned>(hi - lo + 1);
}

std::string StringRegNode::DoGetString(Context& ctx)
{
    // The text ends at the first zero byte. Without one it takes the whole register.
    std::vector<uint8_t> b = ReadBytes(ctx);
    auto end = std::find(b.begin(), b.end(), uint8_t(0));
    return std::string(b.begin(), end);
}

void StringRegNode::DoSetString(Context& ctx, const std::string& v)
{
    uint32_t len = Length(ctx);
    // Shorter text is padded with zeros. Text of exactly the register's length is written with no
    // terminating zero.
    if (v.size() > len)
        Fail("text of " + std::to_string(v.size()) + " bytes does not fit in " + std::to_string(len) + " bytes");
    std::vector<uint8_t> b(len, 0);
    std::copy(v.begin(), v.end(), b.begin());
    WriteBytes(ctx, b);
}

Number FloatRegNode::DoGetNumber(Context& ctx)
{
    uint32_t len = Length(ctx);
    if (len != 4 && len != 8) Fail("a float register has 4 or 8 bytes, not " + std::to_string(len));
    // The byte order is applied by ReadUnsigned, then the bits are reinterpreted with memcpy as an
    // IEEE float or double.
    uint64_t raw = ReadUnsigned(ctx, len);
    if (len == 4) {
        uint32_t r32 = static_cast<uint32_t>(raw);
        float f = 0;
        std::memcpy(&f, &r32, sizeof f);
        return Number::Float(f);
    }
    double d = 0;
    std::memcpy(&d, &raw, sizeof d);
    return Number::Float(d);
}

void FloatRegNode::DoSetNumber(Context& ctx, const Number& n)
{
    uint32_t len = Length(ctx);
    if (len != 4 && len != 8) Fail("a float register has 4 or 8 bytes, not " + std::to_string(len));
    double d = n.AsDouble();
    // NaN is the only value not equal to itself. It is refused, and so are values beyond the float
    // range, infinities included, for 4-byte registers.
    if (d != d) Fail("cannot take a value that is not a number");
    if (len == 4) {
        if (d > FLT_MAX || d < -FLT_MAX) Fail("value " + std::to_string(d) + " does not fit in a 4-byte float");
        float f = static_cast<float>(d);
        uint32_t r32 = 0;
        std::memcpy(&r32, &f, sizeof r32);
        WriteUnsigned(ctx, len, r32);
        return;
    }
    uint64_t raw = 0;
    std::memcpy(&raw, &d, sizeof raw);
    WriteUnsigned(ctx, len, raw);
}

// The bounds are the limits of the stored format: float for 4 bytes, double otherwise.
Number FloatRegNode::DoMin(Context& ctx) { return Number::Float(Length(ctx) == 4 ? -FLT_MAX : -DBL_MAX); }

Number FloatRegNode::DoMax(Context& ctx) { return Number::Float(Length(ctx) == 4 ? FLT_MAX : DBL_MAX); }

// ---- formulas ----

namespace {

// Resolves the names in a formula in a fixed order: the special name (TO or FROM), then variables,
// constants and named expressions. A member such as "Min" is honoured only for variables.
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
        if (c != constants_.end() && member.empty()) {
            out = c->second;
            return true;
        }
        auto e = expressions_.find(name);
        if (e != expressions_.end() && member.empty()) {
            // A broken expression fails when it is used, not when it is loaded.
            if (!e->second.error.empty()) owner_.Fail("expression '" + name + "' does not compile: " + e->second.error);
            // Expressions may use each other; Visit bounds a cycle among them.
            Visit visit(ctx_, owner_);
            // The expression runs in this same scope and Budget, so one expression can use
            // another.
            out = e->second.formula.Evaluate(*this, integer_, ctx_.budget);
            return true;
        }
        return false;
    }

private:
    // Value, Min, Max and Inc read the node. An enumeration also accepts an entry name, with or
    // without the "Entry." prefix, giving that entry's value. For example, "Entry.Off" gives the
    // value of entry Off.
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

// specialValue is bound to the name special for this evaluation. A FormulaError is raised again
// through Fail, so it names the node.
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
    // A plain formula node computes its value and is read-only. A converter follows its target's
    // access.
    if (!converter()) return Access::RO;
    return target.Get(*this).GetAccess(ctx);
}

Number FormulaNode::DoGetNumber(Context& ctx)
{
    if (!converter()) return Evaluate(ctx, formula, nullptr, nullptr);
    Number to = target.Get(*this).GetNumber(ctx);
    // The target's value is passed to the formula as TO.
    return Evaluate(ctx, formula, "TO", &to);
}

void FormulaNode::DoSetNumber(Context& ctx, const Number& v)
{
    if (!converter()) Fail("is read-only");
    // The input is first made an integer or float to match this node. The result is cut to an
    // integer for integer, enumeration and boolean targets, whose own SetNumber then checks it.
    Number from = integer() ? Number::Int(v.AsInt()) : Number::Float(v.AsDouble());
    Number raw = Evaluate(ctx, formulaTo, "FROM", &from);
    Node& t = target.Get(*this);
    if (t.iface() == Interface::Integer || t.iface() == Interface::Enumeration || t.iface() == Interface::Boolean)
        raw = Number::Int(raw.AsInt());
    t.SetNumber(ctx, raw);
}

Number FormulaNode::DoMin(Context& ctx)
{
    Number full = integer() ? Number::Int(INT64_MIN) : Number::Float(-DBL_MAX);
    if (!converter()) return full;
    try {
        Node& t = target.Get(*this);
        Number a = t.Min(ctx), b = t.Max(ctx);
        Number x = Evaluate(ctx, formula, "TO", &a), y = Evaluate(ctx, formula, "TO", &b);
        // Both target bounds are mapped, because the formula may be decreasing. For example, TO *
        // -2 over [0, 10] gives 0 and -20, so the minimum is -20. Any Error yields the full range
        // instead.
        return x.AsDouble() <= y.AsDouble() ? x : y;
    } catch (const Error&) {
        return full;
    }
}

Number FormulaNode::DoMax(Context& ctx)
{
    Number full = integer() ? Number::Int(INT64_MAX) : Number::Float(DBL_MAX);
    if (!converter()) return full;
    try {
        Node& t = target.Get(*this);
        Number a = t.Min(ctx), b = t.Max(ctx);
        Number x = Evaluate(ctx, formula, "TO", &a), y = Evaluate(ctx, formula, "TO", &b);
        // The same mapping as DoMin, taking the larger of the two results. Any Error yields the
        // full range.
        return x.AsDouble() >= y.AsDouble() ? x : y;
    } catch (const Error&) {
        return full;
    }
}

Number FormulaNode::DoInc(Context&)
{
    // Integer formulas step by 1. Float formulas have no increment.
    if (integer()) return Number::Int(1);
    Fail("has no increment");
}

// Constants and expressions hold no references, so only the variables and the target are reported.
void FormulaNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    Node::ForEachRef(f);
    for (auto& v : variables)
        f(v.second);
    f(target);
}

}  // namespace zeb::cam::gic::nodemap
