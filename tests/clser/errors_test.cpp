/*
 * Checks how Camera Link statuses become texts and exceptions: the built-in table behind
 * ClStatusText, the code and message a cl_error carries, and CheckClStatus, which returns on 0 and
 * throws otherwise. With a simulated library loaded under ScopedSimConfig, SimSerial reads the
 * simulator's trace, so the tests can count the clGetErrorText calls each lookup makes. Injected
 * faults drive every failing turn of the size protocol back to the built-in text. A partial
 * library without clGetErrorText gets the built-in texts without any call.
 */
#include "clser/CLSerLibrary.h"
#include "clser/ClError.h"

#include "sim_serial.h"
#include "support/SimConfig.h"
#include "support/SimSerial.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

using support::ScopedSimConfig;
using support::SimSerial;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Known codes map to fixed texts. Any other code becomes "Unknown error (n)" with n in decimal,
// including codes that lie between known ones and both int32 extremes. A cl_error made from a code
// alone carries the same text.
TEST(ClStatusText, BuiltInTableAndUnknownCodes)
{
    struct Case {
        std::int32_t status;
        const char* text;
    };
    const Case cases[] = {
        {0, "No Error"},
        {-10001, "Buffer too small"},
        {-10002, "Manufacturer does not exist"},
        {-10003, "Unable to open port"},
        {-10004, "Timeout"},
        {-10005, "Invalid index"},
        {-10006, "Invalid reference"},
        {-10007, "Error not found"},
        {-10008, "Baud rate not supported"},
        {-10098, "Unable to load dll"},
        {-10099, "Function not found"},
        {-10009, "Unknown error (-10009)"},
        {-10097, "Unknown error (-10097)"},
        {1, "Unknown error (1)"},
        {20101, "Unknown error (20101)"},
        {INT32_MIN, "Unknown error (-2147483648)"},
        {INT32_MAX, "Unknown error (2147483647)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(ClStatusText(c.status), c.text);
        cl_error error(c.status);
        EXPECT_EQ(error.code, c.status);
        EXPECT_STREQ(error.what(), c.text);
    }
}

TEST(ClError, KeepsGivenTextAndCopies)
{
    // The given text is kept as it is, colon and percent sign included, and the copy returns it
    // through what(), directly and through the runtime_error base.
    const cl_error original(-10004, "line 1: 50% done");
    cl_error copy = original;
    EXPECT_EQ(copy.code, -10004);
    EXPECT_STREQ(copy.what(), "line 1: 50% done");
    const std::runtime_error& base = copy;
    EXPECT_STREQ(base.what(), "line 1: 50% done");
}

TEST(CheckClStatus, WithoutLibraryUsesBuiltInTexts)
{
    // A null library has no texts of its own: status 0 returns, and any other status throws with
    // the built-in text.
    EXPECT_NO_THROW(CheckClStatus(nullptr, 0));
    try {
        CheckClStatus(nullptr, -10004);
        FAIL() << "no exception";
    } catch (const cl_error& e) {
        EXPECT_EQ(e.code, -10004);
        EXPECT_STREQ(e.what(), "Timeout");
    }
}

// A library with texts of its own: the simulator's, plus one configured text of eleven
// characters, so that the size query reports 12.
const char* kTextConfig =
    "[interface]\nid = Grabber\n[device]\nid = Port A\n"
    "[serial_error]\nstatus = -10004\ntext = \"Serial busy\"\n";

// Members start in declaration order. The configuration is written before the library loads,
// because a fresh load reads it. SimSerial needs the loaded module to reach the simulator's trace
// and faults.
class LibraryErrorText : public ::testing::Test {
protected:
    ScopedSimConfig config{kTextConfig};
    std::shared_ptr<CLSerLibrary> library = GetSharedSerialLibrary();
    SimSerial sim{library->Module()};

    // Returns the message of the cl_error that CheckClStatus throws, after checking its code. If
    // nothing is thrown, it records a failure and returns an empty string.
    std::string Thrown(std::int32_t status)
    {
        try {
            CheckClStatus(library.get(), status);
        } catch (const cl_error& e) {
            EXPECT_EQ(e.code, status);
            return e.what();
        }
        ADD_FAILURE() << "no exception for " << status;
        return {};
    }
};

TEST_F(LibraryErrorText, SuccessCallsNothing)
{
    EXPECT_NO_THROW(CheckClStatus(library.get(), 0));
    EXPECT_THAT(sim.TraceLines(), IsEmpty());
}

TEST_F(LibraryErrorText, ElevenCharactersFromReportedSizeTwelve)
{
    EXPECT_EQ(Thrown(-10004), "Serial busy");
    EXPECT_EQ(library->GetErrorText(-10004), "Serial busy");
    // Each lookup makes two calls. The first is a size query with a null buffer and size 0,
    // answered with -10001 and the size 12. The second reads into a 12-byte buffer: 11 characters
    // and the NUL. The thrown text and GetErrorText each make that pair, hence four lines.
    EXPECT_THAT(sim.Calls("clGetErrorText"), ElementsAre("clGetErrorText(status=-10004, buffer=null, size=0) = -10001",
                                                         "clGetErrorText(status=-10004, buffer=given, size=12) = 0",
                                                         "clGetErrorText(status=-10004, buffer=null, size=0) = -10001",
                                                         "clGetErrorText(status=-10004, buffer=given, size=12) = 0"));
}

TEST_F(LibraryErrorText, FallsBackToBuiltInTexts)
{
    // Each case steers the library, then asks for a status's text both ways.
    struct Case {
        const char* name;
        std::function<void(const SimSerial&)> steer;
        std::int32_t status;
        const char* text;
        std::size_t calls;  // clGetErrorText calls per lookup
    };
    // A lookup that stops after the query makes one call: no text for -10099 or -10009, an
    // injected query status, or query_ok. With grow or size_zero the read is still made, yet the
    // built-in text comes back after two calls.
    const Case cases[] = {
        {"own text of the library", [](const SimSerial&) {}, -10006, "The serial reference is not open", 2},
        {"no text for the code", [](const SimSerial&) {}, -10099, "Function not found", 1},
        {"no text for an unknown code", [](const SimSerial&) {}, -10009, "Unknown error (-10009)", 1},
        {"size query answered with 0", [](const SimSerial& s) { s.AddFaultMode("clGetErrorText", "query_ok"); }, -10004,
         "Timeout", 1},
        {"size query fails", [](const SimSerial& s) { s.AddFault("clGetErrorText", 0, -10011); }, -10004, "Timeout", 1},
        {"text call fails", [](const SimSerial& s) { s.AddFaultMode("clGetErrorText", "grow"); }, -10004, "Timeout", 2},
        {"size of 0 reported", [](const SimSerial& s) { s.AddFaultMode("clGetErrorText", "size_zero"); }, -10004,
         "Timeout", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearFaults();  // drops the faults and modes of the case before
        c.steer(sim);
        // Cleared after steering, so the count covers only this case's two lookups.
        sim.ClearTrace();
        EXPECT_EQ(Thrown(c.status), c.text);
        EXPECT_EQ(library->GetErrorText(c.status), c.text);
        EXPECT_EQ(sim.Calls("clGetErrorText").size(), 2 * c.calls);
    }
}

TEST_F(LibraryErrorText, GetErrorTextAsksTheLibraryAlsoForSuccess)
{
    // Unlike CheckClStatus, GetErrorText asks the library even for status 0. The simulator has no
    // text for 0 and answers -10007, so the built-in "No Error" comes after one call.
    EXPECT_EQ(library->GetErrorText(0), "No Error");
    EXPECT_THAT(sim.Calls("clGetErrorText"), ElementsAre("clGetErrorText(status=0, buffer=null, size=0) = -10007"));
}

TEST(CheckClStatus, LibraryWithoutErrorTextGetsBuiltInTexts)
{
    // The partial library lacks clGetErrorText, so neither CheckClStatus nor GetErrorText reaches
    // it. Both use the built-in table, and the trace stays empty.
    ScopedSimConfig config(kTextConfig);
    auto library = std::make_shared<CLSerLibrary>(clsertest::PartialLibraryName().c_str());
    ASSERT_EQ(library->Functions().clGetErrorText, nullptr);
    SimSerial sim(library->Module());
    try {
        CheckClStatus(library.get(), -10004);
        FAIL() << "no exception";
    } catch (const cl_error& e) {
        EXPECT_EQ(e.code, -10004);
        EXPECT_STREQ(e.what(), "Timeout");
    }
    EXPECT_EQ(library->GetErrorText(-10003), "Unable to open port");
    EXPECT_THAT(sim.TraceLines(), IsEmpty());
}

}  // namespace
