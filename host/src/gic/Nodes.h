// The node types of the node map. Private to the node map (NodeMap.cpp and the loader,
// Loader*.cpp).
// Includes only the vocabulary the map shares with them, never NodeMap.h. Defined by
// family: NodeBase.cpp (references, Node, ValueSource), ValueNodes.cpp, RegisterNodes.cpp,
// FormulaNodes.cpp.
#pragma once

#include "NodeVocabulary.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zeb::cam::gic::nodemap {

class Node;

// A reference to another node by name, resolved once the whole description is read.
// Copies share the name (the entries of a StructReg copy the references they share).
struct Ref {
    Node* node = nullptr;

    bool Present() const { return name_ != nullptr && !name_->empty(); }
    const std::string& Name() const;
    void SetName(std::string name) { name_ = std::make_shared<const std::string>(std::move(name)); }
    // The node; throws Error when the reference is absent or names no node.
    Node& Get(const Node& from) const;

private:
    std::shared_ptr<const std::string> name_;
};

// A literal value or a reference to the node that provides it (Value/pValue,
// Min/pMin, Offset/pOffset...).
struct Operand {
    bool present = false;
    Number literal;
    Ref ref;

    bool IsRef() const { return ref.Present(); }
    Number Get(Context& ctx, const Node& from) const;
};

// Counts one step of work done for `n` (entering it, or looking at one of its table's
// entries); throws Error once the call's budget is spent.
void Charge(Context& ctx, const Node& n);

// "[lo, hi]", as the range errors of integer nodes write it.
std::string RangeText(int64_t lo, int64_t hi);

// Enters a node on the evaluation path: bounds depth, work and stack.
class Visit {
public:
    Visit(Context& ctx, const Node& n);
    ~Visit() { --ctx_.depth; }
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;

private:
    Context& ctx_;
};

class Node {
public:
    Node(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    virtual Interface iface() const = 0;
    virtual const char* typeName() const;

    // Every operation below enters the node on the evaluation path first (Visit).
    // Access after pIsImplemented, pIsAvailable, ImposedAccessMode and pIsLocked.
    Access GetAccess(Context& ctx);
    // The numeric view that references, formulas and the integer and float users take.
    Number GetNumber(Context& ctx);
    void SetNumber(Context& ctx, const Number& v);
    Number Min(Context& ctx);
    Number Max(Context& ctx);
    Number Inc(Context& ctx);
    std::string GetString(Context& ctx);
    void SetString(Context& ctx, const std::string& v);

    // Every reference the node holds, for resolution after loading.
    virtual void ForEachRef(const std::function<void(Ref&)>& f);

    [[noreturn]] void Fail(const std::string& what) const;

    Ref isImplemented, isAvailable, isLocked;
    Access imposed = Access::RW;
    int line = 0;

protected:
    virtual Access DoBaseAccess(Context& ctx) = 0;
    virtual Number DoGetNumber(Context& ctx);
    virtual void DoSetNumber(Context& ctx, const Number& v);
    virtual Number DoMin(Context& ctx);
    virtual Number DoMax(Context& ctx);
    virtual Number DoInc(Context& ctx);
    virtual std::string DoGetString(Context& ctx);
    virtual void DoSetString(Context& ctx, const std::string& v);

    Kind kind_;
    std::string name_;
};

// Where Integer, Float, Boolean, Command, Enumeration and String nodes take their
// value from: a floating value of their own, another node, or a table indexed by
// another node.
struct ValueSource {
    Operand value;                                     // Value or pValue
    Ref index;                                         // pIndex
    std::vector<std::pair<int64_t, Operand>> indexed;  // ValueIndexed / pValueIndexed
    Operand indexedDefault;                            // ValueDefault / pValueDefault
    std::vector<Ref> copies;                           // pValueCopy

    bool Present() const { return value.present || index.Present(); }
    // The node that provides the value now; null for a value of the node's own.
    Node* Target(Context& ctx, const Node& owner);
    Number Get(Context& ctx, const Node& owner);
    void Set(Context& ctx, const Node& owner, const Number& v);
    Access BaseAccess(Context& ctx, const Node& owner);
    void ForEachRef(const std::function<void(Ref&)>& f);

private:
    const Operand& Current(Context& ctx, const Node& owner);
};

// A node whose value comes from a ValueSource; its access is that of the source.
class SourcedNode : public Node {
public:
    using Node::Node;
    void ForEachRef(const std::function<void(Ref&)>& f) override;

    ValueSource source;

protected:
    Access DoBaseAccess(Context& ctx) override;
};

// The full range of an integer (int64) or of a double: the bounds of a numeric node that
// has no other.
Number Lowest(bool integer);
Number Highest(bool integer);

// Min/pMin, Max/pMax and Inc/pInc of an Integer or Float node.
struct Bounds {
    Operand min, max, inc;

    void ForEachRef(const std::function<void(Ref&)>& f);
};

// The node getter (Min, Max or Inc) for a bound a node takes over from another.
using BoundOf = Number (Node::*)(Context&);

class CategoryNode : public Node {
public:
    using Node::Node;
    Interface iface() const override { return Interface::Category; }
    void ForEachRef(const std::function<void(Ref&)>& f) override;

    std::vector<Ref> features;

protected:
    Access DoBaseAccess(Context&) override { return Access::RO; }
};

// An Integer or Float node: its value from its ValueSource, in the node's type (an integer
// or a double); its bounds its own, else those of the node its value comes from (an
// Integer's from an integer node, a Float's from an integer or float node), else the type's
// full range.
class NumericNode : public SourcedNode {
public:
    using SourcedNode::SourcedNode;
    void ForEachRef(const std::function<void(Ref&)>& f) override;

    bool integer() const { return iface() == Interface::Integer; }

    Bounds bounds;

protected:
    // `v` in the node's type.
    Number Typed(const Number& v) const { return integer() ? Number::Int(v.AsInt()) : Number::Float(v.AsDouble()); }
    // The node's own bound, else that of the node its value comes from, else `fallback`.
    Number Bound(Context& ctx, const Operand& own, BoundOf inherited, const Number& fallback);

    Number DoGetNumber(Context& ctx) override;
    Number DoMin(Context& ctx) override;
    Number DoMax(Context& ctx) override;
};

class IntegerNode : public NumericNode {
public:
    using NumericNode::NumericNode;
    Interface iface() const override { return Interface::Integer; }

    std::vector<int64_t> validValues;

protected:
    void DoSetNumber(Context& ctx, const Number& v) override;
    Number DoInc(Context& ctx) override;
};

class FloatNode : public NumericNode {
public:
    using NumericNode::NumericNode;
    Interface iface() const override { return Interface::Float; }

protected:
    void DoSetNumber(Context& ctx, const Number& v) override;
    Number DoInc(Context& ctx) override;
};

class StringNode : public Node {
public:
    using Node::Node;
    Interface iface() const override { return Interface::String; }
    void ForEachRef(const std::function<void(Ref&)>& f) override;

    bool hasValue = false;
    std::string value;  // floating value
    Ref target;         // pValue

protected:
    Access DoBaseAccess(Context& ctx) override;
    std::string DoGetString(Context& ctx) override;
    void DoSetString(Context& ctx, const std::string& v) override;
};

class BooleanNode : public SourcedNode {
public:
    using SourcedNode::SourcedNode;
    Interface iface() const override { return Interface::Boolean; }
    bool GetBool(Context& ctx);
    void SetBool(Context& ctx, bool v);

    int64_t onValue = 1, offValue = 0;

protected:
    Number DoGetNumber(Context& ctx) override;
    void DoSetNumber(Context& ctx, const Number& v) override;
};

class CommandNode : public SourcedNode {
public:
    using SourcedNode::SourcedNode;
    Interface iface() const override { return Interface::Command; }
    void Execute(Context& ctx);
    bool IsDone(Context& ctx);
    void ForEachRef(const std::function<void(Ref&)>& f) override;

    Operand commandValue;
};

struct EnumEntry {
    std::string name;
    int64_t value = 0;
    Ref isImplemented, isAvailable;
    int line = 0;
};

class EnumerationNode : public SourcedNode {
public:
    using SourcedNode::SourcedNode;
    Interface iface() const override { return Interface::Enumeration; }
    void ForEachRef(const std::function<void(Ref&)>& f) override;

    bool EntryUsable(Context& ctx, const EnumEntry& e);
    // Each entry looked at is a step of the call.
    const EnumEntry* FindEntry(Context& ctx, const std::string& entryName);

    std::vector<EnumEntry> entries;

protected:
    Number DoGetNumber(Context& ctx) override;
    void DoSetNumber(Context& ctx, const Number& v) override;
    std::string DoGetString(Context& ctx) override;
    void DoSetString(Context& ctx, const std::string& v) override;
};

class PortNode : public Node {
public:
    using Node::Node;
    Interface iface() const override { return Interface::Port; }

    RegisterPort* bound = nullptr;
    bool swapEndianness = false;
    bool chunk = false;

protected:
    Access DoBaseAccess(Context&) override { return bound ? Access::RW : Access::NA; }
};

// One summand of a register's address.
struct AddressPart {
    enum class Type { Literal, Node, Index } type = Type::Literal;
    int64_t literal = 0;
    Ref ref;         // pAddress, the inline IntSwissKnife, or pIndex
    Operand offset;  // Offset / pOffset of pIndex; absent: the register length
};

// Where a register lies: its address parts, its length and its port.
struct Placement {
    std::vector<AddressPart> address;
    Operand length;
    Ref port;
};

class RegisterNode : public Node {
public:
    using Node::Node;
    Interface iface() const override { return Interface::Register; }
    // References of a placement shared with other registers are left to its owner.
    void ForEachRef(const std::function<void(Ref&)>& f) override;

    uint64_t Address(Context& ctx);
    uint32_t Length(Context& ctx);
    std::vector<uint8_t> ReadBytes(Context& ctx);
    void WriteBytes(Context& ctx, const std::vector<uint8_t>& bytes);
    bool LittleEndian() const;

    std::shared_ptr<Placement> placement = std::make_shared<Placement>();
    bool ownsPlacement = true;  // false for the entries of a StructReg
    Access accessMode = Access::RO;
    bool littleEndian = true;
    bool isSigned = false;

protected:
    uint64_t ReadUnsigned(Context& ctx, uint32_t len);
    void WriteUnsigned(Context& ctx, uint32_t len, uint64_t v);
    PortNode& BoundPort(Context& ctx);

protected:
    Access DoBaseAccess(Context& ctx) override;
};

// An IntReg or MaskedIntReg: an integer, signed or not, in all or some bits of its register.
class IntegerRegisterNode : public RegisterNode {
public:
    using RegisterNode::RegisterNode;
    Interface iface() const override { return Interface::Integer; }

protected:
    // Bit positions of the value within a register value of `len` bytes, least significant first.
    virtual void Field(uint32_t len, unsigned& low, unsigned& width) const = 0;
    // Whether a write keeps the register's other bits (read first when the register can be).
    virtual bool KeepsOtherBits() const = 0;

    Number DoGetNumber(Context& ctx) override;
    void DoSetNumber(Context& ctx, const Number& v) override;
    Number DoMin(Context& ctx) override;
    Number DoMax(Context& ctx) override;
    Number DoInc(Context&) override { return Number::Int(1); }
};

class IntRegNode : public IntegerRegisterNode {
public:
    using IntegerRegisterNode::IntegerRegisterNode;

protected:
    void Field(uint32_t len, unsigned& low, unsigned& width) const override
    {
        low = 0;
        width = 8 * len;
    }
    bool KeepsOtherBits() const override { return false; }
};

class MaskedIntRegNode : public IntegerRegisterNode {
public:
    using IntegerRegisterNode::IntegerRegisterNode;

    int64_t lsb = -1, msb = -1;  // in the description's bit numbering

    // Takes over everything of `shared` (a StructReg's shared elements) but its name and
    // line; the placement stays shared.
    void CopyOf(const MaskedIntRegNode& shared);

protected:
    void Field(uint32_t len, unsigned& low, unsigned& width) const override;
    bool KeepsOtherBits() const override { return true; }
};

class StringRegNode : public RegisterNode {
public:
    using RegisterNode::RegisterNode;
    Interface iface() const override { return Interface::String; }

protected:
    std::string DoGetString(Context& ctx) override;
    void DoSetString(Context& ctx, const std::string& v) override;
};

class FloatRegNode : public RegisterNode {
public:
    using RegisterNode::RegisterNode;
    Interface iface() const override { return Interface::Float; }

protected:
    Number DoGetNumber(Context& ctx) override;
    void DoSetNumber(Context& ctx, const Number& v) override;
    Number DoMin(Context& ctx) override;
    Number DoMax(Context& ctx) override;
};

// SwissKnife, IntSwissKnife, Converter and IntConverter.
class FormulaNode : public Node {
public:
    FormulaNode(Kind kind, std::string name) : Node(kind, std::move(name)) {}
    Interface iface() const override { return integer() ? Interface::Integer : Interface::Float; }
    void ForEachRef(const std::function<void(Ref&)>& f) override;

    bool integer() const { return kind_ == Kind::IntSwissKnife || kind_ == Kind::IntConverter; }
    bool converter() const { return kind_ == Kind::Converter || kind_ == Kind::IntConverter; }

    struct Compiled {
        bool present = false;
        Formula formula;
        std::string error;  // why it did not compile
    };

    std::map<std::string, Ref> variables;
    std::map<std::string, Number> constants;
    std::map<std::string, Compiled> expressions;
    Compiled formula;    // SwissKnife: Formula; Converter: FormulaFrom
    Compiled formulaTo;  // Converter: FormulaTo
    Ref target;          // Converter: pValue

private:
    Number Evaluate(Context& ctx, const Compiled& f, const char* special, const Number* specialValue);
    // A converter's lowest or highest value: the lower or higher of its target's bounds
    // converted; the full range of its type when it is no converter or they do not convert.
    Number ConvertedBound(Context& ctx, bool highest);

protected:
    Access DoBaseAccess(Context& ctx) override;
    Number DoGetNumber(Context& ctx) override;
    void DoSetNumber(Context& ctx, const Number& v) override;
    Number DoMin(Context& ctx) override;
    Number DoMax(Context& ctx) override;
    Number DoInc(Context& ctx) override;
};

class UnsupportedNode : public Node {
public:
    UnsupportedNode(std::string type, std::string name)
        : Node(Kind::Unsupported, std::move(name)), type_(std::move(type))
    {
    }
    Interface iface() const override { return Interface::None; }
    const char* typeName() const override { return type_.c_str(); }

private:
    std::string type_;

protected:
    Access DoBaseAccess(Context&) override { return Access::NI; }
};

}  // namespace zeb::cam::gic::nodemap
