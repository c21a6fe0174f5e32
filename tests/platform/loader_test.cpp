/*
 * Loads a probe module, expected beside the test executable with one export returning 42, by full
 * wide path, from a copy under a non-ASCII folder and file name, and by bare name, each time
 * resolving the export and freeing the module; absent files must give null. A last test
 * round-trips an environment value from the UTF-8 setter to the wide getenv.
 */
#include "platform/process.h"
#include "platform/text.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Builds the wide path from the path's UTF-8 form rather than from its native narrow form.
std::wstring Wide(const fs::path& p) { return platform::Widen(p.u8string()); }

fs::path ProbePath()
{
    // The bare-name test below relies on the module sitting in this same folder.
    return fs::u8path(platform::ExecutableDir()) / fs::u8path(platform::SharedLibraryName("platform_probe"));
}

using ProbeFn = int();

TEST(Loader, LoadsByWidePathResolvesAndFrees)
{
    HMODULE module = LoadLibraryExW(Wide(ProbePath()).c_str(), nullptr, 0x1100);
    ASSERT_NE(module, nullptr);
    ProbeFn* answer = platform::resolve<ProbeFn>(module, "probe_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // A missing export gives null without disturbing the loaded module, which is still freed next.
    EXPECT_EQ(platform::resolve<ProbeFn>(module, "no_such_export"), nullptr);
    EXPECT_NE(FreeLibrary(module), 0);
}

TEST(Loader, LoadsFromFolderWithNonAsciiName)
{
    fs::path dir = fs::temp_directory_path() / fs::u8path(u8"grablink Kamera \u00e9\u00f1 \u753b\u50cf");
    fs::create_directories(dir);
    fs::path copy = dir / fs::u8path(u8"pr\u00f6be \u0444.cti");
    // overwrite_existing lets a copy left from an earlier run be replaced instead of throwing.
    fs::copy_file(ProbePath(), copy, fs::copy_options::overwrite_existing);

    HMODULE module = LoadLibraryExW(Wide(copy).c_str(), nullptr, 0x1100);
    ASSERT_NE(module, nullptr);
    auto* answer = platform::resolve<ProbeFn>(module, "probe_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    FreeLibrary(module);
    fs::remove_all(dir);
}

TEST(Loader, MissingFileOrEmptyPathGivesNull)
{
    EXPECT_EQ(LoadLibraryExW(L"", nullptr, 0x1100), nullptr);
    fs::path missing = fs::u8path(platform::ExecutableDir()) / "does-not-exist.cti";
    EXPECT_EQ(LoadLibraryExW(Wide(missing).c_str(), nullptr, 0x1100), nullptr);
    EXPECT_EQ(LoadLibraryA("no_such_library_anywhere.dll"), nullptr);
}

TEST(Loader, FindsBareNameInTheExecutablesFolder)
{
    HMODULE module = LoadLibraryA(platform::SharedLibraryName("platform_probe").c_str());
    ASSERT_NE(module, nullptr);
    auto* answer = platform::resolve<ProbeFn>(module, "probe_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_NE(FreeLibrary(module), 0);
}

TEST(Environment, WideLookupSeesValuesSetByTheProcess)
{
    // The value is set through the UTF-8 helper and read back through the wide CRT call, so its
    // non-ASCII characters must survive the conversion.
    ASSERT_TRUE(platform::SetEnv("GRABLINK_PLATFORM_TEST", u8"C:\\Programme\\Gr\u00e4bber\\\u753b\u50cf.cti"));
    const wchar_t* value = _wgetenv(L"GRABLINK_PLATFORM_TEST");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::wstring(value), std::wstring(L"C:\\Programme\\Gr\u00e4bber\\\u753b\u50cf.cti"));

    ASSERT_TRUE(platform::UnsetEnv("GRABLINK_PLATFORM_TEST"));
    EXPECT_EQ(_wgetenv(L"GRABLINK_PLATFORM_TEST"), nullptr);
}

}  // namespace
