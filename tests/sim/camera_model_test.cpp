// The camera behind a port and the frames on that port's stream are one camera: features set
// through the real serial library (GenCP registers, the text camera's commands) shape the
// frames that the real producer delivers in the same process, checked pixel by pixel against
// the test pattern's reference.
#include "GenCPCameraPort.h"

#include "gentl/GenTLHandles.h"
#include "gentl/GenTLLibrary.h"
#include "gtlsim/test_pattern.h"
#include "support/SimProducer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using gencptest::CameraPort;
using support::gencp::BigEndian;
namespace pattern = gtlsim::pattern;

constexpr std::uint32_t kWidth = 96, kHeight = 40;
constexpr std::uint64_t kTestPattern = 0x20014, kExposureTime = 0x20018, kGain = 0x2001C, kWidthRegister = 0x20008,
                        kHeightRegister = 0x2000C, kAcquisitionStart = 0x20020, kAcquisitionStop = 0x20024,
                        kAcquisitionStatus = 0x20028, kDeviceTemperature = 0x20030;

std::string U32(std::uint32_t value) { return BigEndian(value, 4); }

std::string Float(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return U32(bits);
}

// A grabber with a GenCP camera on port "Cam" and a text camera on port "Line", whose 16-bit
// frames of kWidth x kHeight come when the test triggers them.
support::SimConfig Grabber(const support::SimConfig::Settings& more = {})
{
    support::SimConfig::Settings frames = {{"trigger", "manual"},
                                           {"width", std::to_string(kWidth)},
                                           {"height", std::to_string(kHeight)},
                                           {"pixel_format", "Mono16"}};
    support::SimConfig::Settings gencp = frames;
    gencp.emplace_back("camera", "gencp");
    gencp.insert(gencp.end(), more.begin(), more.end());
    support::SimConfig config;
    config.Interface("Grabber").Device("Cam", gencp).Device("Line", frames);
    return config;
}

// The serial library with one port open, and the producer streaming that port's frames.
class CameraModel : public ::testing::Test {
protected:
    void Open(const support::SimConfig& config, std::uint32_t port = 0)
    {
        const std::string device = port == 0 ? "Cam" : "Line";
        name_ = "Grabber " + device;
        camera_ = std::make_unique<CameraPort>(&config, port);
        producer_ = std::make_unique<support::SimProducer>();
        library_ = std::make_unique<zeb::cam::GenTLLibrary>(support::SimProducerWidePath().c_str());
        system_ = library_->OpenSystem();
        interface_ = library_->OpenInterface(system_.Get(), "Grabber");
        device_ = library_->OpenDevice(interface_.Get(), device, DEVICE_ACCESS_EXCLUSIVE);
        stream_ = library_->OpenDataStream(device_.Get(), library_->GetDataStreamID(device_.Get(), 0));
        for (auto& b : buffers_)
            b = library_->AllocAndAnnounceBuffer(stream_.Get(), std::size_t(kWidth) * kHeight * 2, nullptr);
        for (auto b : buffers_)
            library_->QueueBuffer(stream_.Get(), b);
        event_ = library_->RegisterEvent(stream_.Get(), EVENT_NEW_BUFFER);
        library_->StartAcquisition(stream_.Get(), ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
    }

    void TearDown() override
    {
        if (!library_) return;
        library_->StopAcquisition(stream_.Get(), ACQ_STOP_FLAGS_DEFAULT);
        library_->FlushQueue(stream_.Get(), ACQ_QUEUE_ALL_DISCARD);
        library_->UnregisterEvent(stream_.Get(), EVENT_NEW_BUFFER);
        for (auto b : buffers_)
            library_->RevokeBuffer(stream_.Get(), b, nullptr, nullptr);
        stream_ = {};
        device_ = {};
        interface_ = {};
        system_ = {};
        library_.reset();
        EXPECT_EQ(producer_->LeakCount(), 0u) << producer_->LeakReport();
    }

    struct Frame {
        std::uint64_t id = 0;
        std::vector<std::uint16_t> pixels;
    };

    // Triggers one tick of the port and returns the frame it delivered, if any.
    std::optional<Frame> Tick()
    {
        producer_->Trigger(1);
        EVENT_NEW_BUFFER_DATA data{};
        try {
            EXPECT_EQ(library_->GetEventData(event_, &data, sizeof data, 0), sizeof data);
        } catch (const std::runtime_error& e) {
            if (std::string(e.what()) == "GenTL: Timeout") return std::nullopt;  // no frame came
            throw;
        }
        Frame frame;
        std::int32_t type = INFO_DATATYPE_PTR;
        std::uint8_t* base = nullptr;
        std::size_t size = sizeof base;
        library_->GetBufferInfo(stream_.Get(), data.BufferHandle, BUFFER_INFO_BASE, &type, &base, &size);
        type = INFO_DATATYPE_UINT64;
        size = sizeof frame.id;
        library_->GetBufferInfo(stream_.Get(), data.BufferHandle, BUFFER_INFO_FRAMEID, &type, &frame.id, &size);
        frame.pixels.resize(std::size_t(kWidth) * kHeight);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i)
            frame.pixels[i] = std::uint16_t(base[2 * i] | base[2 * i + 1] << 8);
        library_->QueueBuffer(stream_.Get(), data.BufferHandle);
        return frame;
    }

    // Pixels that differ from what the camera is expected to send (the frame counter's pixels
    // aside), the first few named in `where`.
    std::size_t Mismatches(const Frame& frame, const pattern::CameraView& camera, std::string& where) const
    {
        std::size_t count = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                if (y == 0 && x < 4) continue;
                const std::uint32_t expected =
                    pattern::Pixel(kWidth, kHeight, 0, 16, frame.id, name_.c_str(), camera, x, y);
                const std::uint16_t pixel = frame.pixels[std::size_t(y) * kWidth + x];
                if (pixel != expected && ++count <= 5)
                    where += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(pixel) +
                             " not " + std::to_string(expected);
            }
        return count;
    }

    // The mean of the picture outside the overlay's box and the counter, as delivered or as
    // modelled.
    double Mean(const Frame& frame, const pattern::CameraView* model = nullptr) const
    {
        const pattern::Overlay overlay(kWidth, kHeight, 0, frame.id, name_.c_str());
        double sum = 0;
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                if (overlay.Contains(x, y) || (y == 0 && x < 4)) continue;
                sum += model ? pattern::Pixel(kWidth, kHeight, 0, 16, frame.id, name_.c_str(), *model, x, y)
                             : frame.pixels[std::size_t(y) * kWidth + x];
                ++n;
            }
        return sum / double(n);
    }

    std::string name_;
    std::unique_ptr<CameraPort> camera_;
    std::unique_ptr<support::SimProducer> producer_;
    std::unique_ptr<zeb::cam::GenTLLibrary> library_;
    zeb::cam::GenTLSystemHandle system_;
    zeb::cam::GenTLInterfaceHandle interface_;
    zeb::cam::GenTLDeviceHandle device_;
    zeb::cam::GenTLStreamHandle stream_;
    std::array<BUFFER_HANDLE, 4> buffers_{};
    EVENT_HANDLE event_ = nullptr;
};

TEST_F(CameraModel, GainOverGenCPScalesTheNextFramesAsASensorWould)
{
    Open(Grabber());
    auto before = Tick();
    ASSERT_TRUE(before);
    std::string where;
    EXPECT_EQ(Mismatches(*before, {}, where), 0u) << where;

    // +6 dB is twice the amplitude: the mean nearly doubles, less what clips at full scale.
    ASSERT_EQ(camera_->Write(kGain, Float(6.0f)).status, 0);
    auto after = Tick();
    ASSERT_TRUE(after);
    pattern::CameraView brighter;
    brighter.brightness = std::pow(10.0, 6.0 / 20);
    EXPECT_EQ(Mismatches(*after, brighter, where), 0u) << where;
    EXPECT_DOUBLE_EQ(Mean(*after), Mean(*after, &brighter));
    EXPECT_GT(Mean(*after), 1.5 * Mean(*before));

    // Exposure is linear: a fifth of the reference exposure with the gain makes 0.4 of it.
    ASSERT_EQ(camera_->Write(kExposureTime, Float(1000.0f)).status, 0);
    auto darker = Tick();
    ASSERT_TRUE(darker);
    pattern::CameraView dim;
    dim.brightness = std::pow(10.0, 6.0 / 20) / 5;
    EXPECT_EQ(Mismatches(*darker, dim, where), 0u) << where;
}

TEST_F(CameraModel, StoppedCameraDeliversNoFrameUntilStarted)
{
    Open(Grabber());
    EXPECT_EQ(camera_->Value(kAcquisitionStatus), 1u) << "a Camera Link camera runs from power-up";
    ASSERT_TRUE(Tick());

    ASSERT_EQ(camera_->Write(kAcquisitionStop, U32(1)).status, 0);
    EXPECT_EQ(camera_->Value(kAcquisitionStatus), 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Tick()) << "tick " << i;

    ASSERT_EQ(camera_->Write(kAcquisitionStart, U32(1)).status, 0);
    auto frame = Tick();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->id, 2u) << "the ticks of a stopped camera make no frame";
}

TEST_F(CameraModel, FeaturesShapeThePicture)
{
    struct Case {
        const char* name;
        std::uint64_t address;
        std::uint32_t value;
        pattern::CameraView expected;  // what the camera sends afterwards
    };
    // Each write adds to the ones before it.
    const Case cases[] = {
        {"horizontal ramp", kTestPattern, 1, {1, 2048, 1088, 1}},
        {"vertical ramp", kTestPattern, 2, {2, 2048, 1088, 1}},
        {"diagonal ramp", kTestPattern, 3, {3, 2048, 1088, 1}},
        {"narrower than the grabber: black on the right", kWidthRegister, 64, {3, 64, 1088, 1}},
        {"shorter: the frame ends early, black below", kHeightRegister, 24, {3, 64, 24, 1}},
        {"the scene again", kTestPattern, 0, {0, 64, 24, 1}},
    };
    Open(Grabber());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(camera_->Write(c.address, U32(c.value)).status, 0);
        auto frame = Tick();
        ASSERT_TRUE(frame);
        std::string where;
        EXPECT_EQ(Mismatches(*frame, c.expected, where), 0u) << where;
    }
}

TEST_F(CameraModel, FeaturesAtPowerUpComeFromTheConfiguration)
{
    Open(Grabber({{"gencp_test_pattern", "1"}, {"gencp_width", "48"}, {"gencp_gain", "12"}}));
    auto frame = Tick();
    ASSERT_TRUE(frame);
    std::string where;
    EXPECT_EQ(Mismatches(*frame, {1, 48, 1088, std::pow(10.0, 12.0 / 20)}, where), 0u) << where;
}

TEST_F(CameraModel, TextCameraBrightnessAndPatternShapeThePicture)
{
    Open(Grabber(), 1);
    auto command = [&](const std::string& text) {
        camera_->Send(text + "\r");
        return camera_->Drain();
    };
    EXPECT_EQ(command("brightness?"), "100\r\n");
    EXPECT_EQ(command("brightness=250"), "OK\r\n");
    EXPECT_EQ(command("pattern=2"), "OK\r\n");
    EXPECT_EQ(command("pattern?"), "2\r\n");
    EXPECT_EQ(command("brightness=0"), "ERR brightness must be from 1 to 400\r\n");
    EXPECT_EQ(command("pattern=4"), "ERR pattern must be from 0 to 3\r\n");
    auto frame = Tick();
    ASSERT_TRUE(frame);
    std::string where;
    EXPECT_EQ(Mismatches(*frame, {2, 0, 0, 2.5}, where), 0u) << where;
}

TEST_F(CameraModel, TemperatureWarmsWhileAcquiringAndCoolsWhenStopped)
{
    Open(Grabber());
    auto temperature = [&] {
        std::uint32_t bits = static_cast<std::uint32_t>(camera_->Value(kDeviceTemperature));
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    // The real time that passes while the test runs warms it a little more (0.01 C/s at most).
    EXPECT_NEAR(temperature(), 41.5, 0.15);
    // Toward 41.5 + 6 with a time constant of a minute: 1 - 1/e of the way after one.
    camera_->sim().AdvanceClock(60000);
    EXPECT_NEAR(temperature(), 45.3, 0.15);
    ASSERT_EQ(camera_->Write(kAcquisitionStop, U32(1)).status, 0);
    camera_->sim().AdvanceClock(60000);
    EXPECT_NEAR(temperature(), 42.9, 0.15);
}

}  // namespace
