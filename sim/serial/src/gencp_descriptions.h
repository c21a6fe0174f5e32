// The simulated GenCP camera's built-in GenICam descriptions (gencp/camera.xml and its
// "large" variant with the lookup table described), plain and zipped. The build makes the
// files, their ZIPs and their SHA-1 digests and embeds them (gencp/descriptions.cmake).
#pragma once

#include <string_view>
#include <vector>

namespace clsim::gencp {

struct BuiltInDescription {
    std::string_view variant;  // "standard" or "large"
    bool zipped;
    std::string_view bytes;  // the file as served
    std::string_view sha1;   // of `bytes`, 40 lowercase hexadecimal digits
};

const std::vector<BuiltInDescription>& BuiltInDescriptions();

}  // namespace clsim::gencp
