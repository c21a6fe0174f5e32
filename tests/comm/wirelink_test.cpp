/*
 * Exercises the comm library's registry of controls. Each control has an id, write/read/flush
 * callbacks and an owner parameter, and commWrite, commRead and commFlush forward to those
 * callbacks. The tests check that callback statuses and counts pass through unchanged and that
 * unknown ids, missing callbacks and null arguments get the library's own statuses. They also
 * check that ids are never handed out twice and that a per-control lock keeps one thread's
 * write-then-read exchange whole while other controls run freely. Event and Wire let threads
 * signal each other and record the order in which transfers reached a control. Close is shown to
 * wait for the thread holding the lock.
 */
#include "zeb/comm/Wirelink.h"

#include "support/ScriptedControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using support::ScriptedControl;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Long enough for a thread that should wait to have overtaken, were it free to.
constexpr auto kWouldHaveRun = 100ms;
// A bound on waits that must end; reaching it is a failure, not a pace.
constexpr auto kMustEnd = 10s;

// A one-shot signal between threads.
class Event {
public:
    // The flag is set under the mutex before notifying, so a waiter that checks the predicate
    // cannot miss the signal.
    void Set()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
        cv_.notify_all();
    }
    // Returns false only if the bound passes unset. Because the flag is never cleared, any Wait
    // after Set returns true at once.
    bool Wait(std::chrono::milliseconds bound = std::chrono::duration_cast<std::chrono::milliseconds>(kMustEnd))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, bound, [&] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

// The statuses include values such as 0xFFFFFFFF and 0x12345, which shows the library returns a
// callback's status without filtering it.
TEST(Wirelink, CallbackStatusesAndCountsPassThroughUnchanged)
{
    ScriptedControl control;
    const unsigned int statuses[] = {0, 4, 6, 7, 0xFFFFFFFFu, 0x12345u};
    for (unsigned int status : statuses) {
        SCOPED_TRACE(status);
        const void* sent = nullptr;
        unsigned int asked = 0;
        control.write = [&](const void* data, unsigned int* count) {
            sent = data;
            asked = *count;
            *count = 2;
            return status;
        };
        control.read = [&](void* data, unsigned int* count) {
            static_cast<char*>(data)[0] = 'A';
            asked = *count;
            *count = 1;
            return status;
        };
        control.flush = [&] { return status; };

        const char request[] = "id?\r";
        unsigned int count = 4;
        EXPECT_EQ(commWrite(control.id, request, &count), status);
        // The callback receives the caller's own buffer address, not a copy of its bytes.
        EXPECT_EQ(sent, request);
        EXPECT_EQ(asked, 4u);
        // The count the callback writes back (2 of the 4 asked for) is what the caller sees.
        EXPECT_EQ(count, 2u);

        char reply[8] = {};
        count = sizeof reply;
        EXPECT_EQ(commRead(control.id, reply, &count), status);
        EXPECT_EQ(asked, sizeof reply);
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(reply[0], 'A');

        EXPECT_EQ(commFlush(control.id), status);
    }
}

TEST(Wirelink, OwnStatusesForUnknownControlsMissingCallbacksAndBadArguments)
{
    unsigned int closed = 0xFFFFFFFFu;
    ASSERT_EQ(commCreateControl(0, &closed), 0u);
    ASSERT_EQ(commCloseControl(closed), 0u);
    unsigned int bare = 0xFFFFFFFFu;
    ASSERT_EQ(commCreateControl(0, &bare), 0u);

    char byte = 0;
    unsigned int one = 1;
    void* param = nullptr;
    auto write = [](unsigned int, const void*, unsigned int*) { return 0u; };
    auto read = [](unsigned int, void*, unsigned int*) { return 0u; };
    auto flush = [](unsigned int, void*, unsigned int*) { return 0u; };
    // Every call of the library on an id, with its status.
    auto calls = [&](unsigned int id) {
        // A braced list evaluates its elements left to right, so the calls run in the order
        // listed, with commCloseControl last.
        return std::vector<unsigned int>{commSetDeviceID(id, id),
                                         commSetControlParam(id, &byte),
                                         commGetControlParam(id, &param),
                                         commWriteControlFunction(id, write),
                                         commReadControlFunction(id, read),
                                         commFlushControlFunction(id, flush),
                                         commWrite(id, &byte, &one),
                                         commRead(id, &byte, &one),
                                         commFlush(id),
                                         commLockControl(id),
                                         commUnlockControl(id),
                                         commCloseControl(id)};
    };
    // An id that was closed, 0, 0xFFFFFFFF and an id well past bare must all be unknown to every
    // call, close included.
    for (unsigned int id : {closed, 0u, 0xFFFFFFFFu, bare + 1000}) {
        SCOPED_TRACE(id);
        for (unsigned int status : calls(id))
            EXPECT_EQ(status, kCommUnknownControl);
    }
    // The failed commGetControlParam calls left the output untouched.
    EXPECT_EQ(param, nullptr);

    // bare exists but has no callbacks, which gives a status separate from an unknown id.
    EXPECT_EQ(commWrite(bare, &byte, &one), kCommNoFunction);
    EXPECT_EQ(commRead(bare, &byte, &one), kCommNoFunction);
    EXPECT_EQ(commFlush(bare), kCommNoFunction);

    EXPECT_EQ(commCreateControl(0, nullptr), kCommInvalidArgument);
    EXPECT_EQ(commGetControlParam(bare, nullptr), kCommInvalidArgument);
    EXPECT_EQ(commWrite(bare, &byte, nullptr), kCommInvalidArgument);
    EXPECT_EQ(commRead(bare, nullptr, &one), kCommInvalidArgument);

    // An unlock without a lock fails. The lock belongs to the locking thread: another thread's
    // unlock gets kCommNotLocked, while the owner's unlock succeeds.
    EXPECT_EQ(commUnlockControl(bare), kCommNotLocked);
    ASSERT_EQ(commLockControl(bare), 0u);
    std::async(std::launch::async, [&] { EXPECT_EQ(commUnlockControl(bare), kCommNotLocked); }).get();
    EXPECT_EQ(commUnlockControl(bare), 0u);
    EXPECT_EQ(commCloseControl(bare), 0u);
}

// Of the 200 creates, every third (67 ids) stays open and the other 133 are closed at once. No id
// may repeat, even when it follows a close.
TEST(Wirelink, IdsAreNeverReusedAlsoAfterClose)
{
    std::set<unsigned int> seen;
    std::vector<unsigned int> open;
    for (int i = 0; i < 200; ++i) {
        unsigned int id = 0xFFFFFFFFu;
        ASSERT_EQ(commCreateControl(7, &id), 0u);
        EXPECT_NE(id, 0xFFFFFFFFu);
        EXPECT_TRUE(seen.insert(id).second) << "id " << id << " given twice";
        if (i % 3 == 0)
            open.push_back(id);
        else
            EXPECT_EQ(commCloseControl(id), 0u);
    }
    for (unsigned int id : open)
        EXPECT_EQ(commCloseControl(id), 0u);
}

TEST(Wirelink, ControlParamStaysUntouchedWhenNoneWasSet)
{
    unsigned int id = 0xFFFFFFFFu;
    ASSERT_EQ(commCreateControl(0, &id), 0u);
    int sentinel = 0;
    void* param = &sentinel;
    // With no parameter ever set, the call succeeds and leaves `param` pointing at the sentinel.
    EXPECT_EQ(commGetControlParam(id, &param), 0u);
    EXPECT_EQ(param, &sentinel);

    int owner = 0;
    ASSERT_EQ(commSetControlParam(id, &owner), 0u);
    EXPECT_EQ(commGetControlParam(id, &param), 0u);
    EXPECT_EQ(param, &owner);
    // A null parameter is a parameter.
    ASSERT_EQ(commSetControlParam(id, nullptr), 0u);
    EXPECT_EQ(commGetControlParam(id, &param), 0u);
    EXPECT_EQ(param, nullptr);
    commCloseControl(id);
}

// What passed through a control, one entry per transfer: who and what.
class Wire {
public:
    // Notifies under the lock so that a thread in GrowsBeyond wakes as soon as the entry lands.
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(entry);
        changed_.notify_all();
    }
    // Waits a while for an entry beyond `count`; true when one came.
    bool GrowsBeyond(std::size_t count, std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return entries_.size() > count; });
    }
    // Returns a copy taken under the lock, so callers can inspect it while other threads keep
    // adding.
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    std::size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// The main thread holds the lock across its write and read. The terminal thread writes without the
// lock, so its write must wait for the unlock. Otherwise "write line" would appear before "read".
TEST(Wirelink, ExchangeUnderLockIsNotInterleavedByAnotherThread)
{
    ScriptedControl control;
    Wire wire;
    control.write = [&](const void* data, unsigned int* count) {
        wire.Add("write " + std::string(static_cast<const char*>(data), *count));
        return 0u;
    };
    // The answer takes a while: long enough for another thread's write to slip in, were it
    // not held off.
    control.read = [&](void*, unsigned int* count) {
        // Waits up to kWouldHaveRun for any new entry. With the lock working, none comes and the
        // wait simply times out.
        wire.GrowsBeyond(wire.Size(), kWouldHaveRun);
        wire.Add("read");
        *count = 0;
        return 0u;
    };

    Event requestSent;
    std::thread terminal([&] {
        // Starts only after the request is written, so its write is attempted while the lock is
        // held.
        ASSERT_TRUE(requestSent.Wait());
        unsigned int count = 4;
        EXPECT_EQ(commWrite(control.id, "line", &count), 0u);
    });
    ASSERT_EQ(commLockControl(control.id), 0u);
    unsigned int count = 7;
    EXPECT_EQ(commWrite(control.id, "request", &count), 0u);
    requestSent.Set();
    count = 0;
    EXPECT_EQ(commRead(control.id, nullptr, &count), 0u);
    EXPECT_EQ(commUnlockControl(control.id), 0u);
    terminal.join();
    EXPECT_THAT(wire.Entries(), ElementsAre("write request", "read", "write line"));
}

// Threads a and b each do a locked write-then-read every round, giving two entries per round; c
// writes once per round without the lock. Over 300 rounds that makes 2·2·300 + 300 = 1500 entries.
// Every "a" or "b" must be followed directly by its "answer", with no "c" between them.
TEST(Wirelink, ExchangesOfManyThreadsStayWhole)
{
    ScriptedControl control;
    Wire wire;
    control.write = [&](const void* data, unsigned int* count) {
        wire.Add(std::string(static_cast<const char*>(data), *count));
        std::this_thread::yield();
        return 0u;
    };
    control.read = [&](void*, unsigned int* count) {
        std::this_thread::yield();
        wire.Add("answer");
        *count = 0;
        return 0u;
    };
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    for (char who : {'a', 'b', 'c'}) {
        threads.emplace_back([&, who] {
            const std::string request(1, who);
            for (int i = 0; i < kRounds; ++i) {
                unsigned int count = 1;
                // A lockless write must still wait for a thread that holds the lock, which is why
                // no "c" can fall inside an exchange.
                if (who == 'c') {  // a terminal that writes without holding the control
                    commWrite(control.id, "c", &count);
                    continue;
                }
                commLockControl(control.id);
                commWrite(control.id, request.data(), &count);
                count = 0;
                commRead(control.id, nullptr, &count);
                commUnlockControl(control.id);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    const auto entries = wire.Entries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(5 * kRounds));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == "a" || entries[i] == "b") {
            ASSERT_LT(i + 1, entries.size());
            ASSERT_EQ(entries[i + 1], "answer") << "request " << entries[i] << " at " << i << " was interleaved";
        }
    }
}

// busy's write blocks inside its callback until released. Meanwhile a write on the other control
// must finish within kMustEnd.
TEST(Wirelink, ControlsDoNotWaitForEachOther)
{
    ScriptedControl busy;
    ScriptedControl other;
    Event inTransfer;
    Event release;
    busy.write = [&](const void*, unsigned int*) {
        inTransfer.Set();
        release.Wait();
        return 0u;
    };
    other.write = [](const void*, unsigned int*) { return 0u; };

    std::thread holder([&] {
        unsigned int count = 0;
        commWrite(busy.id, nullptr, &count);
    });
    ASSERT_TRUE(inTransfer.Wait());
    auto write = std::async(std::launch::async, [&] {
        unsigned int count = 0;
        return commWrite(other.id, nullptr, &count);
    });
    const bool done = write.wait_for(kMustEnd) == std::future_status::ready;
    // Releases the holder before checking `done`, so the thread can be joined even when the check
    // fails. Without the join, leaving the test would destroy a joinable thread.
    release.Set();
    holder.join();
    ASSERT_TRUE(done) << "a transfer on one control waited for another control";
    EXPECT_EQ(write.get(), 0u);
}

// A close from another thread blocks while the lock is held. The holder can still transfer and
// unlock; only then does the close finish and the id become unknown.
TEST(Wirelink, CloseWaitsForTheHolderWhoseUnlockStillWorks)
{
    ScriptedControl control;
    control.write = [](const void*, unsigned int*) { return 0u; };
    const unsigned int id = control.id;

    ASSERT_EQ(commLockControl(id), 0u);
    auto close = std::async(std::launch::async, [id] { return commCloseControl(id); });
    EXPECT_EQ(close.wait_for(kWouldHaveRun), std::future_status::timeout) << "closed under the holder";
    unsigned int count = 0;
    EXPECT_EQ(commWrite(id, nullptr, &count), 0u);  // the holder's exchange goes on
    EXPECT_EQ(commUnlockControl(id), 0u);
    ASSERT_EQ(close.wait_for(kMustEnd), std::future_status::ready);
    EXPECT_EQ(close.get(), 0u);
    EXPECT_EQ(commWrite(id, nullptr, &count), kCommUnknownControl);

    // A thread that closes a control it holds: its transfers fail, its unlock succeeds once.
    ScriptedControl own;
    own.write = control.write;
    ASSERT_EQ(commLockControl(own.id), 0u);
    ASSERT_EQ(commLockControl(own.id), 0u);
    EXPECT_EQ(commCloseControl(own.id), 0u);
    EXPECT_EQ(commWrite(own.id, nullptr, &count), kCommUnknownControl);
    EXPECT_EQ(commLockControl(own.id), kCommUnknownControl);
    EXPECT_EQ(commUnlockControl(own.id), 0u);
    EXPECT_EQ(commUnlockControl(own.id), 0u);
    EXPECT_EQ(commUnlockControl(own.id), kCommUnknownControl);
}

}  // namespace
