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
    // `wait`: return only when the device reports the command done.
    virtual bool execute(bool wait) = 0;
};

// A node map.
class IGenICam {
public:
    virtual ~IGenICam();
    // Empty when there is no such feature.
    virtual TSharedPtr<IFeature> feature(const char* name) = 0;
    virtual TSharedPtr<IFeature> feature(unsigned int index) = 0;
    virtual unsigned int featureCount() = 0;

    // Set a feature by name; false when it is missing or refuses the value.
    bool TrySetIntegerValue(const char* name, long long value);
    bool TrySetEnumValueString(const char* name, const char* value);
    bool TryExecuteCommand(const char* name, bool wait);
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
    // std::runtime_error when the text is not a usable description.
    void LoadXMLFromString(const char* xml, CString filename);
    // Connects the loaded node map to `port`. Throws std::runtime_error on failure.
    void Connect(IPort* port, const char* name);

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
