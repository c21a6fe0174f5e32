// Helpers for handing frames between the frame thread and the consumer's threads quickly:
// handing a frame from one thread to another costs two context switches when the receiver
// sleeps; when the sender is about to deliver, a short spin is far cheaper.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

namespace gtlsim {

// Tells the processor that this is a spin-wait loop.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Takes a lock that others hold only briefly: tries for a moment before blocking, since a
// blocked thread costs a sleep and a wake. For the stream lock on the frame path.
inline void Relock(std::unique_lock<std::mutex>& lock)
{
    for (int i = 0; i < 256; ++i) {
        if (lock.try_lock()) return;
        CpuRelax();
    }
    lock.lock();
}
inline std::unique_lock<std::mutex> HoldBriefly(std::mutex& mutex)
{
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    Relock(lock);
    return lock;
}

// Spins until the predicate holds or the budget is spent.
template <class Predicate>
bool SpinFor(Predicate&& ready, std::chrono::microseconds budget = std::chrono::microseconds(50))
{
    // Yielding between short looks: on a busy machine the thread we wait for may need this
    // very processor, and a yield hands it over without a sleep.
    const auto end = std::chrono::steady_clock::now() + budget;
    do {
        for (int i = 0; i < 8; ++i) {
            if (ready()) return true;
            CpuRelax();
        }
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < end);
    return ready();
}

}  // namespace gtlsim
