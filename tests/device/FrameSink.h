// The host's end of a frame stream in tests: a FrameCallback whose context is a FrameSink. It
// counts the frames, remembers each one's size, its frame number (the simulated grabber's
// first eight bytes) and the thread it came on, keeps a copy of a frame on request, and lets
// the test wait for a count on a condition variable (bounded, so that a stream that stops
// delivering fails the test instead of hanging it).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace devicetest {

class FrameSink {
public:
    // The FrameCallback; `context` is the sink.
    static bool Receive(void* context, const void* data, unsigned int size)
    {
        static_cast<FrameSink*>(context)->Take(static_cast<const std::uint8_t*>(data), size);
        return true;
    }

    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sizes_.size();
    }
    // Waits until `count` frames have arrived in all.
    bool WaitFor(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, bound, [&] { return sizes_.size() >= count; });
    }
    std::vector<unsigned int> Sizes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sizes_;
    }
    std::vector<std::uint64_t> Numbers() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return numbers_;
    }
    // Whether every frame came on one thread other than the caller's.
    bool OnOneOtherThread() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& id : threads_)
            if (id != threads_.front() || id == std::this_thread::get_id()) return false;
        return true;
    }
    // The next frame is copied (inside the callback, as a host must).
    void KeepNext()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        keepNext_ = true;
        kept_.clear();
    }
    std::vector<std::uint8_t> Kept() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return kept_;
    }
    // Runs on the grab thread after each frame is counted, outside the sink's lock.
    void OnFrame(std::function<void()> action)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        onFrame_ = std::move(action);
    }

private:
    void Take(const std::uint8_t* data, unsigned int size)
    {
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::uint64_t number = 0;
            if (size >= 8) std::memcpy(&number, data, 8);
            sizes_.push_back(size);
            numbers_.push_back(number);
            threads_.push_back(std::this_thread::get_id());
            if (keepNext_) {
                kept_.assign(data, data + size);
                keepNext_ = false;
            }
            action = onFrame_;
            arrived_.notify_all();
        }
        if (action) action();
    }

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<unsigned int> sizes_;
    std::vector<std::uint64_t> numbers_;
    std::vector<std::thread::id> threads_;
    bool keepNext_ = false;
    std::vector<std::uint8_t> kept_;
    std::function<void()> onFrame_;
};

}  // namespace devicetest
