/*
 * Builds paths next to the running executable, including the plug-in's shared library under its
 * platform name.
 */
#include "support/Paths.h"

#include "platform/process.h"

#include <filesystem>

namespace support {

std::string BinaryPath(const std::string& fileName)
{
    return (std::filesystem::u8path(platform::ExecutableDir()) / std::filesystem::u8path(fileName)).u8string();
}

std::string PluginLibraryPath() { return BinaryPath(platform::SharedLibraryName("deziduEuresysGrablink")); }

}  // namespace support
