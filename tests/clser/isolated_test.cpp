// Runs from a folder of its own, where the default library search finds no clseregl.dll
// until the test puts one there.
#include "clser/CLSerLibrary.h"

#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(SharedSerialLibrary, UnreachableLibraryFailsAndIsTriedAgain)
{
    const fs::path here = fs::u8path(platform::ExecutableDir());
    const fs::path copy = here / "clseregl.dll";
    fs::remove(copy);

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            GetSharedSerialLibrary();
            FAIL() << "loaded";
        } catch (const cl_error& e) {
            EXPECT_EQ(e.code, -10098);
            EXPECT_STREQ(e.what(), "Unable to load dll");
        }
    }

    fs::copy_file(here.parent_path() / "clseregl.dll", copy);
    {
        auto library = GetSharedSerialLibrary();
        EXPECT_EQ(library->GetNumSerialPorts(), 2u);  // the simulator's default grabber
        EXPECT_EQ(GetSharedSerialLibrary(), library);
    }
    EXPECT_TRUE(fs::remove(copy));  // unloaded with its last holder, so it can go
}

}  // namespace
