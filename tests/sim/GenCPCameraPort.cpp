/*
 * Implements the test's CameraPort. The constructor installs a simulator configuration, or clears
 * the configuration variable for the default grabber, then takes the shared serial library,
 * reloads the simulator so it reads that configuration, and opens one port. Send writes raw bytes,
 * and Receive reads a header and then the SCD it announces. Answer and Exchange insist on an
 * acknowledge with valid checksums, and Read, Write and Value add a fresh request id and check
 * that it comes back.
 */
#include "GenCPCameraPort.h"

#include "simcore/config.h"

#include <gtest/gtest.h>

namespace gencptest {

using namespace support::gencp;

support::SimConfig OneCamera(const support::SimConfig::Settings& settings)
{
    support::SimConfig config;
    support::SimConfig::Settings all = {{"camera", "gencp"}};
    // The caller's keys follow "camera"="gencp".
    all.insert(all.end(), settings.begin(), settings.end());
    config.Interface("Grabber").Device("Cam", all);
    return config;
}

CameraPort::CameraPort(const support::SimConfig* config, std::uint32_t index)
{
    // The scoped configuration lives as long as the port; without one, the guard keeps the
    // variable unset.
    if (config != nullptr)
        config_.emplace(*config);
    else
        noConfig_.emplace(simcore::kConfigVariable).Unset();
    library_ = GetSharedSerialLibrary();
    sim_ = std::make_unique<support::SimSerial>(library_->Module());
    // A library another test left loaded read another configuration.
    if (!sim_->Reload()) throw std::runtime_error("simulator configuration: " + sim_->ConfigError());
    // The trace starts empty, so a test sees only its own calls.
    sim_->ClearTrace();
    port_ = library_->OpenPort(index);
}

void CameraPort::Send(const std::string& bytes)
{
    // The whole packet must be written within 1000 ms.
    EXPECT_EQ(port_->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1000), bytes.size());
}

std::optional<Ack> CameraPort::Receive(std::uint32_t timeoutMs)
{
    std::string header(kHeaderSize, '\0');
    std::uint32_t count = kHeaderSize;
    if (library_->clSerialRead(port_->SerialRef(), header.data(), &count, timeoutMs) != 0) return std::nullopt;
    // The header gives the SCD length; for an empty SCD, the second read is skipped.
    std::string scd(ScdLength(header), '\0');
    count = static_cast<std::uint32_t>(scd.size());
    if (!scd.empty() && library_->clSerialRead(port_->SerialRef(), scd.data(), &count, timeoutMs) != 0) {
        ADD_FAILURE() << "an acknowledge without the SCD its header announced";
        return std::nullopt;
    }
    return ParseAck(header, scd);
}

Ack CameraPort::Exchange(const std::string& packet)
{
    Send(packet);
    return Answer();
}

Ack CameraPort::Answer()
{
    std::optional<Ack> ack = Receive();
    if (!ack) {
        ADD_FAILURE() << "no acknowledge";
        return Ack{};
    }
    EXPECT_TRUE(ack->ccdValid && ack->scdValid) << "an acknowledge with a bad checksum";
    return *ack;
}

Ack CameraPort::Read(std::uint64_t address, std::uint16_t length)
{
    std::uint16_t id = NextId();
    Ack ack = Exchange(ReadMem(id, address, length));
    // The acknowledge must carry the request's id.
    EXPECT_EQ(ack.requestId, id);
    return ack;
}

Ack CameraPort::Write(std::uint64_t address, const std::string& data)
{
    std::uint16_t id = NextId();
    Ack ack = Exchange(WriteMem(id, address, data));
    EXPECT_EQ(ack.requestId, id);
    return ack;
}

std::uint64_t CameraPort::Value(std::uint64_t address, std::uint16_t size)
{
    Ack ack = Read(address, size);
    EXPECT_EQ(ack.status, 0) << "reading " << address;
    EXPECT_EQ(ack.scd.size(), size);
    // The SCD must be `size` bytes, read as big-endian.
    return FromBigEndian(ack.scd);
}

std::uint32_t CameraPort::Available() { return port_->GetNumBytesAvail(); }

std::int32_t CameraPort::RawRead(std::string& bytes, std::uint32_t count, std::uint32_t timeoutMs)
{
    std::string buffer(count, '\0');
    std::int32_t status = library_->clSerialRead(port_->SerialRef(), buffer.data(), &count, timeoutMs);
    // Only the `count` bytes actually read are kept.
    bytes = status == 0 ? buffer.substr(0, count) : std::string();
    return status;
}

std::string CameraPort::Drain()
{
    std::uint32_t count = Available();
    std::string bytes(count, '\0');
    // A zero time-out reads only what has already arrived.
    if (count > 0) port_->Read(bytes.data(), count, 0);
    return bytes;
}

void CameraPort::SetPortRate(std::uint32_t flag) { port_->SetBaudRate(flag); }

}  // namespace gencptest
