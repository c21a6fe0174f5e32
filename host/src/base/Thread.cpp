/*
 * Wraps std::thread and std::recursive_mutex behind heap-allocated Impl structs. A CThread runs
 * one routine at a time and stores its int result in Impl. Its destructor joins, so the result is
 * complete after Join or destruction. CCriticalSection locks recursively, and CAutoCriticalSection
 * holds one for the lifetime of a scope.
 */
#include "zeb/Thread.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

namespace zeb {

struct CThread::Impl {
    std::thread thread;
    int exitCode = 0;
};

CThread::CThread() : impl_(new Impl) {}

CThread::~CThread()
{
    Join();
    delete impl_;
}

bool CThread::Create(Routine routine, void* argument)
{
    // Refuses a second start until the previous thread has been joined, and refuses a null
    // routine.
    if (!routine || impl_->thread.joinable()) return false;
    impl_->exitCode = 0;
    try {
        Impl* impl = impl_;
        impl_->thread = std::thread([impl, routine, argument] { impl->exitCode = routine(argument); });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool CThread::joinable() const { return impl_->thread.joinable(); }

void CThread::Join()
{
    // Skipped when called on the thread itself, where std::thread::join would throw instead of
    // waiting.
    if (impl_->thread.joinable() && impl_->thread.get_id() != std::this_thread::get_id()) impl_->thread.join();
}

int CThread::exitCode() const { return impl_->exitCode; }

void CThread::Sleep(unsigned int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

struct CCriticalSection::Impl {
    std::recursive_mutex mutex;
};

CCriticalSection::CCriticalSection() : impl_(new Impl) {}

CCriticalSection::~CCriticalSection() { delete impl_; }

void CCriticalSection::Lock() { impl_->mutex.lock(); }

bool CCriticalSection::TryLock() { return impl_->mutex.try_lock(); }

void CCriticalSection::Unlock() { impl_->mutex.unlock(); }

CAutoCriticalSection::CAutoCriticalSection(CCriticalSection* section) : section_(section)
{
    if (section_) section_->Lock();
}

CAutoCriticalSection::~CAutoCriticalSection()
{
    if (section_) section_->Unlock();
}

}  // namespace zeb
