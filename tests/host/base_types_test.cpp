// The base library's types where a plug-in depends on their exact behaviour.
#include "support/LogCapture.h"

#include "zeb/zeb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using zeb::CString;
using zeb::CVariant;
using zeb::TSharedPtr;

// Test object that bumps a caller-owned counter in its destructor, so a test can see exactly when
// and how often an owner destroyed it; the destructor is virtual, so deleting through a Tracked
// pointer still runs the whole chain for a child.
struct Tracked {
    explicit Tracked(int* deaths) : deaths_(deaths) {}
    virtual ~Tracked() { ++*deaths_; }
    int* deaths_;
};

// Derived type, used to show that deletion through a base pointer reaches the child and that a
// shared pointer can be cast back down.
struct TrackedChild : Tracked {
    using Tracked::Tracked;
};

// Holds the last pointer given to RecordingDeleter; it starts null, so a test can tell whether the
// deleter has run at all.
Tracked* gDeleterSaw = nullptr;
// Deleter that only records its argument and never destroys the object, so the object's own scope
// end is what counts its death.
void RecordingDeleter(Tracked* object) { gDeleterSaw = object; }

TEST(SharedPtr, LastReleaseAppliesTheDeleterWord)
{
    // One counter serves all three blocks, so the expectations are cumulative: 1 after the first
    // block, 2 once `kept` leaves scope, and still 2 inside the last block because
    // RecordingDeleter destroys nothing and `handed` is alive there.
    int deaths = 0;
    {
        // Null deleter: deleted through the virtual destructor, once, on the last release.
        TSharedPtr<Tracked> a(new TrackedChild(&deaths));
        // The copy shares one reference count, so resetting `a` leaves one owner and must not
        // delete yet.
        TSharedPtr<Tracked> b = a;
        a.reset();
        EXPECT_EQ(deaths, 0);
        b.reset();
        EXPECT_EQ(deaths, 1);
    }
    {
        // All ones: the object is left alone.
        Tracked kept(&deaths);
        {
            // NoDelete leaves the object to its owner; deleting here would destroy a stack object
            // that is destroyed again at its scope end.
            TSharedPtr<Tracked> p(&kept, zeb::CReferenceCounter::Create(), TSharedPtr<Tracked>::NoDelete());
        }
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 2);  // `kept` itself
    {
        // Any other value: a routine called with the object.
        Tracked handed(&deaths);
        {
            TSharedPtr<Tracked> p(&handed, zeb::CReferenceCounter::Create(), RecordingDeleter);
            TSharedPtr<Tracked> q = p;
            p.reset();
            // `q` still holds a reference, so the deleter must not have been called yet.
            EXPECT_EQ(gDeleterSaw, nullptr);
        }
        // `q` was the last owner and left scope, so the deleter received the raw object, not a
        // copy.
        EXPECT_EQ(gDeleterSaw, &handed);
        EXPECT_EQ(deaths, 2);
    }
}

TEST(SharedPtr, ConvertsToBaseAndCastsBackSharingOneCount)
{
    int deaths = 0;
    TSharedPtr<TrackedChild> child(new TrackedChild(&deaths));
    TSharedPtr<Tracked> base = child;
    TSharedPtr<TrackedChild> again = base.dynamicCast<TrackedChild>();
    ASSERT_TRUE(again);
    // 3 owners share one counter: `child`, `base` and the cast result; a cast that opened its own
    // counter would report 1 and could delete early.
    EXPECT_EQ(child.counter()->count(), 3);
    child.reset();
    base.reset();
    // Two of three owners released; the object lives until `again` goes.
    EXPECT_EQ(deaths, 0);
    again.reset();
    EXPECT_EQ(deaths, 1);
}

// Records the capacity after each Add, so the whole growth sequence can be compared at once for
// any element type.
template <class T>
std::vector<std::uint64_t> CapacitiesWhileAdding(int n, T value)
{
    zeb::TArray<T> array;
    std::vector<std::uint64_t> capacities;
    for (int i = 0; i < n; ++i) {
        array.Add(value);
        capacities.push_back(array.capacity());
    }
    return capacities;
}

TEST(Array, GrowsByDoublingForTrivialAndNonTrivialElements)
{
    // First Add allocates 2, then capacity doubles only when count would pass it: the 3rd Add
    // gives 4, the 5th gives 8, the 9th gives 16.
    const std::vector<std::uint64_t> expected = {2, 2, 4, 4, 8, 8, 8, 8, 16};
    EXPECT_EQ(CapacitiesWhileAdding(9, 7), expected);
    // A non-trivial element type must follow the same growth sequence as int.
    EXPECT_EQ(CapacitiesWhileAdding(9, std::string(40, 'x')), expected);

    zeb::TArray<std::string> strings;
    for (int i = 0; i < 100; ++i)
        strings.Add(std::to_string(i));
    ASSERT_EQ(strings.count(), 100u);
    // After several regrowths each element still holds its own text, in order.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(strings[i], std::to_string(i));
}

TEST(Array, AddingAnOwnElementWhileGrowingCopiesIt)
{
    zeb::TArray<std::string> strings;
    strings.Add(std::string(64, 'a'));
    strings.Add(strings[0]);  // full: the source lives in the block being replaced
    EXPECT_EQ(strings[1], std::string(64, 'a'));
}

TEST(Array, IndexAtOrPastCountThrowsOutOfRange)
{
    zeb::TArray<int> array;
    array.Add(1);
    array.Add(2);
    array.Add(3);  // capacity 4, count 3
    // Index at count, at capacity, and the largest unsigned value: all must throw, so the check is
    // against count, not capacity, and cannot wrap.
    for (std::uint64_t index : {3ull, 4ull, ~0ull}) {
        SCOPED_TRACE(index);
        try {
            (void)array[index];
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            // The exception text is compared exactly.
            EXPECT_STREQ(e.what(), "TArray: index out of range.");
        }
    }
    // A valid index still works after the refused accesses.
    EXPECT_EQ(array[2], 3);
}

// Counts its live instances, so a test sees each copy a delegate stores and each destruction done
// through its manager.
struct ManagedCallable {
    static int live;
    ManagedCallable() { ++live; }
    ManagedCallable(const ManagedCallable&) { ++live; }
    ~ManagedCallable() { --live; }
    int operator()(int x) const { return x * 2; }
};
int ManagedCallable::live = 0;

TEST(Delegate, DestructionReleasesContextThroughManager)
{
    // The count is static, so it is reset before measuring.
    ManagedCallable::live = 0;
    {
        auto d = zeb::delegate<int(int)>::fromCallable(ManagedCallable());
        // The temporary is gone by now, so 1 means the delegate holds exactly one stored copy.
        EXPECT_EQ(ManagedCallable::live, 1);
        ASSERT_NE(d.manager(), nullptr);
        EXPECT_EQ(d(21), 42);
        {
            zeb::delegate<int(int)> copy = d;  // clones the context
            EXPECT_EQ(ManagedCallable::live, 2);
            // Distinct contexts show the copy owns its own callable rather than sharing d's.
            EXPECT_NE(copy.context(), d.context());
            EXPECT_EQ(copy(5), 10);
        }
        // Destroying the copy released only its own context.
        EXPECT_EQ(ManagedCallable::live, 1);
        d.reset();
        EXPECT_EQ(ManagedCallable::live, 0);
        // After reset, invoke, context and manager are all null, and calling throws
        // std::bad_function_call.
        EXPECT_EQ(d.invoke(), nullptr);
        EXPECT_EQ(d.context(), nullptr);
        EXPECT_EQ(d.manager(), nullptr);
        EXPECT_THROW(d(1), std::bad_function_call);
    }
    EXPECT_EQ(ManagedCallable::live, 0);
}

struct Counter {
    int total = 0;
    bool Add(int x)
    {
        total += x;
        return true;
    }
};

TEST(Delegate, MemberDelegateHasNoManagerAndCallsTheObject)
{
    Counter counter;
    // The member delegate's context is the object pointer itself, and there is no manager because
    // it does not own the object.
    auto d = zeb::delegate<bool(int)>::member<&Counter::Add>(&counter);
    EXPECT_EQ(d.manager(), nullptr);
    EXPECT_EQ(d.context(), &counter);
    // Copying a member delegate keeps the same context pointer; nothing is cloned.
    zeb::delegate<bool(int)> copy = d;
    EXPECT_EQ(copy.context(), &counter);
    EXPECT_TRUE(copy(3));
    EXPECT_TRUE(d(4));
    // Both calls reached the one object: 3 + 4.
    EXPECT_EQ(counter.total, 7);
}

TEST(Variant, EnumerationKeepsChoicesInOrderAndConvertsByCurrentValue)
{
    CVariant v;
    // Choice values need not be sorted or contiguous: 0, 19, 1.
    v.AddEnum("1X-1Y", 0);
    v.AddEnum("1X4-1Y", 19);
    v.AddEnum("1X2-1Y", 1);
    EXPECT_EQ(v.type(), CVariant::eEnum);
    EXPECT_EQ(v.getEnumValue(), 0) << "a new enumeration stands on its first choice";
    EXPECT_TRUE(v.setEnumValue(19));
    // 2 is not a choice, so the call fails and the current value stays 19.
    EXPECT_FALSE(v.setEnumValue(2));
    EXPECT_EQ(v.getEnumValue(), 19);
    // Conversions follow the current value: the number 19, and its label as text.
    EXPECT_EQ(v.ToUInt32(), 19u);
    EXPECT_STREQ(v.ToString().c_str(), "1X4-1Y");

    CVariant copy(v);  // deep: changing one leaves the other
    copy.setEnumValue(1);
    EXPECT_EQ(v.getEnumValue(), 19);
    // The copy keeps all three choices in insertion order; index 2 is the third added.
    EXPECT_EQ(copy.enumCount(), 3u);
    EXPECT_STREQ(copy.enumText(2).c_str(), "1X2-1Y");

    v.Destroy();
    EXPECT_EQ(v.type(), CVariant::eEmpty);
    EXPECT_EQ(v.enumCount(), 0u);
    v.AddEnum("Hivemap", 0);  // reusable after Destroy, with no trace of the old list
    EXPECT_EQ(v.enumCount(), 1u);
    EXPECT_EQ(copy.enumCount(), 3u);

    v = 57600u;  // assignment of a number replaces the enumeration
    EXPECT_EQ(v.type(), CVariant::eUInt32);
    // An enumeration count of 0 shows the old choice list was dropped, not just the type changed.
    EXPECT_EQ(v.enumCount(), 0u);
}

TEST(Variant, ConvertsNumbersAndTexts)
{
    struct Case {
        CVariant value;
        std::uint32_t u32;
        const char* text;
    };
    // -1 converts to its 32-bit all-ones pattern; "0x10" parses as hexadecimal while its text
    // stays as written; "fast" has no number and gives 0; an empty variant gives 0 and empty text;
    // true gives 1 and "true".
    const Case cases[] = {
        {CVariant(), 0, ""},
        {CVariant(-1), 0xFFFFFFFFu, "-1"},
        {CVariant(38400u), 38400, "38400"},
        {CVariant("0x10"), 16, "0x10"},
        {CVariant("921600"), 921600, "921600"},
        {CVariant("fast"), 0, "fast"},
        {CVariant(true), 1, "true"},
        {CVariant(std::size_t(921600)), 921600, "921600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.ToUInt32(), c.u32);
        EXPECT_STREQ(c.value.ToString().c_str(), c.text);
    }
}

TEST(String, FormatsAppendsAndComparesByContent)
{
    CString s;
    // Format builds the whole content from the arguments.
    s.Format("%s %s", "PC1633 - Grablink Full XR #0", "Port A");
    EXPECT_STREQ(s.c_str(), "PC1633 - Grablink Full XR #0 Port A");
    s.Format("%u", 7u);  // replaces
    EXPECT_STREQ(s.c_str(), "7");
    s += " - ";
    s += CString("x");
    // Appending itself must read the source before storage grows; the result is "7 - x" twice.
    s += s;  // appending itself
    EXPECT_STREQ(s.c_str(), "7 - x7 - x");
    // The length constructor keeps only the first 3 characters.
    EXPECT_EQ(CString("abcdef", 3), "abc");
    // A 1000-character result shows formatted output of that length is not cut short.
    EXPECT_EQ(zeb::strprintf("%s", std::string(1000, 'z').c_str()).length(), 1000u);
    // A null pointer gives an empty string.
    CString null(nullptr);
    EXPECT_STREQ(null.c_str(), "");
}

TEST(MemFile, NinthOperationSetsLengthAndTerminatorIsAppended)
{
    // Create returns a shared pointer that is checked before use.
    TSharedPtr<zeb::CMemFile> file = zeb::CMemFile::Create();
    ASSERT_TRUE(file);
    zeb::CMemFile* mem = file.get();
    ASSERT_TRUE(mem->SetLength(5));
    std::memcpy(mem->data(), "<xml>", 5);
    EXPECT_TRUE(mem->SeekToEnd());
    // After seeking to the end, PutChar appends the terminator, growing the length from 5 to 6 so
    // data() reads as a C string.
    EXPECT_TRUE(mem->PutChar('\0'));
    // Rewinding makes Read start at offset 0.
    EXPECT_TRUE(mem->SeekToBegin());
    EXPECT_EQ(mem->GetLength(), 6u);
    EXPECT_STREQ(reinterpret_cast<const char*>(mem->data()), "<xml>");
    // Three zeroed bytes keep the two read characters terminated.
    char head[3] = {};
    EXPECT_EQ(mem->Read(head, 2), 2u);
    EXPECT_EQ(std::string(head), "<x");
}

TEST(Guid, PrintsAndParsesTheRegistryForm)
{
    const char* text = "{6D4A7D67-C5FB-4DE1-9904-E56F067AB126}";
    // ToString gives the braced, uppercase, hyphenated form.
    EXPECT_STREQ(zeb::kPixelMono16.ToString().c_str(), text);
    zeb::SGuid parsed;
    ASSERT_TRUE(zeb::SGuid::Parse(text, parsed));
    EXPECT_EQ(parsed, zeb::kPixelMono16);
    // Parse also accepts the form without braces and in lowercase.
    ASSERT_TRUE(zeb::SGuid::Parse("6d4a7d67-c5fb-4de1-9904-e56f067ab126", parsed));
    EXPECT_EQ(parsed, zeb::kPixelMono16);
    // Rejected: empty text, one hex digit short, a wrong separator, and a non-hex digit.
    for (const char* bad : {"", "{6D4A7D67-C5FB-4DE1-9904-E56F067AB12}", "{6D4A7D67+C5FB-4DE1-9904-E56F067AB126}",
                            "{6D4A7D67-C5FB-4DE1-9904-E56F067AB12G}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(zeb::SGuid::Parse(bad, parsed));
    }
}

TEST(Pixel, SixteenBitMonoFamilyHoldsItsDerivedTypes)
{
    // The relation is reflexive and one-way: the 12-in-16 type belongs to the Mono16 family, not
    // the reverse, and Mono8 does not belong.
    EXPECT_TRUE(zeb::IsPixelBaseType(zeb::kPixelMono16, zeb::kPixelMono16));
    EXPECT_TRUE(zeb::IsPixelBaseType(zeb::kPixelMono12in16, zeb::kPixelMono16));
    EXPECT_FALSE(zeb::IsPixelBaseType(zeb::kPixelMono8, zeb::kPixelMono16));
    EXPECT_FALSE(zeb::IsPixelBaseType(zeb::kPixelMono16, zeb::kPixelMono12in16));
    EXPECT_STREQ(zeb::PixelTypeToString(zeb::kPixelMono16).c_str(), "Mono16");
    const zeb::SGuid unknown(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    // For a GUID with no known name, the pixel type text falls back to the GUID's own text.
    EXPECT_STREQ(zeb::PixelTypeToString(unknown).c_str(), unknown.ToString().c_str());
    EXPECT_FALSE(zeb::IsPixelBaseType(unknown, zeb::kPixelMono16));
}

TEST(Log, WritesFormattedLinesToTheInstalledSink)
{
    support::LogCapture capture;
    zeb::logger()->WriteLine("CEuresysGrablinkDevice::Open: Failed to set baud rate to %d.", 115200);
    // A 2000-character line checks that long lines arrive whole.
    zeb::logger()->WriteLine("%s", std::string(2000, 'q').c_str());
    const std::vector<std::string> lines = capture.lines();
    // Each WriteLine call yields exactly one captured line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CEuresysGrablinkDevice::Open: Failed to set baud rate to 115200.");
    EXPECT_EQ(lines[1], std::string(2000, 'q'));
}

// Atomic because the worker thread increments it while the test thread reads it.
std::atomic<int> gThreadRuns{0};
// Thread routine: counts the run and returns the int it is pointed at, which becomes the exit
// code.
int CountRun(void* argument)
{
    ++gThreadRuns;
    return *static_cast<int*>(argument);
}

TEST(Thread, RunsRoutineOnceAndJoins)
{
    zeb::CThread thread;
    // `result` must stay alive until Join, since the thread reads it.
    int result = 7;
    EXPECT_FALSE(thread.joinable());
    ASSERT_TRUE(thread.Create(CountRun, &result));
    EXPECT_TRUE(thread.joinable());
    // While a thread is joinable, a second Create is refused.
    EXPECT_FALSE(thread.Create(CountRun, &result)) << "one thread at a time";
    thread.Join();
    EXPECT_FALSE(thread.joinable());
    // After Join, the exit code is the routine's return value, 7.
    EXPECT_EQ(thread.exitCode(), 7);
    EXPECT_EQ(gThreadRuns.load(), 1);

    zeb::CCriticalSection section;
    {
        zeb::CAutoCriticalSection outer(&section);
        zeb::CAutoCriticalSection inner(&section);  // recursive, like a critical section
    }
    // Once both guards are gone, TryLock succeeds, so each lock was undone; Unlock balances the
    // TryLock.
    EXPECT_TRUE(section.TryLock());
    section.Unlock();
}

}  // namespace
