// Streaming changed from the host's thread while frames arrive on the grab thread: pause and
// resume, format changes (each a stop and a start), stops and starts. Run under
// ThreadSanitizer too, where a race between the two threads is an error.
#include "AcquisitionFixture.h"

#include "zeb/Pixel.h"

#include <set>

namespace devicetest {
namespace {

using AcquisitionConcurrency = AcquisitionTest;

TEST_F(AcquisitionConcurrency, HostChangesStreamingWhileFramesArrive)
{
    TSharedPtr<IDevice> device = OpenStream();
    ASSERT_TRUE(device->SetFrameSize(64, 48, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y));
    std::set<unsigned int> sizes = {64 * 48 * 2};
    FrameSink sink;
    ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
    for (unsigned int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(sink.WaitFor(sink.Count() + 3));
        switch (round % 3) {
            case 0:
                device->PauseContinuous();
                ASSERT_TRUE(device->IsPaused());
                ASSERT_TRUE(device->ResumeContinuous());
                break;
            case 1: {
                const auto width = static_cast<unsigned short>(64 + 8 * round);
                ASSERT_TRUE(device->SetFrameSize(width, 48, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X2_1Y));
                sizes.insert(width * 48u * 2u);
                break;
            }
            default:
                ASSERT_TRUE(device->StopContinuous());
                ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
                break;
        }
    }
    ASSERT_TRUE(sink.WaitFor(sink.Count() + 3));
    ASSERT_TRUE(device->StopContinuous());
    const std::size_t delivered = sink.Count();
    for (unsigned int size : sink.Sizes())
        EXPECT_EQ(sizes.count(size), 1u) << size;
    EXPECT_EQ(sink.Count(), delivered) << "a frame after the stop returned";
    EXPECT_EQ(producer().Count("DSAllocAndAnnounceBuffer"), producer().Count("DSRevokeBuffer"));
}

}  // namespace
}  // namespace devicetest
