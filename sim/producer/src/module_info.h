// What the library, its interfaces and its devices report: the information that a module and
// the parent answering for it by ID both give (GCGetInfo and TLGetInfo, TLGetInterfaceInfo and
// IFGetInfo, IFGetDeviceInfo and DevGetInfo), and the IDs that the system, interfaces and
// devices hand out by the size protocol, with the hostile size modes.
#pragma once

#include "gentl_abi.h"
#include "registers.h"
#include "trace.h"

#include "simcore/model.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace gtlsim {

GC_ERROR TransportInfo(std::int32_t cmd, std::int32_t* piType, void* pBuffer, std::size_t* piSize);
GC_ERROR InterfaceInfo(const simcore::InterfaceModel& model, std::int32_t cmd, std::int32_t* piType, void* pBuffer,
                       std::size_t* piSize);
GC_ERROR DeviceInfo(const DeviceState& state, std::int32_t cmd, std::int32_t* piType, void* pBuffer,
                    std::size_t* piSize);

// The ID size protocol, with the hostile modes that tests can switch on per function:
// size_zero (the size query reports 0), size_grows (the second call finds its buffer too small
// again), size_shrinks (the second call writes a shorter ID than announced). `index` is the
// ID's index, which a mode's rule may name.
GC_ERROR WriteId(Call& call, const std::string& id, std::uint64_t index, char* buffer, std::size_t* size);

}  // namespace gtlsim
