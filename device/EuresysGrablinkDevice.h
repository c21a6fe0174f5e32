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
// The host calls a device from one thread at a time; the device takes no lock around those
// calls. Its frame callback may stop acquisition on the grab thread while the host's thread
// stops, closes or destroys the device: the two meet at the run's phase and the grab thread's
// gate (GrabShared), never both running a stop.
#pragma once

#include "clser/CLSerLibrary.h"
#include "gentl/GenTLHandles.h"
#include "gentl/GenTLLibraryRef.h"
#include "zeb/Guid.h"
#include "zeb/Thread.h"
#include "zeb/cam/Device.h"
#include "zeb/cam/gic/GenICam.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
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

    // Where an acquisition run stands. Entering a stop is one claim, Running -> Stopping, made
    // by whichever caller (the host's thread or the callback on the grab thread) gets there
    // first; the other finds no running acquisition.
    enum class Phase {
        Idle,       // no run: nothing started, or stopped and the thread joined
        Running,    // started; a stop that failed part-way comes back here
        Stopping,   // a stop has been claimed and runs its steps
        Finishing,  // the callback stopped acquisition: the grab thread ends the stop and
                    // leaves; the host's next call joins it
    };

    // Where the grab thread is, for a stop that must not unregister the event under a wait
    // nor return while the callback runs.
    enum class ThreadAt { Working, Waiting, InCallback, Gone };

    // What the grab thread reads, gathered in one place: the library, stream, event and
    // callback are written by StartContinuous before the thread starts and left alone until it
    // is joined. The phase and the gate are how the host's thread and the grab thread meet
    // meanwhile.
    struct GrabShared {
        GenTLLibrary* gentl = nullptr;
        DS_HANDLE stream = nullptr;
        EVENT_HANDLE event = nullptr;
        Callback callback;
        // The grab thread while it runs (none otherwise), so that a stop from its callback is
        // told apart from a stop from the host's thread.
        std::atomic<std::thread::id> thread{};
        std::atomic<Phase> phase{Phase::Idle};
        // The gate: the grab thread holds it for each of its GenTL calls except the wait, and
        // looks at `stop` under it before each. A stop sets `stop` under it before its first
        // GenTL call, so from then on the thread calls nothing more on the stream or the event.
        std::mutex gate;
        std::condition_variable moved;  // `at` changed
        bool stop = false;
        ThreadAt at = ThreadAt::Gone;
    };

    // The steps of a stop, in their order. The first six run before the grab thread is joined
    // (the stop's own steps: the grabber's and the camera's acquisition stopped, the stream
    // stopped, its queues and the event flushed, the event unregistered); then the join; then
    // the queues discarded once more and the buffers revoked. Each step applies only when the
    // run holds what it takes back, so that undoing a failed start runs the same list.
    enum class StopStep {
        StopGrabber,
        StopCamera,
        StopStream,
        FlushQueue,
        FlushEvent,
        UnregisterEvent,
        JoinThread,
        DiscardQueue,
        RevokeBuffers,
        End
    };
    enum class StopMode {
        Resume,  // from the step that failed last time; the first failure leaves at once
        TryAll,  // every step, whatever fails; the first failure leaves at the end
    };

    // Acquisition (Acquisition.cpp).
    // On the host's thread: joins a grab thread whose callback claimed a stop. Then says
    // whether acquisition runs.
    bool AcquisitionRuns();
    void SettleStopFromCallback();
    bool OnGrabThread() const;
    // The stop behind StopContinuous and PauseContinuous: false when no acquisition runs or
    // another caller has claimed the stop.
    bool EndAcquisition(bool pause);
    // Runs the steps of [from, to) that apply, in order, in the given mode.
    void RunStopSteps(StopStep from, StopStep to, StopMode mode);
    void RunStopStep(StopStep step);
    bool StopStepApplies(StopStep step) const;
    // The steps after the join, every one tried; then the run is forgotten and the first
    // failure thrown.
    void FinishStop();
    // Takes back what a failed start did, in the order of a stop, ignoring failures.
    void UndoStart() noexcept;
    // The buffers, the event and the run's record back to "nothing held".
    void ForgetRun();
    // No frame is handed on and no GenTL call made by the grab thread from now on.
    void HaltGrabThread();
    // Returns once the grab thread is not at `where` (it enters no new wait or callback).
    void WaitWhileGrabThreadIs(ThreadAt where);
    // After a stop that failed, for Close: joins the halted thread (it leaves after its current
    // wait) and forgets the buffers and the event, which closing the stream releases.
    void AbandonAcquisition() noexcept;
    // The grab thread's passes, until a stop or a failure ends them.
    void GrabLoop();

    // What the current run holds beyond the buffers and the event, and how far its stop went.
    struct Run {
        bool streamStarted = false;
        bool threadStarted = false;
        StopStep stopDone = StopStep::StopGrabber;  // steps before this one are done
    };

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
    Run run;
    CThread grabThread;
};

}  // namespace zeb::cam
