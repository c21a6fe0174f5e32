/*
 * Checks CheckStatus, which returns on GC_ERR_SUCCESS and otherwise throws a plain
 * std::runtime_error whose text is "GenTL: " followed by the name of the status. Codes -1002 to
 * -1022 each have their own text. -1001, and every code outside that range including positive
 * ones, gives "GenTL: Error". The text carries no numeric code.
 */
#include "gentl/CheckStatus.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using zeb::cam::CheckStatus;

TEST(CheckStatus, SuccessReturns) { EXPECT_NO_THROW(CheckStatus(GC_ERR_SUCCESS)); }

TEST(CheckStatus, EveryFailureThrowsItsMessage)
{
    struct Case {
        GC_ERROR status;
        const char* message;
    };
    const Case cases[] = {
        {-1001, "GenTL: Error"},
        {-1002, "GenTL: Not Initialized"},
        {-1003, "GenTL: Not Implemented"},
        {-1004, "GenTL: Resource In Use"},
        {-1005, "GenTL: Access Denied"},
        {-1006, "GenTL: Invalid Handle"},
        {-1007, "GenTL: Invalid ID"},
        {-1008, "GenTL: No Data"},
        {-1009, "GenTL: Invalid Parameter"},
        {-1010, "GenTL: IO"},
        {-1011, "GenTL: Timeout"},
        {-1012, "GenTL: Abort"},
        {-1013, "GenTL: Invalid Buffer"},
        {-1014, "GenTL: Not Available"},
        {-1015, "GenTL: Inalid Address"},
        {-1016, "GenTL: Buffer Too Small"},
        {-1017, "GenTL: Invalid Index"},
        {-1018, "GenTL: Error Parsing Chunk Data"},
        {-1019, "GenTL: Invalid Value"},
        {-1020, "GenTL: Resource Exausted"},
        {-1021, "GenTL: Out of memory"},
        {-1022, "GenTL: Busy"},
        {-1023, "GenTL: Error"},
        {-1000, "GenTL: Error"},
        {-10000, "GenTL: Error"},
        {1, "GenTL: Error"},
        {1002, "GenTL: Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        try {
            CheckStatus(c.status);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(CheckStatus, ThrowsPlainRuntimeErrorCaughtAsException)
{
    try {
        CheckStatus(GC_ERR_TIMEOUT);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // typeid compares the dynamic type, so a class derived from std::runtime_error would fail
        // this check.
        EXPECT_EQ(typeid(e), typeid(std::runtime_error));
        EXPECT_STREQ(e.what(), "GenTL: Timeout");  // the text alone, no numeric code
    }
}

}  // namespace
