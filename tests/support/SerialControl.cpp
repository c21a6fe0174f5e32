/*
 * Opens a serial port through the shared serial library's clSerial calls and binds it as a
 * Wirelink control, so control-level Write, Read and Flush reach that port. The constructor opens
 * the port, sets the baud flag and binds the callbacks, and undoes what it did if a step throws.
 * The destructor closes the control and then the port. The callbacks find their object from the
 * control number and turn serial statuses into the device's result codes.
 */
#include "support/SerialControl.h"

#include "support/BoundControl.h"

#include <stdexcept>
#include <string>

namespace support {

namespace {

constexpr std::uint32_t kSerialTimeoutMs = 1000;
constexpr std::int32_t kClTimeout = -10004;  // CL_ERR_TIMEOUT

// Result codes handed back to the control layer; kNoParameter answers a control number that has no
// SerialControl behind it.
constexpr unsigned int kDone = 0;
constexpr unsigned int kTimedOut = 4;
constexpr unsigned int kWriteFailed = 6;
constexpr unsigned int kReadFailed = 7;
constexpr unsigned int kNoParameter = 0xFFFFFFFFu;

std::runtime_error Failure(const std::string& step, std::int32_t status)
{
    return std::runtime_error("SerialControl: " + step + " failed with serial status " + std::to_string(status));
}

// A write or read with the device's rules: the count is 0 unless the transfer succeeded.
template <class Transfer>
unsigned int Move(unsigned int control, unsigned int* count, unsigned int failed, Transfer transfer)
{
    SerialControl* owner = ControlOwner<SerialControl>(control);
    if (owner == nullptr) return kNoParameter;
    // The requested count goes to the transfer and the caller's count is cleared first, so any
    // failure reports 0 bytes moved.
    std::uint32_t moved = *count;
    *count = 0;
    std::int32_t status = transfer(*owner, &moved);
    // A serial time-out becomes kTimedOut; any other error becomes the code the caller passed for
    // its direction.
    if (status != 0) return status == kClTimeout ? kTimedOut : failed;
    *count = moved;
    return kDone;
}

}  // namespace

SerialControl::SerialControl(std::uint32_t portIndex, std::uint32_t baudFlag) : library_(GetSharedSerialLibrary())
{
    if (std::int32_t status = library_->clSerialInit(portIndex, &serialRef_))
        throw Failure("opening port " + std::to_string(portIndex), status);
    try {
        SetBaudFlag(baudFlag);
        if (!BindControl(id_, this, &SerialControl::Write, &SerialControl::Read, &SerialControl::Flush))
            throw std::runtime_error("SerialControl: no Wirelink control");
        commSetDeviceID(id_, id_);
    } catch (...) {
        // The control is closed only when id_ holds something other than 0xFFFFFFFF; the port is
        // always closed before rethrowing.
        if (id_ != 0xFFFFFFFFu) commCloseControl(id_);
        library_->clSerialClose(serialRef_);
        throw;
    }
}

SerialControl::~SerialControl()
{
    commCloseControl(id_);
    library_->clSerialClose(serialRef_);
}

void SerialControl::SetBaudFlag(std::uint32_t flag)
{
    if (std::int32_t status = library_->clSetBaudRate(serialRef_, flag))
        throw Failure("setting baud flag " + std::to_string(flag), status);
}

unsigned int SerialControl::Write(unsigned int control, const void* data, unsigned int* count)
{
    return Move(control, count, kWriteFailed, [data](SerialControl& owner, std::uint32_t* moved) {
        // The serial API takes a non-const buffer; it does not write to it.
        char* bytes = const_cast<char*>(static_cast<const char*>(data));
        return owner.library_->clSerialWrite(owner.serialRef_, bytes, moved, kSerialTimeoutMs);
    });
}

unsigned int SerialControl::Read(unsigned int control, void* data, unsigned int* count)
{
    return Move(control, count, kReadFailed, [data](SerialControl& owner, std::uint32_t* moved) {
        return owner.library_->clSerialRead(owner.serialRef_, static_cast<char*>(data), moved, kSerialTimeoutMs);
    });
}

unsigned int SerialControl::Flush(unsigned int control, void*, unsigned int*)
{
    SerialControl* owner = ControlOwner<SerialControl>(control);
    if (owner == nullptr) return kNoParameter;
    // The flush result is not checked: Flush reports kDone whenever the owner is found.
    owner->library_->clFlushPort(owner->serialRef_);
    return kDone;
}

}  // namespace support
