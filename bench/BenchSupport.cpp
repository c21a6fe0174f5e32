/*
 * Loads the simulated producer found beside the executable, resolves its GenTL entry points into
 * Producer's members, and frees the module when Producer is destroyed. Trace and TakeFrame act on
 * that loaded module, so a Producer must be constructed before either is called.
 */
#include "BenchSupport.h"

#include "gtlsim/control.h"
#include "platform/process.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace bench {

std::string ProducerPath()
{
    return (std::filesystem::u8path(platform::ExecutableDir()) / "grablink_sim.cti").u8string();
}

std::wstring ProducerWidePath() { return platform::Widen(ProducerPath()); }

Producer::Producer()
{
    module = LoadLibraryExW(ProducerWidePath().c_str(), nullptr, 0x1100);
    if (module == nullptr) throw std::runtime_error("cannot load " + ProducerPath());
// Expands once per function listed in GENTL_FUNCTIONS, storing the export found under that
// function's name in the member of the same name.
#define BENCH_RESOLVE(group, sharing, name, params, args) name = platform::resolve<name##_t>(module, #name);
    GENTL_FUNCTIONS(BENCH_RESOLVE)
#undef BENCH_RESOLVE
}

Producer::~Producer() { FreeLibrary(module); }

void Producer::Trace(bool on)
{
    platform::resolve<simcore::control::TraceEnableFn>(module, gtlsim::kTraceEnable)(on ? 1 : 0);
}

bool Producer::TakeFrame(DS_HANDLE stream, EVENT_HANDLE event)
{
    EVENT_NEW_BUFFER_DATA data{};
    std::size_t size = sizeof data;
    // A failed wait, including no frame within 10000 ms, returns false with nothing queued again.
    if (EventGetData(event, &data, &size, 10000) != 0) return false;
    std::int32_t type = INFO_DATATYPE_PTR;
    void* base = nullptr;
    std::size_t length = 0, width = sizeof base;
    DSGetBufferInfo(stream, data.BufferHandle, BUFFER_INFO_BASE, &type, &base, &width);
    type = INFO_DATATYPE_SIZET;
    width = sizeof length;
    DSGetBufferInfo(stream, data.BufferHandle, BUFFER_INFO_SIZE, &type, &length, &width);
    // Keeps the two buffer queries from being optimised away, since nothing else reads their
    // results.
    benchmark::DoNotOptimize(base);
    benchmark::DoNotOptimize(length);
    // Hands the buffer back so the producer can fill it again.
    DSQueueBuffer(stream, data.BufferHandle);
    return true;
}

}  // namespace bench
