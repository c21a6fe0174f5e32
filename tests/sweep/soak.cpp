// The soak: cycles of the host path through the plug-in against the simulated grabber, for a
// given time. Each cycle injects a fault drawn at random from the sweep's scenarios (a GenTL or
// Camera Link call failing, the GenCP camera going silent, waits that never end) and is checked
// as the sweep checks that scenario; every so often a cycle instead races stops from the frame
// callback against the host's stops and closes.
//
//   grablink_soak --seconds N [--seed S]   cycles until N seconds have passed
//   grablink_soak --seed S --cycles 1      the one cycle that seed S drew, again
//
// Cycle i draws from seed S + i, so that the seed printed with a failure reproduces that cycle
// alone. Each cycle's line comes before it runs; a failing one is followed by a FAILED line and
// its failures. The last line sums the run; the exit status is 1 when a cycle failed.
#include "HostPath.h"
#include "Scenarios.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

namespace {

// As the sweep bounds one run.
constexpr unsigned int kRunBoundSeconds = 180;
// One cycle in this many races stops from the callback; it makes this many rounds.
constexpr std::uint64_t kRaceEvery = 8;
constexpr unsigned int kRaceRounds = 8;

int Usage()
{
    std::fprintf(stderr, "usage: grablink_soak [--seconds N] [--cycles N] [--seed S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = 0;
    std::uint64_t cycles = 0;  // 0: as many as the time allows
    std::uint64_t seed = static_cast<std::uint64_t>(std::time(nullptr));
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc) return Usage();
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::strtod(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--cycles") == 0) {
            cycles = std::strtoull(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            return Usage();
        }
    }
    if (seconds <= 0 && cycles == 0) return Usage();

    sweep::HostPath path;
    if (!path.ready()) {
        std::fprintf(stderr, "soak: %s\n", path.error().c_str());
        return 1;
    }
    const sweep::PathRun reference = sweep::RunBounded(path, sweep::Fault{}, kRunBoundSeconds);
    const sweep::Verdict clean = sweep::Check(sweep::Scenario{}, reference);
    if (!clean.failures.empty()) {
        std::fprintf(stderr, "soak: the path without a fault went wrong: %s\n", clean.failures.front().c_str());
        return 1;
    }
    const std::vector<sweep::Scenario> scenarios = sweep::AllScenarios(reference);
    std::printf("soak: seed %llu, %zu scenarios to draw from\n", static_cast<unsigned long long>(seed),
                scenarios.size());
    std::fflush(stdout);

    const auto began = std::chrono::steady_clock::now();
    const auto deadline = began + std::chrono::duration<double>(seconds);
    std::uint64_t cycle = 0, injected = 0, reached = 0, races = 0, raceRounds = 0, failed = 0, frames = 0;
    for (; cycles != 0 ? cycle < cycles : std::chrono::steady_clock::now() < deadline; ++cycle) {
        const std::uint64_t cycleSeed = seed + cycle;
        std::mt19937_64 random(cycleSeed);
        std::vector<std::string> failures;
        const bool race = random() % kRaceEvery == 0;
        const sweep::Scenario& scenario = scenarios[random() % scenarios.size()];
        const std::string name = race ? std::string("stops raced from the callback")
                                      : scenario.fault.Name() + " [" + sweep::PhaseName(scenario.phase) + "]";
        // Before the cycle runs, so that a cycle that ends the process (a sanitizer's report, a
        // hang) is named with its seed by the last line.
        std::printf("cycle %llu seed %llu: %s\n", static_cast<unsigned long long>(cycle),
                    static_cast<unsigned long long>(cycleSeed), name.c_str());
        std::fflush(stdout);
        if (race) {
            const sweep::PathRun run = sweep::RaceStopsBounded(path, kRaceRounds, kRunBoundSeconds);
            ++races;
            raceRounds += kRaceRounds;
            frames += run.frames;
            failures = run.problems;
        } else {
            const sweep::PathRun run = sweep::RunBounded(path, scenario.fault, kRunBoundSeconds);
            const sweep::Verdict verdict = sweep::Check(scenario, run);
            ++injected;
            if (run.faultReached) ++reached;
            frames += run.frames;
            failures = verdict.failures;
        }
        if (!failures.empty()) {
            ++failed;
            std::printf("FAILED cycle %llu: %s; reproduce with: grablink_soak --seed %llu --cycles 1\n",
                        static_cast<unsigned long long>(cycle), name.c_str(),
                        static_cast<unsigned long long>(cycleSeed));
            for (const std::string& failure : failures)
                std::printf("  %s\n", failure.c_str());
            std::fflush(stdout);
        }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf(
        "soak: %llu cycles in %.0f s: %llu faults injected (%llu reached the failing call), %llu cycles of "
        "raced stops (%llu rounds), %llu frames, %llu failed\n",
        static_cast<unsigned long long>(cycle), elapsed, static_cast<unsigned long long>(injected),
        static_cast<unsigned long long>(reached), static_cast<unsigned long long>(races),
        static_cast<unsigned long long>(raceRounds), static_cast<unsigned long long>(frames),
        static_cast<unsigned long long>(failed));
    return failed == 0 ? 0 : 1;
}
