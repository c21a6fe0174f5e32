// The node map's operations: binding ports, finding nodes, and each node operation under
// the map's lock with the access and interface checks it makes first.
#include "NodeMap.h"

#include "Nodes.h"

#include <charconv>

namespace zeb::cam::gic::nodemap {

// Defined here rather than in the header because Nodes.h is included here, so Node is a complete
// type when the std::unique_ptr<Node> elements of nodes_ are destroyed.
NodeMap::~NodeMap() = default;

// Runs one node operation under lock_ with a fresh Context, so each public call starts with a full
// Budget and depth 0, and its work counts only against that call. The mutex is recursive, so the
// same thread can take it again while an operation holds it.
template <class F>
auto NodeMap::Locked(Node&, F f) -> decltype(f(std::declval<Context&>()))
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Context ctx;
    return f(ctx);
}

namespace {

// Evaluating the access charges the same Context as the operation that follows. A node whose
// access is WO fails with the text "node 'X': is not readable (WO)", thrown by Fail.
void RequireReadable(Node& n, Context& ctx)
{
    Access a = n.GetAccess(ctx);
    if (!IsReadable(a)) n.Fail(std::string("is not readable (") + AccessName(a) + ")");
}

void RequireWritable(Node& n, Context& ctx)
{
    Access a = n.GetAccess(ctx);
    if (!IsWritable(a)) n.Fail(std::string("is not writable (") + AccessName(a) + ")");
}

// Compares the declared interface exactly, so a node of another interface is refused even when its
// kind could produce the value. The message names the kind, for example "is a FloatReg, not an
// IInteger".
void RequireInterface(Node& n, Interface i)
{
    if (n.iface() != i) n.Fail(std::string("is a ") + n.typeName() + ", not an " + InterfaceName(i));
}

// Checks the dynamic type rather than iface(), so any node derived from T passes. Fail throws, so
// the dereference below is reached only with a non-null pointer.
template <class T>
T& As(Node& n, Interface i)
{
    auto* t = dynamic_cast<T*>(&n);
    if (t == nullptr) n.Fail(std::string("is a ") + n.typeName() + ", not an " + InterfaceName(i));
    return *t;
}

// std::to_chars with no format gives the shortest text that reads back as the same double,
// independent of the locale. For example, 0.1 becomes "0.1", and 64 bytes hold any double.
std::string FloatText(double d)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

}  // namespace

// A port node marked chunk is bound only when it is named. A null or empty name binds every other
// port node. The map keeps the raw pointer, so the port has to outlive the binding or be cleared
// with Disconnect. For example, with three port nodes of which one is a chunk, Connect(port,
// nullptr) returns 2. A name that matches nothing returns 0.
size_t NodeMap::Connect(RegisterPort* port, const char* portName)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    bool all = portName == nullptr || *portName == '\0';
    size_t bound = 0;
    for (auto& node : nodes_) {
        auto* p = dynamic_cast<PortNode*>(node.get());
        if (p == nullptr || (all && p->chunk) || (!all && p->name() != portName)) continue;
        // Rebinding replaces whatever port this node had before.
        p->bound = port;
        ++bound;
    }
    return bound;
}

// Clears the chunk ports too. Afterwards every register reports NA, because
// RegisterNode::DoBaseAccess finds no bound port.
void NodeMap::Disconnect()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto& node : nodes_)
        if (auto* p = dynamic_cast<PortNode*>(node.get())) p->bound = nullptr;
}

// A plain lookup in byName_ that takes no lock. It returns nullptr for an unknown name.
Node* NodeMap::Find(const std::string& name) const
{
    auto it = byName_.find(name);
    return it != byName_.end() ? it->second : nullptr;
}

// These four read fixed properties of the node and evaluate nothing, so they are static and take
// no lock.
const std::string& NodeMap::NameOf(const Node& n) { return n.name(); }

Kind NodeMap::KindOf(const Node& n) { return n.kind(); }

const char* NodeMap::TypeName(const Node& n) { return n.typeName(); }

Interface NodeMap::InterfaceOf(const Node& n) { return n.iface(); }

// Evaluates the node's isImplemented, isAvailable and isLocked conditions and its base access,
// which can read registers.
Access NodeMap::GetAccess(Node& n)
{
    return Locked(n, [&](Context& ctx) { return n.GetAccess(ctx); });
}

int64_t NodeMap::GetInt(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        // The interface is checked before the access, so a node of the wrong interface reports
        // that, even when it is also unreadable.
        RequireInterface(n, Interface::Integer);
        RequireReadable(n, ctx);
        return n.GetNumber(ctx).AsInt();
    });
}

void NodeMap::SetInt(Node& n, int64_t v)
{
    Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::Integer);
        RequireWritable(n, ctx);
        n.SetNumber(ctx, Number::Int(v));
    });
}

// The bound getters check the interface but not the access, so the limits of a write-only or
// unavailable integer can still be read.
int64_t NodeMap::GetIntMin(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::Integer);
        return n.Min(ctx).AsInt();
    });
}

int64_t NodeMap::GetIntMax(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::Integer);
        return n.Max(ctx).AsInt();
    });
}

int64_t NodeMap::GetIntInc(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::Integer);
        return n.Inc(ctx).AsInt();
    });
}

double NodeMap::GetFloat(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        // An integer node is also accepted and its value converted with AsDouble, so 3 reads as
        // 3.0. SetFloat accepts only the Float interface.
        if (n.iface() != Interface::Integer) RequireInterface(n, Interface::Float);
        RequireReadable(n, ctx);
        return n.GetNumber(ctx).AsDouble();
    });
}

void NodeMap::SetFloat(Node& n, double v)
{
    Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::Float);
        RequireWritable(n, ctx);
        n.SetNumber(ctx, Number::Float(v));
    });
}

double NodeMap::GetFloatMin(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::Float);
        return n.Min(ctx).AsDouble();
    });
}

double NodeMap::GetFloatMax(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::Float);
        return n.Max(ctx).AsDouble();
    });
}

bool NodeMap::GetBool(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        // Goes by the dynamic type, because GetBool and SetBool are members of BooleanNode and not
        // of Node.
        auto& b = As<BooleanNode>(n, Interface::Boolean);
        RequireReadable(n, ctx);
        return b.GetBool(ctx);
    });
}

void NodeMap::SetBool(Node& n, bool v)
{
    Locked(n, [&](Context& ctx) {
        auto& b = As<BooleanNode>(n, Interface::Boolean);
        RequireWritable(n, ctx);
        b.SetBool(ctx, v);
    });
}

std::string NodeMap::GetString(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::String);
        RequireReadable(n, ctx);
        return n.GetString(ctx);
    });
}

void NodeMap::SetString(Node& n, const std::string& v)
{
    Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::String);
        RequireWritable(n, ctx);
        n.SetString(ctx, v);
    });
}

std::string NodeMap::GetEnum(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::Enumeration);
        RequireReadable(n, ctx);
        // Gives the name of the first entry whose value equals the node's current value. It fails
        // when no entry has that value.
        return n.GetString(ctx);
    });
}

void NodeMap::SetEnum(Node& n, const std::string& entry)
{
    Locked(n, [&](Context& ctx) {
        RequireInterface(n, Interface::Enumeration);
        RequireWritable(n, ctx);
        // Fails when no entry has this name or when the entry is not implemented or not available.
        n.SetString(ctx, entry);
    });
}

std::vector<std::string> NodeMap::EnumEntries(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        auto& e = As<EnumerationNode>(n, Interface::Enumeration);
        std::vector<std::string> names;
        for (const EnumEntry& entry : e.entries) {
            bool usable = false;
            // An entry whose condition throws Error is left out of the list instead of failing the
            // whole call.
            try {
                usable = e.EntryUsable(ctx, entry);
            } catch (const Error&) {
                usable = false;
            }
            if (usable) names.push_back(entry.name);
        }
        return names;
    });
}

void NodeMap::Execute(Node& n)
{
    // CommandNode::Execute checks writability itself, so this call makes no RequireWritable check.
    Locked(n, [&](Context& ctx) { As<CommandNode>(n, Interface::Command).Execute(ctx); });
}

bool NodeMap::IsDone(Node& n)
{
    // True when the command has no readable target, or once the target no longer holds the command
    // value.
    return Locked(n, [&](Context& ctx) { return As<CommandNode>(n, Interface::Command).IsDone(ctx); });
}

std::vector<uint8_t> NodeMap::GetBytes(Node& n)
{
    return Locked(n, [&](Context& ctx) {
        // A node of kind Register passes whatever interface it declares; any other node must
        // declare the Register interface.
        if (n.kind() != Kind::Register) RequireInterface(n, Interface::Register);
        RequireReadable(n, ctx);
        // ReadBytes opens no Visit of its own, so this Visit charges the budget for the node.
        Visit v(ctx, n);
        return static_cast<RegisterNode&>(n).ReadBytes(ctx);
    });
}

void NodeMap::SetBytes(Node& n, const std::vector<uint8_t>& bytes)
{
    Locked(n, [&](Context& ctx) {
        if (n.kind() != Kind::Register) RequireInterface(n, Interface::Register);
        RequireWritable(n, ctx);
        Visit v(ctx, n);
        static_cast<RegisterNode&>(n).WriteBytes(ctx, bytes);
    });
}

// Needs no Context, because it only collects the features that resolved to a node. References left
// unresolved by the load are skipped.
std::vector<Node*> NodeMap::CategoryFeatures(Node& n)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<Node*> out;
    for (const Ref& r : As<CategoryNode>(n, Interface::Category).features)
        if (r.node != nullptr) out.push_back(r.node);
    return out;
}

std::string NodeMap::ValueText(Node& n)
{
    try {
        return Locked(n, [&](Context& ctx) -> std::string {
            // Interfaces without a value give fixed text without evaluating any access.
            switch (n.iface()) {
                case Interface::None:
                    return "(not supported)";
                case Interface::Category:
                case Interface::Command:
                case Interface::Port:
                    return std::string();
                default:
                    break;
            }
            // An unreadable node lists as empty text and is not an error.
            if (!IsReadable(n.GetAccess(ctx))) return std::string();
            switch (n.iface()) {
                case Interface::Integer:
                    return std::to_string(n.GetNumber(ctx).AsInt());
                case Interface::Float:
                    return FloatText(n.GetNumber(ctx).AsDouble());
                case Interface::Boolean:
                    return static_cast<BooleanNode&>(n).GetBool(ctx) ? "true" : "false";
                case Interface::String:
                case Interface::Enumeration:
                    return n.GetString(ctx);
                // Shows at most the first 32 bytes as uppercase hex pairs separated by spaces. For
                // example, bytes 0A FF give "0A FF". A 40-byte register shows 32 pairs followed by
                // " ...".
                case Interface::Register: {
                    Visit v(ctx, n);
                    std::vector<uint8_t> b = static_cast<RegisterNode&>(n).ReadBytes(ctx);
                    static const char digits[] = "0123456789ABCDEF";
                    std::string s;
                    for (size_t i = 0; i < b.size() && i < 32; ++i) {
                        if (i != 0) s += ' ';
                        s += digits[b[i] >> 4];
                        s += digits[b[i] & 0xF];
                    }
                    if (b.size() > 32) s += " ...";
                    return s;
                }
                default:
                    return std::string();
            }
        });
    } catch (const std::exception& e) {
        return std::string("(error: ") + e.what() + ")";
    }
}

}  // namespace zeb::cam::gic::nodemap
