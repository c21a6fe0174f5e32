// The fault sweep: the whole host path once as a reference, then again for each scenario of
// Scenarios.h, each run bounded in time and checked for what the host must see, for nothing
// left open and for a device that stays usable.
//
// By default the fixed sample runs (every recorded call failing once); with GRABLINK_SWEEP=all
// every scenario runs (scripts/sweep.sh). GRABLINK_SWEEP_VERBOSE=1 prints every scenario's
// outcome, and GRABLINK_SWEEP_PATH=1 the reference's calls.
#include "HostPath.h"
#include "Scenarios.h"

#include "support/EnvGuard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace sweep {
namespace {

// The longest one run may take: the slowest scenarios (a silent camera in a start, where every
// feature access waits for its answers in vain) take some twenty seconds.
constexpr unsigned int kRunBoundSeconds = 180;

bool Flag(const char* name)
{
    const auto value = support::EnvGuard::Get(name);
    return value && !value->empty() && *value != "0";
}

bool WholeSweep()
{
    const auto value = support::EnvGuard::Get("GRABLINK_SWEEP");
    return value && *value == "all";
}

// The path and its reference run, shared by every test of the program.
class SweepEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        path_ = std::make_unique<HostPath>();
        if (!path_->ready()) return;
        reference_ = RunBounded(*path_, Fault{}, kRunBoundSeconds);
        if (Flag("GRABLINK_SWEEP_PATH"))
            for (const PathCall& call : reference_.calls)
                std::printf("%-14s %s#%llu  %s\n", PhaseName(call.phase), call.function.c_str(),
                            static_cast<unsigned long long>(call.number), call.line.substr(0, 140).c_str());
    }
    void TearDown() override { path_.reset(); }

    static HostPath* Path() { return instance_->path_ && instance_->path_->ready() ? instance_->path_.get() : nullptr; }
    static const std::string& Error() { return instance_->path_->error(); }
    static const PathRun& Reference() { return instance_->reference_; }
    // Whether the shared reference run went as a run without a fault must.
    static bool ReferenceIsClean()
    {
        return !instance_->reference_.calls.empty() && Check(Scenario{}, instance_->reference_).failures.empty();
    }

    static SweepEnvironment* instance_;

private:
    std::unique_ptr<HostPath> path_;
    PathRun reference_;
};

SweepEnvironment* SweepEnvironment::instance_ =
    static_cast<SweepEnvironment*>(::testing::AddGlobalTestEnvironment(new SweepEnvironment));

// Runs the scenarios, checks each, and prints how they ended.
void RunScenarios(const std::vector<Scenario>& scenarios, const char* what)
{
    HostPath* path = SweepEnvironment::Path();
    ASSERT_NE(path, nullptr) << SweepEnvironment::Error();
    const bool verbose = Flag("GRABLINK_SWEEP_VERBOSE");
    std::map<std::string, int> outcomes;
    int failed = 0, missed = 0;
    const auto began = std::chrono::steady_clock::now();
    for (const Scenario& scenario : scenarios) {
        const PathRun run = RunBounded(*path, scenario.fault, kRunBoundSeconds);
        const Verdict verdict = Check(scenario, run);
        const std::string name = scenario.fault.Name() + " [" + PhaseName(scenario.phase) + "]";
        if (!verdict.reached) ++missed;
        ++outcomes[verdict.reached ? (verdict.outcome == "recovered" ? "no failure reached the host"
                                                                     : "failure reported to the host")
                                   : "failing call not reached (timing)"];
        if (verbose) std::printf("%-64s %6.2f s  %s\n", name.c_str(), run.seconds, verdict.outcome.c_str());
        if (!verdict.failures.empty()) {
            ++failed;
            std::string text;
            for (const std::string& failure : verdict.failures)
                text += "\n  " + failure;
            ADD_FAILURE() << name << " (" << scenario.call << "):" << text;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%s: %zu scenarios in %.1f s, %d failed checks", what, scenarios.size(), seconds, failed);
    for (const auto& [outcome, count] : outcomes)
        std::printf("; %s: %d", outcome.c_str(), count);
    std::printf("\n");
    std::fflush(stdout);
}

// The scenarios of this run of the program, made from the shared reference run (the suites
// stop at once when that run itself went wrong).
std::vector<Scenario> Selected()
{
    const PathRun& reference = SweepEnvironment::Reference();
    if (!SweepEnvironment::ReferenceIsClean()) return {};
    return WholeSweep() ? AllScenarios(reference) : SampleScenarios(reference);
}

// The reference run: nothing fails, every phase of the path makes calls, each call's number is
// the one the simulator counts for fault injection, and nothing is left open.
TEST(HostPathSweep, ReferenceRunIsCleanAndRecordsEveryPhase)
{
    HostPath* path = SweepEnvironment::Path();
    ASSERT_NE(path, nullptr) << SweepEnvironment::Error();
    const PathRun run = RunBounded(*path, Fault{}, kRunBoundSeconds);
    const Verdict verdict = Check(Scenario{}, run);
    EXPECT_TRUE(verdict.failures.empty()) << ::testing::PrintToString(verdict.failures);
    EXPECT_TRUE(run.signature.empty()) << ::testing::PrintToString(run.signature);
    EXPECT_TRUE(run.leftovers.empty());
    EXPECT_EQ(run.frames, 4u);

    std::map<Phase, int> perPhase;
    std::map<std::pair<Library, std::string>, std::uint64_t> numbers;
    std::uint64_t commands = 0;
    for (const PathCall& call : run.calls) {
        ++perPhase[call.phase];
        auto& number = numbers[{call.library, call.function}];
        EXPECT_EQ(call.number, number + 1) << call.line;
        number = call.number;
        commands = std::max(commands, call.gencpNumber);
    }
    for (int p = 0; p < kPhaseCount; ++p)
        EXPECT_GT(perPhase[Phase(p)], 0) << "no call in phase " << PhaseName(Phase(p));
    for (const auto& [key, number] : numbers)
        EXPECT_EQ(path->CountedCalls(key.first, key.second), number) << key.second;
    // The GenCP camera's commands of the open, the starts, the stops and the close are among them.
    EXPECT_GT(commands, 20u);
}

// Each failing call of one phase, checked: the host's results and log lines, the grab thread's
// lines, nothing left open, a device that works again, closes and goes.
class PhaseSweep : public ::testing::TestWithParam<Phase> {};

TEST_P(PhaseSweep, EveryFailingCallIsReportedAndLeavesNothingOpen)
{
    std::vector<Scenario> scenarios;
    for (const Scenario& scenario : Selected())
        if (scenario.fault.kind == Fault::Kind::Status && !scenario.fault.neverEndingWait &&
            scenario.phase == GetParam())
            scenarios.push_back(scenario);
    ASSERT_FALSE(scenarios.empty()) << "no scenarios: the reference run was not clean";
    RunScenarios(scenarios, PhaseName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(HostPathSweep, PhaseSweep,
                         ::testing::Values(Phase::Discovery, Phase::Create, Phase::SerialOpen, Phase::GenCP,
                                           Phase::ImageHalf, Phase::SetFrameSize, Phase::Start, Phase::GrabThread,
                                           Phase::Pause, Phase::Resume, Phase::Stop, Phase::Close, Phase::Destroy),
                         [](const ::testing::TestParamInfo<Phase>& param) {
                             std::string name;
                             for (const char* c = PhaseName(param.param); *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// The camera stops answering at a command and comes back once the host's step is over.
TEST(HostPathSweep, SilentCameraIsReportedAndTheDeviceRecovers)
{
    std::vector<Scenario> scenarios;
    for (const Scenario& scenario : Selected())
        if (scenario.fault.kind == Fault::Kind::SilentCamera) scenarios.push_back(scenario);
    ASSERT_FALSE(scenarios.empty()) << "no scenarios: the reference run was not clean";
    RunScenarios(scenarios, "silent camera");
}

// A producer whose pending waits never end at a flush: the grab thread leaves by its own bound,
// also when the stop that released it failed part-way.
TEST(HostPathSweep, NeverEndingWaitsDoNotHoldUpAStop)
{
    std::vector<Scenario> scenarios;
    for (const Scenario& scenario : Selected())
        if (scenario.fault.neverEndingWait) scenarios.push_back(scenario);
    ASSERT_FALSE(scenarios.empty()) << "no scenarios: the reference run was not clean";
    RunScenarios(scenarios, "never-ending waits");
}

}  // namespace
}  // namespace sweep
