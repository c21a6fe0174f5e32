/*
 * Simulates a serial library whose ports are built from the configured devices. Each port pairs a
 * camera endpoint with a receive buffer in which every byte carries its arrival time in simulated
 * time. Writes pass their bytes to the camera, after an optional wire delay. What the camera sends
 * through PortLink is appended with arrival times spread over its sending time, and reads, byte
 * counts and flushes see only bytes whose time has passed. Every entry point holds mutex_, checks
 * fault injection first and records its outcome in the trace. A condition variable wakes waiting
 * reads and writes when bytes arrive, the clock moves, a port closes or the configuration reloads.
 * Camera models live in their own map under modelsMutex_, keyed by port identifier, and are reused
 * when a port with the same identifier is built again.
 */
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
    // Built once; Build copies this table, and [serial_error] sections can replace these texts or
    // add texts for other codes.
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

// Reads *size before the call changes it, so the trace shows the size the caller passed in.
std::string Size(const std::uint32_t* size) { return size == nullptr ? "size=null" : "size=" + std::to_string(*size); }

std::uintptr_t FirstReference()
{
    // References differ from one load to the next, so that a reference kept across an
    // unload is not mistaken for a new one; they never come back within a load.
    auto ticks = static_cast<std::uintptr_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The low 16 bits of the tick count, shifted by 8, give a start of 0x5E000000 plus a multiple
    // of 0x100. SerialInit then steps by 0x10 for each new reference.
    return 0x5E000000u + ((ticks & 0xFFFFu) << 8);
}

// The time `count` bytes take on the wire at `rate` bit/s, 10 bit times each (8N1).
SimClock::duration TransferTime(std::size_t count, std::uint32_t rate)
{
    // Example: 100 bytes at 9600 bit/s take 100 × 10^10 / 9600 ns, about 104.17 ms.
    return std::chrono::duration_cast<SimClock::duration>(
        std::chrono::nanoseconds(static_cast<std::int64_t>(count) * 10'000'000'000LL / rate));
}

}  // namespace

// The camera's view of the wire and the library at one moment: what it sends reaches the
// port at the port's rate.
class SerialSimulator::PortLink : public SerialLink {
public:
    // now_ is the moment the camera takes as its present. SerialWrite passes the end of the write,
    // so the camera's replies cannot start before the host's bytes are out.
    PortLink(SerialSimulator& simulator, Port& port, SimTime now) : simulator_(simulator), port_(port), now_(now) {}

    SimTime Now() const override { return now_; }

    SimTime Send(std::string_view bytes, SimTime start) override
    {
        const std::uint32_t cameraRate = port_.camera->BaudRate();
        // These are the bytes as the port receives them at its own rate, which may differ from
        // what the camera sent. When nothing is left to receive, the send still occupies the
        // camera's side of the wire.
        std::string seen = CrossRates(bytes, cameraRate, RateOfFlag(port_.baudFlag));
        // Sends queue behind the camera's previous one, since cameraFree is when its last byte
        // left. Without wire timing end equals begin, and every byte arrives at once.
        const SimTime begin = std::max(start, port_.cameraFree);
        const SimTime end = port_.wireTiming ? begin + TransferTime(bytes.size(), cameraRate) : begin;
        port_.cameraFree = end;
        if (port_.reference == nullptr || seen.empty()) return end;  // nobody listens on a closed port
        // Room is the capacity minus the current fill, clamped at zero. Example: with 65,530 bytes
        // held and 10 seen, 6 are stored and 4 are lost.
        std::size_t room = kReceiveCapacity - std::min(kReceiveCapacity, port_.received.size());
        std::size_t count = std::min(room, seen.size());
        port_.received.append(seen, 0, count);
        for (std::size_t i = 0; i < count; ++i) {
            // Spread over the sending time: received byte i is there when its share has passed.
            SimTime at =
                begin + (end - begin) * static_cast<std::int64_t>(i + 1) / static_cast<std::int64_t>(seen.size());
            // Arrival times must never decrease, because Available finds the present with
            // upper_bound.
            if (!port_.arrival.empty()) at = std::max(at, port_.arrival.back());
            port_.arrival.push_back(at);
        }
        // Every caller of Send holds mutex_, so readers woken here see the new bytes once the lock
        // is released.
        simulator_.arrived_.notify_all();
        return end;
    }

    std::size_t PortIndex() const override { return port_.index; }

    void Record(const std::string& function, const std::string& args, const std::string& result) override
    {
        simulator_.trace_.Add(function, args, result);
    }

    std::uint64_t CountCall(const std::string& function) override { return simulator_.faults_.Count(function); }

    std::vector<simcore::FaultRule> FaultRules(const std::string& function) const override
    {
        return simulator_.faults_.Rules(function);
    }

private:
    SerialSimulator& simulator_;
    Port& port_;
    SimTime now_;
};

// A configuration error does not throw from here. The simulator starts with an empty State, which
// has no ports, reports the message once and keeps it for ConfigErrorText.
SerialSimulator::SerialSimulator() : nextReference_(FirstReference())
{
    try {
        state_ = Build();
    } catch (const std::exception& e) {
        configError_ = e.what();
        simcore::ReportOnce("clseregl", configError_);
    }
    faults_.Reset(state_.faults);
}

// Ports are numbered in interface order, then device order, so a port's index is its position.
// Build never touches state_, which lets Reload run it without mutex_. Only models_ is shared, and
// it is locked separately.
SerialSimulator::State SerialSimulator::Build()
{
    simcore::Config config = simcore::Config::Load();
    simcore::Model model = simcore::Model::From(config);
    State state;
    for (const auto& iface : model.interfaces) {
        for (const auto& device : iface.devices) {
            Port port;
            port.index = state.ports.size();
            port.id = device.serialId;
            port.baudMask = static_cast<std::uint32_t>(device.settings.UInt("baud_mask", kAllRatesMask));
            // A device's wire_timing overrides the system-wide key, which defaults to off.
            port.wireTiming = device.settings.Flag("wire_timing", model.system.Flag("wire_timing", false));
            simcore::CameraModel* camera = nullptr;
            {
                std::lock_guard<std::mutex> lock(modelsMutex_);
                auto& slot = models_[port.id];
                if (!slot) slot = std::make_unique<simcore::CameraModel>();
                camera = slot.get();
            }
            port.camera = MakeCamera(device.id, device.settings, *camera);
            state.ports.push_back(std::move(port));
        }
    }
    state.errorTexts = OwnErrorTexts();
    for (const simcore::Section* section : config.Sections("serial_error")) {
        auto status = static_cast<std::int32_t>(section->Int("status", 0));
        // A missing status counts as 0, and a missing text is an error. A later section for the
        // same status replaces an earlier one.
        if (!section->Find("text")) throw simcore::ConfigError(section->line, "[serial_error] without text");
        state.errorTexts[status] = section->Text("text");
    }
    state.manufacturer = model.system.Text("serial_manufacturer", "Euresys Grablink (simulated)");
    state.version = static_cast<std::uint32_t>(model.system.UInt("serial_version", kDllVersion11));
    state.faults = model.FaultsFor("serial");
    config.ReportWarnings("clseregl");
    return state;
}

bool SerialSimulator::Reload()
{
    // If reading fails, the current state stays in effect and only the error is recorded. If it
    // succeeds, every port is replaced, so every reference open before becomes invalid, and the
    // grow counters and fault rules start over.
    State fresh;
    try {
        fresh = Build();
    } catch (const std::exception& e) {
        simcore::ReportOnce("clseregl", e.what());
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

// Null when no Build has created a model for this identifier.
simcore::CameraModel* SerialSimulator::Camera(const std::string& portId)
{
    std::lock_guard<std::mutex> lock(modelsMutex_);
    auto it = models_.find(portId);
    return it == models_.end() ? nullptr : it->second.get();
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

std::uint64_t SerialSimulator::Calls(const std::string& function) const { return faults_.Calls(function); }

// offset_ moves simulated time ahead of the real clock; RealTime takes it off again to find the
// real moment to wait until.
void SerialSimulator::AdvanceClock(std::chrono::milliseconds by)
{
    std::lock_guard<std::mutex> lock(mutex_);
    offset_ += by;
    arrived_.notify_all();  // waiting reads look again
}

SimClock::time_point SerialSimulator::RealTime(SimTime time) const
{
    // max means no wake time and is passed through unchanged.
    if (time == SimTime::max()) return time;
    return time - offset_;
}

// Lets the camera act on whatever is due by `now`; it may send bytes into the port through the
// link.
void SerialSimulator::Advance(Port& port, SimTime now)
{
    PortLink link(*this, port, now);
    port.camera->Advance(link);
}

std::size_t SerialSimulator::Available(const Port& port, SimTime now)
{
    // Example: with arrivals at 1, 2 and 5 ms and now at 2 ms, two bytes are available.
    return static_cast<std::size_t>(std::upper_bound(port.arrival.begin(), port.arrival.end(), now) -
                                    port.arrival.begin());
}

void SerialSimulator::ClearReceived(Port& port)
{
    port.received.clear();
    port.arrival.clear();
}

SerialSimulator::Port* SerialSimulator::Find(void* reference)
{
    // Closed ports hold null, so a null reference must not match them.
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
    // Example: "COM1" needs 5. A null buffer sets *size to 5 and returns kBufferTooSmall, or
    // kNoError under query_ok. A buffer of 5 or more receives the text and its NUL, with *size set
    // to 5.
    if (size == nullptr) return kInvalidPtr;
    if (faults_.HasMode(function, "size_zero")) {
        // A broken library: it asks for a buffer of 0 bytes and then "fills" it.
        *size = 0;
        return buffer == nullptr ? kBufferTooSmall : kNoError;
    }
    std::string text = value;
    // Under "grow", each call appends one more '+' than the last for this function, so the size a
    // query returned is already too small for the next call.
    if (faults_.HasMode(function, "grow")) text.append(growth_[function]++, '+');
    // Keeps the +1 for the NUL from wrapping to 0 in 32 bits.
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
    // The fault check comes first, so an injected status is returned even for a null pointer or a
    // bad index.
    if (auto fault = faults_.OnCall("clSerialInit")) return Record("clSerialInit", args, *fault);
    if (reference == nullptr) return Record("clSerialInit", args, kInvalidPtr);
    if (index >= state_.ports.size()) return Record("clSerialInit", args, kInvalidIndex);
    Port& port = state_.ports[index];
    // A port has at most one open reference; each Init hands out a new value and discards any
    // bytes left from before.
    if (port.reference != nullptr) return Record("clSerialInit", args, kPortInUse);
    port.reference = reinterpret_cast<void*>(nextReference_);
    nextReference_ += 0x10;
    port.baudFlag = 1;  // every session starts at 9600 baud
    ClearReceived(port);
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
    // With the reference gone, Find misses the port and PortLink drops whatever the camera sends
    // later.
    port->reference = nullptr;
    ClearReceived(*port);
    arrived_.notify_all();  // a read waiting on this reference ends
    Record("clSerialClose", args, kNoError);
}

std::int32_t SerialSimulator::SerialRead(void* reference, char* buffer, std::uint32_t* size, std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    std::string args = Ref(reference) + ", " + Size(size) + ", timeout=" + std::to_string(timeoutMs);
    if (auto fault = faults_.OnCall("clSerialRead")) return Record("clSerialRead", args, *fault);
    // A zero size with a null buffer is allowed, and it succeeds at once because zero bytes are
    // always available.
    if (size == nullptr || (buffer == nullptr && *size > 0)) return Record("clSerialRead", args, kInvalidPtr);
    const std::uint32_t wanted = *size;
    // The deadline is on the real clock, so AdvanceClock brings bytes in sooner without using up
    // the timeout.
    const auto deadline = SimClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The port is looked up on every pass because the wait releases the lock, and a close or
        // reload can remove it meanwhile.
        Port* port = Find(reference);
        if (port == nullptr) return Record("clSerialRead", args, kInvalidReference);
        const SimTime now = Now();
        Advance(*port, now);
        if (Available(*port, now) >= wanted) {
            std::memcpy(buffer, port->received.data(), wanted);
            port->received.erase(0, wanted);
            port->arrival.erase(port->arrival.begin(), port->arrival.begin() + wanted);
            return Record("clSerialRead", args + ", data=" + simcore::FormatText(buffer, wanted), kNoError);
        }
        if (SimClock::now() >= deadline) {
            // All or nothing: what arrived stays for the next read.
            *size = 0;
            return Record("clSerialRead", args, kTimeout);
        }
        // Wake when the last wanted byte is there or the camera sends, at the latest at the
        // deadline; new bytes and a moved clock wake the wait too.
        SimTime wake = port->camera->NextDue();
        // Example: wanting 3 with arrivals at 1, 2 and 6 ms, the wait ends at 6 ms unless the
        // camera is due earlier.
        if (port->arrival.size() >= wanted) wake = std::min(wake, port->arrival[wanted - 1]);
        arrived_.wait_until(lock, std::min(deadline, RealTime(wake)));
    }
}

std::int32_t SerialSimulator::SerialWrite(void* reference, const char* buffer, std::uint32_t* size,
                                          std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    std::string args = Ref(reference);
    // The data is formatted before the arguments are checked, so the trace shows what the caller
    // passed even if the call is then refused.
    if (size != nullptr && buffer != nullptr)
        args += ", data=" + simcore::FormatText(buffer, *size);
    else
        args += ", " + Buffer(buffer) + ", " + Size(size);
    args += ", timeout=" + std::to_string(timeoutMs);
    if (auto fault = faults_.OnCall("clSerialWrite")) return Record("clSerialWrite", args, *fault);
    if (size == nullptr || (buffer == nullptr && *size > 0)) return Record("clSerialWrite", args, kInvalidPtr);
    Port* port = Find(reference);
    if (port == nullptr) return Record("clSerialWrite", args, kInvalidReference);
    const std::uint32_t portRate = RateOfFlag(port->baudFlag);
    const std::string data(buffer, *size);
    SimTime arrived = Now();
    if (port->wireTiming) {
        // The write lasts until its last byte is out; the lock is free meanwhile.
        arrived = std::max(arrived, port->hostFree) + TransferTime(data.size(), portRate);
        port->hostFree = arrived;
        while (Now() < arrived)
            arrived_.wait_until(lock, RealTime(arrived));
        // The wait released the lock, so a close or reload may have removed the port.
        port = Find(reference);
        if (port == nullptr) return Record("clSerialWrite", args, kInvalidReference);
    }
    // The write is recorded before the camera acts, so the trace lists it before anything the
    // camera records.
    Record("clSerialWrite", args, kNoError);
    // The camera samples the bytes at its own rate, once its time-outs up to now are done.
    PortLink link(*this, *port, arrived);
    port->camera->Advance(link);
    port->camera->Receive(CrossRates(data, portRate, port->camera->BaudRate()), link);
    return kNoError;
}

std::int32_t SerialSimulator::GetManufacturerInfo(char* buffer, std::uint32_t* size, std::uint32_t* version)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = Buffer(buffer) + ", " + Size(size);
    if (auto fault = faults_.OnCall("clGetManufacturerInfo")) return Record("clGetManufacturerInfo", args, *fault);
    // The version is written even when copying the text afterwards fails.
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

// Only the port's side changes; the camera keeps its own rate. Send reads baudFlag on every call,
// so the change applies to bytes sent afterwards.
std::int32_t SerialSimulator::SetBaudRate(void* reference, std::uint32_t flag)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = Ref(reference) + ", flag=" + std::to_string(flag);
    if (auto fault = faults_.OnCall("clSetBaudRate")) return Record("clSetBaudRate", args, *fault);
    Port* port = Find(reference);
    if (port == nullptr) return Record("clSetBaudRate", args, kInvalidReference);
    // The flag must name a known rate and also appear in the port's baud_mask.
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
    // Codes with neither a built-in text nor a configured one get kErrorNotFound.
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
    const SimTime now = Now();
    // The camera runs up to now first, so bytes due by now are counted.
    Advance(*port, now);
    *count = static_cast<std::uint32_t>(Available(*port, now));
    return Record("clGetNumBytesAvail", args + ", count=" + std::to_string(*count), kNoError);
}

std::int32_t SerialSimulator::FlushPort(void* reference)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string args = Ref(reference);
    if (auto fault = faults_.OnCall("clFlushPort")) return Record("clFlushPort", args, *fault);
    Port* port = Find(reference);
    if (port == nullptr) return Record("clFlushPort", args, kInvalidReference);
    const SimTime now = Now();
    Advance(*port, now);
    // Only bytes that have already arrived are discarded; bytes still on the wire stay and arrive
    // later.
    const std::size_t arrived = Available(*port, now);
    args += ", discarded=" + std::to_string(arrived);
    port->received.erase(0, arrived);
    port->arrival.erase(port->arrival.begin(), port->arrival.begin() + static_cast<std::ptrdiff_t>(arrived));
    return Record("clFlushPort", args, kNoError);
}

}  // namespace clsim
