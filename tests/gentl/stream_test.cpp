// Data stream, buffers and new-buffer events through the throwing forms, against the
// simulated producer's acquisition engine.
#include "ProducerFixture.h"

#include "gtlsim/test_pattern.h"

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

namespace gentltest {
namespace {

// Upper bound for waits that are expected to end early, so a wait that nothing ends fails the test
// after a minute instead of hanging it.
constexpr std::uint64_t kLongWaitMs = 60000;
// The interface ID followed by the device ID; the test pattern takes this name, so its values
// depend on the port.
constexpr const char* kPortA = "PC1633 - Grablink Full XR #0 Port A";

class StreamTest : public ProducerTest {
protected:
    // A grabber port whose frames come only when the test triggers them.
    static SimConfig Manual(const SimConfig::Settings& more = {})
    {
        // trigger = manual comes first, and the caller's settings are appended after it.
        SimConfig::Settings settings = {{"trigger", "manual"}};
        settings.insert(settings.end(), more.begin(), more.end());
        return SimConfig().Interface("PC1633 - Grablink Full XR #0").Device("Port A", settings);
    }

    template <class T>
    T StreamInfo(DS_HANDLE stream, std::uint32_t command, std::int32_t type)
    {
        // The result starts zeroed and is sized by sizeof T; a failing query throws, which
        // PayloadSizeFollowsConfiguration relies on.
        T value{};
        std::size_t size = sizeof value;
        lib().GetStreamInfo(stream, command, &type, &value, &size);
        return value;
    }

    template <class T>
    T BufferInfo(DS_HANDLE stream, BUFFER_HANDLE buffer, std::uint32_t command, std::int32_t type)
    {
        T value{};
        std::size_t size = sizeof value;
        lib().GetBufferInfo(stream, buffer, command, &type, &value, &size);
        return value;
    }

    std::array<BUFFER_HANDLE, 4> AnnounceAndQueue(DS_HANDLE stream, std::size_t size)
    {
        // All four buffers are announced before any is queued, and each is the producer's own
        // memory of the given size.
        std::array<BUFFER_HANDLE, 4> buffers{};
        for (auto& b : buffers)
            b = lib().AllocAndAnnounceBuffer(stream, size, nullptr);
        for (auto b : buffers)
            lib().QueueBuffer(stream, b);
        return buffers;
    }

    // The stop sequence of continuous acquisition, without its wait for the grab thread.
    void StopAndRevoke(DS_HANDLE stream, const std::array<BUFFER_HANDLE, 4>& buffers, EVENT_HANDLE event)
    {
        // Revoking a buffer that is still queued is refused with Busy, so both queue discards come
        // before the revokes, with the event flushed and unregistered in between.
        lib().StopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
        lib().FlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
        lib().FlushEvent(event);
        lib().UnregisterEvent(stream, EVENT_NEW_BUFFER);
        lib().FlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
        for (auto b : buffers)
            lib().RevokeBuffer(stream, b, nullptr, nullptr);
    }

    BUFFER_HANDLE Wait(EVENT_HANDLE event, std::uint64_t timeoutMs = GENTL_INFINITE)
    {
        // The event data must come back whole; any failure, such as a timeout or an abort, throws.
        // A timeout of 0 succeeds only if a frame is already waiting.
        EVENT_NEW_BUFFER_DATA data{};
        EXPECT_EQ(lib().GetEventData(event, &data, sizeof data, timeoutMs), sizeof data);
        return data.BufferHandle;
    }
};

// How many pixels of a delivered frame of port A differ from the test pattern's reference (the
// frame counter's bytes aside) in its first `rows` lines; the first few are named in `where`.
std::size_t PatternMismatches(const std::uint8_t* base, std::uint32_t width, std::uint32_t height, std::uint32_t rows,
                              unsigned bits, std::uint32_t tapGeometry, std::uint64_t frame, std::string& where)
{
    // Bytes per pixel, rounded up: 8 bits take one byte, and 10, 12 and 16 bits take two.
    const unsigned bytes = (bits + 7) / 8;
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = (std::size_t(y) * width + x) * bytes;
            // Skips the first eight bytes, which hold the frame counter instead of the picture.
            if (at < 8) continue;
            // Two-byte pixels are little-endian.
            const unsigned pixel = bytes == 1 ? base[at] : unsigned(base[at] | base[at + 1] << 8);
            // The pattern value is 8-bit and is shifted to the top of the pixel's bits: for Mono12
            // the shift is 4, so 0x5A is expected as 0x5A0.
            const unsigned expected = unsigned(gtlsim::pattern::Value(width, height, tapGeometry, frame, x, y, kPortA))
                                      << (bits - 8);
            if (pixel == expected) continue;
            // Only the first five mismatches are named, so the message stays short for a badly
            // wrong frame.
            if (++mismatches <= 5)
                where += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(pixel) + " not " +
                         std::to_string(expected);
        }
    }
    return mismatches;
}

TEST_F(StreamTest, StartGrabStopDeliversTestPatternFrames)
{
    Load(SimConfig()
             .Interface("PC1633 - Grablink Full XR #0")
             .Device("Port A", {{"width", "100"}, {"height", "10"}, {"pixel_format", "Mono12"}}));
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    ASSERT_TRUE(StreamInfo<bool8_t>(stream, STREAM_INFO_DEFINES_PAYLOADSIZE, INFO_DATATYPE_BOOL8));
    auto payload = StreamInfo<std::size_t>(stream, STREAM_INFO_PAYLOAD_SIZE, INFO_DATATYPE_SIZET);
    // Mono12 is stored in two bytes per pixel: 100 x 10 x 2 = 2000 bytes.
    ASSERT_EQ(payload, 100u * 10u * 2u);

    auto buffers = AnnounceAndQueue(stream, payload);
    EVENT_HANDLE event = lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
    lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
    std::uint64_t previous = 0;
    // Twelve frames through four buffers: each delivered buffer is queued again at the end of the
    // loop, or the grabber would run out of buffers.
    for (int n = 0; n < 12; ++n) {
        BUFFER_HANDLE buffer = Wait(event);
        auto* base = BufferInfo<std::uint8_t*>(stream, buffer, BUFFER_INFO_BASE, INFO_DATATYPE_PTR);
        EXPECT_EQ(BufferInfo<std::size_t>(stream, buffer, BUFFER_INFO_SIZE, INFO_DATATYPE_SIZET), payload);
        EXPECT_EQ(BufferInfo<std::size_t>(stream, buffer, BUFFER_INFO_SIZE_FILLED, INFO_DATATYPE_SIZET), payload);
        EXPECT_EQ(BufferInfo<std::size_t>(stream, buffer, BUFFER_INFO_WIDTH, INFO_DATATYPE_SIZET), 100u);
        EXPECT_EQ(BufferInfo<std::uint64_t>(stream, buffer, BUFFER_INFO_PIXELFORMAT, INFO_DATATYPE_UINT64),
                  pfnc::Mono12);
        auto frame = BufferInfo<std::uint64_t>(stream, buffer, BUFFER_INFO_FRAMEID, INFO_DATATYPE_UINT64);
        EXPECT_GT(frame, previous);  // delivered in fill order
        previous = frame;
        // The frame counter in the first eight bytes, then the picture, scaled to the top of
        // 12 bits.
        std::uint64_t counter = 0;
        for (int i = 0; i < 8; ++i)
            counter |= std::uint64_t(base[i]) << (8 * i);
        // The counter, read little-endian from the first eight bytes, must equal the buffer's
        // frame ID.
        EXPECT_EQ(counter, frame);
        std::string where;
        // Checks all ten rows of the 100-pixel-wide, 12-bit frame with tap geometry 0.
        EXPECT_EQ(PatternMismatches(base, 100, 10, 10, 12, 0, frame, where), 0u) << "frame " << frame << where;
        lib().QueueBuffer(stream, buffer);
    }
    StopAndRevoke(stream, buffers, event);
    // Only the order is checked, not that no other calls came in between.
    EXPECT_TRUE(
        support::InOrder(sim().Functions(),
                         {"DSGetInfo", "DSGetInfo", "DSAllocAndAnnounceBuffer", "DSQueueBuffer", "GCRegisterEvent",
                          "DSStartAcquisition", "EventGetData", "DSGetBufferInfo", "DSQueueBuffer", "DSStopAcquisition",
                          "DSFlushQueue", "EventFlush", "GCUnregisterEvent", "DSFlushQueue", "DSRevokeBuffer"}));
}

// Frames follow the format written to the grabber's registers: size, pixel format and tap
// geometry, each visible in the picture; frames longer than 256 lines (drawn as copies of
// their first lines) and buffers smaller than a frame included.
TEST_F(StreamTest, FramesFollowTheWrittenFormat)
{
    struct Case {
        std::uint32_t width, height, pixelFormat, bits, tapGeometry;
        std::size_t bufferSize;  // 0: the payload size
    };
    const Case cases[] = {
        {640, 480, pfnc::Mono16, 16, gtlsim::tap::Geometry_1X_1Y, 0},
        {640, 480, pfnc::Mono16, 16, gtlsim::tap::Geometry_1X2_1Y, 0},
        {301, 700, pfnc::Mono16, 16, gtlsim::tap::Geometry_1X4_1Y, 0},
        {64, 64, pfnc::Mono8, 8, gtlsim::tap::Geometry_1X10_1Y, 0},
        {1024, 300, pfnc::Mono10, 10, gtlsim::tap::Geometry_1X2_1Y, 1024 * 2 * 100 + 7},
    };
    Load(Manual());
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " geometry " +
                     std::to_string(c.tapGeometry));
        WriteRegister(lib(), chain.port, reg::Width, c.width);
        WriteRegister(lib(), chain.port, reg::Height, c.height);
        WriteRegister(lib(), chain.port, reg::PixelFormat, c.pixelFormat);
        WriteRegister(lib(), chain.port, reg::DeviceTapGeometry, c.tapGeometry);
        // Bytes per pixel are rounded up as in PatternMismatches, so Mono10 takes two.
        const std::size_t frameSize = std::size_t(c.width) * c.height * ((c.bits + 7) / 8);
        const std::size_t size = c.bufferSize != 0 ? c.bufferSize : frameSize;
        BUFFER_HANDLE buffer = lib().AllocAndAnnounceBuffer(stream, size, nullptr);
        lib().QueueBuffer(stream, buffer);
        EVENT_HANDLE event = lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
        lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
        sim().Trigger(1);
        // With manual triggering, the one triggered frame must already be waiting, so a timeout of
        // 0 is enough.
        ASSERT_EQ(Wait(event, 0), buffer);
        auto* base = BufferInfo<std::uint8_t*>(stream, buffer, BUFFER_INFO_BASE, INFO_DATATYPE_PTR);
        auto frame = BufferInfo<std::uint64_t>(stream, buffer, BUFFER_INFO_FRAMEID, INFO_DATATYPE_UINT64);
        EXPECT_EQ(BufferInfo<std::size_t>(stream, buffer, BUFFER_INFO_SIZE_FILLED, INFO_DATATYPE_SIZET),
                  std::min(size, frameSize));
        // A smaller buffer holds the frame's first whole and partial lines.
        const std::uint32_t lines = std::uint32_t(std::min(size, frameSize) / (frameSize / c.height));
        std::string where;
        EXPECT_EQ(PatternMismatches(base, c.width, c.height, lines, c.bits, c.tapGeometry, frame, where), 0u)
            << "frame " << frame << where;
        // The format registers are locked while acquiring, so each case stops before the next one
        // writes them, and it revokes its buffer only after discarding the queue.
        lib().StopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
        lib().FlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
        lib().UnregisterEvent(stream, EVENT_NEW_BUFFER);
        lib().RevokeBuffer(stream, buffer, nullptr, nullptr);
    }
}

TEST_F(StreamTest, StopSequenceEndsAPendingWait)
{
    Load(Manual());
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    // Manual triggering and no trigger, so the wait below stays pending until the stop sequence
    // ends it.
    auto buffers = AnnounceAndQueue(stream, 4096);
    EVENT_HANDLE event = lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
    lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
    std::string error;
    // Bounded, so that a producer that fails to end the wait fails the test instead of hanging it.
    std::thread grab([&] { error = ErrorOf([&] { Wait(event, kLongWaitMs); }); });
    // The stop must not start before the grab thread is inside EventGetData, or the test would
    // check a wait that had not begun.
    ASSERT_TRUE(sim().WaitForWaiters(1));
    StopAndRevoke(stream, buffers, event);
    grab.join();
    EXPECT_EQ(error, "GenTL: Abort");
    auto waits = sim().Calls("EventGetData");
    ASSERT_EQ(waits.size(), 1u);
    // The producer itself ended the wait with GC_ERR_ABORT, and that was the only wait made.
    EXPECT_EQ(waits[0].status, GC_ERR_ABORT);
    EXPECT_EQ(sim().Count("DSRevokeBuffer"), 4u);
}

// Which call ends a pending wait, and with what, in the simulator's normal and hostile modes.
struct WaitEnding {
    const char* call;     // EventFlush, GCUnregisterEvent or EventKill
    bool neverEnd;        // hostile mode: flush and unregister leave waits pending
    const char* endedBy;  // the producer's last-error text for the wait
};

class WaitEndingTest : public StreamTest, public ::testing::WithParamInterface<WaitEnding> {};

TEST_P(WaitEndingTest, PendingWaitEndsWithAbort)
{
    const WaitEnding& c = GetParam();
    Load(Manual());
    // never_end makes flush and unregistration leave a pending wait alone.
    if (c.neverEnd) sim().AddFaultRule("function = EventGetData\nmode = never_end");
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    BUFFER_HANDLE buffer = lib().AllocAndAnnounceBuffer(stream, 64, nullptr);
    EVENT_HANDLE event = lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
    std::string error, lastError;
    // The grab thread reads the producer's last-error text right after its wait fails, so the text
    // is the wait's.
    std::thread grab([&] {
        error = ErrorOf([&] { Wait(event, kLongWaitMs); });
        GC_ERROR code = 0;
        char text[256] = {};
        std::size_t size = sizeof text;
        lib().GCGetLastError(&code, text, &size);
        lastError = text;
    });
    ASSERT_TRUE(sim().WaitForWaiters(1));
    std::string call = c.call;
    if (call == "EventFlush") lib().FlushEvent(event);
    if (call == "GCUnregisterEvent") lib().UnregisterEvent(stream, EVENT_NEW_BUFFER);
    if (call == "EventKill") lib().KillEvent(event);
    // In the hostile mode only EventKill still ends a wait; for the other two calls the wait must
    // still be pending, and the library's ReleaseWaits ends exactly one.
    if (c.neverEnd && call != "EventKill") {
        // Still waiting: only the library's own release ends it.
        EXPECT_TRUE(sim().WaitForWaiters(1, 0));
        EXPECT_EQ(sim().ReleaseWaits(), 1u);
    }
    grab.join();
    EXPECT_EQ(error, "GenTL: Abort");
    EXPECT_EQ(lastError, std::string("EventGetData: ") + c.endedBy);
    // The event is still registered unless unregistration was the call that ended the wait.
    if (call != "GCUnregisterEvent") lib().UnregisterEvent(stream, EVENT_NEW_BUFFER);
    lib().RevokeBuffer(stream, buffer, nullptr, nullptr);
}

// Each of the three calls runs in the normal mode and again in the hostile mode, where flush and
// unregistration are reported as ended by the library.
INSTANTIATE_TEST_SUITE_P(
    Calls, WaitEndingTest,
    ::testing::Values(WaitEnding{"EventFlush", false, "ended by a flush or an unregistration of the event"},
                      WaitEnding{"GCUnregisterEvent", false, "ended by a flush or an unregistration of the event"},
                      WaitEnding{"EventKill", false, "ended by EventKill"},
                      WaitEnding{"EventFlush", true, "ended by the library"},
                      WaitEnding{"GCUnregisterEvent", true, "ended by the library"},
                      WaitEnding{"EventKill", true, "ended by EventKill"}));

TEST_F(StreamTest, WaitWithoutFrameTimesOut)
{
    Load(Manual());
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    EVENT_HANDLE event = lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
    // No trigger comes, so both a 20 ms wait and a zero wait time out.
    EXPECT_EQ(ErrorOf([&] { Wait(event, 20); }), "GenTL: Timeout");
    EXPECT_EQ(ErrorOf([&] { Wait(event, 0); }), "GenTL: Timeout");
    // A kill with nobody waiting is kept for the next wait.
    lib().KillEvent(event);
    EXPECT_EQ(ErrorOf([&] { Wait(event, 0); }), "GenTL: Abort");
    lib().UnregisterEvent(stream, EVENT_NEW_BUFFER);
}

TEST_F(StreamTest, RevokeIsRefusedWhileQueued)
{
    Load(Manual());
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    std::vector<std::uint8_t> memory(256);
    void* user = &memory;
    // The consumer's own memory is announced with a user pointer; announcing the same memory a
    // second time is refused.
    BUFFER_HANDLE own = lib().AnnounceBuffer(stream, memory.data(), memory.size(), user);
    BUFFER_HANDLE allocated = lib().AllocAndAnnounceBuffer(stream, 256, nullptr);
    EXPECT_EQ(ErrorOf([&] { lib().AnnounceBuffer(stream, memory.data(), memory.size(), nullptr); }),
              "GenTL: Resource In Use");
    lib().QueueBuffer(stream, own);
    // A buffer cannot be queued twice, and while it is queued it cannot be revoked.
    EXPECT_EQ(ErrorOf([&] { lib().QueueBuffer(stream, own); }), "GenTL: Resource In Use");
    EXPECT_EQ(ErrorOf([&] { lib().RevokeBuffer(stream, own, nullptr, nullptr); }), "GenTL: Busy");
    lib().FlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
    void* returned = nullptr;
    void* returnedUser = nullptr;
    // Once the queue is discarded, the revoke succeeds and hands back the memory and the user
    // pointer.
    lib().RevokeBuffer(stream, own, &returned, &returnedUser);
    EXPECT_EQ(returned, memory.data());  // the consumer's memory comes back
    EXPECT_EQ(returnedUser, user);
    lib().RevokeBuffer(stream, allocated, &returned, nullptr);
    EXPECT_EQ(returned, nullptr);  // the producer's memory does not
    // A revoked buffer is no longer known, so a second revoke is refused.
    EXPECT_EQ(ErrorOf([&] { lib().RevokeBuffer(stream, allocated, nullptr, nullptr); }), "GenTL: Invalid Handle");
}

TEST_F(StreamTest, QueueOperationsMoveBuffersBetweenPools)
{
    Load(Manual());
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    std::array<BUFFER_HANDLE, 3> buffers{};
    for (auto& b : buffers)
        b = lib().AllocAndAnnounceBuffer(stream, 64, nullptr);
    EVENT_HANDLE event = lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
    auto queued = [&] { return StreamInfo<std::size_t>(stream, STREAM_INFO_NUM_QUEUED, INFO_DATATYPE_SIZET); };
    auto waiting = [&] { return StreamInfo<std::size_t>(stream, STREAM_INFO_NUM_AWAIT_DELIVERY, INFO_DATATYPE_SIZET); };

    // All three announced buffers move from unqueued to the input pool.
    lib().FlushQueue(stream, ACQ_QUEUE_UNQUEUED_TO_INPUT);
    EXPECT_EQ(queued(), 3u);
    // The input pool moves to the output pool: none queued, three awaiting delivery.
    lib().FlushQueue(stream, ACQ_QUEUE_INPUT_TO_OUTPUT);
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(waiting(), 3u);
    // The output pool delivers in queue order, buffers[0] first, with no frame in it.
    BUFFER_HANDLE first = Wait(event, 0);  // delivered without new data, in queue order
    EXPECT_EQ(first, buffers[0]);
    EXPECT_FALSE(BufferInfo<bool8_t>(stream, first, BUFFER_INFO_NEW_DATA, INFO_DATATYPE_BOOL8));
    // The two buffers still awaiting delivery go back to input; buffers[0] was delivered and is
    // held by the consumer, so it is not moved.
    lib().FlushQueue(stream, ACQ_QUEUE_ALL_TO_INPUT);
    EXPECT_EQ(queued(), 2u);
    EXPECT_EQ(waiting(), 0u);
    lib().FlushQueue(stream, ACQ_QUEUE_INPUT_TO_OUTPUT);
    // Moved to output again, then discarded from there.
    lib().FlushQueue(stream, ACQ_QUEUE_OUTPUT_DISCARD);
    EXPECT_EQ(waiting(), 0u);
    // Every unqueued buffer, the discarded two and buffers[0] too, goes back to input: three
    // queued.
    lib().FlushQueue(stream, ACQ_QUEUE_UNQUEUED_TO_INPUT);
    EXPECT_EQ(queued(), 3u);
    lib().FlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
    EXPECT_EQ(queued(), 0u);
    // 7 names no queue operation.
    EXPECT_EQ(ErrorOf([&] { lib().FlushQueue(stream, 7); }), "GenTL: Invalid Parameter");
    lib().UnregisterEvent(stream, EVENT_NEW_BUFFER);
    for (auto b : buffers)
        lib().RevokeBuffer(stream, b, nullptr, nullptr);
}

TEST_F(StreamTest, FrameCountEndsDelivery)
{
    Load();
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    // 640 x 480 bytes, the default payload size.
    auto buffers = AnnounceAndQueue(stream, 640 * 480);
    EVENT_HANDLE event = lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
    // A frame count of 0 is refused.
    EXPECT_EQ(ErrorOf([&] { lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 0); }), "GenTL: Invalid Parameter");
    // Delivery stops after six frames; starting again while acquiring is refused.
    lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 6);
    EXPECT_EQ(ErrorOf([&] { lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, 6); }), "GenTL: Resource In Use");
    // Each delivered buffer is queued again, so a lack of buffers is not what ends delivery at
    // six.
    for (int n = 0; n < 6; ++n)
        lib().QueueBuffer(stream, Wait(event));
    // No seventh frame arrives.
    EXPECT_EQ(ErrorOf([&] { Wait(event, 50); }), "GenTL: Timeout");
    EXPECT_EQ(StreamInfo<std::uint64_t>(stream, STREAM_INFO_NUM_DELIVERED, INFO_DATATYPE_UINT64), 6u);
    StopAndRevoke(stream, buffers, event);
    // StopAndRevoke has already stopped acquisition, so a second stop is refused with Not
    // Available.
    EXPECT_EQ(ErrorOf([&] { lib().StopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT); }), "GenTL: Not Available");
}

TEST_F(StreamTest, FramesFollowTheConfiguredRate)
{
    // At 200 frames per second the frames' timestamps lie at least 5 ms apart.
    Load(SimConfig().Interface("PC1633 - Grablink Full XR #0").Device("Port A", {{"frame_rate", "200"}}));
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    auto buffers = AnnounceAndQueue(stream, 640 * 480);
    EVENT_HANDLE event = lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
    lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
    std::uint64_t previous = 0;
    for (int n = 0; n < 4; ++n) {
        BUFFER_HANDLE buffer = Wait(event, kLongWaitMs);
        auto timestamp = BufferInfo<std::uint64_t>(stream, buffer, BUFFER_INFO_TIMESTAMP, INFO_DATATYPE_UINT64);
        if (n > 0) {
            // Read as nanoseconds, 5 ms is 5000000; the bound allows 1000 less.
            EXPECT_GE(timestamp - previous, 4999000u);
        }
        previous = timestamp;
        lib().QueueBuffer(stream, buffer);
    }
    StopAndRevoke(stream, buffers, event);
}

TEST_F(StreamTest, FrameWithoutQueuedBufferIsAnUnderrun)
{
    Load(Manual());
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    BUFFER_HANDLE buffer = lib().AllocAndAnnounceBuffer(stream, 640 * 480, nullptr);
    lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
    // Two frames arrive with no buffer queued: both are counted as underruns and none is
    // delivered.
    sim().Trigger(2);
    EXPECT_EQ(StreamInfo<std::uint64_t>(stream, STREAM_INFO_NUM_UNDERRUN, INFO_DATATYPE_UINT64), 2u);
    lib().QueueBuffer(stream, buffer);
    sim().Trigger(1);
    // With a buffer queued, the next frame awaits delivery and the underrun count stays at two.
    EXPECT_EQ(StreamInfo<std::size_t>(stream, STREAM_INFO_NUM_AWAIT_DELIVERY, INFO_DATATYPE_SIZET), 1u);
    EXPECT_EQ(StreamInfo<std::uint64_t>(stream, STREAM_INFO_NUM_UNDERRUN, INFO_DATATYPE_UINT64), 2u);
    lib().StopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
    lib().FlushQueue(stream, ACQ_QUEUE_ALL_DISCARD);
    lib().RevokeBuffer(stream, buffer, nullptr, nullptr);
}

TEST_F(StreamTest, FramesWaitForTheGrabbersAcquisitionStart)
{
    // With wait_for_acquisition_start, the grabber drops frames until AcquisitionStart is written;
    // starting the stream is not enough.
    Load(Manual({{"wait_for_acquisition_start", "true"}}));
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    auto buffers = AnnounceAndQueue(stream, 640 * 480);
    EVENT_HANDLE event = lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
    lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
    auto delivered = [&] { return StreamInfo<std::uint64_t>(stream, STREAM_INFO_NUM_DELIVERED, INFO_DATATYPE_UINT64); };
    sim().Trigger(1);
    // The dropped frame counts neither as delivered nor, as checked at the end, as an underrun.
    EXPECT_EQ(delivered(), 0u);
    EXPECT_EQ(ReadRegister(lib(), chain.port, reg::AcquisitionActive), 0u);
    WriteRegister(lib(), chain.port, reg::AcquisitionStart, 1);
    EXPECT_EQ(ReadRegister(lib(), chain.port, reg::AcquisitionActive), 1u);
    sim().Trigger(1);
    EXPECT_EQ(delivered(), 1u);
    // After AcquisitionStop, frames are dropped again.
    WriteRegister(lib(), chain.port, reg::AcquisitionStop, 1);
    sim().Trigger(1);
    EXPECT_EQ(delivered(), 1u);
    EXPECT_EQ(StreamInfo<std::uint64_t>(stream, STREAM_INFO_NUM_UNDERRUN, INFO_DATATYPE_UINT64), 0u);
    StopAndRevoke(stream, buffers, event);
}

TEST_F(StreamTest, PayloadSizeFollowsConfiguration)
{
    struct Case {
        SimConfig::Settings settings;
        bool defines;
        std::size_t payload;  // when defined
    };
    const Case cases[] = {
        {{}, true, 640 * 480},
        {{{"width", "1024"}, {"height", "2"}, {"pixel_format", "Mono16"}}, true, 4096},
        {{{"payload_size", "12345"}}, true, 12345},
        {{{"defines_payload_size", "false"}}, false, 0},
    };
    for (const auto& c : cases) {
        // The payload values differ between cases, so they label the trace.
        SCOPED_TRACE(c.payload);
        Load(SimConfig().Interface("PC1633 - Grablink Full XR #0").Device("Port A", c.settings));
        {
            OpenChain chain(lib());
            DS_HANDLE stream = chain.stream.Get();
            EXPECT_EQ(StreamInfo<bool8_t>(stream, STREAM_INFO_DEFINES_PAYLOADSIZE, INFO_DATATYPE_BOOL8) != 0,
                      c.defines);
            if (c.defines) {
                EXPECT_EQ(StreamInfo<std::size_t>(stream, STREAM_INFO_PAYLOAD_SIZE, INFO_DATATYPE_SIZET), c.payload);
            } else {
                EXPECT_EQ(
                    ErrorOf([&] { StreamInfo<std::size_t>(stream, STREAM_INFO_PAYLOAD_SIZE, INFO_DATATYPE_SIZET); }),
                    "GenTL: Not Available");
            }
        }
        TearDown();
    }
}

TEST_F(StreamTest, FrameFormatIsLockedWhileAcquiring)
{
    Load(Manual());
    OpenChain chain(lib());
    DS_HANDLE stream = chain.stream.Get();
    WriteRegister(lib(), chain.port, reg::Width, 32);
    WriteRegister(lib(), chain.port, reg::Height, 4);
    // The frame is 32 x 4 pixels, at least 128 bytes, so this 100-byte buffer takes only part of
    // it.
    BUFFER_HANDLE small = lib().AllocAndAnnounceBuffer(stream, 100, nullptr);  // smaller than the frame
    lib().QueueBuffer(stream, small);
    EVENT_HANDLE event = lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
    lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
    // Writing the width is refused while acquiring.
    EXPECT_EQ(ErrorOf([&] { WriteRegister(lib(), chain.port, reg::Width, 64); }), "GenTL: Access Denied");
    sim().Trigger(1);
    BUFFER_HANDLE buffer = Wait(event, 0);
    EXPECT_EQ(BufferInfo<std::size_t>(stream, buffer, BUFFER_INFO_SIZE_FILLED, INFO_DATATYPE_SIZET), 100u);
    // The buffer holds 100 bytes and is flagged incomplete.
    EXPECT_TRUE(BufferInfo<bool8_t>(stream, buffer, BUFFER_INFO_IS_INCOMPLETE, INFO_DATATYPE_BOOL8));
    lib().StopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT);
    // After the stop, the same write succeeds.
    WriteRegister(lib(), chain.port, reg::Width, 64);
    lib().UnregisterEvent(stream, EVENT_NEW_BUFFER);
    lib().RevokeBuffer(stream, small, nullptr, nullptr);
}

TEST_F(StreamTest, ProducerReportsWhatIsLeftOpenAtClose)
{
    Load(Manual());
    // Leaving everything open is the point here, so the fixture's leak check is off.
    checkLeaks_ = false;
    // Raw handles, so that nothing is closed before the library goes.
    TL_HANDLE system = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE device = nullptr;
    DS_HANDLE stream = nullptr;
    // Raw calls keep the handles out of owning objects, so nothing closes them.
    ASSERT_EQ(lib().TLOpen(&system), GC_ERR_SUCCESS);
    ASSERT_EQ(lib().TLOpenInterface(system, "PC1633 - Grablink Full XR #0", &iface), GC_ERR_SUCCESS);
    ASSERT_EQ(lib().IFOpenDevice(iface, "Port A", DEVICE_ACCESS_EXCLUSIVE, &device), GC_ERR_SUCCESS);
    ASSERT_EQ(lib().DevOpenDataStream(device, "Stream0", &stream), GC_ERR_SUCCESS);
    BUFFER_HANDLE buffer = lib().AllocAndAnnounceBuffer(stream, 64, nullptr);
    lib().QueueBuffer(stream, buffer);
    lib().RegisterEvent(stream, EVENT_NEW_BUFFER);
    lib().StartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
    // Six open objects: system, interface, device, stream, buffer and event; the running
    // acquisition is not among them.
    EXPECT_EQ(sim().OpenObjects(), 6u);  // system, interface, device, stream, buffer, event
    // Destroying the library closes the producer with all six still open; the leak report then
    // adds the running acquisition as a seventh entry.
    library_.reset();
    // system, interface, device, stream, the running acquisition, the event and the buffer
    EXPECT_EQ(sim().LeakCount(), 7u) << sim().LeakReport();
    std::string report = sim().LeakReport();
    EXPECT_NE(report.find("left open: buffer"), std::string::npos) << report;
    EXPECT_NE(report.find("left open: acquisition still running"), std::string::npos) << report;
    // After the report, the producer holds no open object.
    EXPECT_EQ(sim().OpenObjects(), 0u);
}

}  // namespace
}  // namespace gentltest
