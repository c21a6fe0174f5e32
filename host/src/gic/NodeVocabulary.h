// What the node map and its nodes both speak of: access modes, node kinds, the interfaces a
// node offers, the register access of a connected port, the limits against hostile
// descriptions and the context of one call into the map. Below NodeMap.h and Nodes.h,
// which both include it; values and errors come from Formula.h.
#pragma once

#include "Formula.h"

#include <cstddef>
#include <cstdint>

namespace zeb::cam::gic::nodemap {

enum class Access { NI, NA, WO, RO, RW };
const char* AccessName(Access a);
inline bool IsReadable(Access a) { return a == Access::RO || a == Access::RW; }
inline bool IsWritable(Access a) { return a == Access::WO || a == Access::RW; }

enum class Kind {
    Category,
    Integer,
    IntReg,
    MaskedIntReg,
    Register,
    StringReg,
    String,
    Float,
    FloatReg,
    Boolean,
    Command,
    Enumeration,
    Port,
    Converter,
    IntConverter,
    SwissKnife,
    IntSwissKnife,
    Unsupported
};
const char* KindName(Kind k);

// What a node offers its users, whatever its kind.
enum class Interface { None, Category, Integer, Float, String, Boolean, Command, Enumeration, Register, Port };
const char* InterfaceName(Interface i);

// Register access of a connected port; true on success.
class RegisterPort {
public:
    virtual bool Read(uint64_t address, void* buffer, uint32_t length) = 0;
    virtual bool Write(uint64_t address, const void* buffer, uint32_t length) = 0;

protected:
    ~RegisterPort() = default;
};

// Limits against hostile descriptions. Loading takes time and memory linear in the text;
// one call into the map takes at most Budget::kMaxSteps steps (Formula.h).
constexpr int kMaxReferenceDepth = 64;  // nodes on one evaluation path
constexpr uint32_t kMaxRegisterLength = 1u << 20;
constexpr int kMaxXmlNesting = 64;         // element nesting in the text
constexpr size_t kMaxWarnings = 1000;      // kept by a load; one more says how many were not
constexpr size_t kMaxWarningLength = 512;  // bytes of one warning

// One call into the map: the stack and work it may use.
struct Context {
    Budget budget;
    int depth = 0;
};

}  // namespace zeb::cam::gic::nodemap
