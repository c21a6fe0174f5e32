// Continuous acquisition as the host drives it: start, the frames at the callback, stop, pause,
// resume, a format change while streaming, destruction while streaming; a producer that never
// ends a pending wait; every GenTL call of a start and of a stop failing in turn; and a stop
// from inside the callback.
#include "AcquisitionFixture.h"

#include "support/ErrorOf.h"
#include "zeb/Pixel.h"

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace devicetest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using support::ErrorOf;

const char* const kStopLine = "CEuresysGrablinkDevice::StopContinuous";
const char* const kAbortLine = "CEuresysGrablinkDevice::GrabThreadProc: Caught exception: GenTL: Abort";

class Acquisition : public AcquisitionTest {
protected:
    // Port A, its frames released by the test (producer().Trigger), at 64 x 64.
    TSharedPtr<IDevice> OpenTriggered(const SimConfig::Settings& more = {})
    {
        SimConfig::Settings settings = {{"trigger", "manual"}};
        settings.insert(settings.end(), more.begin(), more.end());
        TSharedPtr<IDevice> device = OpenStream(settings);
        EXPECT_TRUE(device->SetFrameSize(64, 64, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y));
        ClearTraces();
        return device;
    }

    bool AnyLogLineHas(const std::string& text) const
    {
        for (const auto& line : log.lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Acquisition, StartAnnouncesAndQueuesFourBuffersSizedFromTheFormat)
{
    struct Case {
        const char* name;
        SimConfig::Settings settings;
        bool definesPayload;
        std::size_t bufferSize;
    };
    const Case cases[] = {
        {"no payload size", {{"defines_payload_size", "false"}}, false, 1572864},
        {"larger payload size", {{"payload_size", "2000000"}}, true, 2000000},
        {"smaller payload size", {{"payload_size", "1000"}}, true, 1572864},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSharedPtr<IDevice> device = OpenStream(c.settings);
        ASSERT_TRUE(device->SetFrameSize(1024, 768, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y));
        ClearTraces();
        FrameSink sink;
        sink.KeepNext();
        ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
        ASSERT_TRUE(sink.WaitFor(3));
        const std::vector<std::string> started = StreamCalls();
        ASSERT_TRUE(device->StopContinuous());

        EXPECT_TRUE(Logged("CEuresysGrablinkDevice::StartContinuous: 1024x768 (" + std::to_string(c.bufferSize) + ")"));
        const auto infos = producer().Calls("DSGetInfo");
        ASSERT_EQ(infos.size(), c.definesPayload ? 2u : 1u);
        EXPECT_TRUE(infos[0].Has("cmd=9")) << infos[0].line;
        if (c.definesPayload) {
            EXPECT_TRUE(infos[1].Has("cmd=7")) << infos[1].line;
        }
        for (const auto& call : producer().Calls("DSAllocAndAnnounceBuffer"))
            EXPECT_TRUE(call.Has("size=" + std::to_string(c.bufferSize) + ", private=null")) << call.line;
        // The four, queued in the order of their announcement, before the event and the start.
        const std::vector<std::string> handles = Announced();
        ASSERT_EQ(handles.size(), 4u);
        const auto queued = producer().Calls("DSQueueBuffer");
        ASSERT_GE(queued.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Arg(queued[i], "hBuffer"), handles[i]);
        EXPECT_TRUE(support::InOrder(
            started, {"DSGetInfo", "DSAllocAndAnnounceBuffer", "DSAllocAndAnnounceBuffer", "DSAllocAndAnnounceBuffer",
                      "DSAllocAndAnnounceBuffer", "DSQueueBuffer", "DSQueueBuffer", "DSQueueBuffer", "DSQueueBuffer",
                      "GCRegisterEvent", "DSStartAcquisition", "GCWritePort"}));
        EXPECT_TRUE(producer().Calls("GCRegisterEvent").at(0).Has("type=1"));
        EXPECT_TRUE(producer().Calls("DSStartAcquisition").at(0).Has("flags=0, count=INFINITE"));
        EXPECT_EQ(RegisterWrites().front(), "0x1010=0x1") << "the grabber's AcquisitionStart";

        // Each frame is the whole buffer, handed over on the grab thread in delivery order.
        for (unsigned int size : sink.Sizes())
            EXPECT_EQ(size, c.bufferSize);
        EXPECT_TRUE(sink.OnOneOtherThread());
        const auto numbers = sink.Numbers();
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        std::string where;
        EXPECT_EQ(PatternMismatches(sink.Kept(), 1024, 768, 0, kPortA, where), 0u) << where;
    }
}

// Under "Gen<i>cam" the camera's transport parameters are locked and its acquisition started
// with the stream's, and both are undone by the stop. (The camera is made to power up stopped;
// by default it runs from power-up, as Camera Link cameras do.)
TEST_F(Acquisition, UnderGenCPTheCameraIsLockedAndAcquiresWhileStreaming)
{
    Configure(SimConfig()
                  .Interface(kInterfaceId)
                  .Device("Port A", {{"camera", "gencp"}, {"gencp_acquiring", "false"}, {"trigger", "manual"}})
                  .Device("Port B", {{"camera", "line"}}));
    TSharedPtr<IDevice> device = Create();
    ASSERT_TRUE(device->Open(Record(0, kGenICam, 9600), zeb::cam::kOpenStream));
    TSharedPtr<zeb::cam::gic::IGenICam> camera = device->GetGenICam();
    ASSERT_TRUE(camera);
    ASSERT_TRUE(device->SetFrameSize(64, 64, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y));
    auto state = [&] {
        long long locked = -1;
        bool acquiring = false;
        EXPECT_TRUE(camera->TryGetIntegerValue("TLParamsLocked", locked));
        EXPECT_TRUE(camera->TryGetBooleanValue("AcquisitionStatus", acquiring));
        return std::to_string(locked) + (acquiring ? " acquiring" : " idle");
    };
    EXPECT_EQ(state(), "0 idle");
    FrameSink sink;
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    EXPECT_EQ(state(), "1 acquiring");
    producer().Trigger(1);
    ASSERT_TRUE(sink.WaitFor(1));
    ASSERT_TRUE(device->StopContinuous());
    EXPECT_EQ(state(), "0 idle");
    camera.reset();
}

// Eight ports stream at once, each device in its own format, each frame to its own callback.
TEST_F(Acquisition, EightPortsStreamAtOnceEachInItsOwnFormat)
{
    SimConfig config;
    config.Interface(kInterfaceId);
    for (int i = 0; i < 8; ++i)
        config.Device(std::string("Port ") + char('A' + i), {{"camera", "line"}, {"trigger", "manual"}});
    Configure(config);
    std::vector<TSharedPtr<IDevice>> devices;
    std::vector<std::unique_ptr<FrameSink>> sinks;
    for (unsigned int i = 0; i < 8; ++i) {
        devices.push_back(Create());
        ASSERT_TRUE(devices[i]->Open(Record(i), zeb::cam::kOpenStream));
        ASSERT_TRUE(devices[i]->SetFrameSize(static_cast<unsigned short>(64 + 16 * i), 32, zeb::kPixelMono16,
                                             zeb::cam::eTapGeometry_1X_1Y));
        sinks.push_back(std::make_unique<FrameSink>());
        sinks[i]->KeepNext();
        ASSERT_TRUE(devices[i]->StartContinuous(&FrameSink::Receive, sinks[i].get()));
    }
    producer().Trigger(3);
    for (unsigned int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const std::uint32_t width = 64 + 16 * i;
        ASSERT_TRUE(sinks[i]->WaitFor(3));
        ASSERT_TRUE(devices[i]->StopContinuous());
        for (unsigned int size : sinks[i]->Sizes())
            EXPECT_EQ(size, width * 32u * 2u);
        std::string where;
        EXPECT_EQ(PatternMismatches(sinks[i]->Kept(), width, 32, 0,
                                    std::string(kInterfaceId) + " Port " + char('A' + i), where),
                  0u)
            << where;
    }
}

TEST_F(Acquisition, SecondStartIsRefusedAndKeepsTheFirstCallback)
{
    TSharedPtr<IDevice> device = OpenTriggered();
    FrameSink first, second;
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &first));
    ClearTraces();
    EXPECT_FALSE(device->StartContinuous(&FrameSink::Receive, &second));
    EXPECT_THAT(producer().Trace(), IsEmpty());
    zeb::cam::FrameCallback callback = nullptr;
    void* context = nullptr;
    device->GetFrameCallback(callback, context);
    EXPECT_EQ(callback, &FrameSink::Receive);
    EXPECT_EQ(context, &first);
    producer().Trigger(2);
    ASSERT_TRUE(first.WaitFor(2));
    ASSERT_TRUE(device->StopContinuous());
    EXPECT_EQ(second.Count(), 0u);
}

TEST_F(Acquisition, StopReturnsOnceTheThreadHasEndedThroughItsFailedWait)
{
    TSharedPtr<IDevice> device = OpenTriggered();
    FrameSink sink;
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    const std::vector<std::string> handles = Announced();
    producer().Trigger(2);
    ASSERT_TRUE(sink.WaitFor(2));
    ASSERT_TRUE(producer().WaitForWaiters(1));  // the thread waits for the next frame
    ClearTraces();

    ASSERT_TRUE(device->StopContinuous());
    // The thread's ending is in the log when the stop returns: the stop joined it.
    EXPECT_THAT(log.lines(), ElementsAre(kStopLine, kAbortLine));
    EXPECT_THAT(StreamCalls(),
                ElementsAre("GCWritePort", "DSStopAcquisition", "DSFlushQueue", "EventFlush", "GCUnregisterEvent",
                            "DSFlushQueue", "DSRevokeBuffer", "DSRevokeBuffer", "DSRevokeBuffer", "DSRevokeBuffer"));
    EXPECT_THAT(RegisterWrites(), ElementsAre("0x1014=0x1"));
    EXPECT_TRUE(producer().Calls("DSStopAcquisition").at(0).Has("flags=0"));
    for (const auto& flush : producer().Calls("DSFlushQueue"))
        EXPECT_TRUE(flush.Has("operation=4")) << flush.line;
    EXPECT_TRUE(producer().Calls("GCUnregisterEvent").at(0).Has("type=1"));
    std::vector<std::string> revoked;
    for (const auto& call : producer().Calls("DSRevokeBuffer"))
        revoked.push_back(Arg(call, "hBuffer"));
    EXPECT_THAT(revoked, ElementsAreArray(handles));
    EXPECT_EQ(sink.Count(), 2u);
    EXPECT_TRUE(device->HasFrameCallback()) << "a stop keeps the callback";

    ClearTraces();
    EXPECT_FALSE(device->StopContinuous());
    EXPECT_THAT(producer().Trace(), IsEmpty());
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(Acquisition, PauseAndResumeDeliverToTheSameCallbackAndContext)
{
    TSharedPtr<IDevice> device = OpenTriggered();
    ClearTraces();
    EXPECT_FALSE(device->ResumeContinuous()) << "nothing was paused";
    EXPECT_THAT(producer().Trace(), IsEmpty());

    FrameSink sink;
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    producer().Trigger(2);
    ASSERT_TRUE(sink.WaitFor(2));
    device->PauseContinuous();
    EXPECT_TRUE(device->IsPaused());
    EXPECT_TRUE(device->HasFrameCallback());
    zeb::cam::FrameCallback callback = nullptr;
    void* context = nullptr;
    device->GetFrameCallback(callback, context);
    EXPECT_EQ(callback, &FrameSink::Receive);
    EXPECT_EQ(context, &sink);
    EXPECT_EQ(producer().Count("DSRevokeBuffer"), 4u) << "a pause stops";

    ASSERT_TRUE(device->ResumeContinuous());
    EXPECT_FALSE(device->IsPaused());
    EXPECT_FALSE(device->ResumeContinuous()) << "already running";
    producer().Trigger(2);
    ASSERT_TRUE(sink.WaitFor(4));
    ASSERT_TRUE(device->StopContinuous());
    EXPECT_EQ(sink.Count(), 4u);
    device->PauseContinuous();  // idle: nothing to pause
    EXPECT_FALSE(device->IsPaused());
}

TEST_F(Acquisition, FormatChangeWhileStreamingRestartsWithBuffersOfTheNewSize)
{
    TSharedPtr<IDevice> device = OpenStream({{"defines_payload_size", "false"}});
    ASSERT_TRUE(device->SetFrameSize(640, 480, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y));
    FrameSink sink;
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    ASSERT_TRUE(sink.WaitFor(2));
    ClearTraces();

    ASSERT_TRUE(device->SetFrameSize(320, 240, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X2_1Y));
    EXPECT_TRUE(support::InOrder(StreamCalls(),
                                 {"DSStopAcquisition", "DSRevokeBuffer", "GCWritePort", "GCWritePort", "GCWritePort",
                                  "GCWritePort", "DSAllocAndAnnounceBuffer", "DSStartAcquisition"}));
    EXPECT_THAT(RegisterWrites(), ElementsAre("0x1014=0x1", "0x1000=0x140", "0x1004=0xF0", "0x1008=0x1100007",
                                              "0x100C=0x1", "0x1010=0x1"));
    const auto announced = producer().Calls("DSAllocAndAnnounceBuffer");
    ASSERT_EQ(announced.size(), 4u);
    for (const auto& call : announced)
        EXPECT_TRUE(call.Has("size=153600")) << call.line;
    EXPECT_TRUE(Logged("CEuresysGrablinkDevice::StartContinuous: 320x240 (153600)"));

    // The same callback and context go on, with frames of the new format.
    const std::size_t before = sink.Count();
    sink.KeepNext();
    ASSERT_TRUE(sink.WaitFor(before + 2));
    ASSERT_TRUE(device->StopContinuous());
    EXPECT_EQ(sink.Sizes().back(), 153600u);
    std::string where;
    EXPECT_EQ(PatternMismatches(sink.Kept(), 320, 240, gtlsim::tap::Geometry_1X2_1Y, kPortA, where), 0u) << where;
}

// The restart looks at whether acquisition runs, not at the callback that a stop keeps: a
// format change after a stop starts nothing behind the host's back.
TEST_F(Acquisition, FormatChangeAfterAStopStartsNothing)
{
    TSharedPtr<IDevice> device = OpenTriggered();
    FrameSink sink;
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    ASSERT_TRUE(device->StopContinuous());
    ClearTraces();
    ASSERT_TRUE(device->SetFrameSize(320, 240, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y));
    EXPECT_THAT(RegisterWrites(), ElementsAre("0x1000=0x140", "0x1004=0xF0", "0x1008=0x1100007", "0x100C=0x0"));
    EXPECT_EQ(producer().Count("DSAllocAndAnnounceBuffer"), 0u);
    EXPECT_EQ(producer().Count("DSStartAcquisition"), 0u);
    EXPECT_TRUE(device->HasFrameCallback());
}

TEST_F(Acquisition, DestroyingAStreamingDeviceStopsJoinsAndClosesBeforeTheProducerGoes)
{
    TSharedPtr<IDevice> device = OpenStream();
    ASSERT_TRUE(device->SetFrameSize(64, 64, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y));
    FrameSink sink;
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    ASSERT_TRUE(sink.WaitFor(3));
    ClearTraces();
    device.reset();
    EXPECT_TRUE(
        support::InOrder(StreamCalls(), {"DSStopAcquisition", "DSFlushQueue", "EventFlush", "GCUnregisterEvent",
                                         "DSFlushQueue", "DSRevokeBuffer", "DSRevokeBuffer", "DSRevokeBuffer",
                                         "DSRevokeBuffer", "DSClose", "DevClose", "IFClose", "TLClose", "GCCloseLib"}));
    // With frames arriving freely the thread ends either through its wait that the stop made
    // fail (logged) or, when a frame came in as the stop began, without waiting again.
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], kStopLine);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("CEuresysGrablinkDevice::GrabThreadProc: Caught exception: GenTL: ", 0), 0u)
            << lines[i];
    EXPECT_LE(lines.size(), 2u);
}

// A producer that never ends a pending wait (flush and unregistration leave it waiting):
// the stop, a Close and the destructor still return, the thread leaving at the end of its
// wait slice.
TEST_F(Acquisition, StopReturnsWhenTheProducerNeverEndsThePendingWait)
{
    const char* const ways[] = {"StopContinuous", "Close", "destructor"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        TSharedPtr<IDevice> device = OpenTriggered();
        producer().AddFaultRule("function = EventGetData\nmode = never_end");
        FrameSink sink;
        ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
        producer().Trigger(1);
        ASSERT_TRUE(sink.WaitFor(1));
        ASSERT_TRUE(producer().WaitForWaiters(1));
        ClearTraces();
        Bounded(way, [&] {
            const std::string w = way;
            if (w == "StopContinuous") {
                EXPECT_TRUE(device->StopContinuous());
            }
            if (w == "Close") device->Close();
            if (w == "destructor") device.reset();
        });
        EXPECT_EQ(producer().Count("DSRevokeBuffer"), 4u);
        // The pending wait ran out (or, had the slice ended just before the event went, the
        // next one was refused); it was not ended by the producer.
        const auto waits = producer().Calls("EventGetData");
        ASSERT_FALSE(waits.empty());
        EXPECT_TRUE(waits.back().status == -1011 || waits.back().status == -1006) << waits.back().line;
        EXPECT_TRUE(waits.back().Has("timeout=100")) << waits.back().line;
        EXPECT_FALSE(AnyLogLineHas("GenTL: Abort"));
        EXPECT_EQ(sink.Count(), 1u);
        producer().ClearFaults();
    }
}

// Each GenTL call of a start failing in turn: the exception leaves, what the start did is
// taken back in the order of a stop, and the device starts again.
struct StartFault {
    const char* function;
    int call;
    int status;  // 0: success with a null handle
    const char* message;
    std::size_t announced;  // buffers announced before the failure
    bool registered;        // the event registered before it
    bool started;           // the stream started before it
};

class FailedStart : public Acquisition, public ::testing::WithParamInterface<StartFault> {};

TEST_P(FailedStart, IsUndoneAndTheDeviceStartsAgain)
{
    const StartFault& c = GetParam();
    TSharedPtr<IDevice> device = OpenTriggered();
    const std::size_t openObjects = producer().OpenObjects();
    producer().ClearFaults();  // calls count from here
    producer().AddFaultRule(
        std::string("function = ") + c.function + "\ncall = " + std::to_string(c.call) + "\n" +
        (c.status == 0 ? std::string("mode = null_handle") : "status = " + std::to_string(c.status)));
    FrameSink sink;
    EXPECT_EQ(ErrorOf([&] { device->StartContinuous(&FrameSink::Receive, &sink); }), c.message);
    EXPECT_EQ(support::CallGivenNullHandle(producer().Trace()), "");

    EXPECT_EQ(producer().OpenObjects(), openObjects) << "nothing the start made is left";
    EXPECT_EQ(producer().Count("DSStopAcquisition"), c.started ? 1u : 0u);
    EXPECT_EQ(producer().Count("DSFlushQueue"), c.announced > 0 ? 1u : 0u);
    EXPECT_EQ(producer().Count("EventFlush"), c.registered ? 1u : 0u);
    EXPECT_EQ(producer().Count("GCUnregisterEvent"), c.registered ? 1u : 0u);
    std::vector<std::string> revoked;
    for (const auto& call : producer().Calls("DSRevokeBuffer"))
        revoked.push_back(Arg(call, "hBuffer"));
    EXPECT_THAT(revoked, ElementsAreArray(Announced()));
    std::vector<std::string> undo;
    if (c.started) undo.push_back("DSStopAcquisition");
    if (c.announced > 0) undo.push_back("DSFlushQueue");
    if (c.registered) undo.insert(undo.end(), {"EventFlush", "GCUnregisterEvent"});
    if (c.announced > 0) undo.push_back("DSRevokeBuffer");
    EXPECT_TRUE(support::InOrder(StreamCalls(), undo));

    producer().ClearFaults();
    ClearTraces();
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    EXPECT_EQ(producer().Count("DSAllocAndAnnounceBuffer"), 4u);
    producer().Trigger(1);
    ASSERT_TRUE(sink.WaitFor(1));
    ASSERT_TRUE(device->StopContinuous());
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, FailedStart,
    ::testing::Values(StartFault{"DSGetInfo", 1, -1010, "GenTL: IO", 0, false, false},
                      StartFault{"DSGetInfo", 2, -1001, "GenTL: Error", 0, false, false},
                      StartFault{"DSAllocAndAnnounceBuffer", 1, -1021, "GenTL: Out of memory", 0, false, false},
                      StartFault{"DSAllocAndAnnounceBuffer", 3, -1010, "GenTL: IO", 2, false, false},
                      StartFault{"DSQueueBuffer", 1, -1006, "GenTL: Invalid Handle", 4, false, false},
                      StartFault{"DSQueueBuffer", 4, -1010, "GenTL: IO", 4, false, false},
                      StartFault{"GCRegisterEvent", 1, -1004, "GenTL: Resource In Use", 4, false, false},
                      StartFault{"DSStartAcquisition", 1, -1011, "GenTL: Timeout", 4, true, false},
                      StartFault{"DSAllocAndAnnounceBuffer", 2, 0,
                                 "GenTL: DSAllocAndAnnounceBuffer returned a null handle", 1, false, false},
                      StartFault{"GCRegisterEvent", 1, 0, "GenTL: GCRegisterEvent returned a null handle", 4, false,
                                 false}),
    [](const ::testing::TestParamInfo<StartFault>& param) {
        return std::string(param.param.function) + "_call" + std::to_string(param.param.call) +
               (param.param.status == 0 ? "_null_handle" : "");
    });

// Each GenTL call of a stop failing in turn. Before the join the stop leaves with acquisition
// still counted as running (a second stop finishes it); after it, acquisition has ended. Either
// way no frame reaches the callback after the failed stop, and the device streams again.
struct StopFault {
    const char* function;
    int call;
    int status;
    const char* message;
    bool ended;           // the thread was joined before the failure
    std::size_t orphans;  // what the producer is left to release with the stream
};

class FailedStop : public Acquisition, public ::testing::WithParamInterface<StopFault> {};

TEST_P(FailedStop, NeitherHangsNorDeliversAndTheDeviceStreamsAgain)
{
    const StopFault& c = GetParam();
    TSharedPtr<IDevice> device = OpenTriggered();
    FrameSink sink;
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    producer().Trigger(2);
    ASSERT_TRUE(sink.WaitFor(2));
    ASSERT_TRUE(producer().WaitForWaiters(1));
    producer().ClearFaults();
    producer().AddFaultRule(std::string("function = ") + c.function + "\ncall = " + std::to_string(c.call) +
                            "\nstatus = " + std::to_string(c.status));
    EXPECT_EQ(ErrorOf([&] { device->StopContinuous(); }), c.message);
    producer().Trigger(2);  // frames that a stream still acquiring would deliver

    producer().ClearFaults();
    if (c.ended) {
        EXPECT_FALSE(device->StopContinuous()) << "nothing runs any more";
    } else {
        EXPECT_FALSE(device->StartContinuous(&FrameSink::Receive, &sink)) << "acquisition still counts as running";
        EXPECT_TRUE(device->StopContinuous());
    }
    EXPECT_EQ(sink.Count(), 2u) << "no frame after the failed stop";

    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    producer().Trigger(1);
    ASSERT_TRUE(sink.WaitFor(3));
    ASSERT_TRUE(device->StopContinuous());
    expectedOrphans = c.orphans;
}

INSTANTIATE_TEST_SUITE_P(EachCall, FailedStop,
                         ::testing::Values(StopFault{"DSStopAcquisition", 1, -1010, "GenTL: IO", false, 0},
                                           StopFault{"DSFlushQueue", 1, -1001, "GenTL: Error", false, 0},
                                           StopFault{"EventFlush", 1, -1006, "GenTL: Invalid Handle", false, 0},
                                           StopFault{"GCUnregisterEvent", 1, -1014, "GenTL: Not Available", false, 0},
                                           StopFault{"DSFlushQueue", 2, -1010, "GenTL: IO", true, 0},
                                           StopFault{"DSRevokeBuffer", 2, -1022, "GenTL: Busy", true, 1}),
                         [](const ::testing::TestParamInfo<StopFault>& param) {
                             return std::string(param.param.function) + "_call" + std::to_string(param.param.call);
                         });

// A producer without EventFlush fails every stop at its third GenTL step: acquisition can never
// be stopped, and destroying the device neither hangs nor crashes; the serial port and the
// GenTL handles are closed all the same, the producer taking back with the stream what it
// was not let to take before.
TEST_F(Acquisition, StopThatCanNeverSucceedStillLetsTheDeviceGo)
{
    const std::string name = "grablink_sim_no_eventflush";
    support::SimProducer variant(name);
    cti.Set(support::SimProducerPath(name));
    TSharedPtr<IDevice> device = OpenTriggered();
    FrameSink sink;
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    variant.Trigger(1);
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(ErrorOf([&] { device->StopContinuous(); }), "GenTL: Not Initialized");
    EXPECT_EQ(ErrorOf([&] { device->StopContinuous(); }), "GenTL: Not Initialized");
    variant.ClearTrace();
    Bounded("destructor", [&] { device.reset(); });
    EXPECT_EQ(serial().OpenReferences(), 0u);
    EXPECT_TRUE(support::InOrder(variant.Functions(), {"DSClose", "DevClose", "IFClose", "TLClose", "GCCloseLib"}));
    EXPECT_EQ(variant.LeakCount(), 0u) << variant.LeakReport();
    EXPECT_EQ(variant.OrphanCount(), 5u) << variant.LeakReport();  // the event and the four buffers
    EXPECT_EQ(sink.Count(), 1u);
}

// Stopping (or pausing) from inside the callback: the call returns, the thread finishes the
// stop once the callback has returned, no further frame arrives, and the host's next call finds
// acquisition ended; the device starts (or resumes) again.
TEST_F(Acquisition, StopFromInsideTheCallbackEndsStreamingWithoutDeadlock)
{
    const char* const ways[] = {"stop", "pause"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        const bool pause = std::string(way) == "pause";
        TSharedPtr<IDevice> device = OpenTriggered();
        FrameSink sink;
        std::promise<bool> result;
        bool once = false;
        IDevice* raw = device.get();
        sink.OnFrame([&] {
            if (once) return;
            once = true;
            if (pause) {
                raw->PauseContinuous();
                result.set_value(raw->IsPaused());
            } else {
                result.set_value(raw->StopContinuous());
            }
        });
        ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
        producer().Trigger(1);
        std::future<bool> returned = result.get_future();
        ASSERT_EQ(returned.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(returned.get());
        producer().Trigger(2);

        if (pause) {
            ASSERT_TRUE(device->ResumeContinuous());
        } else {
            EXPECT_FALSE(device->StopContinuous()) << "already stopped";
            ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
        }
        EXPECT_EQ(sink.Count(), 1u);
        EXPECT_EQ(producer().Count("DSRevokeBuffer"), 4u) << "the first run's buffers";
        EXPECT_FALSE(AnyLogLineHas("Caught exception"));
        producer().Trigger(2);
        ASSERT_TRUE(sink.WaitFor(3));
        ASSERT_TRUE(device->StopContinuous());
    }
}

// A stop from inside the callback and one from the host's thread (a StopContinuous, a Close or
// the destructor) at the same moment: exactly one of them runs the stop, once; the other
// returns without throwing; no frame follows, nothing is left open, and the device starts
// again. Many rounds, so that both orders and the overlap between them occur.
TEST_F(Acquisition, StopFromTheCallbackAndFromTheHostAtOnceRunsTheStopOnce)
{
    const struct {
        const char* way;
        int rounds;
    } cases[] = {{"StopContinuous", 30}, {"Close", 10}, {"destructor", 10}};
    for (const auto& c : cases) {
        const std::string way = c.way;
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(way + " round " + std::to_string(round));
            TSharedPtr<IDevice> device = OpenTriggered();
            FrameSink sink;
            std::promise<void> arrived, go;
            std::shared_future<void> started = go.get_future().share();
            std::atomic<int> callbackResult{-1};
            std::string callbackError;
            bool once = false;
            IDevice* raw = device.get();
            sink.OnFrame([&] {
                if (once) return;
                once = true;
                arrived.set_value();
                started.wait();
                try {
                    callbackResult = raw->StopContinuous() ? 1 : 0;
                } catch (const std::exception& e) {
                    callbackError = e.what();
                }
            });
            ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
            producer().Trigger(1);
            ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
            int hostResult = -1;
            std::string hostError;
            go.set_value();
            Bounded(c.way, [&] {
                try {
                    if (way == "StopContinuous") hostResult = device->StopContinuous() ? 1 : 0;
                    if (way == "Close") device->Close();
                    if (way == "destructor") device.reset();
                } catch (const std::exception& e) {
                    hostError = e.what();
                }
            });
            EXPECT_EQ(hostError, "");
            EXPECT_EQ(callbackError, "");
            if (way == "StopContinuous") {
                // The callback's stop returns before the host's call may settle it; by now both
                // have returned, one of them having run the stop.
                EXPECT_EQ(hostResult + callbackResult.load(), 1) << hostResult << " " << callbackResult.load();
            }
            EXPECT_EQ(producer().Count("DSStopAcquisition"), 1u);
            EXPECT_EQ(producer().Count("GCUnregisterEvent"), 1u);
            EXPECT_EQ(producer().Count("DSRevokeBuffer"), 4u);
            EXPECT_FALSE(AnyLogLineHas("Caught exception: GenTL: Invalid Handle"));
            producer().Trigger(1);
            EXPECT_EQ(sink.Count(), 1u);
            if (way == "StopContinuous") {
                EXPECT_FALSE(device->StopContinuous());
                sink.OnFrame(nullptr);
                ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
                producer().Trigger(1);
                ASSERT_TRUE(sink.WaitFor(2));
                ASSERT_TRUE(device->StopContinuous());
            }
        }
    }
}

// A slow callback while the host stops: the host's stop does its GenTL steps while the
// callback runs; once the callback returns, the grab thread calls nothing more on the stream
// or the event (no wait on the unregistered event, no buffer queued again) and leaves.
TEST_F(Acquisition, AfterAStopHasBegunTheGrabThreadCallsNothingMore)
{
    TSharedPtr<IDevice> device = OpenTriggered();
    FrameSink sink;
    std::promise<void> arrived, release;
    std::shared_future<void> released = release.get_future().share();
    bool once = false;
    sink.OnFrame([&] {
        if (once) return;
        once = true;
        arrived.set_value();
        released.wait();
    });
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    producer().Trigger(1);
    ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ClearTraces();

    bool stopped = false;
    std::thread host([&] { stopped = device->StopContinuous(); });
    // The stop has unregistered the event while the callback still runs.
    const bool unregistered = producer().WaitForCalls("GCUnregisterEvent", 1);
    release.set_value();
    host.join();
    ASSERT_TRUE(unregistered);
    EXPECT_TRUE(stopped);

    EXPECT_EQ(producer().Count("EventGetData"), 0u) << "a wait after the stop began";
    EXPECT_EQ(producer().Count("DSQueueBuffer"), 0u) << "a buffer queued again after the stop began";
    EXPECT_EQ(producer().Count("DSGetBufferInfo"), 0u);
    EXPECT_FALSE(AnyLogLineHas("Caught exception"));
    EXPECT_THAT(StreamCalls(),
                ElementsAre("GCWritePort", "DSStopAcquisition", "DSFlushQueue", "EventFlush", "GCUnregisterEvent",
                            "DSFlushQueue", "DSRevokeBuffer", "DSRevokeBuffer", "DSRevokeBuffer", "DSRevokeBuffer"));
    EXPECT_EQ(sink.Count(), 1u);
}

}  // namespace
}  // namespace devicetest
