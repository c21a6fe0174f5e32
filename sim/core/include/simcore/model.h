// The grabber model that both simulators build from the configuration: interfaces, the
// devices (camera ports) on each, and the faults to inject.
//
// Sections:
//   [system]     global settings of the simulated grabber (each simulator reads its own keys)
//   [interface]  id = <GenTL interface ID>; further keys belong to that interface
//   [device]     id = <GenTL device ID>, on the last [interface]; serial_id = <Camera Link
//                serial port identifier> overrides the default "<interface ID> - <device ID>";
//                further keys describe the camera behind the port
//   [fault]      library = producer|serial, function = <exported name>, call = <n-th call,
//                from 1; 0 = every call>, status = <status to return>; further keys (such as
//                mode = <hostile mode>) are read by the simulator that the fault names
#pragma once

#include "simcore/config.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simcore {

struct DeviceModel {
    std::string id;
    std::string serialId;
    Section settings;
};

struct InterfaceModel {
    std::string id;
    Section settings;
    std::vector<DeviceModel> devices;
};

struct FaultRule {
    std::string library;
    std::string function;
    std::uint64_t call = 0;
    std::int32_t status = 0;
    Section settings;
};

struct Model {
    Section system;
    std::vector<InterfaceModel> interfaces;
    std::vector<FaultRule> faults;

    // Throws ConfigError for a [device] before any [interface], a section without id, or two
    // devices of one interface with the same id.
    static Model From(const Config& config);
    static Model Load() { return From(Config::Load()); }

    // The faults that name the given library ("producer" or "serial").
    std::vector<FaultRule> FaultsFor(const std::string& library) const;
};

}  // namespace simcore
