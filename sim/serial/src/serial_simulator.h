// The state of the simulated Camera Link serial library: its ports (one per [device] of
// the configuration, in order), the open references, the camera behind each port, the
// library's error texts, and the trace and fault injection that tests read and steer.
//
// Configuration keys read here, besides those of sim/core:
//   [system]        serial_manufacturer = <name>  (default "Euresys Grablink (simulated)")
//                   serial_version = <CL_DLL_VERSION_*> (default 3, version 1.1)
//   [system]        wire_timing = on|off (default off) for every port
//   [device]        baud_mask = <flags the port supports> (default 0xFF, all eight rates)
//                   wire_timing = on|off (default: the [system] setting): bytes take 10 bit
//                   times each at the sender's rate. A write returns once its bytes are
//                   out, whatever its time-out; the camera's answer becomes readable byte by
//                   byte from when the command has fully arrived. Off, bytes travel at once.
//                   camera = line (line_camera.h, the default) | gencp (gencp_camera.h),
//                   and that camera's keys
//   [serial_error]  status = <code>, text = <the library's text for it>
//   [fault]         library = serial; mode = grow (size-protocol functions need one byte
//                   more at every call), query_ok (a null-buffer size query returns 0) or
//                   size_zero (sizes are reported as 0, not even room for the NUL) or
//                   unterminated (a text longer than the caller's buffer fills it
//                   whole, without a NUL, and the call succeeds)
//
// Trace lines ("function(args) = status"; refs as 0x..., texts quoted with \xHH escapes):
//   clSerialInit(index=0, ref=0x5e..) = 0              clSerialClose(ref=0x5e..) = 0
//   clSerialWrite(ref=.., data="id?\x0D", timeout=1000) = 0
//   clSerialRead(ref=.., size=5, timeout=1000, data="...") = 0   (no data on failure)
//   clSetBaudRate(ref=.., flag=16) = 0                 clGetSupportedBaudRates(ref=.., mask=255) = 0
//   clGetSerialPortIdentifier(index=0, buffer=null|given, size=256) = 0
//   clGetManufacturerInfo(buffer=.., size=..) = ..     clGetErrorText(status=.., buffer=.., size=..) = ..
//   clGetNumSerialPorts(count=2) = 0                   clGetNumBytesAvail(ref=.., count=0) = 0
//   clFlushPort(ref=.., discarded=0) = 0
// Values that come from the call's outcome (ref, data, count, mask) appear only on success.
// The GenCP camera adds lines of its own (gencp_camera.h). clFlushPort discards what has
// arrived; bytes still on the wire arrive later.
//
// Time: the simulator's clock is the steady clock plus what clsim_advance_clock added, so
// that tests can let a camera's time-outs pass without waiting for them.
#pragma once

#include "camera_endpoint.h"

#include "simcore/faults.h"
#include "simcore/trace.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace clsim {

class SerialSimulator {
public:
    // Reads the configuration; a faulty one leaves the library without ports and keeps the
    // message for ConfigErrorText.
    SerialSimulator();
    SerialSimulator(const SerialSimulator&) = delete;
    SerialSimulator& operator=(const SerialSimulator&) = delete;

    // The Camera Link functions, with the library's statuses.
    std::int32_t SerialInit(std::uint32_t index, void** reference);
    std::int32_t SerialRead(void* reference, char* buffer, std::uint32_t* size, std::uint32_t timeoutMs);
    std::int32_t SerialWrite(void* reference, const char* buffer, std::uint32_t* size, std::uint32_t timeoutMs);
    void SerialClose(void* reference);
    std::int32_t GetManufacturerInfo(char* buffer, std::uint32_t* size, std::uint32_t* version);
    std::int32_t GetNumSerialPorts(std::uint32_t* count);
    std::int32_t GetSerialPortIdentifier(std::uint32_t index, char* buffer, std::uint32_t* size);
    std::int32_t GetSupportedBaudRates(void* reference, std::uint32_t* mask);
    std::int32_t SetBaudRate(void* reference, std::uint32_t flag);
    std::int32_t GetErrorText(std::int32_t status, char* buffer, std::uint32_t* size);
    std::int32_t GetNumBytesAvail(void* reference, std::uint32_t* count);
    std::int32_t FlushPort(void* reference);

    // Reads the configuration again: ports, cameras, texts and faults are rebuilt and every
    // open reference becomes invalid. On a faulty configuration nothing changes and false
    // is returned.
    bool Reload();
    std::string ConfigErrorText() const;
    // References opened and not yet closed (leaks when the user is done).
    std::size_t OpenReferences() const;
    void AddFault(simcore::FaultRule rule);
    void ClearFaults();
    // Calls of a function counted for fault injection ("gencp": GenCP commands).
    std::uint64_t Calls(const std::string& function) const;
    // Moves the simulator's clock forward.
    void AdvanceClock(std::chrono::milliseconds by);

    // The camera model of the port with that identifier (simcore/camera.h), null when no
    // port has had it. It stays at its address until the library is unloaded.
    simcore::CameraModel* Camera(const std::string& portId);

    simcore::Trace& trace() { return trace_; }

private:
    struct Port {
        std::size_t index = 0;
        std::string id;
        std::uint32_t baudMask = 0;
        bool wireTiming = false;
        std::unique_ptr<CameraEndpoint> camera;
        void* reference = nullptr;  // the open session, null while closed
        std::uint32_t baudFlag = 1;
        std::string received;         // bytes sent to the port and not read yet
        std::deque<SimTime> arrival;  // when each of them is (or was) there, ascending
        SimTime hostFree{};           // when the port's last byte to the camera is out
        SimTime cameraFree{};         // when the camera's last byte to the port is out
    };
    class PortLink;

    struct State {
        std::vector<Port> ports;
        std::map<std::int32_t, std::string> errorTexts;
        std::string manufacturer;
        std::uint32_t version = 0;
        std::vector<simcore::FaultRule> faults;
    };
    // Builds from the configuration; the cameras draw on `models_` (their models reset).
    State Build();

    // The port of an open reference, or null. Caller holds mutex_.
    Port* Find(void* reference);
    // The simulator's clock. Caller holds mutex_.
    SimTime Now() const { return SimClock::now() + offset_; }
    // The real time at which the simulator's clock shows `time`. Caller holds mutex_.
    SimClock::time_point RealTime(SimTime time) const;
    // Lets the port's camera act up to `now`. Caller holds mutex_.
    void Advance(Port& port, SimTime now);
    // Bytes that have arrived by `now`. Caller holds mutex_.
    static std::size_t Available(const Port& port, SimTime now);
    static void ClearReceived(Port& port);
    std::int32_t CopyText(const char* function, const std::string& text, char* buffer, std::uint32_t* size);
    std::int32_t Record(const char* function, const std::string& args, std::int32_t status);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    State state_;
    std::string configError_;
    std::uintptr_t nextReference_;
    SimClock::duration offset_{};
    std::map<std::string, std::uint32_t> growth_;
    simcore::Trace trace_;
    simcore::FaultInjector faults_;

    // Camera models by port identifier: never removed, so that the producer, which reads
    // them from another library, never holds a stale one. A leaf lock.
    std::mutex modelsMutex_;
    std::map<std::string, std::unique_ptr<simcore::CameraModel>> models_;
};

}  // namespace clsim
