// The plug-in's device: one camera on one port of a Grablink frame grabber, as the host sees
// it through IDevice. It owns everything the connection needs: a lease on the GenTL producer
// and the GenTL handles, the Camera Link serial library and port, the camera's control
// objects (GenCP node map, Wirelink control, Hivemap handle), the grabber's node map, and the
// acquisition buffers, event and grab thread.
//
// One class, several rooms: construction, Close and destruction (EuresysGrablinkDevice.cpp),
// open (Open.cpp), the control channel (ControlChannel.cpp), the frame format
// (FrameFormat.cpp) and acquisition (Acquisition.cpp).
//
// The host calls a device from one thread at a time; the device takes no lock of its own.
#pragma once

#include "clser/CLSerLibrary.h"
#include "gentl/GenTLHandles.h"
#include "gentl/GenTLLibraryRef.h"
#include "zeb/Guid.h"
#include "zeb/Thread.h"
#include "zeb/cam/Device.h"
#include "zeb/cam/gic/GenICam.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace zeb::cam {

// The Camera Link serial API's baud-rate flag of a rate in bit/s: 9600 -> 1 ... 921600 -> 128;
// 0 for any other rate (which the serial library refuses).
std::uint32_t BaudRateToCLFlag(std::uint32_t rate);

// How Open finds a camera's serial port: the port whose identifier is exactly (bytes and
// length) the interface ID, " - " and the device ID; when several are, the last one.
std::string SerialPortIdFor(const std::string& interfaceId, const std::string& deviceId);
// Reads serial port `index`'s identifier as Open does: into a buffer of 256 bytes, up to its
// terminating zero. Returns the library's status; on success `id` is the identifier, and
// `terminated` false when the library filled the buffer without a terminating zero (`id` is
// then the whole buffer, and matches no camera).
std::int32_t ReadSerialPortId(const CLSerLibrary& library, std::uint32_t index, std::string& id, bool& terminated);

class CEuresysGrablinkDevice : public IDevice {
public:
    // Takes a lease on the producer named by EURESYS_GRABLINK_GENTL64_CTI and the shared
    // serial library. Throws std::runtime_error "failed to load cti library" or cl_error
    // "Unable to load dll" when either cannot be loaded.
    CEuresysGrablinkDevice();
    // Closes everything (Close), then releases the serial library and the lease last.
    ~CEuresysGrablinkDevice() override;

    // Virtual operations, in slot order.
    bool Open(SDeviceInfo info, unsigned int flags) override;
    bool IsStreamOpen() override;
    bool IsControlOpen() override;
    void Close() override;
    unsigned int GetCommControl() override;
    HivemapHandle GetHivemap() override;
    TSharedPtr<gic::IGenICam> GetGenICam() override;
    bool GetSupportedFormats(TArray<SFormat>& formats) override;
    bool SetFrameSize(unsigned short width, unsigned short height, const SGuid& pixelType,
                      ETapGeometry tapGeometry) override;
    bool GetFrameFormat(unsigned short& width, unsigned short& height, SGuid& pixelType,
                        unsigned int& tapGeometry) override;
    void GetFrameCallback(FrameCallback& callback, void*& context) override;
    bool HasFrameCallback() override;
    bool IsPaused() override;
    bool StartContinuous(FrameCallback callback, void* context) override;
    bool StopContinuous() override;
    void PauseContinuous() override;
    bool ResumeContinuous() override;

    // The grab thread's routine; `device` is the device. Returns 0.
    static int GrabThreadProc(void* device);

    static constexpr unsigned int kGrabBufferCount = 4;
    // The longest the grab thread waits for a frame before it looks whether it must leave:
    // the bound on a stop against a producer that never ends a pending wait.
    static constexpr std::uint64_t kGrabWaitSliceMs = 100;
    // The pixel type of the device's only format (16-bit monochrome) and the base of the
    // family it accepts.
    static constexpr SGuid kPixelBaseType{0x6D4A7D67, 0xC5FB, 0x4DE1, 0x99, 0x04, 0xE5, 0x6F, 0x06, 0x7A, 0xB1, 0x26};
    // The Wirelink control id that means "no control".
    static constexpr std::uint32_t kNoControl = 0xFFFFFFFF;

private:
    // "/BaudRate": the rate the serial port was last set to, and a change of it.
    bool GetBaudRateProperty(CString name, CVariant& value);
    bool SetBaudRateProperty(CString name, CVariant value);

    // The two halves of Open; each logs its failures and returns false.
    bool OpenControl(SDeviceInfo& info);
    bool ConnectGenCP();
    bool OpenImage(SDeviceInfo& info);
    // Releases the grabber's node map and closes the GenTL handles from the stream back to the
    // system. Every handle is closed, or let go after a second attempt that the producer refuses
    // too; then the first refusal is thrown (as the holders' Close throws it).
    void CloseImagePath();

    // The Wirelink control's callbacks; the control's parameter is the device.
    static unsigned int WriteCallback(unsigned int control, const void* data, unsigned int* count);
    static unsigned int ReadCallback(unsigned int control, void* data, unsigned int* count);
    static unsigned int FlushCallback(unsigned int control, void* data, unsigned int* count);

    struct Callback {
        FrameCallback function = nullptr;
        void* context = nullptr;
    };

    // What the grab thread reads, gathered in one place: the library, stream, event and
    // callback are written by StartContinuous before the thread starts and left alone until it
    // is joined; the flags are how the host's thread and the grab thread meet meanwhile.
    struct GrabShared {
        GenTLLibrary* gentl = nullptr;
        DS_HANDLE stream = nullptr;
        EVENT_HANDLE event = nullptr;
        Callback callback;
        // The grab thread while it runs (none otherwise), so that a stop from its callback is
        // told apart from a stop from the host's thread.
        std::atomic<std::thread::id> thread{};
        // Set by StopContinuous before its first GenTL call: no frame is handed on or queued
        // again from then on.
        std::atomic<bool> stop{false};
        // Set once StopContinuous has done what makes a producer end the pending wait (or
        // failed at it): the thread leaves at the end of its current wait at the latest.
        std::atomic<bool> released{false};
        // The callback is running (or about to); StopContinuous waits for it when it cannot join.
        std::atomic<bool> inCallback{false};
        // The callback stopped acquisition: the thread finishes the stop when the callback
        // returns, and the host's next call joins it.
        std::atomic<bool> stoppedFromCallback{false};
    };

    // Acquisition (Acquisition.cpp).
    // Joins a grab thread that a stop from its own callback left finishing (not from that
    // thread), then says whether acquisition runs.
    bool AcquisitionRuns();
    bool OnGrabThread() const;
    // Steps 10 and 11 of a stop, after the thread has ended: the queues discarded and the four
    // buffers revoked, every step tried; the first failure is thrown afterwards.
    void FinishStop();
    // Takes back what a failed start did, in the order of a stop, ignoring failures.
    void UndoStart(bool streamStarted, bool grabberStarted) noexcept;
    // Returns once the grab thread is not inside the callback (it starts no new one).
    void WaitForCallbackToReturn() const;
    // After a stop that failed, for Close: waits for the released thread to leave (within a
    // slice) and forgets the buffers and the event, which closing the stream releases.
    void AbandonAcquisition() noexcept;

    // Members in declaration order: the lease first, so that it outlives every GenTL handle;
    // the serial library before the serial port.
    GenTLLibraryRef gentlRef;
    GenTLLibrary* gentl = nullptr;
    std::shared_ptr<CLSerLibrary> serialLib;
    GenTLSystemHandle systemHandle;
    GenTLInterfaceHandle interfaceHandle;
    GenTLDeviceHandle deviceHandle;
    PORT_HANDLE devicePort = nullptr;
    GenTLStreamHandle streamHandle;
    BUFFER_HANDLE buffers[kGrabBufferCount] = {};
    EVENT_HANDLE newBufferEvent = nullptr;
    TSharedPtr<gic::IGenICam> deviceGenICam;
    HivemapHandle hivemap = 0;
    std::uint32_t commControl = kNoControl;
    void* serialPort = nullptr;
    std::uint32_t baudRate = 0;
    bool controlOpen = false;
    bool streamOpen = false;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t tapGeometry = 0;
    SGuid pixelType = kPixelBaseType;
    Callback activeCallback;
    Callback pausedCallback;
    TSharedPtr<gic::IGenICam> cameraGenICam;
    GrabShared grab;
    // GenTL steps of the current stop already done (stream stopped, queues flushed, event
    // flushed, event unregistered), so that a stop that failed part-way is taken up again
    // where it failed.
    unsigned int stopStepsDone = 0;
    CThread grabThread;
};

}  // namespace zeb::cam
