// The nodes of a register: the register itself (address, length, port, byte order), the
// integers in all or some of its bits (IntReg, MaskedIntReg), StringReg and FloatReg.
#include "Nodes.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zeb::cam::gic::nodemap {

namespace {

// Builds the digits from the lowest nibble up, inserting each one in front. For 0x1F it writes
// "F", then "1" before it, giving "0x1F". The do-while gives "0x0" for zero.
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

// Whether the port carried out an access; a port that throws did not.
template <class F>
bool Carried(F access)
{
    // Returns the access's own result, so a port that returns false and a port that throws both
    // count as not carried. The exception's message is dropped.
    try {
        return access();
    } catch (...) {
        return false;
    }
}

// The value range of an integer field of `bits` bits.
int64_t FieldMin(unsigned bits, bool isSigned)
{
    // For a signed 8-bit field this is -(1 << 7) = -128. Widths of 64 or more take INT64_MIN
    // directly, because negating int64_t(1) << 63 would overflow.
    if (!isSigned) return 0;
    return bits >= 64 ? INT64_MIN : -(int64_t(1) << (bits - 1));
}

int64_t FieldMax(unsigned bits, bool isSigned)
{
    // The result is int64_t, so widths of 64 or more cap at INT64_MAX even when unsigned. An 8-bit
    // field gives 255 unsigned or 127 signed.
    if (bits >= 64) return INT64_MAX;
    if (isSigned) return (int64_t(1) << (bits - 1)) - 1;
    return int64_t((uint64_t(1) << bits) - 1);
}

// Shifting a 64-bit value by 64 is undefined in C++, so the full width is returned directly.
// Mask(12) is 0xFFF.
uint64_t Mask(unsigned bits) { return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }

// Copies the field's top bit into every higher bit. With bits 4, v 0xA has bit 3 set, becomes
// 0xFF..FA and reads as -6.
int64_t SignExtend(uint64_t v, unsigned bits)
{
    if (bits >= 64) return static_cast<int64_t>(v);
    uint64_t sign = uint64_t(1) << (bits - 1);
    if (v & sign) v |= ~Mask(bits);
    return static_cast<int64_t>(v);
}

}  // namespace

// ---- registers ----

Access RegisterNode::DoBaseAccess(Context&)
{
    // The declared accessMode holds only while the placement's port is a PortNode with a bound
    // connection; otherwise the register is NA.
    auto* p = dynamic_cast<PortNode*>(placement->port.node);
    if (p == nullptr || p->bound == nullptr) return Access::NA;
    return accessMode;
}

// Address, length and port refs are visited only by the node that owns the placement. A
// MaskedIntReg filled by CopyOf shares another node's placement and leaves these refs to it.
void RegisterNode::ForEachRef(const std::function<void(Ref&)>& f)
{
    Node::ForEachRef(f);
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
    // The port's swapEndianness flag inverts the register's own byte order; without a PortNode the
    // declared order stands.
    auto* p = dynamic_cast<PortNode*>(placement->port.node);
    return (p != nullptr && p->swapEndianness) ? !littleEndian : littleEndian;
}

uint32_t RegisterNode::Length(Context& ctx)
{
    const Operand& length = placement->length;
    // The length operand is evaluated on every call and must lie in [1, kMaxRegisterLength]; zero
    // or negative lengths fail rather than yielding an empty access.
    if (!length.present) Fail("has no Length");
    int64_t n = length.Get(ctx, *this).AsInt();
    if (n <= 0 || n > static_cast<int64_t>(kMaxRegisterLength))
        Fail("length " + std::to_string(n) + " is out of range [1, " + std::to_string(kMaxRegisterLength) + "]");
    return static_cast<uint32_t>(n);
}

// Sums all address parts in uint64_t, so negative parts wrap modulo 2^64. An Index part multiplies
// the index node's value by its offset, or by the register length when no offset is given: index 3
// of a 4-byte register adds 12.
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

// Each failure names its step: no pPort, a pPort that is not a Port node, or a port with nothing
// bound.
PortNode& RegisterNode::BoundPort(Context&)
{
    const Ref& port = placement->port;
    if (!port.Present()) Fail("has no pPort");
    auto* p = dynamic_cast<PortNode*>(&port.Get(*this));
    if (p == nullptr) Fail("pPort '" + port.Name() + "' is not a Port node");
    if (p->bound == nullptr) Fail("port '" + p->name() + "' is not connected");
    return *p;
}

// Access mode, port, length and address are checked or evaluated in that order before any byte
// moves. A failed read reports its length and hex address.
std::vector<uint8_t> RegisterNode::ReadBytes(Context& ctx)
{
    if (!IsReadable(accessMode)) Fail(std::string("register is not readable (") + AccessName(accessMode) + ")");
    PortNode& p = BoundPort(ctx);
    uint32_t len = Length(ctx);
    uint64_t addr = Address(ctx);
    std::vector<uint8_t> bytes(len);
    if (!Carried([&] { return p.bound->Read(addr, bytes.data(), len); }))
        Fail("reading " + std::to_string(len) + " bytes at " + Hex(addr) + " failed");
    return bytes;
}

void RegisterNode::WriteBytes(Context& ctx, const std::vector<uint8_t>& bytes)
{
    if (!IsWritable(accessMode)) Fail(std::string("register is not writable (") + AccessName(accessMode) + ")");
    PortNode& p = BoundPort(ctx);
    uint32_t len = Length(ctx);
    // The caller must supply exactly the register length; nothing is padded or cut here.
    if (bytes.size() != len) Fail("takes " + std::to_string(len) + " bytes, not " + std::to_string(bytes.size()));
    uint64_t addr = Address(ctx);
    if (!Carried([&] { return p.bound->Write(addr, bytes.data(), len); }))
        Fail("writing " + std::to_string(len) + " bytes at " + Hex(addr) + " failed");
}

// Callers in this file pass the register length as len. Little-endian walks from the last byte
// down so that byte 0 lands lowest: bytes 01 02 give 0x0201 little-endian and 0x0102 big-endian.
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

// Byte k carries bits 8k..8k+7 of v. It goes to index k for little-endian or to len-1-k for
// big-endian, so 0x0102 in two bytes becomes 02 01 or 01 02.
void RegisterNode::WriteUnsigned(Context& ctx, uint32_t len, uint64_t v)
{
    std::vector<uint8_t> b(len);
    for (uint32_t k = 0; k < len; ++k) {
        uint8_t byte = static_cast<uint8_t>(v >> (8 * k));
        b[LittleEndian() ? k : len - 1 - k] = byte;
    }
    WriteBytes(ctx, b);
}

namespace {

// Registers over 8 bytes are refused because the value is assembled in one 64-bit integer.
uint32_t IntLength(RegisterNode& r, Context& ctx, uint32_t len)
{
    if (len > 8) r.Fail("an integer register of " + std::to_string(len) + " bytes is longer than 8 bytes");
    return len;
}

}  // namespace

Number IntegerRegisterNode::DoGetNumber(Context& ctx)
{
    // Reads the whole register, shifts the field down to bit 0 and masks it to its width. Signed
    // fields are sign-extended from that width, not from the register's.
    uint32_t len = IntLength(*this, ctx, Length(ctx));
    unsigned low = 0, width = 0;
    Field(len, low, width);
    uint64_t v = (ReadUnsigned(ctx, len) >> low) & Mask(width);
    return Number::Int(isSigned ? SignExtend(v, width) : static_cast<int64_t>(v));
}

void IntegerRegisterNode::DoSetNumber(Context& ctx, const Number& n)
{
    uint32_t len = IntLength(*this, ctx, Length(ctx));
    unsigned low = 0, width = 0;
    Field(len, low, width);
    int64_t v = n.AsInt();
    int64_t lo = FieldMin(width, isSigned), hi = FieldMax(width, isSigned);
    // The range follows the field width, so a 4-bit unsigned field takes 0..15 whatever the
    // register length.
    if (v < lo || v > hi) Fail("value " + std::to_string(v) + " is out of range " + RangeText(lo, hi));
    // A field's other bits keep their value when the register can be read.
    uint64_t reg = KeepsOtherBits() && IsReadable(accessMode) ? ReadUnsigned(ctx, len) : 0;
    // With low 4 and width 3 the mask is 0x70. Writing 5 sets bits 4..6 to 101 and keeps the other
    // bits as read, or zero when they are not kept.
    uint64_t mask = Mask(width) << low;
    reg = (reg & ~mask) | ((static_cast<uint64_t>(v) << low) & mask);
    WriteUnsigned(ctx, len, reg);
}

// Min and max also evaluate Length, because the field width depends on the register length.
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

void MaskedIntRegNode::CopyOf(const MaskedIntRegNode& shared)
{
    // Takes over the shared node's settings and placement but clears ownsPlacement, so ForEachRef
    // leaves the shared placement's refs to the node that owns them.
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
    // A register of len bytes has 8*len bits, so in a 2-byte register lsb and msb must each lie in
    // 0..15.
    if (lsb < 0 || msb < 0 || lsb >= bits || msb >= bits)
        Fail("bits " + std::to_string(lsb) + ".." + std::to_string(msb) + " do not lie within its " +
             std::to_string(len) + "-byte register");
    int64_t lo = lsb, hi = msb;
    // Big-endian numbering counts from the most significant bit, so both numbers are mirrored; in
    // 16 bits, bit 0 becomes bit 15.
    if (!LittleEndian()) {
        lo = bits - 1 - lsb;
        hi = bits - 1 - msb;
    }
    // Mirroring can reverse the pair, hence the swap. For lsb 0 and msb 3, big-endian in 16 bits,
    // the mirrored numbers are 15 and 12, giving low 12 and width 4.
    if (lo > hi) std::swap(lo, hi);
    low = static_cast<unsigned>(lo);
    width = static_cast<unsigned>(hi - lo + 1);
}

std::string StringRegNode::DoGetString(Context& ctx)
{
    // The text ends at the first zero byte, or at the register's end when it has none.
    std::vector<uint8_t> b = ReadBytes(ctx);
    auto end = std::find(b.begin(), b.end(), uint8_t(0));
    return std::string(b.begin(), end);
}

void StringRegNode::DoSetString(Context& ctx, const std::string& v)
{
    // Shorter text is padded with zero bytes. Text exactly as long as the register is written with
    // no terminating zero.
    uint32_t len = Length(ctx);
    if (v.size() > len)
        Fail("text of " + std::to_string(v.size()) + " bytes does not fit in " + std::to_string(len) + " bytes");
    std::vector<uint8_t> b(len, 0);
    std::copy(v.begin(), v.end(), b.begin());
    WriteBytes(ctx, b);
}

Number FloatRegNode::DoGetNumber(Context& ctx)
{
    uint32_t len = Length(ctx);
    // Only 4 and 8 bytes map onto float and double.
    if (len != 4 && len != 8) Fail("a float register has 4 or 8 bytes, not " + std::to_string(len));
    uint64_t raw = ReadUnsigned(ctx, len);
    if (len == 4) {
        uint32_t r32 = static_cast<uint32_t>(raw);
        float f = 0;
        // memcpy reinterprets the bit pattern without breaking aliasing rules.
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
    // d != d holds only for NaN.
    if (d != d) Fail("cannot take a value that is not a number");
    if (len == 4) {
        // Infinities also fail here, as they exceed FLT_MAX; an 8-byte register takes them
        // unchanged.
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

// Any length other than 4 reports the double bounds.
Number FloatRegNode::DoMin(Context& ctx) { return Number::Float(Length(ctx) == 4 ? -FLT_MAX : -DBL_MAX); }

Number FloatRegNode::DoMax(Context& ctx) { return Number::Float(Length(ctx) == 4 ? FLT_MAX : DBL_MAX); }

}  // namespace zeb::cam::gic::nodemap
