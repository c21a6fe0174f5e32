// The frame format: what the device offers, what it keeps, what it writes to the grabber, and
// that the grabber's frames then have that format.
#include "AcquisitionFixture.h"

#include "zeb/Pixel.h"

#include <gmock/gmock.h>

namespace devicetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zeb::cam::ETapGeometry;

using FrameFormat = AcquisitionTest;

TEST_F(FrameFormat, SupportedFormatsIsOneMono16EntryOfAnySize)
{
    TSharedPtr<IDevice> device = Create();
    zeb::TArray<IDevice::SFormat> formats;
    formats.Add(IDevice::SFormat(640, 480, zeb::kPixelMono8));
    formats.Add(IDevice::SFormat(1, 1, zeb::kPixelRGB8));
    // The list passed in is replaced, not appended to: both input entries are gone, leaving one
    // 0×0 Mono16 entry.
    EXPECT_TRUE(device->GetSupportedFormats(formats));
    ASSERT_EQ(formats.count(), 1u);
    EXPECT_EQ(formats[0].width, 0);
    EXPECT_EQ(formats[0].height, 0);
    EXPECT_EQ(formats[0].pixelType, zeb::kPixelMono16);
}

TEST_F(FrameFormat, FormatBeforeOpenIsKeptWithoutTouchingTheGrabber)
{
    TSharedPtr<IDevice> device = Create();
    // Before Open the format is only logged and stored; the producer trace stays empty. 1X2_1Y
    // reads back as tap geometry 1.
    EXPECT_TRUE(device->SetFrameSize(1024, 768, zeb::kPixelMono12in16, zeb::cam::eTapGeometry_1X2_1Y));
    EXPECT_THAT(log.lines(),
                ElementsAre("CEuresysGrablinkDevice::SetFrameSize(1024, 768, \"Mono12 in 16 bits\", 1X2-1Y)"));
    EXPECT_THAT(producer().Trace(), IsEmpty());
    unsigned short width = 0, height = 0;
    zeb::SGuid pixelType;
    unsigned int tapGeometry = 0;
    EXPECT_TRUE(device->GetFrameFormat(width, height, pixelType, tapGeometry));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(pixelType, zeb::kPixelMono12in16);
    EXPECT_EQ(tapGeometry, 1u);
}

TEST_F(FrameFormat, PixelTypeOutsideTheMono16FamilyIsRefusedAndChangesNothing)
{
    struct Case {
        zeb::SGuid pixelType;
        const char* logged;
    };
    const Case cases[] = {
        {zeb::kPixelMono8, "CEuresysGrablinkDevice::SetFrameSize(320, 200, \"Mono8\", 1X4-1Y)"},
        {zeb::kPixelRGB8, "CEuresysGrablinkDevice::SetFrameSize(320, 200, \"RGB8\", 1X4-1Y)"},
    };
    // The 640×480 Mono16 format set first is the state each refused call must leave unchanged.
    TSharedPtr<IDevice> device = OpenStream();
    ASSERT_TRUE(device->SetFrameSize(640, 480, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X2_1Y));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        ClearTraces();
        // The refused call is still logged, but it writes no register and keeps the earlier
        // format.
        EXPECT_FALSE(device->SetFrameSize(320, 200, c.pixelType, zeb::cam::eTapGeometry_1X4_1Y));
        EXPECT_THAT(log.lines(), ElementsAre(c.logged));
        EXPECT_THAT(RegisterWrites(), IsEmpty());
        unsigned short width = 0, height = 0;
        zeb::SGuid pixelType;
        unsigned int tapGeometry = 0;
        device->GetFrameFormat(width, height, pixelType, tapGeometry);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        EXPECT_EQ(pixelType, zeb::kPixelMono16);
        EXPECT_EQ(tapGeometry, 1u);
    }
}

// With the image path open the four features are written in order, "PixelFormat" always as
// Mono16, the tap geometry by the grabber's table (anything but 1X2 and 1X4 as 1X); and the
// grabber's frames then have that format, their tap geometry visible in the picture.
TEST_F(FrameFormat, OpenImagePathTakesTheFourFeaturesAndFramesFollowThem)
{
    struct Case {
        ETapGeometry tapGeometry;
        zeb::SGuid pixelType;
        std::uint32_t grabberGeometry;  // the DeviceTapGeometry value of the simulated grabber
    };
    // 1X2_1Y2 and 1X8_1Y have no entry in the grabber's table, so the grabber gets 1X_1Y for them.
    const Case cases[] = {
        {zeb::cam::eTapGeometry_1X_1Y, zeb::kPixelMono16, gtlsim::tap::Geometry_1X_1Y},
        {zeb::cam::eTapGeometry_1X2_1Y, zeb::kPixelMono12in16, gtlsim::tap::Geometry_1X2_1Y},
        {zeb::cam::eTapGeometry_1X4_1Y, zeb::kPixelMono10in16, gtlsim::tap::Geometry_1X4_1Y},
        {zeb::cam::eTapGeometry_1X2_1Y2, zeb::kPixelMono16, gtlsim::tap::Geometry_1X_1Y},
        {zeb::cam::eTapGeometry_1X8_1Y, zeb::kPixelMono16, gtlsim::tap::Geometry_1X_1Y},
    };
    TSharedPtr<IDevice> device = OpenStream();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tapGeometry);
        ClearTraces();
        EXPECT_TRUE(device->SetFrameSize(320, 200, c.pixelType, c.tapGeometry));
        // The writes go in order: width 0x140 (320), height 0xC8 (200), the same pixel-format
        // value for every pixel type, then the grabber's geometry.
        EXPECT_THAT(RegisterWrites(), ElementsAre("0x1000=0x140", "0x1004=0xC8", "0x1008=0x1100007",
                                                  "0x100C=0x" + std::to_string(c.grabberGeometry)));
        // Nothing was streaming, so changing the format does not stop acquisition.
        EXPECT_EQ(producer().Count("DSStopAcquisition"), 0u) << "nothing was streaming";

        FrameSink sink;
        sink.KeepNext();
        ASSERT_TRUE(device->StartContinuous(&FrameSink::Receive, &sink));
        ASSERT_TRUE(sink.WaitFor(1));
        ASSERT_TRUE(device->StopContinuous());
        // Mono16 uses two bytes per pixel: 320 × 200 × 2 = 128000 bytes.
        EXPECT_EQ(sink.Sizes().front(), 320u * 200u * 2u);
        std::string where;
        // Checks the kept frame's pattern against the geometry the grabber was given, for Port A.
        EXPECT_EQ(PatternMismatches(sink.Kept(), 320, 200, c.grabberGeometry, kPortA, where), 0u) << where;
    }
}

TEST_F(FrameFormat, FeatureTheGrabberRefusesIsNotReported)
{
    TSharedPtr<IDevice> device = OpenStream();
    // Wider than the grabber's widest line: its node map refuses the width.
    EXPECT_TRUE(device->SetFrameSize(5000, 200, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y));
    EXPECT_THAT(RegisterWrites(), ElementsAre("0x1004=0xC8", "0x1008=0x1100007", "0x100C=0x0"));
    unsigned short width = 0, height = 0;
    zeb::SGuid pixelType;
    unsigned int tapGeometry = 0;
    device->GetFrameFormat(width, height, pixelType, tapGeometry);
    EXPECT_EQ(width, 5000) << "the device keeps its format";
}

}  // namespace
}  // namespace devicetest
