// The simulator configuration of a serial test, and where the partial library lies.
#pragma once

#include "support/EnvGuard.h"

#include <string>

namespace clsertest {

// Writes a simulator configuration to a file of its own and names it in
// GRABLINK_SIM_CONFIG until destroyed. A library loaded meanwhile reads it.
class SimConfig {
public:
    explicit SimConfig(const std::string& text);
    ~SimConfig();
    SimConfig(const SimConfig&) = delete;
    SimConfig& operator=(const SimConfig&) = delete;

    // Replaces the file's text (read at the next load or clsim_reload).
    void Rewrite(const std::string& text) const;

private:
    std::string path_;
    support::EnvGuard variable_;
};

// The path of the variant that lacks clGetErrorText and clFlushPort, without ".dll", for
// the CLSerLibrary constructor.
std::string PartialLibraryName();

}  // namespace clsertest
