#include "sim_serial.h"

#include "platform/process.h"
#include "simcore/config.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace clsertest {

namespace {

std::string UniqueConfigPath()
{
    std::random_device random;
    return (fs::temp_directory_path() / ("clser_sim_" + std::to_string(random()) + ".ini")).u8string();
}

}  // namespace

SimConfig::SimConfig(const std::string& text) : path_(UniqueConfigPath()), variable_(simcore::kConfigVariable)
{
    Rewrite(text);
    variable_.Set(path_);
}

SimConfig::~SimConfig()
{
    std::error_code ignored;
    fs::remove(fs::u8path(path_), ignored);
}

void SimConfig::Rewrite(const std::string& text) const
{
    std::ofstream out(fs::u8path(path_), std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path_);
}

std::string PartialLibraryName()
{
    return (fs::u8path(platform::ExecutableDir()) / "clser_partial" / "clseregl").make_preferred().string();
}

}  // namespace clsertest
