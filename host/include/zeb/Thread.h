// The host's thread and lock types.
#pragma once

namespace zeb {

class CThread {
public:
    using Routine = int (*)(void* argument);

    CThread();
    // A thread still running is joined.
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts `routine(argument)` on a new thread. False when a thread is already
    // attached (joinable) or the thread cannot be started.
    bool Create(Routine routine, void* argument);
    // True from a successful Create until Join.
    bool joinable() const;
    // Waits for the thread to end; nothing when none is attached. Not from the thread
    // itself.
    void Join();
    // The routine's result after Join (0 before).
    int exitCode() const;

    static void Sleep(unsigned int milliseconds);

private:
    struct Impl;
    Impl* impl_;
};

// A recursive lock, like the Windows critical section.
class CCriticalSection {
public:
    CCriticalSection();
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock();
    bool TryLock();
    void Unlock();

private:
    struct Impl;
    Impl* impl_;
};

// Holds a critical section for its lifetime; a null section is ignored.
class CAutoCriticalSection {
public:
    explicit CAutoCriticalSection(CCriticalSection* section);
    ~CAutoCriticalSection();
    CAutoCriticalSection(const CAutoCriticalSection&) = delete;
    CAutoCriticalSection& operator=(const CAutoCriticalSection&) = delete;

private:
    CCriticalSection* section_;
};

}  // namespace zeb
