// The camera framework's device: the base class of every device a camera interface
// creates, its frame formats, tap geometries and property table.
#pragma once

#include "zeb/Array.h"
#include "zeb/Delegate.h"
#include "zeb/Guid.h"
#include "zeb/SharedPtr.h"
#include "zeb/String.h"
#include "zeb/Variant.h"
#include "zeb/cam/DeviceInfo.h"
#include "zeb/res/Hivemap.h"

#include <cstdint>

namespace zeb::cam {

namespace gic {
class IGenICam;
}

// How a Camera Link camera's taps assemble a frame (GenICam's DeviceTapGeometry
// names, X for the line direction, Y for the frame direction).
enum ETapGeometry : int {
    eTapGeometry_1X_1Y = 0,
    eTapGeometry_1X2_1Y = 1,
    eTapGeometry_1X2_1Y2 = 2,
    eTapGeometry_2X_1Y = 3,
    eTapGeometry_2X_1Y2 = 4,
    eTapGeometry_2XE_1Y = 5,
    eTapGeometry_2XE_1Y2 = 6,
    eTapGeometry_2XM_1Y = 7,
    eTapGeometry_2XM_1Y2 = 8,
    eTapGeometry_1X_1Y2 = 9,
    eTapGeometry_1X_2YE = 10,
    eTapGeometry_1X3_1Y = 11,
    eTapGeometry_3X_1Y = 12,
    eTapGeometry_1X = 13,
    eTapGeometry_1X2 = 14,
    eTapGeometry_2X = 15,
    eTapGeometry_2XE = 16,
    eTapGeometry_2XM = 17,
    eTapGeometry_1X3 = 18,
    eTapGeometry_1X4_1Y = 19,
    eTapGeometry_4X_1Y = 20,
    eTapGeometry_2X2_1Y = 21,
    eTapGeometry_2X2E_1Y = 22,
    eTapGeometry_1X8_1Y = 23,
    eTapGeometry_1X10_1Y = 24,
};

// "1X-1Y", "1X4-1Y", ...; a value outside the list gives "Unknown".
CString TapGeometryToString(ETapGeometry geometry);

// A device's named properties, each with a value type, two flag bytes and a getter and
// a setter to which reads and writes are routed.
class CProperties {
public:
    using Getter = delegate<bool(CString, CVariant&)>;
    using Setter = delegate<bool(CString, CVariant)>;

    // First flag byte: the group a property is shown in.
    enum EGroup : unsigned char { eGroupGeneral = 0, eGroupConnection = 1, eGroupImage = 2 };
    // Second flag byte: access bits.
    enum EAccess : unsigned char { eAccessRead = 1, eAccessWrite = 2 };

    struct SInfo {
        CString name;
        unsigned char group;
        unsigned char access;
        CVariant::EType type;
    };

    CProperties();
    ~CProperties();
    CProperties(const CProperties&) = delete;
    CProperties& operator=(const CProperties&) = delete;

    // False (nothing registered) when the name is empty or already taken.
    bool add(const CString& name, unsigned char group, unsigned char access, CVariant::EType type, Getter getter,
             Setter setter);
    // Routes a write to the property's setter; false when there is no such property,
    // it is not writable, or the setter refuses.
    bool set(const CString& name, CVariant value);
    // Routes a read to the property's getter; false likewise.
    bool get(const CString& name, CVariant& value);

    unsigned int count() const;
    // False when the index is out of range.
    bool info(unsigned int index, SInfo& out) const;

private:
    struct Impl;
    Impl* impl_;
};

// The host's frame sink: context pointer, the frame's bytes and its size in bytes. Its
// result is not used.
using FrameCallback = bool (*)(void* context, const void* data, unsigned int size);

// The Hivemap resource-tree handle of a device (zeb/res/Hivemap.h); 0 means none.
using HivemapHandle = ::HivemapHandle;

class IDevice {
public:
    // A frame format that a device offers; 0 for a width or height means any.
    struct SFormat {
        unsigned short width = 0;
        unsigned short height = 0;
        SGuid pixelType;

        SFormat() = default;
        SFormat(unsigned short width, unsigned short height, SGuid pixelType);
    };

    IDevice();
    virtual ~IDevice();
    IDevice(const IDevice&) = delete;
    IDevice& operator=(const IDevice&) = delete;

    virtual bool Open(SDeviceInfo info, unsigned int flags) = 0;
    virtual bool IsStreamOpen() = 0;
    virtual bool IsControlOpen() = 0;
    virtual void Close() = 0;
    virtual unsigned int GetCommControl() = 0;
    virtual HivemapHandle GetHivemap() = 0;
    virtual TSharedPtr<gic::IGenICam> GetGenICam() = 0;
    virtual bool GetSupportedFormats(TArray<SFormat>& formats) = 0;
    virtual bool SetFrameSize(unsigned short width, unsigned short height, const SGuid& pixelType,
                              ETapGeometry tapGeometry) = 0;
    // The size of one frame in bytes, from GetFrameFormat: width x height x the pixel
    // type's bytes. False when the format cannot be had or its pixel type is unknown.
    virtual bool GetFrameSize(unsigned int& size);
    virtual bool GetFrameFormat(unsigned short& width, unsigned short& height, SGuid& pixelType,
                                unsigned int& tapGeometry) = 0;
    virtual void GetFrameCallback(FrameCallback& callback, void*& context) = 0;
    virtual bool HasFrameCallback() = 0;
    virtual bool IsPaused() = 0;
    virtual bool StartContinuous(FrameCallback callback, void* context) = 0;
    virtual bool StopContinuous() = 0;
    virtual void PauseContinuous() = 0;
    virtual bool ResumeContinuous() = 0;

    CString interfaceName;
    CString busType;
    CProperties properties;
};

// Open flags.
constexpr unsigned int kOpenControl = 1;
constexpr unsigned int kOpenStream = 2;

}  // namespace zeb::cam
