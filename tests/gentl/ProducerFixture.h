// Tests of the GenTL layer run against the simulated producer through the real loader: the
// fixture writes the simulator's configuration, keeps its own reference to the .cti to read
// the trace, and builds a GenTLLibrary over it. After each test the producer must report
// nothing left open at GCCloseLib.
#pragma once

#include "gentl/GenTLLibrary.h"
#include "gtlsim/register_map.h"
#include "simcore/trace.h"
#include "support/ErrorOf.h"
#include "support/SimProducer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace gentltest {

using support::SimConfig;

using support::ErrorOf;

class ProducerTest : public ::testing::Test {
protected:
    // Writes the configuration and loads the producer; the library calls GCInitLib.
    void Load(const SimConfig& config = DefaultConfig(), const std::string& producer = "grablink_sim")
    {
        library_.reset();
        sim_.reset();
        config_.reset();  // the earlier file and variable go first, so that they cannot come back
        config_ = std::make_unique<support::ScopedSimConfig>(config);
        sim_ = std::make_unique<support::SimProducer>(producer);
        library_ = std::make_unique<zeb::cam::GenTLLibrary>(support::SimProducerWidePath(producer).c_str());
    }

    static SimConfig DefaultConfig()
    {
        return SimConfig()
            .Interface("PC1633 - Grablink Full XR #0")
            .Device("Port A")
            .Device("Port B")
            .Interface("Second #1")
            .Device("Port A");
    }

    void TearDown() override
    {
        library_.reset();  // GCCloseLib: the producer writes its leak report
        if (sim_ && checkLeaks_) {
            EXPECT_EQ(sim_->LeakCount(), 0u) << sim_->LeakReport();
            EXPECT_EQ(sim_->OrphanCount(), expectedOrphans_) << sim_->LeakReport();
        }
        sim_.reset();
        config_.reset();
    }

    zeb::cam::GenTLLibrary& lib() { return *library_; }
    support::SimProducer& sim() { return *sim_; }

    std::unique_ptr<support::ScopedSimConfig> config_;
    std::unique_ptr<support::SimProducer> sim_;
    std::unique_ptr<zeb::cam::GenTLLibrary> library_;
    bool checkLeaks_ = true;
    std::size_t expectedOrphans_ = 0;
};

// System, interface, device and stream opened the way the device opens them; closed in the
// reverse order by the members' destructors.
struct OpenChain {
    OpenChain(zeb::cam::GenTLLibrary& lib, const std::string& iface = "PC1633 - Grablink Full XR #0",
              const std::string& device = "Port A")
        : system(lib.OpenSystem()),
          interface_(lib.OpenInterface(system.Get(), iface)),
          device_(lib.OpenDevice(interface_.Get(), device, DEVICE_ACCESS_EXCLUSIVE)),
          port(lib.GetDevicePort(device_.Get())),
          stream(lib.OpenDataStream(device_.Get(), lib.GetDataStreamID(device_.Get(), 0)))
    {
    }
    zeb::cam::GenTLSystemHandle system;
    zeb::cam::GenTLInterfaceHandle interface_;
    zeb::cam::GenTLDeviceHandle device_;
    PORT_HANDLE port;
    zeb::cam::GenTLStreamHandle stream;
};

// The grabber's registers and values, from the simulator's register map.
namespace reg = gtlsim::reg;
namespace pfnc = gtlsim::pfnc;

inline void WriteRegister(zeb::cam::GenTLLibrary& lib, PORT_HANDLE port, std::uint64_t address, std::uint32_t value)
{
    std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                             std::uint8_t(value >> 24)};
    lib.WritePort(port, address, bytes, 4);
}

inline std::uint32_t ReadRegister(zeb::cam::GenTLLibrary& lib, PORT_HANDLE port, std::uint64_t address)
{
    std::uint8_t bytes[4] = {};
    lib.ReadPort(port, address, bytes, 4);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

}  // namespace gentltest
