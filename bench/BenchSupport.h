// What the benchmarks share: the simulated producer loaded beside the plug-in's own load,
// and its raw GenTL functions for direct consumer loops. Configurations are written with the
// tests' support::ScopedSimConfig.
#pragma once

#include "gentl/GenTLTypes.h"
#include "platform/win32.h"

#include <string>

namespace bench {

// The simulated producer beside the benchmark executable.
std::string ProducerPath();
std::wstring ProducerWidePath();

// The producer's exported functions, resolved from a reference of our own to the module.
struct Producer {
    Producer();
    ~Producer();
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // Switches the simulator's per-call trace (off for measuring).
    void Trace(bool on);

    HMODULE module = nullptr;
#define BENCH_ENTRY(group, sharing, name, params, args) name##_t* name = nullptr;
    GENTL_FUNCTIONS(BENCH_ENTRY)
#undef BENCH_ENTRY
};

}  // namespace bench
