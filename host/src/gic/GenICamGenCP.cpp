// CGenICamGenCP: the camera's own description and registers over GenCP on a Wirelink
// control.
//
// What the map knows of the link: the camera's rate (read from the serial map at Open, then
// followed through every switch), an unconfirmed switch (after a first setBaudRate the
// camera runs at the new rate for 250 ms and returns to the old one unless the confirm
// arrives), and the camera's heartbeat (while it runs, a camera away from 9600 bit/s that
// hears no command for its timeout returns to 9600). While connected, the heartbeat is
// switched off through Device Configuration and switched back on by Disconnect.
//
// Descriptions whose manifest entry gives a SHA-1 are kept for the life of the process
// under that digest; DownloadXml(true) takes a kept one instead of reading the file again.
#include "zeb/cam/gic/GenICam.h"

#include "gic/gencp/Bootstrap.h"
#include "gic/gencp/Client.h"
#include "gic/gencp/Manifest.h"
#include "gic/gencp/Packet.h"
#include "zeb/Log.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zeb::cam::gic {

namespace bs = gencp::bootstrap;
using Clock = std::chrono::steady_clock;

namespace {

// The camera waits this long after acknowledging a new rate for the confirm at that rate.
constexpr auto kConfirmWindow = std::chrono::milliseconds(250);
// After an unconfirmed switch, the camera is surely back at its old rate this long after
// its acknowledge.
constexpr auto kFallBackSettled = std::chrono::milliseconds(300);
// Descriptions kept per process.
constexpr std::size_t kCachedDescriptions = 8;
// Added to three times the description's wire time for DownloadXml's bound.
constexpr unsigned int kDownloadMarginMs = 1000;

std::string Hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// A string register: at most 64 bytes, ended by the first zero if there is one.
std::string BoundedString(const std::uint8_t* bytes)
{
    std::size_t n = 0;
    while (n < bs::kStringSize && bytes[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

std::string RateList(std::uint32_t mask)
{
    std::string list;
    for (std::uint32_t rate : bs::kRates)
        if (mask & bs::FlagOfRate(rate)) list += (list.empty() ? "" : ", ") + std::to_string(rate);
    return list + " bit/s";
}

// A file name made of the camera's identity, for a plain description.
std::string DescriptionName(const std::string& manufacturer, const std::string& model)
{
    std::string name = manufacturer + (manufacturer.empty() || model.empty() ? "" : "_") + model;
    for (char& c : name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.';
        if (!keep) c = '_';
    }
    return (name.empty() ? std::string("GenCP") : name) + ".xml";
}

class DescriptionCache {
public:
    static DescriptionCache& Instance()
    {
        // Never destroyed: maps may be used while the process ends.
        static DescriptionCache* cache = new DescriptionCache();
        return *cache;
    }

    bool Find(const gencp::Sha1Digest& digest, gencp::Description& description)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& e : entries_)
            if (e.digest == digest) {
                description = e.description;
                return true;
            }
        return false;
    }

    void Keep(const gencp::Sha1Digest& digest, const gencp::Description& description)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->digest == digest) {
                entries_.erase(it);
                break;
            }
        entries_.push_front({digest, description});
        if (entries_.size() > kCachedDescriptions) entries_.pop_back();
    }

private:
    struct Entry {
        gencp::Sha1Digest digest;
        gencp::Description description;
    };
    std::mutex mutex_;
    std::deque<Entry> entries_;
};

// One opening of the map: the client and what it learnt about the camera.
struct Session {
    std::unique_ptr<gencp::Client> client;  // set by Open

    // From the bootstrap registers.
    std::uint32_t version = 0;
    std::uint64_t capability = 0;
    unsigned int responseTimeMs = 0;
    std::uint64_t manifestAddress = 0;
    bool hasSbrm = false;
    std::uint64_t sbrmAddress = 0;
    std::uint64_t deviceConfiguration = 0;  // as the camera has it now
    unsigned int heartbeatTimeoutMs = 3000;
    std::uint32_t supportedRates = 1;  // Supported Baudrates bits
    std::string manufacturer, model, family, deviceVersion, manufacturerInfo, serialNumber;

    // The camera's rate, and a switch waiting for its confirm.
    std::uint32_t cameraRate = bs::kDefaultRate;
    std::uint32_t pendingRate = 0;
    std::uint32_t previousRate = 0;
    Clock::time_point pendingSince;

    bool heartbeatSwitchedOff = false;  // by Connect, to be switched on again by Disconnect
    bool downloaded = false;
    gencp::Description description;
    bool connected = false;

    // Register access with what is being read or written named in the error.
    void Read(const char* what, std::uint64_t address, void* buffer, std::size_t length)
    {
        try {
            client->ReadMem(address, buffer, length);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("reading ") + what + ": " + e.what());
        }
    }
    void Write(const char* what, std::uint64_t address, const void* buffer, std::size_t length)
    {
        try {
            client->WriteMem(address, buffer, length);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("writing ") + what + ": " + e.what());
        }
    }
    std::uint64_t Read64(const char* what, std::uint64_t address)
    {
        std::uint8_t bytes[8];
        Read(what, address, bytes, sizeof bytes);
        return gencp::Get64(bytes);
    }
    void Write64(const char* what, std::uint64_t address, std::uint64_t value)
    {
        std::uint8_t bytes[8];
        gencp::Put64(bytes, value);
        Write(what, address, bytes, sizeof bytes);
    }

    void RequireOpen() const
    {
        if (!client) throw std::runtime_error("the map is not open (Open must succeed first)");
    }

    bool HeartbeatRuns() const
    {
        // This map never takes Access Privilege, so the heartbeat runs only away from 9600.
        return (capability & bs::kCapHeartbeat) && (deviceConfiguration & bs::kConfigHeartbeatEnable) &&
               cameraRate != bs::kDefaultRate;
    }

    void SetCameraRate(std::uint32_t rate)
    {
        cameraRate = rate;
        client->SetBaudRate(rate);
    }

    // Brings the map's idea of the camera's rate up to date before any other exchange than
    // a confirm: an unconfirmed switch has fallen back, an expired heartbeat has taken the
    // camera to 9600.
    void Settle()
    {
        if (pendingRate != 0) {
            const Clock::time_point settled = pendingSince + kFallBackSettled;
            if (Clock::now() < settled) std::this_thread::sleep_until(settled);
            if (logger()->verbose())
                logger()->WriteLine("CGenICamGenCP: the switch to %u bit/s was not confirmed; the camera is back at %u",
                                    pendingRate, previousRate);
            pendingRate = 0;
            SetCameraRate(previousRate);
        }
        if (HeartbeatRuns() && Clock::now() - client->LastAnswer() > std::chrono::milliseconds(heartbeatTimeoutMs)) {
            if (logger()->verbose())
                logger()->WriteLine("CGenICamGenCP: no command for %u ms; the camera's heartbeat took it to %u bit/s",
                                    heartbeatTimeoutMs, bs::kDefaultRate);
            SetCameraRate(bs::kDefaultRate);
        }
    }

    void SwitchHeartbeat(bool on)
    {
        const std::uint64_t config =
            on ? deviceConfiguration | bs::kConfigHeartbeatEnable : deviceConfiguration & ~bs::kConfigHeartbeatEnable;
        Write64("Device Configuration", bs::kDeviceConfiguration, config);
        deviceConfiguration = config;
    }

    void Open(unsigned int control)
    {
        client = std::make_unique<gencp::Client>(control);

        // The first command of a session: GenCP Version, read with request id 0.
        std::uint8_t word[4];
        Read("the GenCP Version", bs::kVersion, word, sizeof word);
        version = gencp::Get32(word);
        if ((version >> 16) != 1)
            throw std::runtime_error("the camera implements GenCP " + std::to_string(version >> 16) + "." +
                                     std::to_string(version & 0xFFFF) + "; only version 1 is supported");

        std::uint8_t block[20];
        Read("Device Capability, Maximum Device Response Time and Manifest Table Address", bs::kCapability, block,
             sizeof block);
        capability = gencp::Get64(block);
        responseTimeMs = gencp::Get32(block + 8);
        manifestAddress = gencp::Get64(block + 12);
        client->SetResponseTime(responseTimeMs);
        if (capability & bs::kCapSbrm) {
            hasSbrm = true;
            sbrmAddress = Read64("the SBRM Address", bs::kSbrmAddress);
        }
        deviceConfiguration = Read64("Device Configuration", bs::kDeviceConfiguration);
        if (capability & bs::kCapHeartbeat) {
            Read("the Heartbeat Timeout", bs::kHeartbeatTimeout, word, sizeof word);
            heartbeatTimeoutMs = gencp::Get32(word);
        }

        // The identity strings, in as few reads as their availability allows.
        std::uint8_t strings[6 * bs::kStringSize] = {};
        if (capability & bs::kCapFamilyName) {
            Read("the identity strings", bs::kManufacturerName, strings, sizeof strings);
        } else {
            Read("Manufacturer Name and Model Name", bs::kManufacturerName, strings, 2 * bs::kStringSize);
            Read("Device Version, Manufacturer Info and Serial Number", bs::kDeviceVersion,
                 strings + 3 * bs::kStringSize, 3 * bs::kStringSize);
        }
        manufacturer = BoundedString(strings);
        model = BoundedString(strings + bs::kStringSize);
        family = BoundedString(strings + 2 * bs::kStringSize);
        deviceVersion = BoundedString(strings + 3 * bs::kStringSize);
        manufacturerInfo = BoundedString(strings + 4 * bs::kStringSize);
        serialNumber = BoundedString(strings + 5 * bs::kStringSize);

        if (hasSbrm) {
            std::uint8_t rates[8];
            Read("Supported Baudrates and Current Baudrate", sbrmAddress + bs::kSupportedBaudrates, rates,
                 sizeof rates);
            // 9600 bit/s is every camera's start-up rate, listed or not.
            supportedRates = (gencp::Get32(rates) & 0xFF) | 1u;
            const std::uint32_t current = bs::RateOfFlag(gencp::Get32(rates + 4));
            if (current == 0)
                throw std::runtime_error("the camera's Current Baudrate is " + Hex(gencp::Get32(rates + 4)) +
                                         ", not a single known rate bit");
            SetCameraRate(current);
        }

        if (logger()->verbose())
            logger()->WriteLine(
                "CGenICamGenCP::Open: '%s' '%s' (serial number '%s', version '%s'), GenCP %u.%u, response time "
                "%u ms, %s, at %u bit/s",
                manufacturer.c_str(), model.c_str(), serialNumber.c_str(), deviceVersion.c_str(), version >> 16,
                version & 0xFFFF, responseTimeMs, RateList(supportedRates).c_str(), cameraRate);
    }

    void SetBaudRate(int requested)
    {
        RequireOpen();
        const std::uint32_t rate = requested > 0 ? static_cast<std::uint32_t>(requested) : 0;
        const std::uint32_t flag = bs::FlagOfRate(rate);
        if (flag == 0) throw std::runtime_error(std::to_string(requested) + " bit/s is not a Camera Link serial rate");
        if ((supportedRates & flag) == 0)
            throw std::runtime_error(std::to_string(rate) + " bit/s is not a rate of the camera (it supports " +
                                     RateList(supportedRates) + ")");
        std::uint8_t value[4];
        gencp::Put32(value, flag);

        if (pendingRate != 0 && rate == pendingRate) {
            // The confirm, at the new rate to which the caller has switched the grabber.
            const auto since = Clock::now() - pendingSince;
            const std::uint32_t oldRate = previousRate;
            pendingRate = 0;
            if (since > kConfirmWindow) {
                SetCameraRate(oldRate);
                throw std::runtime_error(
                    "the confirm of " + std::to_string(rate) + " bit/s comes " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) +
                    " ms after the camera's acknowledge, past its 250 ms; the camera is back at " +
                    std::to_string(oldRate) + " bit/s (switch the grabber back)");
            }
            SetCameraRate(rate);
            try {
                Write("Current Baudrate (the confirm)", sbrmAddress + bs::kCurrentBaudrate, value, sizeof value);
            } catch (const std::exception& e) {
                SetCameraRate(oldRate);
                throw std::runtime_error(std::string(e.what()) + "; the camera is back at " + std::to_string(oldRate) +
                                         " bit/s (switch the grabber back)");
            }
            return;
        }

        Settle();
        if (rate == cameraRate) return;  // nothing to switch (and a single-rate camera refuses the write)
        Write("Current Baudrate", sbrmAddress + bs::kCurrentBaudrate, value, sizeof value);
        // Acknowledged at the old rate; the camera now runs at the new one and waits for the
        // confirm. The client keeps the old rate until the caller confirms.
        previousRate = cameraRate;
        pendingRate = rate;
        pendingSince = client->LastAnswer();
    }

    void DownloadXml(bool useCache)
    {
        RequireOpen();
        Settle();
        if (manifestAddress == 0) throw std::runtime_error("the camera gives no Manifest Table Address");
        const std::uint64_t count = Read64("the manifest's entry count", manifestAddress);
        if (count == 0) throw std::runtime_error("the manifest at " + Hex(manifestAddress) + " lists no file");
        if (count > gencp::kMaxManifestEntries)
            throw std::runtime_error("the manifest at " + Hex(manifestAddress) + " claims " + std::to_string(count) +
                                     " files, more than any camera carries (at most " +
                                     std::to_string(gencp::kMaxManifestEntries) + " are read)");
        std::vector<std::uint8_t> table(count * gencp::kManifestEntrySize);
        Read("the manifest's entries", manifestAddress + 8, table.data(), table.size());
        const std::vector<gencp::ManifestEntry> entries = gencp::ParseManifestEntries(table.data(), table.size());
        const int chosen = gencp::ChooseDeviceDescription(entries);
        if (chosen < 0) {
            std::string listed;
            for (const gencp::ManifestEntry& e : entries)
                listed += "; " + gencp::DescribeEntry(e);
            throw std::runtime_error("the manifest lists no device description of schema 1.0 or 1.1" + listed);
        }
        const gencp::ManifestEntry& entry = entries[chosen];
        const std::string where = "the description (" + gencp::DescribeEntry(entry) + ")";
        if (entry.size == 0) throw std::runtime_error(where + " is empty");
        if (entry.size > gencp::kMaxDescriptionFileSize)
            throw std::runtime_error(where + " is larger than any camera's description (at most " +
                                     std::to_string(gencp::kMaxDescriptionFileSize) + " bytes are read)");
        if (entry.address + (entry.size - 1) < entry.address)
            throw std::runtime_error(where + " passes the end of the address space");

        gencp::Description found;
        if (useCache && entry.hasSha1 && DescriptionCache::Instance().Find(entry.sha1, found)) {
            if (logger()->verbose())
                logger()->WriteLine("CGenICamGenCP::DownloadXml: '%s' (SHA-1 %s) was read before",
                                    found.fileName.c_str(), gencp::HexDigest(entry.sha1).c_str());
        } else {
            std::vector<std::uint8_t> file(static_cast<std::size_t>(entry.size));
            // However the camera paces its answers, the file takes at most three times its
            // wire time plus a margin.
            const std::uint64_t wireMs = client->ReadWireMs(file.size());
            const std::uint64_t boundMs = 3 * wireMs + kDownloadMarginMs;
            const Clock::time_point until = Clock::now() + std::chrono::milliseconds(boundMs);
            try {
                client->ReadMem(entry.address, file.data(), file.size(), until);
            } catch (const std::exception& e) {
                std::string text = "reading " + where + ": " + e.what();
                if (Clock::now() >= until)
                    text += "; the download is bounded at " + std::to_string(boundMs) + " ms (three times its " +
                            std::to_string(wireMs) + " ms on the wire at " + std::to_string(cameraRate) +
                            " bit/s, plus " + std::to_string(kDownloadMarginMs) + " ms)";
                throw std::runtime_error(text);
            }
            try {
                found = gencp::DecodeDescription(entry, file, DescriptionName(manufacturer, model));
            } catch (const std::exception& e) {
                throw std::runtime_error(where + ": " + e.what());
            }
            if (entry.hasSha1) DescriptionCache::Instance().Keep(entry.sha1, found);
        }
        description = std::move(found);
        downloaded = true;
    }

    // Switches the camera's heartbeat back on if Connect switched it off.
    void RestoreHeartbeat()
    {
        if (!heartbeatSwitchedOff) return;
        heartbeatSwitchedOff = false;
        try {
            Settle();
            SwitchHeartbeat(true);
        } catch (const std::exception& e) {
            logger()->WriteLine("CGenICamGenCP::Disconnect: the camera's heartbeat stays off: %s", e.what());
        }
    }
};

}  // namespace

struct CGenICamGenCP::GenCPImpl {
    // The GenICam library's locks, in the one order in which a thread may take them (it
    // never waits for a lock listed above one it holds):
    //   1. `operation`: one of Open, GetSupportedBaudRates, setBaudRate, DownloadXml,
    //      Connect, Disconnect and the destructor at a time;
    //   2. the bridge's lock (CNodeBridge: which map is loaded and connected);
    //   3. the node map's lock (one feature operation, with its register accesses);
    //   4. `link`: the session and its client, around exchanges with the camera; the map's
    //      register accesses (Read, Write) take it from inside 3.
    // Nothing calls into the bridge or the node map while holding `link`, so a feature read
    // (3, then 4) and a Disconnect or Connect (1, then 2 and 3, then 4) never wait for each
    // other in a circle.
    std::mutex operation;
    std::mutex link;
    // Used under `link`, except `description`, `downloaded`, `connected` and
    // `heartbeatSwitchedOff`, which only the operations under `operation` use.
    Session session;

    // Detaches the node map from the camera, then switches the heartbeat back on. Caller
    // holds `operation`, not `link`.
    void Detach(CNodeBridge& bridge)
    {
        if (session.connected) bridge.CNodeBridge::Disconnect();
        session.connected = false;
        std::lock_guard<std::mutex> lock(link);
        session.RestoreHeartbeat();
    }
};

CGenICamGenCP::CGenICamGenCP() : gencp_(new GenCPImpl) {}

CGenICamGenCP::~CGenICamGenCP()
{
    {
        std::lock_guard<std::mutex> lock(gencp_->operation);
        gencp_->Detach(*this);
    }
    delete gencp_;
}

namespace {
// Runs one operation of the map with its name in front of whatever it throws.
template <class F>
void Run(const char* operation, F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("CGenICamGenCP::") + operation + ": " + e.what());
    }
}
}  // namespace

void CGenICamGenCP::Open(int commControl)
{
    std::lock_guard<std::mutex> operation(gencp_->operation);
    Run("Open", [&] {
        gencp_->Detach(*this);
        std::lock_guard<std::mutex> link(gencp_->link);
        gencp_->session = Session();
        Session fresh;
        fresh.Open(static_cast<unsigned int>(commControl));
        gencp_->session = std::move(fresh);
    });
}

void CGenICamGenCP::GetSupportedBaudRates(TArray<int>& rates)
{
    std::lock_guard<std::mutex> operation(gencp_->operation);
    std::lock_guard<std::mutex> link(gencp_->link);
    Run("GetSupportedBaudRates", [&] {
        const Session& s = gencp_->session;
        s.RequireOpen();
        rates.RemoveAll();
        for (std::uint32_t rate : bs::kRates)
            if (s.supportedRates & bs::FlagOfRate(rate)) rates.Add(static_cast<int>(rate));
    });
}

void CGenICamGenCP::setBaudRate(int rate)
{
    std::lock_guard<std::mutex> operation(gencp_->operation);
    std::lock_guard<std::mutex> link(gencp_->link);
    Run("setBaudRate", [&] { gencp_->session.SetBaudRate(rate); });
}

void CGenICamGenCP::DownloadXml(bool useCache)
{
    std::lock_guard<std::mutex> operation(gencp_->operation);
    std::lock_guard<std::mutex> link(gencp_->link);
    Run("DownloadXml", [&] { gencp_->session.DownloadXml(useCache); });
}

void CGenICamGenCP::Connect()
{
    std::lock_guard<std::mutex> operation(gencp_->operation);
    Run("Connect", [&] {
        Session& s = gencp_->session;
        {
            std::lock_guard<std::mutex> link(gencp_->link);
            s.RequireOpen();
        }
        if (!s.downloaded) throw std::runtime_error("no description has been downloaded (DownloadXml first)");
        gencp_->Detach(*this);
        {
            std::lock_guard<std::mutex> link(gencp_->link);
            s.Settle();
        }
        LoadXMLFromString(s.description.text.c_str(), CString(s.description.fileName.c_str()));
        {
            std::lock_guard<std::mutex> link(gencp_->link);
            if ((s.capability & bs::kCapHeartbeat) && (s.deviceConfiguration & bs::kConfigHeartbeatEnable)) {
                s.SwitchHeartbeat(false);
                s.heartbeatSwitchedOff = true;
            }
        }
        CNodeBridge::Connect(static_cast<IPort*>(this), nullptr);
        s.connected = true;
    });
}

void CGenICamGenCP::Disconnect()
{
    std::lock_guard<std::mutex> operation(gencp_->operation);
    gencp_->Detach(*this);
}

namespace {
// A register access of the connected node map: false, with the reason logged, on failure.
template <class F>
bool PortAccess(const char* operation, F f)
{
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        logger()->WriteLine("CGenICamGenCP::%s: %s", operation, e.what());
    } catch (...) {
        logger()->WriteLine("CGenICamGenCP::%s: unknown failure", operation);
    }
    return false;
}
}  // namespace

bool CGenICamGenCP::Read(unsigned long long address, void* buffer, unsigned int length)
{
    if (length == 0) return true;
    if (buffer == nullptr) return false;
    std::lock_guard<std::mutex> lock(gencp_->link);
    Session& s = gencp_->session;
    return PortAccess("Read", [&] {
        s.RequireOpen();
        s.Settle();
        s.client->ReadMem(address, buffer, length);
    });
}

bool CGenICamGenCP::Write(unsigned long long address, const void* buffer, unsigned int length)
{
    if (length == 0) return true;
    if (buffer == nullptr) return false;
    std::lock_guard<std::mutex> lock(gencp_->link);
    Session& s = gencp_->session;
    return PortAccess("Write", [&] {
        s.RequireOpen();
        s.Settle();
        s.client->WriteMem(address, buffer, length);
    });
}

}  // namespace zeb::cam::gic
