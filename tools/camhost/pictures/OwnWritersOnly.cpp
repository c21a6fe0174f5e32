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

const char* Writers() { return "camhost's own writers (uncompressed)"; }

}  // namespace camhost::pictures
