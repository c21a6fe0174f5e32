/*
 * Builds the partial serial library's path under the running executable's directory, using the
 * platform's separators.
 */
#include "sim_serial.h"

#include "platform/process.h"

#include <filesystem>

namespace clsertest {

std::string PartialLibraryName()
{
    namespace fs = std::filesystem;
    return (fs::u8path(platform::ExecutableDir()) / "clser_partial" / "clseregl").make_preferred().string();
}

}  // namespace clsertest
