// CNodeBridge: the host's node map over a port, and the interfaces it hands out.
#include "zeb/cam/gic/GenICam.h"

#include "zeb/Log.h"
#include "gic/NodeMap.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zeb::cam::gic {

using nodemap::Access;
using nodemap::Interface;
using nodemap::Node;
using nodemap::NodeMap;

IFeature::~IFeature() = default;
IGenICam::~IGenICam() = default;
IPort::IPort() = default;
IPort::~IPort() = default;

namespace {

// Hands the node map's register accesses to the host port.
class PortAdapter final : public nodemap::RegisterPort {
public:
    IPort* port = nullptr;

    bool Read(uint64_t address, void* buffer, uint32_t length) override
    {
        return port != nullptr && port->Read(address, buffer, length);
    }
    bool Write(uint64_t address, const void* buffer, uint32_t length) override
    {
        return port != nullptr && port->Write(address, buffer, length);
    }
};

// A feature keeps the node map alive; once the bridge that loaded it is gone or
// disconnected, its register accesses fail instead of reaching a stale port.
class Feature final : public IFeature {
public:
    Feature(std::shared_ptr<NodeMap> map, Node* node) : map_(std::move(map)), node_(node) {}

    CString name() const override { return CString(NodeMap::NameOf(*node_).c_str()); }

    EKind kind() const override
    {
        switch (NodeMap::InterfaceOf(*node_)) {
            case Interface::Integer:
                return eInteger;
            case Interface::Float:
                return eFloat;
            case Interface::Boolean:
                return eBoolean;
            case Interface::Enumeration:
                return eEnumeration;
            case Interface::String:
                return eString;
            case Interface::Command:
                return eCommand;
            case Interface::Register:
                return eRegister;
            case Interface::Category:
                return eCategory;
            case Interface::Port:
            case Interface::None:
                return eUnknown;
        }
        return eUnknown;
    }

    bool isReadable() const override
    {
        Access a = Access::NA;
        return Try([&] { a = map_->GetAccess(*node_); }) && nodemap::IsReadable(a);
    }

    bool isWritable() const override
    {
        Access a = Access::NA;
        return Try([&] { a = map_->GetAccess(*node_); }) && nodemap::IsWritable(a);
    }

    bool getIntegerValue(long long& value) override
    {
        return Try([&] { value = map_->GetInt(*node_); });
    }
    bool setIntegerValue(long long value) override
    {
        return Try([&] { map_->SetInt(*node_, value); });
    }
    bool getFloatValue(double& value) override
    {
        return Try([&] { value = map_->GetFloat(*node_); });
    }
    bool setFloatValue(double value) override
    {
        return Try([&] { map_->SetFloat(*node_, value); });
    }
    bool getStringValue(CString& value) override
    {
        return Try([&] { value = map_->GetString(*node_).c_str(); });
    }
    bool setStringValue(const char* value) override
    {
        return Try([&] { map_->SetString(*node_, value != nullptr ? value : ""); });
    }
    bool getEnumValueString(CString& value) override
    {
        return Try([&] { value = map_->GetEnum(*node_).c_str(); });
    }
    bool setEnumValueString(const char* value) override
    {
        return Try([&] { map_->SetEnum(*node_, value != nullptr ? value : ""); });
    }
    bool getBooleanValue(bool& value) override
    {
        return Try([&] { value = map_->GetBool(*node_); });
    }
    bool setBooleanValue(bool value) override
    {
        return Try([&] { map_->SetBool(*node_, value); });
    }
    bool getIntegerRange(long long& min, long long& max, long long& inc) override
    {
        return Try([&] {
            min = map_->GetIntMin(*node_);
            max = map_->GetIntMax(*node_);
            inc = map_->GetIntInc(*node_);
        });
    }
    bool getEnumEntries(TArray<CString>& entries) override
    {
        return Try([&] {
            std::vector<std::string> names = map_->EnumEntries(*node_);
            entries.RemoveAll();
            for (const std::string& n : names)
                entries.Add(CString(n.c_str()));
        });
    }

    bool execute(bool wait) override
    {
        if (!Try([&] { map_->Execute(*node_); })) return false;
        if (!wait) return true;
        // Polls the device until it reports the command done. Bounded by elapsed time, not
        // by a count of polls: over a slow link each poll takes a while, and a device that
        // never reports done must not hang its caller.
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
        for (;;) {
            bool done = false;
            if (!Try([&] { done = map_->IsDone(*node_); })) return false;
            if (done) return true;
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        lastError_ = strprintf("node '%s': command not done within two seconds", NodeMap::NameOf(*node_).c_str());
        return false;
    }

    CString typeName() const override { return CString(NodeMap::TypeName(*node_)); }

    CString accessMode() const override
    {
        Access a = Access::NA;
        if (!Try([&] { a = map_->GetAccess(*node_); })) return CString("NA");
        return CString(nodemap::AccessName(a));
    }

    CString valueText() override { return CString(map_->ValueText(*node_).c_str()); }

    CString lastError() const override { return lastError_; }

private:
    // Runs one node map operation; false, with the reason kept, when it fails.
    template <class F>
    bool Try(F f) const
    {
        try {
            f();
            lastError_ = CString();
            return true;
        } catch (const std::exception& e) {
            lastError_ = CString(e.what());
        } catch (...) {
            lastError_ = CString("unknown failure");
        }
        return false;
    }

    std::shared_ptr<NodeMap> map_;
    Node* node_;
    mutable CString lastError_;
};

}  // namespace

struct CNodeBridge::Impl {
    // Guards every member below: a thread may load, connect or disconnect while others
    // look features up. Second in the lock order of the GenICam library (after
    // CGenICamGenCP's operation lock, before the node map's own lock and any port's lock):
    // held while the map is connected, disconnected or replaced and around ReadData and
    // WriteData, never while a feature of the map is read or written.
    std::mutex lock;
    std::shared_ptr<NodeMap> map;
    // One adapter per port connected, since port nodes may be bound to different ports.
    std::vector<std::unique_ptr<PortAdapter>> adapters;
    IPort* port = nullptr;  // the port of ReadData and WriteData: the last one connected
    CString fileName;
    std::string text;

    // Detaches the map from its ports (waiting for a feature operation in progress). Caller
    // holds `lock`.
    void Detach()
    {
        if (map) map->Disconnect();
        port = nullptr;
        adapters.clear();
    }
};

CNodeBridge::CNodeBridge() : impl_(new Impl) {}

CNodeBridge::~CNodeBridge()
{
    // Features that outlive the bridge must not reach its port any more.
    if (impl_->map) impl_->map->Disconnect();
    delete impl_;
}

TSharedPtr<IFeature> CNodeBridge::feature(const char* name)
{
    if (name == nullptr) return {};
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (!impl_->map) return {};
    Node* node = impl_->map->Find(name);
    if (node == nullptr) return {};
    return TSharedPtr<IFeature>(new Feature(impl_->map, node));
}

TSharedPtr<IFeature> CNodeBridge::feature(unsigned int index)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (!impl_->map) return {};
    Node* node = impl_->map->FeatureAt(index);
    if (node == nullptr) return {};
    return TSharedPtr<IFeature>(new Feature(impl_->map, node));
}

unsigned int CNodeBridge::featureCount()
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->map ? static_cast<unsigned int>(impl_->map->FeatureCount()) : 0u;
}

bool CNodeBridge::ReadData(unsigned int address, void* buffer, unsigned int length)
{
    if (buffer == nullptr && length != 0) return false;
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->port == nullptr) return false;
    try {
        return impl_->port->Read(address, buffer, length);
    } catch (...) {
        return false;
    }
}

bool CNodeBridge::WriteData(unsigned int address, const void* buffer, unsigned int length)
{
    if (buffer == nullptr && length != 0) return false;
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->port == nullptr) return false;
    try {
        return impl_->port->Write(address, buffer, length);
    } catch (...) {
        return false;
    }
}

CString CNodeBridge::xmlFilename()
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->fileName;
}

const unsigned char* CNodeBridge::xmlRawData()
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->map ? reinterpret_cast<const unsigned char*>(impl_->text.c_str()) : nullptr;
}

std::uint64_t CNodeBridge::xmlRawSize()
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->text.size();
}

const char* CNodeBridge::xml()
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->text.c_str();
}

void CNodeBridge::OnEvent(unsigned short)
{
    // Nothing to do: no value is cached, so an event invalidates nothing.
}

void CNodeBridge::Disconnect()
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->Detach();
}

void CNodeBridge::LoadXMLFromString(const char* xml, CString filename)
{
    // Parsed without the lock: features of the present map stay usable meanwhile.
    std::shared_ptr<NodeMap> map;
    try {
        map = NodeMap::Load(xml, filename.c_str());
    } catch (const nodemap::Error& e) {
        throw std::runtime_error(e.what());
    }
    std::string text = xml;
    {
        // The previous description and its connection go; features of it stay valid but
        // no longer reach the port.
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->Detach();
        impl_->map = map;
        impl_->fileName = filename;
        impl_->text.swap(text);
    }

    const auto& warnings = map->Warnings();
    if (!warnings.empty() && logger()->verbose()) {
        logger()->WriteLine("CNodeBridge::LoadXMLFromString: '%s': %u item(s) not supported or not understood",
                            filename.c_str(), static_cast<unsigned int>(warnings.size()));
        for (const std::string& w : warnings)
            logger()->WriteLine("CNodeBridge::LoadXMLFromString: %s", w.c_str());
    }
}

void CNodeBridge::Connect(IPort* port, const char* name)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (!impl_->map) throw std::runtime_error("CNodeBridge::Connect: no description is loaded.");
    if (port == nullptr) throw std::runtime_error("CNodeBridge::Connect: the port is null.");
    PortAdapter* adapter = nullptr;
    for (auto& a : impl_->adapters)
        if (a->port == port) adapter = a.get();
    if (adapter == nullptr) {
        impl_->adapters.push_back(std::make_unique<PortAdapter>());
        adapter = impl_->adapters.back().get();
        adapter->port = port;
    }
    size_t bound = impl_->map->Connect(adapter, name);
    if (bound == 0 && name != nullptr && *name != '\0') {
        throw std::runtime_error(std::string("CNodeBridge::Connect: the description has no port node '") + name + "'.");
    }
    impl_->port = port;
}

unsigned int CNodeBridge::loadWarningCount() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->map ? static_cast<unsigned int>(impl_->map->Warnings().size()) : 0u;
}

CString CNodeBridge::loadWarning(unsigned int index) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (!impl_->map || index >= impl_->map->Warnings().size()) return CString();
    return CString(impl_->map->Warnings()[index].c_str());
}

// ---- IGenICam's Try helpers ----

namespace {

template <class F>
bool TryOn(IGenICam& map, const char* name, F f)
{
    if (name == nullptr) return false;
    try {
        TSharedPtr<IFeature> feature = map.feature(name);
        return feature && f(*feature);
    } catch (...) {
        return false;
    }
}

}  // namespace

bool IGenICam::TrySetIntegerValue(const char* name, long long value)
{
    return TryOn(*this, name, [&](IFeature& f) { return f.setIntegerValue(value); });
}

bool IGenICam::TrySetEnumValueString(const char* name, const char* value)
{
    if (value == nullptr) return false;
    return TryOn(*this, name, [&](IFeature& f) { return f.setEnumValueString(value); });
}

bool IGenICam::TryExecuteCommand(const char* name, bool wait)
{
    return TryOn(*this, name, [&](IFeature& f) { return f.execute(wait); });
}

bool IGenICam::TryGetIntegerValue(const char* name, long long& value)
{
    return TryOn(*this, name, [&](IFeature& f) { return f.getIntegerValue(value); });
}

bool IGenICam::TryGetEnumValueString(const char* name, CString& value)
{
    return TryOn(*this, name, [&](IFeature& f) { return f.getEnumValueString(value); });
}

bool IGenICam::TrySetFloatValue(const char* name, double value)
{
    return TryOn(*this, name, [&](IFeature& f) { return f.setFloatValue(value); });
}

bool IGenICam::TryGetFloatValue(const char* name, double& value)
{
    return TryOn(*this, name, [&](IFeature& f) { return f.getFloatValue(value); });
}

bool IGenICam::TrySetStringValue(const char* name, const char* value)
{
    if (value == nullptr) return false;
    return TryOn(*this, name, [&](IFeature& f) { return f.setStringValue(value); });
}

bool IGenICam::TryGetStringValue(const char* name, CString& value)
{
    return TryOn(*this, name, [&](IFeature& f) { return f.getStringValue(value); });
}

bool IGenICam::TrySetBooleanValue(const char* name, bool value)
{
    return TryOn(*this, name, [&](IFeature& f) { return f.setBooleanValue(value); });
}

bool IGenICam::TryGetBooleanValue(const char* name, bool& value)
{
    return TryOn(*this, name, [&](IFeature& f) { return f.getBooleanValue(value); });
}

}  // namespace zeb::cam::gic
