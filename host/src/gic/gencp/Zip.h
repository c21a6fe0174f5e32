// Reading the one file of a ZIP archive (a camera's zipped description): STORE and DEFLATE,
// through zlib. Every size the archive claims is checked against the archive and against
// a limit before anything is allocated or inflated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zeb::cam::gic::gencp {

struct ZipFile {
    std::string name;     // as the archive names it
    std::string content;  // inflated, CRC-32 checked
};

// The archive's first file whose name ends in ".xml" (any case), or its only file.
// Throws std::runtime_error saying what is wrong: not a ZIP, no such file, encrypted or
// ZIP64, an unsupported method, sizes past the archive or above `maxContent`, data that
// inflates to more or fewer bytes than claimed, a wrong CRC-32.
ZipFile ExtractDescriptionFile(const std::uint8_t* data, std::size_t size, std::size_t maxContent);

}  // namespace zeb::cam::gic::gencp
