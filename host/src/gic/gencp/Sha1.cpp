// SHA-1 over 64-byte blocks.
#include "gic/gencp/Sha1.h"

#include <cstring>

namespace zeb::cam::gic::gencp {

namespace {
// Called only with n of 1, 5 and 30. An n of 0 would shift by 32, which C++ leaves undefined.
inline std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
}  // namespace

Sha1::Sha1() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u}, buffer_{} {}

// Expands the block's 16 big-endian words to 80, runs the four 20-round stages, and adds the
// result into state_.
void Sha1::Block(const std::uint8_t* block)
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
    for (int i = 16; i < 80; ++i)
        w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

// Tops up a partly filled buffer first, hashes whole blocks straight from the input, and keeps the
// rest. With 60 bytes buffered and 70 given, 4 complete the buffer, one 64-byte block is hashed
// from the input, and 2 bytes stay buffered.
void Sha1::Update(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    total_ += size;
    if (buffered_ > 0) {
        const std::size_t take = size < 64 - buffered_ ? size : 64 - buffered_;
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        if (buffered_ < 64) return;
        Block(buffer_);
        buffered_ = 0;
    }
    for (; size >= 64; p += 64, size -= 64)
        Block(p);
    if (size > 0) std::memcpy(buffer_, p, size);
    buffered_ = size;
}

Sha1Digest Sha1::Finish()
{
    // Taken before padding, because the padding goes through Update and raises total_.
    const std::uint64_t bits = total_ * 8;
    const std::uint8_t one = 0x80;
    Update(&one, 1);
    const std::uint8_t zero = 0;
    // May pass through one extra block. After 56 message bytes the 0x80 makes 57, zeros run to 64,
    // a block is hashed, and then 56 more zeros follow.
    while (buffered_ != 56)
        Update(&zero, 1);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    // The 8-byte big-endian bit count fills the buffer to 64 and hashes the final block.
    Update(length, sizeof length);

    Sha1Digest digest;
    // The five state words come out big-endian, 20 bytes in all.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    return digest;
}

Sha1Digest Sha1::Of(const void* data, std::size_t size)
{
    Sha1 sha;
    sha.Update(data, size);
    return sha.Finish();
}

}  // namespace zeb::cam::gic::gencp
