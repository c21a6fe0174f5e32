/*
 * Wraps a serial-library module that the caller keeps owning (owned is false). It resolves the
 * library's four extra control functions once, in the constructor, so a missing one throws at
 * construction rather than at use.
 */
#include "support/SimSerial.h"

namespace support {

SimSerial::SimSerial(HMODULE module)
    : SimControl(module, false, clsim::kControlPrefix, "the serial library"),
      reload_(Need<clsim::ReloadFn>(clsim::kReload)),
      configError_(Need<clsim::ConfigErrorFn>(clsim::kConfigError)),
      openReferences_(Need<clsim::OpenReferencesFn>(clsim::kOpenReferences)),
      advanceClock_(Need<clsim::AdvanceClockFn>(clsim::kAdvanceClock))
{
}

std::vector<std::string> SimSerial::Calls(const std::string& function) const
{
    std::vector<std::string> out;
    for (auto& line : TraceLines())
        if (line.compare(0, function.size() + 1, function + "(") == 0) out.push_back(line);
    return out;
}

bool SimSerial::Reload() const { return reload_() == 1; }

std::string SimSerial::ConfigError() const
{
    std::size_t size = 0;
    configError_(nullptr, &size);
    std::string text(size, '\0');
    // Same size query as the producer's report. A failing second call gives "", and `size - 1`
    // drops the terminating null.
    if (configError_(text.data(), &size) != 1) return {};
    text.resize(size - 1);
    return text;
}

std::size_t SimSerial::OpenReferences() const { return openReferences_(); }

void SimSerial::AdvanceClock(std::uint64_t milliseconds) const { advanceClock_(milliseconds); }

}  // namespace support
