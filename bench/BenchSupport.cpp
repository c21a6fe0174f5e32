#include "BenchSupport.h"

#include "gtlsim/control.h"
#include "platform/process.h"
#include "platform/text.h"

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
#define BENCH_RESOLVE(group, sharing, name, params, args) name = platform::resolve<name##_t>(module, #name);
    GENTL_FUNCTIONS(BENCH_RESOLVE)
#undef BENCH_RESOLVE
}

Producer::~Producer() { FreeLibrary(module); }

void Producer::Trace(bool on) { platform::resolve<gtlsim::TraceEnableFn>(module, gtlsim::kTraceEnable)(on ? 1 : 0); }

}  // namespace bench
