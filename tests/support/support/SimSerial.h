// The simulated serial library's control functions (clsim/control.h): its trace and faults
// (SimControl), reload, open references and clock, resolved through a module handle of the
// loaded library. Given the handle of a CLSerLibrary (its Module()), the test takes no
// reference of its own, so the library still unloads with its last holder.
#pragma once

#include "support/SimControl.h"

#include "clsim/control.h"
#include "platform/win32.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

class SimSerial : public SimControl {
public:
    // Throws std::runtime_error when the module is not the simulated serial library.
    explicit SimSerial(HMODULE module);

    // The trace lines of one function only.
    std::vector<std::string> Calls(const std::string& function) const;
    // Reads the configuration again; false when it is faulty.
    bool Reload() const;
    // The message of the last configuration error, empty when there was none.
    std::string ConfigError() const;
    // Serial references opened and not closed.
    std::size_t OpenReferences() const;
    // Lets that much time pass for the simulated cameras and the wire.
    void AdvanceClock(std::uint64_t milliseconds) const;

private:
    clsim::ReloadFn* reload_;
    clsim::ConfigErrorFn* configError_;
    clsim::OpenReferencesFn* openReferences_;
    clsim::AdvanceClockFn* advanceClock_;
};

}  // namespace support
