// SHA-1 (FIPS 180-4), for checking a camera's description against the digest its manifest
// gives. Written here because no SHA-1 library exists for both of our targets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zeb::cam::gic::gencp {

using Sha1Digest = std::array<std::uint8_t, 20>;

class Sha1 {
public:
    Sha1();
    void Update(const void* data, std::size_t size);
    // The digest of everything given; the object is spent afterwards.
    Sha1Digest Finish();

    static Sha1Digest Of(const void* data, std::size_t size);

private:
    void Block(const std::uint8_t* block);

    std::uint32_t state_[5];
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
    std::uint64_t total_ = 0;  // bytes
};

}  // namespace zeb::cam::gic::gencp
