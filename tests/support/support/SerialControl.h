// A Wirelink control bound to a port of the simulated Camera Link serial library, moving
// bytes exactly as the grabber device's control does: the control's parameter is this
// object (the callbacks fetch it back with commGetControlParam), every write and read has a
// 1000 ms serial timeout, and serial failures reach Wirelink only as the statuses
//   0 done, 4 timed out (CL_ERR_TIMEOUT), 6 write failed, 7 read failed,
//   0xFFFFFFFF the control has no parameter;
// a failed write or read reports 0 bytes, and the flush ignores the serial status.
//
// For tests of whatever speaks to a camera through a control (Hivemap, GenCP clients):
//
//   support::ScopedSimConfig config(...);       // the cameras behind the ports
//   support::SerialControl control(1);          // port 1, at 9600 baud
//   support::SimSerial sim(control.SerialModule());
//   commWrite(control.id(), "id?\r", &count);   // or hand control.id() to the code under test
//
// The configuration must be in place before the serial library is loaded: the control holds
// the library (GetSharedSerialLibrary) for its lifetime, and the library reads its
// configuration when its first holder loads it.
#pragma once

#include "clser/CLSerLibrary.h"
#include "platform/win32.h"

#include <cstdint>
#include <memory>

namespace support {

class SerialControl {
public:
    // Opens the port and sets its baud-rate flag (1 = 9600 ... 128 = 921600), then creates the
    // control. Throws std::runtime_error naming the step that failed and the serial status.
    explicit SerialControl(std::uint32_t portIndex, std::uint32_t baudFlag = 1);
    // Closes the control, then the port.
    ~SerialControl();
    SerialControl(const SerialControl&) = delete;
    SerialControl& operator=(const SerialControl&) = delete;

    // The Wirelink control id.
    unsigned id() const { return id_; }
    // Switches the grabber's side of the link (after the camera was told to switch). Throws
    // std::runtime_error when the serial library refuses the flag.
    void SetBaudFlag(std::uint32_t flag);
    // The loaded serial library, for support::SimSerial (trace and faults).
    HMODULE SerialModule() const { return library_->Module(); }
    CLSerLibrary& Library() const { return *library_; }
    void* SerialRef() const { return serialRef_; }

    // The callbacks bound to the control; public so that a test can bind them to a control
    // of its own (one without a parameter gets 0xFFFFFFFF).
    static unsigned int Write(unsigned int control, const void* data, unsigned int* count);
    static unsigned int Read(unsigned int control, void* data, unsigned int* count);
    static unsigned int Flush(unsigned int control, void* data, unsigned int* count);

private:
    std::shared_ptr<CLSerLibrary> library_;
    void* serialRef_ = nullptr;
    unsigned id_ = 0xFFFFFFFFu;
};

}  // namespace support
