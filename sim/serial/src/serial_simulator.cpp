#include "serial_simulator.h"

#include "cl_codes.h"

#include "simcore/model.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace clsim {

namespace {

// A port's receive buffer holds this much; what arrives beyond it is lost, as in a FIFO.
constexpr std::size_t kReceiveCapacity = 64 * 1024;

// The library's own texts; other codes have none (CL_ERR_ERROR_NOT_FOUND).
const std::map<std::int32_t, std::string>& OwnErrorTexts()
{
    static const std::map<std::int32_t, std::string> texts = {
        {kPortInUse, "The serial port is already open"},
        {kTimeout, "The serial transfer timed out"},
        {kInvalidIndex, "No serial port has this index"},
        {kInvalidReference, "The serial reference is not open"},
        {kBaudRateNotSupported, "The port does not support this baud rate"},
        {kInvalidPtr, "A required pointer is null"},
    };
    return texts;
}

std::string Ref(const void* reference) { return "ref=" + simcore::FormatHandle(reference); }

std::string Buffer(const void* buffer) { return buffer == nullptr ? "buffer=null" : "buffer=given"; }

std::string Size(const std::uint32_t* size) { return size == nullptr ? "size=null" : "size=" + std::to_string(*size); }

std::uintptr_t FirstReference()
{
    // References differ from one load to the next, so that a reference kept across an
    // unload is not mistaken for a new one; they never come back within a load.
    auto ticks = static_cast<std::uintptr_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return 0x5E000000u + ((ticks & 0xFFFFu) << 8);
}

}  // namespace

// The camera's view of the wire: what it sends reaches the port at the port's rate.
class SerialSimulator::PortLink : public SerialLink {
public:
    PortLink(Port& port, std::condition_variable& arrived) : port_(port), arrived_(arrived) {}

    void Send(std::string_view bytes) override
    {
        std::string seen = CrossRates(bytes, port_.camera->BaudRate(), RateOfFlag(port_.baudFlag));
        if (port_.reference == nullptr) return;  // nobody listens on a closed port
        std::size_t room = kReceiveCapacity - std::min(kReceiveCapacity, port_.received.size());
        port_.received.append(seen, 0, std::min(room, seen.size()));
        arrived_.notify_all();
    }

private:
    Port& port_;
    std::condition_variable& arrived_;
};

SerialSimulator::SerialSimulator() : nextReference_(FirstReference())
{
    try {
        state_ = Build();
    } catch (const std::exception& e) {
        configError_ = e.what();
    }
    faults_.Reset(state_.faults);
}

SerialSimulator::State SerialSimulator::Build()
{
    simcore::Config config = simcore::Config::Load();
    simcore::Model model = simcore::Model::From(config);
    State state;
    for (const auto& iface : model.interfaces) {
        for (const auto& device : iface.devices) {
            Port port;
            port.id = device.serialId;
            port.baudMask = static_cast<std::uint32_t>(device.settings.UInt("baud_mask", kAllRatesMask));
            port.camera = MakeCamera(device.id, device.settings);
            state.ports.push_back(std::move(port));
        }
    }
    state.errorTexts = OwnErrorTexts();
    for (const simcore::Section* section : config.Sections("serial_error")) {
        auto status = static_cast<std::int32_t>(section->Int("status", 0));
        if (!section->Find("text")) throw simcore::ConfigError(section->line, "[serial_error] without text");
        state.errorTexts[status] = section->Text("text");
    }
    state.manufacturer = model.system.Text("serial_manufacturer", "Euresys Grablink (simulated)");
    state.version = static_cast<std::uint32_t>(model.system.UInt("serial_version", kDllVersion11));
    state.faults = model.FaultsFor("serial");
    return state;
}

bool SerialSimulator::Reload()
{
    State fresh;
    try {
        fresh = Build();
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        configError_ = e.what();
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = std::move(fresh);
    configError_.clear();
    growth_.clear();
    faults_.Reset(state_.faults);
    arrived_.notify_all();  // waiting reads find their reference gone
    return true;
}

std::string SerialSimulator::ConfigErrorText() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return configError_;
}

std::size_t SerialSimulator::OpenReferences() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t open = 0;
    for (const auto& port : state_.ports)
        if (port.reference != nullptr) ++open;
    return open;
}

void SerialSimulator::AddFault(simcore::FaultRule rule)
{
    rule.library = "serial";
    faults_.Add(std::move(rule));
}

void SerialSimulator::ClearFaults()
{
    faults_.Clear();
    std::lock_guard<std::mutex> lock(mutex_);
    growth_.clear();
}

SerialSimulator::Port* SerialSimulator::Find(void* reference)
{
    if (reference == nullptr) return nullptr;
    for (auto& port : state_.ports)
        if (port.reference == reference) return &port;
    return nullptr;
}

std::int32_t SerialSimulator::Record(const char* function, const std::string& args, std::int32_t status)
{
    trace_.Add(function, args, status);
    return status;
}

// The size protocol: the size counts the NUL; a null buffer asks for the size.
std::int32_t SerialSimulator::CopyText(const char* function, const std::string& value, char* buffer,
                                       std::uint32_t* size)
{
    if (size == nullptr) return kInvalidPtr;
    if (faults_.HasMode(function, "size_zero")) {
        // A broken library: it asks for a buffer of 0 bytes and then "fills" it.
        *size = 0;
        return buffer == nullptr ? kBufferTooSmall : kNoError;
    }
    std::string text = value;
    if (faults_.HasMode(function, "grow")) text.append(growth_[function]++, '+');
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return kBufferTooSmall;
    auto needed = static_cast<std::uint32_t>(text.size() + 1);
    if (buffer == nullptr) {
        *size = needed;
        return faults_.HasMode(function, "query_ok") ? kNoError : kBufferTooSmall;
    }
    if (*size < needed) {
        if (faults_.HasMode(function, "unterminated")) {
            // A careless library: it fills the whole buffer with the text's start, without a
            // NUL, and reports success.
            std::memcpy(buffer, text.data(), *size);
            return kNoError;
        }
        *size = needed;
        return kBufferTooSmall;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return kNoError;
}

std::int32_t SerialSimulator::SerialInit(std::uint32_t index, void** reference)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = "index=" + std::to_string(index);
    if (auto fault = faults_.OnCall("clSerialInit")) return Record("clSerialInit", args, *fault);
    if (reference == nullptr) return Record("clSerialInit", args, kInvalidPtr);
    if (index >= state_.ports.size()) return Record("clSerialInit", args, kInvalidIndex);
    Port& port = state_.ports[index];
    if (port.reference != nullptr) return Record("clSerialInit", args, kPortInUse);
    port.reference = reinterpret_cast<void*>(nextReference_);
    nextReference_ += 0x10;
    port.baudFlag = 1;  // every session starts at 9600 baud
    port.received.clear();
    *reference = port.reference;
    return Record("clSerialInit", args + ", " + Ref(port.reference), kNoError);
}

void SerialSimulator::SerialClose(void* reference)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = Ref(reference);
    // A void function cannot report an injected status; the call only counts.
    faults_.OnCall("clSerialClose");
    Port* port = Find(reference);
    if (port == nullptr) {
        Record("clSerialClose", args, kInvalidReference);
        return;
    }
    port->reference = nullptr;
    port->received.clear();
    arrived_.notify_all();  // a read waiting on this reference ends
    Record("clSerialClose", args, kNoError);
}

std::int32_t SerialSimulator::SerialRead(void* reference, char* buffer, std::uint32_t* size, std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    std::string args = Ref(reference) + ", " + Size(size) + ", timeout=" + std::to_string(timeoutMs);
    if (auto fault = faults_.OnCall("clSerialRead")) return Record("clSerialRead", args, *fault);
    if (size == nullptr || (buffer == nullptr && *size > 0)) return Record("clSerialRead", args, kInvalidPtr);
    const std::uint32_t wanted = *size;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Port* port = Find(reference);
        if (port == nullptr) return Record("clSerialRead", args, kInvalidReference);
        if (port->received.size() >= wanted) {
            std::memcpy(buffer, port->received.data(), wanted);
            port->received.erase(0, wanted);
            return Record("clSerialRead", args + ", data=" + simcore::FormatText(buffer, wanted), kNoError);
        }
        if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout) {
            port = Find(reference);
            if (port == nullptr) return Record("clSerialRead", args, kInvalidReference);
            if (port->received.size() >= wanted) continue;
            // All or nothing: what arrived stays for the next read.
            *size = 0;
            return Record("clSerialRead", args, kTimeout);
        }
    }
}

std::int32_t SerialSimulator::SerialWrite(void* reference, const char* buffer, std::uint32_t* size,
                                          std::uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = Ref(reference);
    if (size != nullptr && buffer != nullptr)
        args += ", data=" + simcore::FormatText(buffer, *size);
    else
        args += ", " + Buffer(buffer) + ", " + Size(size);
    args += ", timeout=" + std::to_string(timeoutMs);
    if (auto fault = faults_.OnCall("clSerialWrite")) return Record("clSerialWrite", args, *fault);
    if (size == nullptr || (buffer == nullptr && *size > 0)) return Record("clSerialWrite", args, kInvalidPtr);
    Port* port = Find(reference);
    if (port == nullptr) return Record("clSerialWrite", args, kInvalidReference);
    // The wire takes everything at once; the camera samples it at its own rate.
    std::string seen =
        CrossRates(std::string_view(buffer, *size), RateOfFlag(port->baudFlag), port->camera->BaudRate());
    PortLink link(*port, arrived_);
    port->camera->Receive(seen, link);
    return Record("clSerialWrite", args, kNoError);
}

std::int32_t SerialSimulator::GetManufacturerInfo(char* buffer, std::uint32_t* size, std::uint32_t* version)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = Buffer(buffer) + ", " + Size(size);
    if (auto fault = faults_.OnCall("clGetManufacturerInfo")) return Record("clGetManufacturerInfo", args, *fault);
    if (version == nullptr) return Record("clGetManufacturerInfo", args, kInvalidPtr);
    *version = state_.version;
    return Record("clGetManufacturerInfo", args, CopyText("clGetManufacturerInfo", state_.manufacturer, buffer, size));
}

std::int32_t SerialSimulator::GetNumSerialPorts(std::uint32_t* count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto fault = faults_.OnCall("clGetNumSerialPorts")) return Record("clGetNumSerialPorts", "", *fault);
    if (count == nullptr) return Record("clGetNumSerialPorts", "", kInvalidPtr);
    *count = static_cast<std::uint32_t>(state_.ports.size());
    return Record("clGetNumSerialPorts", "count=" + std::to_string(*count), kNoError);
}

std::int32_t SerialSimulator::GetSerialPortIdentifier(std::uint32_t index, char* buffer, std::uint32_t* size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = "index=" + std::to_string(index) + ", " + Buffer(buffer) + ", " + Size(size);
    if (auto fault = faults_.OnCall("clGetSerialPortIdentifier"))
        return Record("clGetSerialPortIdentifier", args, *fault);
    if (index >= state_.ports.size()) return Record("clGetSerialPortIdentifier", args, kInvalidIndex);
    return Record("clGetSerialPortIdentifier", args,
                  CopyText("clGetSerialPortIdentifier", state_.ports[index].id, buffer, size));
}

std::int32_t SerialSimulator::GetSupportedBaudRates(void* reference, std::uint32_t* mask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = Ref(reference);
    if (auto fault = faults_.OnCall("clGetSupportedBaudRates")) return Record("clGetSupportedBaudRates", args, *fault);
    if (mask == nullptr) return Record("clGetSupportedBaudRates", args, kInvalidPtr);
    Port* port = Find(reference);
    if (port == nullptr) return Record("clGetSupportedBaudRates", args, kInvalidReference);
    *mask = port->baudMask;
    return Record("clGetSupportedBaudRates", args + ", mask=" + std::to_string(*mask), kNoError);
}

std::int32_t SerialSimulator::SetBaudRate(void* reference, std::uint32_t flag)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = Ref(reference) + ", flag=" + std::to_string(flag);
    if (auto fault = faults_.OnCall("clSetBaudRate")) return Record("clSetBaudRate", args, *fault);
    Port* port = Find(reference);
    if (port == nullptr) return Record("clSetBaudRate", args, kInvalidReference);
    if (RateOfFlag(flag) == 0 || (port->baudMask & flag) == 0)
        return Record("clSetBaudRate", args, kBaudRateNotSupported);
    port->baudFlag = flag;
    return Record("clSetBaudRate", args, kNoError);
}

std::int32_t SerialSimulator::GetErrorText(std::int32_t status, char* buffer, std::uint32_t* size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = "status=" + std::to_string(status) + ", " + Buffer(buffer) + ", " + Size(size);
    if (auto fault = faults_.OnCall("clGetErrorText")) return Record("clGetErrorText", args, *fault);
    auto it = state_.errorTexts.find(status);
    if (it == state_.errorTexts.end()) return Record("clGetErrorText", args, kErrorNotFound);
    return Record("clGetErrorText", args, CopyText("clGetErrorText", it->second, buffer, size));
}

std::int32_t SerialSimulator::GetNumBytesAvail(void* reference, std::uint32_t* count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = Ref(reference);
    if (auto fault = faults_.OnCall("clGetNumBytesAvail")) return Record("clGetNumBytesAvail", args, *fault);
    if (count == nullptr) return Record("clGetNumBytesAvail", args, kInvalidPtr);
    Port* port = Find(reference);
    if (port == nullptr) return Record("clGetNumBytesAvail", args, kInvalidReference);
    *count = static_cast<std::uint32_t>(port->received.size());
    return Record("clGetNumBytesAvail", args + ", count=" + std::to_string(*count), kNoError);
}

std::int32_t SerialSimulator::FlushPort(void* reference)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = Ref(reference);
    if (auto fault = faults_.OnCall("clFlushPort")) return Record("clFlushPort", args, *fault);
    Port* port = Find(reference);
    if (port == nullptr) return Record("clFlushPort", args, kInvalidReference);
    args += ", discarded=" + std::to_string(port->received.size());
    port->received.clear();
    return Record("clFlushPort", args, kNoError);
}

}  // namespace clsim
