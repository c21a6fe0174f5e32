// Loading descriptions that a hostile camera may build: one StructReg of N entries, and one
// formula of N distinct names. Both should grow linearly with N (the reported complexity);
// before the loader read a StructReg's shared elements once per entry and de-duplicated
// formula names by a linear search, both grew with N squared.
#include "zeb/cam/gic/GenICam.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string Description(const std::string& body)
{
    return "<RegisterDescription xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">" + body +
           "<Port Name=\"Device\"/></RegisterDescription>";
}

void Load(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        zeb::cam::gic::CNodeBridge bridge;
        bridge.LoadXMLFromString(text.c_str(), zeb::CString("bench.xml"));
        benchmark::DoNotOptimize(bridge.featureCount());
    }
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void LoadStructReg(benchmark::State& state)
{
    std::string body =
        "<StructReg Comment=\"S\"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort>";
    for (int i = 0; i < state.range(0); ++i)
        body +=
            "<StructEntry Name=\"E" + std::to_string(i) + "\"><Bit>" + std::to_string(i % 32) + "</Bit></StructEntry>";
    Load(state, Description(body + "</StructReg>"));
}
BENCHMARK(LoadStructReg)->RangeMultiplier(2)->Range(2500, 40000)->Unit(benchmark::kMillisecond)->Complexity();

void LoadFormulaNames(benchmark::State& state)
{
    // Distinct names in groups of 100, within the formulas' nesting limit; unknown names are
    // warned about (and the warnings bounded).
    std::string formula;
    for (int i = 0; i < state.range(0); ++i)
        formula += (i % 100 == 0 ? (i == 0 ? "(" : ")+(") : "+") + std::string("V") + std::to_string(i);
    Load(state, Description("<IntSwissKnife Name=\"K\"><Formula>" + formula + ")</Formula></IntSwissKnife>"));
}
BENCHMARK(LoadFormulaNames)->RangeMultiplier(2)->Range(625, 5000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
