// Pictures through camhost's own writers (the Windows build, which has neither libpng nor
// libtiff).
#include "Pictures.h"

namespace camhost::pictures {

bool Write(Format format, const std::string& path, const std::uint8_t* pixels, std::uint32_t width,
           std::uint32_t height, std::string& error)
{
    return format == Format::Png ? own::WritePng(path, pixels, width, height, error)
                                 : own::WriteTiff(path, pixels, width, height, error);
}

bool EncodePng(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, unsigned bits,
               std::vector<std::uint8_t>& png)
{
    if (bits != 8 && bits != 16) return false;
    own::EncodePng(pixels, width, height, bits, png);
    return true;
}

const char* Writers() { return "camhost's own writers (uncompressed)"; }

}  // namespace camhost::pictures
