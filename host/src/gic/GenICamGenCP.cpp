// CGenICamGenCP: the camera's own description and registers over GenCP on a Wirelink
// control. Here are its operations and their locks; the session they drive, with what the
// map knows of the link (the camera's rate through every switch, an unconfirmed switch, the
// camera's heartbeat) and the descriptions kept per process, is gencp::Session
// (gic/gencp/Session.h).
#include "zeb/cam/gic/GenICam.h"

#include "gic/gencp/Bootstrap.h"
#include "gic/gencp/Session.h"
#include "zeb/Log.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

namespace zeb::cam::gic {

namespace bs = gencp::bootstrap;
using gencp::Session;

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
