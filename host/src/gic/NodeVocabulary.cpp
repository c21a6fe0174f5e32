// The names of access modes, node kinds and interfaces, as listings and errors show them.
#include "NodeVocabulary.h"

namespace zeb::cam::gic::nodemap {

// Node::GetAccess yields NI when isImplemented is false and NA when isAvailable is false. WO, RO
// and RW are what remains of the node's base access.
const char* AccessName(Access a)
{
    switch (a) {
        case Access::NI:
            return "NI";
        case Access::NA:
            return "NA";
        case Access::WO:
            return "WO";
        case Access::RO:
            return "RO";
        case Access::RW:
            return "RW";
    }
    // Reached only for a value outside the enumerators, for example one made by a cast. It falls
    // back to the NA text.
    return "NA";
}

// These are the interface names used in messages, for example "is a FloatReg, not an IInteger".
// Only None lacks the leading I.
const char* InterfaceName(Interface i)
{
    switch (i) {
        case Interface::None:
            return "None";
        case Interface::Category:
            return "ICategory";
        case Interface::Integer:
            return "IInteger";
        case Interface::Float:
            return "IFloat";
        case Interface::String:
            return "IString";
        case Interface::Boolean:
            return "IBoolean";
        case Interface::Command:
            return "ICommand";
        case Interface::Enumeration:
            return "IEnumeration";
        case Interface::Register:
            return "IRegister";
        case Interface::Port:
            return "IPort";
    }
    // An out-of-range value falls back to "None".
    return "None";
}

// Node::typeName returns this text, so it appears in every message that names a node's kind.
const char* KindName(Kind k)
{
    switch (k) {
        case Kind::Category:
            return "Category";
        case Kind::Integer:
            return "Integer";
        case Kind::IntReg:
            return "IntReg";
        case Kind::MaskedIntReg:
            return "MaskedIntReg";
        case Kind::Register:
            return "Register";
        case Kind::StringReg:
            return "StringReg";
        case Kind::String:
            return "String";
        case Kind::Float:
            return "Float";
        case Kind::FloatReg:
            return "FloatReg";
        case Kind::Boolean:
            return "Boolean";
        case Kind::Command:
            return "Command";
        case Kind::Enumeration:
            return "Enumeration";
        case Kind::Port:
            return "Port";
        case Kind::Converter:
            return "Converter";
        case Kind::IntConverter:
            return "IntConverter";
        case Kind::SwissKnife:
            return "SwissKnife";
        case Kind::IntSwissKnife:
            return "IntSwissKnife";
        case Kind::Unsupported:
            return "Unsupported";
    }
    // An out-of-range kind is named like an unsupported one.
    return "Unsupported";
}

}  // namespace zeb::cam::gic::nodemap
