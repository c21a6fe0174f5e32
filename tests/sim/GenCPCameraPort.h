// A simulated GenCP camera as a test drives it: the real serial library loaded through the
// plug-in's serial layer, one of its ports open, and raw GenCP packets written and read.
#pragma once

#include "clser/CLSerLibrary.h"
#include "support/GenCPFrames.h"
#include "support/SimProducer.h"
#include "support/SimSerial.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace gencptest {

using support::gencp::Ack;

// One interface with one GenCP camera, "Cam", and the given [device] keys.
support::SimConfig OneCamera(const support::SimConfig::Settings& settings = {});

class CameraPort {
public:
    // Loads the serial library with `config` (the default grabber when null) and opens the
    // port at `index`, at 9600 baud.
    explicit CameraPort(const support::SimConfig* config, std::uint32_t index = 0);
    explicit CameraPort(const support::SimConfig& config) : CameraPort(&config) {}

    void Send(const std::string& bytes);
    // The next acknowledge: its 16-byte header, then the SCD that the header announces.
    // Nothing when the header does not arrive within the time-out.
    std::optional<Ack> Receive(std::uint32_t timeoutMs = 5000);
    // The next acknowledge, with valid checksums; fails the test when none comes.
    Ack Answer();
    // Sends a packet and returns its acknowledge.
    Ack Exchange(const std::string& packet);
    // ReadMem and WriteMem with a fresh request id.
    Ack Read(std::uint64_t address, std::uint16_t length);
    Ack Write(std::uint64_t address, const std::string& data);
    // A big-endian register read that must succeed.
    std::uint64_t Value(std::uint64_t address, std::uint16_t size = 4);
    // Bytes that have arrived at the port and were not read.
    std::uint32_t Available();
    // clSerialRead of `count` bytes into `bytes` (empty unless it succeeds); its status.
    std::int32_t RawRead(std::string& bytes, std::uint32_t count, std::uint32_t timeoutMs);
    // Reads and returns whatever has arrived.
    std::string Drain();
    // Switches the grabber's side of the link.
    void SetPortRate(std::uint32_t flag);
    std::uint16_t NextId() { return nextId_++; }

    const support::SimSerial& sim() const { return *sim_; }
    CLSerLibrary& library() { return *library_; }

private:
    std::optional<support::ScopedSimConfig> config_;
    std::optional<support::EnvGuard> noConfig_;
    std::shared_ptr<CLSerLibrary> library_;
    std::unique_ptr<support::SimSerial> sim_;
    std::unique_ptr<CLSerPort> port_;
    std::uint16_t nextId_ = 1;
};

}  // namespace gencptest
