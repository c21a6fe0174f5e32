#include "frames/FrameSlot.h"

#include <algorithm>
#include <cstring>

namespace camhost::frames {

void FrameSlot::Reserve(std::size_t capacity)
{
    for (Buffer& b : buffers_) {
        if (b.bytes.size() < capacity) {
            b.bytes.assign(capacity, 0);  // touched now, so the first frames pay no page faults
        }
        b.filled = false;
        b.size = 0;
    }
    capacity_ = std::max(capacity, capacity_);
    writing_ = 0;
    published_.store(1, std::memory_order_relaxed);
    reading_ = 2;
    cut_.store(0, std::memory_order_relaxed);
}

void FrameSlot::Put(const void* data, std::size_t size, std::uint64_t number) noexcept
{
    Buffer& b = buffers_[writing_];
    if (size > capacity_) {
        cut_.fetch_add(1, std::memory_order_relaxed);
        size = capacity_;
    }
    if (size != 0) std::memcpy(b.bytes.data(), data, size);
    b.size = size;
    b.number = number;
    b.arrived = Clock::now();
    b.filled = true;
    // Release: the reader that takes this index sees the bytes; acquire: the buffer handed
    // back was released by the reader's own exchange.
    writing_ = published_.exchange(writing_ | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

bool FrameSlot::Take(Frame& out)
{
    if ((published_.load(std::memory_order_relaxed) & kFresh) != 0)
        reading_ = published_.exchange(reading_, std::memory_order_acq_rel) & ~kFresh;
    const Buffer& b = buffers_[reading_];
    if (!b.filled) return false;
    out.data = b.bytes.data();
    out.size = b.size;
    out.number = b.number;
    out.arrived = b.arrived;
    return true;
}

}  // namespace camhost::frames
