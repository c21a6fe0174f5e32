/*
 * Turns one camera's 16-bit frames into what the web server sends. OnFrame, on the device's
 * thread, puts each frame into the slot with its number, records its size and then publishes the
 * count; Newest, Snapshot and Statistics run on server threads and read from there. Newest thins a
 * wide frame, counts its levels, maps it through a window to 8 bits and compresses it to JPEG,
 * keeping the result so that later requests can reuse it. Snapshot encodes the full frame as a
 * 16-bit PNG, and Statistics drains the recorder into a 60-second window.
 */
#include "view/FrameFeed.h"

#include "pictures/Pictures.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

namespace camhost::view {

namespace {

// JPEG quality for the live picture, on turbojpeg's 1 to 100 scale.
constexpr int kJpegQuality = 85;
// Pictures wider than this are shown at a whole fraction of their size.
constexpr std::uint32_t kShownWidth = 720;

// Two absent windows match, and an absent window never matches a set one; set windows match on
// equal low and high. An automatic window is kept as absent, so it does not match an explicit
// window with the same numbers.
bool SameWindow(const std::optional<frames::Window>& a, const std::optional<frames::Window>& b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->low == b->low && a->high == b->high);
}

}  // namespace

// tjInitCompress gives null on failure; Newest then returns no picture instead of calling the
// encoder.
FrameFeed::FrameFeed() : encoder_(tjInitCompress()) {}

FrameFeed::~FrameFeed()
{
    if (encoder_ != nullptr) tjDestroy(encoder_);
}

void FrameFeed::Prepare(std::uint32_t width, std::uint32_t height)
{
    {
        std::lock_guard<std::mutex> lock(reader_);
        // Two bytes a pixel, so 640 x 480 reserves 614400 bytes; dropping last_ keeps a picture of
        // the old format from being served.
        slot_.Reserve(std::size_t(width) * height * 2);
        width_ = width;
        height_ = height;
        last_.reset();
    }
    // The statistics restart but count_ is left as it is, so frame numbers keep rising across runs
    // and a new frame never shares a number with a cached picture.
    std::lock_guard<std::mutex> lock(statistics_);
    recorder_.Reset();
    window_.Clear();
}

bool FrameFeed::OnFrame(void* context, const void* data, unsigned int size)
{
    FrameFeed& feed = *static_cast<FrameFeed*>(context);
    // Only this callback writes count_, so a relaxed read is enough; frame numbers start at 1.
    const std::uint64_t n = feed.count_.load(std::memory_order_relaxed) + 1;
    feed.slot_.Put(data, size, n);
    feed.recorder_.Record(n, size);
    // The release store comes after the frame is put and recorded, so a reader whose acquire load
    // in frames() sees n reads it only after frame n was handled.
    feed.count_.store(n, std::memory_order_release);
    return true;
}

std::shared_ptr<const Picture> FrameFeed::Newest(std::optional<frames::Window> window)
{
    // Read before waiting for the lock: the number that was newest when the request came in.
    const std::uint64_t asked = frames();
    std::lock_guard<std::mutex> lock(reader_);
    // A picture made while this request waited, of the newest frame at the time of asking or
    // a later one, serves it too: two browsers share one encoding.
    if (last_ && last_->number >= asked && SameWindow(lastAsked_, window)) return last_;
    frames::FrameSlot::Frame frame;
    // Take fails while no frame has come; width_ 0 means Prepare has not run.
    if (!slot_.Take(frame) || width_ == 0) return nullptr;
    if (last_ && last_->number == frame.number && SameWindow(lastAsked_, window)) return last_;
    // A short frame shows its whole lines only.
    const std::uint32_t lines = std::min<std::uint32_t>(height_, std::uint32_t(frame.size / (2 * width_)));
    if (lines == 0 || encoder_ == nullptr) return nullptr;
    // Every step-th pixel of every step-th line, so that the picture fits a tile.
    const std::uint32_t step = (width_ + kShownWidth - 1) / kShownWidth;
    // Rounded up to keep the last partial step: 1920 x 1080 at step 3 gives 640 x 360, and a width
    // of 721 at step 2 gives 361.
    const std::uint32_t width = (width_ + step - 1) / step, height = (lines + step - 1) / step;
    const std::size_t count = std::size_t(width) * height;
    const std::uint8_t* pixels = frame.data;
    if (step > 1) {
        shown_.resize(count * 2);
        std::uint8_t* to = shown_.data();
        for (std::uint32_t y = 0; y < lines; y += step) {
            const std::uint8_t* row = frame.data + std::size_t(y) * width_ * 2;
            for (std::uint32_t x = 0; x < width_; x += step, to += 2)
                std::memcpy(to, row + std::size_t(x) * 2, 2);
        }
        pixels = shown_.data();
    }
    auto picture = std::make_shared<Picture>();
    picture->number = frame.number;
    picture->width = width;
    picture->height = height;
    // Levels, and so the automatic window and histogram, come from the shown pixels, not from the
    // whole frame.
    levels_.Count(pixels, count);
    picture->histogram = levels_.Bins();
    picture->window = window ? *window : levels_.Automatic();
    frames::ToEightBit(pixels, count, picture->window, eightBit_);
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    // Pitch 0 lets turbojpeg take a row as width one-byte pixels. turbojpeg allocates the output,
    // which tjFree releases on both the failure and the success path.
    if (tjCompress2(encoder_, eightBit_.data(), int(width), 0, int(height), TJPF_GRAY, &jpeg, &jpegSize, TJSAMP_GRAY,
                    kJpegQuality, TJFLAG_FASTDCT) != 0) {
        tjFree(jpeg);
        return nullptr;
    }
    picture->jpeg.assign(jpeg, jpeg + jpegSize);
    tjFree(jpeg);
    // Cached with the window as asked (absent for automatic), for the two checks above.
    last_ = picture;
    lastAsked_ = window;
    return picture;
}

bool FrameFeed::Snapshot(std::vector<std::uint8_t>& png, std::uint64_t& number, std::uint32_t& width,
                         std::uint32_t& height)
{
    std::lock_guard<std::mutex> lock(reader_);
    frames::FrameSlot::Frame frame;
    if (!slot_.Take(frame) || width_ == 0) return false;
    width = width_;
    // Whole lines as in Newest, but at full width with no thinning.
    height = std::min<std::uint32_t>(height_, std::uint32_t(frame.size / (2 * width_)));
    number = frame.number;
    // A frame shorter than one line gives false.
    return height != 0 && pictures::EncodePng(frame.data, width, height, 16, png);
}

FeedStatistics FrameFeed::Statistics()
{
    FeedStatistics s;
    // Read without a lock, so the picture and statistics taken after it may already be of later
    // frames.
    s.frames = frames();
    {
        std::lock_guard<std::mutex> lock(reader_);
        // Copied under reader_, which is released before statistics_ is taken, so the two locks
        // are never held together.
        s.shown = last_;
    }
    std::lock_guard<std::mutex> lock(statistics_);
    // Moves what the callback recorded since the last call into the 60-second window.
    window_.DrainFrom(recorder_);
    // A camera that has sent nothing for a second has no current rate.
    if (!window_.events().empty() && frames::Clock::now() - window_.events().back().arrived < std::chrono::seconds(1))
        s.recent = window_.RecentRate(std::chrono::seconds(1));
    s.throughput = window_.Throughput();
    if (!window_.events().empty())
        s.throughputEnd =
            std::chrono::duration<double>(frames::Clock::now() - window_.events().front().arrived).count();
    s.intervalsMs = window_.IntervalsMs();
    s.intervals = window_.Intervals();
    return s;
}

}  // namespace camhost::view
