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

    // What a bare consumer does with a frame: waits for it (at most 10 s), reads the buffer's
    // base and size, and queues it again. False when no frame came.
    bool TakeFrame(DS_HANDLE stream, EVENT_HANDLE event);

    HMODULE module = nullptr;
#define BENCH_ENTRY(group, sharing, name, params, args) name##_t* name = nullptr;
    GENTL_FUNCTIONS(BENCH_ENTRY)
#undef BENCH_ENTRY
};

}  // namespace bench
