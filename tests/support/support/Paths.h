// Where the tests find the built libraries: beside the test executable.
#pragma once

#include <string>

namespace support {

// The plug-in library deziduEuresysGrablink (.dll or .so).
std::string PluginLibraryPath();
// A file beside the test executable.
std::string BinaryPath(const std::string& fileName);

}  // namespace support
