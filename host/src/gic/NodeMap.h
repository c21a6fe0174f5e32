// The node map of a GenICam description: its nodes, their evaluation and the register
// access through the ports the map is connected to. Plain standard C++; the host's
// CNodeBridge wraps it. The node types are in Nodes.h, what both speak of in
// NodeVocabulary.h.
#pragma once

#include "NodeVocabulary.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeb::cam::gic::nodemap {

class Node;

class NodeMap {
public:
    // Parses a description. Throws Error saying what is wrong and where (line, column)
    // when the text is not well-formed XML or not a GenICam description.
    static std::unique_ptr<NodeMap> Load(const char* text, const std::string& fileName);
    ~NodeMap();
    NodeMap(const NodeMap&) = delete;
    NodeMap& operator=(const NodeMap&) = delete;

    // Binds `port` to the port node named `portName`, or to every port node when the
    // name is null or empty. Returns the number of port nodes bound.
    size_t Connect(RegisterPort* port, const char* portName);
    void Disconnect();

    // Nodes by name (any node, features and implementation nodes alike).
    Node* Find(const std::string& name) const;
    // The features, in the order of the category tree below Root (every node once);
    // every node except enumeration entries when the description has no Root category.
    size_t FeatureCount() const { return features_.size(); }
    Node* FeatureAt(size_t index) const { return index < features_.size() ? features_[index] : nullptr; }
    size_t NodeCount() const { return nodes_.size(); }
    // What the load kept but does not support or could not make sense of, one text each
    // (at most kMaxWarnings + 1 of at most kMaxWarningLength bytes).
    const std::vector<std::string>& Warnings() const { return warnings_; }

    // Node operations. Each one locks the map and may throw Error.
    static const std::string& NameOf(const Node& n);
    static Kind KindOf(const Node& n);
    static const char* TypeName(const Node& n);
    static Interface InterfaceOf(const Node& n);
    Access GetAccess(Node& n);
    int64_t GetInt(Node& n);
    void SetInt(Node& n, int64_t v);
    int64_t GetIntMin(Node& n);
    int64_t GetIntMax(Node& n);
    int64_t GetIntInc(Node& n);
    double GetFloat(Node& n);
    void SetFloat(Node& n, double v);
    double GetFloatMin(Node& n);
    double GetFloatMax(Node& n);
    bool GetBool(Node& n);
    void SetBool(Node& n, bool v);
    std::string GetString(Node& n);
    void SetString(Node& n, const std::string& v);
    std::string GetEnum(Node& n);
    void SetEnum(Node& n, const std::string& entry);
    std::vector<std::string> EnumEntries(Node& n);  // the entries that are available now
    void Execute(Node& n);
    bool IsDone(Node& n);
    std::vector<uint8_t> GetBytes(Node& n);
    void SetBytes(Node& n, const std::vector<uint8_t>& v);
    std::vector<Node*> CategoryFeatures(Node& n);
    // The value as text for listings; never throws ("(error: ...)" instead).
    std::string ValueText(Node& n);

    // Loading (Loader.cpp; the builder is defined over Loader*.cpp, LoaderBuilder.h).
    struct Builder;

private:
    NodeMap() = default;
    template <class F>
    auto Locked(Node& n, F f) -> decltype(f(std::declval<Context&>()));

    // Held through one node operation, register accesses included. Third in the GenICam
    // library's lock order (see CGenICamGenCP's locks): taken after the bridge's lock, before
    // the port's.
    std::recursive_mutex lock_;
    std::vector<std::unique_ptr<Node>> nodes_;  // every node, anonymous ones included
    std::map<std::string, Node*> byName_;
    std::vector<Node*> features_;
    std::vector<std::string> warnings_;
};

}  // namespace zeb::cam::gic::nodemap
