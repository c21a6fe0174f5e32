// The loader's readers of the elements of ports and registers (Register, IntReg,
// MaskedIntReg, StringReg, FloatReg: placement, length, access, endianness, sign, bits),
// and of StructReg, which stands for one MaskedIntReg per entry.
#include "LoaderBuilder.h"

namespace zeb::cam::gic::nodemap {

bool NodeMap::Builder::PortElement(PortNode& n, const XmlNode* c, const std::string& el)
{
    if (el == "SwapEndianess")
        n.swapEndianness = Lower(Text(c)) == "yes";
    else if (el == "ChunkID" || el == "pChunkID") {
        n.chunk = true;
        Warn(c, "node " + Quoted(n.name()) + ": chunk data ports are not supported; it is left unconnected");
    } else
        return false;
    return true;
}

bool NodeMap::Builder::RegisterElement(RegisterNode& n, const XmlNode* c, const std::string& el)
{
    static const std::set<std::string> placing = {"Address", "pAddress", "IntSwissKnife", "pIndex",
                                                  "Length",  "pLength",  "pPort"};
    if (!n.ownsPlacement && placing.count(el) != 0) {
        Warn(c, "node " + Quoted(n.name()) + ": <" + el +
                    "> places the register of a whole StructReg, not one entry; ignored");
        return true;
    }
    if (el == "Address") {
        int64_t v = 0;
        if (IntOf(c, n.name(), v)) {
            AddressPart a;
            a.literal = v;
            n.placement->address.push_back(a);
        }
    } else if (el == "pAddress") {
        AddressPart a;
        a.type = AddressPart::Type::Node;
        a.ref = RefOf(c);
        n.placement->address.push_back(a);
    } else if (el == "IntSwissKnife") {
        // An address computed by a formula of its own, named after its register.
        std::string name = n.name() + "#address" + std::to_string(++anonymous);
        Node* knife = Create(c, "IntSwissKnife", name, false);
        AddressPart a;
        a.type = AddressPart::Type::Node;
        a.ref.SetName(name);
        a.ref.node = knife;
        n.placement->address.push_back(a);
    } else if (el == "pIndex") {
        AddressPart a;
        a.type = AddressPart::Type::Index;
        a.ref = RefOf(c);
        if (HasAttr(c, "pOffset")) {
            a.offset.present = true;
            a.offset.ref.SetName(Attr(c, "pOffset"));
        } else if (HasAttr(c, "Offset")) {
            int64_t v = 0;
            if (ParseInt(Attr(c, "Offset"), v))
                a.offset = LiteralOperand(Number::Int(v));
            else
                Warn(c, "node " + Quoted(n.name()) + ": pIndex Offset " + Quoted(Attr(c, "Offset")) +
                            " is not an integer");
        }
        n.placement->address.push_back(a);
    } else if (el == "Length")
        n.placement->length = IntOperand(c, n.name());
    else if (el == "pLength")
        n.placement->length = RefOperand(c);
    else if (el == "AccessMode")
        AccessOf(c, n.name(), n.accessMode);
    else if (el == "pPort")
        n.placement->port = RefOf(c);
    else if (el == "Endianess" || el == "Endianness") {
        std::string t = Text(c);
        if (t == "BigEndian")
            n.littleEndian = false;
        else if (t == "LittleEndian")
            n.littleEndian = true;
        else
            Warn(c, "node " + Quoted(n.name()) + ": endianness " + Quoted(t) +
                        " is not BigEndian or LittleEndian; ignored");
    } else if (el == "Sign")
        n.isSigned = Text(c) == "Signed";
    else if (auto* m = dynamic_cast<MaskedIntRegNode*>(&n)) {
        int64_t v = 0;
        if (el != "LSB" && el != "MSB" && el != "Bit") return false;
        if (IntOf(c, n.name(), v)) {
            if (el != "MSB") m->lsb = v;
            if (el != "LSB") m->msb = v;
        }
    } else
        return false;
    return true;
}

// A StructReg stands for one MaskedIntReg per StructEntry, each with the shared
// register elements and its own. The shared elements are read once, into a register that
// no name reaches; each entry starts as a copy of it that shares its placement (address,
// length, port), so that loading stays linear in the text however many entries share
// however many elements.
void NodeMap::Builder::StructReg(const XmlNode* e)
{
    auto* shared =
        Add<MaskedIntRegNode>(e, false, Kind::MaskedIntReg, "StructReg of line " + std::to_string(LineOf(e)));
    std::vector<const XmlNode*> entries;
    for (const XmlNode* c = e->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() != rapidxml::node_element) continue;
        if (Name(c) == "StructEntry")
            entries.push_back(c);
        else
            Element(*shared, c);
    }
    for (const XmlNode* entry : entries) {
        std::string name = Attr(entry, "Name");
        if (!NameUsable(entry, "StructEntry", name)) continue;
        auto* node = Add<MaskedIntRegNode>(entry, true, Kind::MaskedIntReg, name);
        node->CopyOf(*shared);
        for (const XmlNode* c = entry->first_node(); c != nullptr; c = c->next_sibling())
            if (c->type() == rapidxml::node_element) Element(*node, c);
        Finish(*node, entry);
    }
}

}  // namespace zeb::cam::gic::nodemap
