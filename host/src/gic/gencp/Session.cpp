// The session's register access (what is read or written named in its errors), Open (the
// bootstrap registers: version, capabilities, response time, identity, rates) and Settle,
// which runs before every exchange but a confirm.
#include "gic/gencp/Session.h"

#include "gic/gencp/Packet.h"
#include "zeb/Log.h"

#include <exception>
#include <stdexcept>

namespace zeb::cam::gic::gencp {

namespace bs = bootstrap;

namespace {

// A string register: at most 64 bytes, ended by the first zero if there is one.
std::string BoundedString(const std::uint8_t* bytes)
{
    // Scans at most kStringSize bytes, so a register with no zero byte still ends. A leading zero
    // gives an empty string.
    std::size_t n = 0;
    while (n < bs::kStringSize && bytes[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

}  // namespace

// Walks bs::kRates in its own order and keeps each rate whose flag is set in `mask`, joining them
// with commas.
std::string RateList(std::uint32_t mask)
{
    std::string list;
    for (std::uint32_t rate : bs::kRates)
        if (mask & bs::FlagOfRate(rate)) list += (list.empty() ? "" : ", ") + std::to_string(rate);
    return list + " bit/s";
}

// Rewraps any std::exception from the client as a runtime_error that names `what`, such as
// "reading the SBRM Address: ...". The client must exist, which Open ensures.
void Session::Read(const char* what, std::uint64_t address, void* buffer, std::size_t length)
{
    try {
        client->ReadMem(address, buffer, length);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("reading ") + what + ": " + e.what());
    }
}

void Session::Write(const char* what, std::uint64_t address, const void* buffer, std::size_t length)
{
    try {
        client->WriteMem(address, buffer, length);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("writing ") + what + ": " + e.what());
    }
}

// Reads eight bytes and takes them as one big-endian value.
std::uint64_t Session::Read64(const char* what, std::uint64_t address)
{
    std::uint8_t bytes[8];
    Read(what, address, bytes, sizeof bytes);
    return Get64(bytes);
}

void Session::Write64(const char* what, std::uint64_t address, std::uint64_t value)
{
    std::uint8_t bytes[8];
    Put64(bytes, value);
    Write(what, address, bytes, sizeof bytes);
}

void Session::RequireOpen() const
{
    if (!client) throw std::runtime_error("the map is not open (Open must succeed first)");
}

void Session::Settle()
{
    SettleSwitch();
    SettleHeartbeat();
}

void Session::Open(unsigned int control)
{
    // Creates the client first, because every read below goes through it.
    client = std::make_unique<Client>(control);

    // The first command of a session: GenCP Version, read with request id 0.
    std::uint8_t word[4];
    Read("the GenCP Version", bs::kVersion, word, sizeof word);
    version = Get32(word);
    // The major version is the upper 16 bits. 0x00010002 passes as 1.2, while 0x00020000 fails as
    // 2.0.
    if ((version >> 16) != 1)
        throw std::runtime_error("the camera implements GenCP " + std::to_string(version >> 16) + "." +
                                 std::to_string(version & 0xFFFF) + "; only version 1 is supported");

    // A single 20-byte read covers three adjacent registers: capability (8 bytes), response time
    // (4 bytes) and manifest address (8 bytes).
    std::uint8_t block[20];
    Read("Device Capability, Maximum Device Response Time and Manifest Table Address", bs::kCapability, block,
         sizeof block);
    capability = Get64(block);
    responseTimeMs = Get32(block + 8);
    manifestAddress = Get64(block + 12);
    // Handed to the client before any further read.
    client->SetResponseTime(responseTimeMs);
    if (capability & bs::kCapSbrm) {
        hasSbrm = true;
        sbrmAddress = Read64("the SBRM Address", bs::kSbrmAddress);
    }
    deviceConfiguration = Read64("Device Configuration", bs::kDeviceConfiguration);
    // Without the heartbeat capability, heartbeatTimeoutMs keeps its default of 3000.
    if (capability & bs::kCapHeartbeat) {
        Read("the Heartbeat Timeout", bs::kHeartbeatTimeout, word, sizeof word);
        heartbeatTimeoutMs = Get32(word);
    }

    // The identity strings, in as few reads as their availability allows.
    std::uint8_t strings[6 * bs::kStringSize] = {};
    // With a family name, all six 64-byte strings come in one 384-byte read. Without it, two reads
    // skip the third slot. That slot stays zero from the initialiser, so family comes out empty.
    if (capability & bs::kCapFamilyName) {
        Read("the identity strings", bs::kManufacturerName, strings, sizeof strings);
    } else {
        Read("Manufacturer Name and Model Name", bs::kManufacturerName, strings, 2 * bs::kStringSize);
        Read("Device Version, Manufacturer Info and Serial Number", bs::kDeviceVersion, strings + 3 * bs::kStringSize,
             3 * bs::kStringSize);
    }
    manufacturer = BoundedString(strings);
    model = BoundedString(strings + bs::kStringSize);
    family = BoundedString(strings + 2 * bs::kStringSize);
    deviceVersion = BoundedString(strings + 3 * bs::kStringSize);
    manufacturerInfo = BoundedString(strings + 4 * bs::kStringSize);
    serialNumber = BoundedString(strings + 5 * bs::kStringSize);

    if (hasSbrm) {
        std::uint8_t rates[8];
        // Both registers sit at offsets from the SBRM address and arrive in one 8-byte read. Only
        // the low eight bits of Supported Baudrates are kept.
        Read("Supported Baudrates and Current Baudrate", sbrmAddress + bs::kSupportedBaudrates, rates, sizeof rates);
        // 9600 bit/s is every camera's start-up rate, listed or not.
        supportedRates = (Get32(rates) & 0xFF) | 1u;
        // RateOfFlag gives 0 unless the register holds a single known rate bit, and that case
        // throws.
        const std::uint32_t current = bs::RateOfFlag(Get32(rates + 4));
        if (current == 0)
            throw std::runtime_error("the camera's Current Baudrate is " + HexText(Get32(rates + 4)) +
                                     ", not a single known rate bit");
        // Adopts the rate the camera already runs at, for the map and the client together.
        SetCameraRate(current);
    }

    // The text is formatted only in verbose mode.
    if (logger()->verbose())
        logger()->WriteLine(
            "CGenICamGenCP::Open: '%s' '%s' (serial number '%s', version '%s'), GenCP %u.%u, response time "
            "%u ms, %s, at %u bit/s",
            manufacturer.c_str(), model.c_str(), serialNumber.c_str(), deviceVersion.c_str(), version >> 16,
            version & 0xFFFF, responseTimeMs, RateList(supportedRates).c_str(), cameraRate);
}

}  // namespace zeb::cam::gic::gencp
