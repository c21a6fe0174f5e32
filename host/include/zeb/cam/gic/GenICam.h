// NodeBridge, the host's GenICam library: node maps described by GenICam XML whose
// registers are read and written through a port, and the GenCP node map that reaches a
// camera over a Wirelink control.
#pragma once

#include "zeb/Array.h"
#include "zeb/SharedPtr.h"
#include "zeb/String.h"

#include <cstdint>

namespace zeb::cam::gic {

// One feature (node) of a node map. Handed out only inside TSharedPtr.
class IFeature {
public:
    enum EKind { eUnknown, eInteger, eFloat, eBoolean, eEnumeration, eString, eCommand, eRegister, eCategory };

    virtual ~IFeature();
    virtual CString name() const = 0;
    virtual EKind kind() const = 0;
    virtual bool isReadable() const = 0;
    virtual bool isWritable() const = 0;
    // Each operation is false when the feature is not of a fitting kind, not accessible
    // or the register access fails.
    virtual bool getIntegerValue(long long& value) = 0;
    virtual bool setIntegerValue(long long value) = 0;
    virtual bool getFloatValue(double& value) = 0;
    virtual bool setFloatValue(double value) = 0;
    virtual bool getStringValue(CString& value) = 0;
    virtual bool setStringValue(const char* value) = 0;
    virtual bool getEnumValueString(CString& value) = 0;
    virtual bool setEnumValueString(const char* value) = 0;
    // `wait`: return only when the device reports the command done (bounded: false when
    // it is not done within about two seconds).
    virtual bool execute(bool wait) = 0;
    virtual bool getBooleanValue(bool& value) = 0;
    virtual bool setBooleanValue(bool value) = 0;
    // Minimum, maximum and increment of an integer feature.
    virtual bool getIntegerRange(long long& min, long long& max, long long& inc) = 0;
    // The entries of an enumeration that are available now.
    virtual bool getEnumEntries(TArray<CString>& entries) = 0;

    // For listings: the node type as the description names it ("Integer", "IntReg",
    // "Enumeration", ...; the element name for a type the library does not support), the
    // access mode ("RW", "RO", "WO", "NA" not available, "NI" not implemented) and the
    // value as text (empty when not readable, "(error: ...)" when reading fails).
    virtual CString typeName() const = 0;
    virtual CString accessMode() const = 0;
    virtual CString valueText() = 0;
    // Why the last operation on this object failed; empty after a success.
    virtual CString lastError() const = 0;
};

// A node map.
class IGenICam {
public:
    virtual ~IGenICam();
    // Empty when there is no such feature. By name: any node of the description. By index
    // (0 to featureCount() - 1), for listings: the features below the Root category, depth
    // first, each once, categories included; every named node when there is no Root.
    virtual TSharedPtr<IFeature> feature(const char* name) = 0;
    virtual TSharedPtr<IFeature> feature(unsigned int index) = 0;
    virtual unsigned int featureCount() = 0;

    // Set or get a feature by name. False, never an exception, when the feature is
    // missing, of another kind, not accessible, refuses the value or the port fails.
    bool TrySetIntegerValue(const char* name, long long value);
    bool TrySetEnumValueString(const char* name, const char* value);
    bool TryExecuteCommand(const char* name, bool wait);
    bool TryGetIntegerValue(const char* name, long long& value);
    bool TryGetEnumValueString(const char* name, CString& value);
    bool TrySetFloatValue(const char* name, double value);
    bool TryGetFloatValue(const char* name, double& value);
    bool TrySetStringValue(const char* name, const char* value);
    bool TryGetStringValue(const char* name, CString& value);
    bool TrySetBooleanValue(const char* name, bool value);
    bool TryGetBooleanValue(const char* name, bool& value);
};

// A register port: what a node map reads and writes its registers through.
class IPort {
public:
    IPort();
    virtual ~IPort();
    // True on success.
    virtual bool Read(unsigned long long address, void* buffer, unsigned int length) = 0;
    virtual bool Write(unsigned long long address, const void* buffer, unsigned int length) = 0;
};

// A node map loaded from GenICam XML and connected to a port.
class CNodeBridge : public IGenICam {
public:
    CNodeBridge();
    ~CNodeBridge() override;
    CNodeBridge(const CNodeBridge&) = delete;
    CNodeBridge& operator=(const CNodeBridge&) = delete;

    TSharedPtr<IFeature> feature(const char* name) override;
    TSharedPtr<IFeature> feature(unsigned int index) override;
    unsigned int featureCount() override;
    // Raw register access through the connected port.
    virtual bool ReadData(unsigned int address, void* buffer, unsigned int length);
    virtual bool WriteData(unsigned int address, const void* buffer, unsigned int length);
    virtual CString xmlFilename();
    virtual const unsigned char* xmlRawData();
    virtual std::uint64_t xmlRawSize();
    virtual const char* xml();
    virtual void OnEvent(unsigned short eventId);
    // Detaches the node map from its port.
    virtual void Disconnect();

    // Loads the description (NUL-terminated XML text) under a file name. Throws
    // std::runtime_error when the text is not a usable description. Loading takes time and
    // memory in proportion to the text's size; one feature operation afterwards evaluates at
    // most 200000 steps (nodes entered, formula terms and table entries), then fails saying
    // so. xml() and xmlRawData() stay valid until the next load.
    void LoadXMLFromString(const char* xml, CString filename);
    // Connects the loaded node map to `port`: the description's port node called `name`,
    // or every port node when `name` is null or empty. Throws std::runtime_error when
    // nothing is loaded, the port is null or no port node has that name.
    void Connect(IPort* port, const char* name);

    // What the last load kept but does not support (node types, elements) or could not
    // make sense of (references to unknown nodes, formulas that do not compile), one text
    // each, with its line in the description. Also logged when the log is verbose. At most
    // 1000 of at most 512 bytes each (texts of the description in them cut to 64 bytes),
    // and one more that counts those not kept.
    unsigned int loadWarningCount() const;
    CString loadWarning(unsigned int index) const;

private:
    struct Impl;
    Impl* impl_ = nullptr;
};

// A node map over GenCP: the camera's own description and registers, reached through a
// Wirelink control (bound to the camera's serial port).
class CGenICamGenCP : public CNodeBridge, private IPort {
public:
    CGenICamGenCP();
    ~CGenICamGenCP() override;

    // Each throws std::runtime_error on failure.
    //
    // Bounds against cameras that misbehave: every command to the camera ends within its
    // answer waits and resends plus 60 s of PENDING_ACKs in all, however many acknowledges
    // the camera sends and whatever time they announce (0 ms counts the wait it causes);
    // DownloadXml reads the description file within three times its wire time at the link's
    // rate (data and every packet's framing) plus 1 s (and at most one wait of the serial
    // layer's read, about 1 s, past it). Past a bound the operation fails saying which bound
    // it met, and the next one works.
    //
    // Threads: features may be read and written on any thread while another thread calls
    // these operations; the operations themselves run one at a time.
    void Open(int commControl);
    // The camera's baud rates in bits per second.
    void GetSupportedBaudRates(TArray<int>& rates);
    void setBaudRate(int rate);
    void DownloadXml(bool useCache);
    void Connect();

    void Disconnect() override;

private:
    bool Read(unsigned long long address, void* buffer, unsigned int length) override;
    bool Write(unsigned long long address, const void* buffer, unsigned int length) override;

    struct GenCPImpl;
    GenCPImpl* gencp_ = nullptr;
};

}  // namespace zeb::cam::gic
