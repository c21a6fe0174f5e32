// Feeds the input as everything a camera sends back to one GenCP command of the client:
// acknowledges, pending acknowledges, stale or damaged packets, garbage. The client must
// return the data or throw its Error, never crash, read past a packet, hang or allocate
// without bound. Input: byte 0 picks ReadMem or WriteMem, bytes 1-2 the transfer length
// (up to 2100 bytes, so several packets), the rest is the camera's side of the link.
#include "gic/gencp/Client.h"
#include "zeb/comm/Wirelink.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

struct Link {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
};

Link link;

unsigned int Write(unsigned int, const void*, unsigned int*) { return 0; }

// All the bytes asked for, or none and "timed out", as the serial layer delivers them.
unsigned int Read(unsigned int, void* data, unsigned int* count)
{
    if (link.size - link.at < *count) {
        *count = 0;
        return 4;
    }
    std::memcpy(data, link.data + link.at, *count);
    link.at += *count;
    return 0;
}

unsigned int Flush(unsigned int, void*, unsigned int*) { return 0; }

unsigned int Control()
{
    static unsigned int control = [] {
        unsigned int id = 0;
        commCreateControl(0, &id);
        commWriteControlFunction(id, &Write);
        commReadControlFunction(id, &Read);
        commFlushControlFunction(id, &Flush);
        return id;
    }();
    return control;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    link = Link{data + 3, size - 3, 0};
    const bool write = (data[0] & 1) != 0;
    const std::size_t length = (std::size_t(data[1]) << 8 | data[2]) % 2100 + 1;

    // No waiting: a rate so high that wire times vanish, no response time, no margin, and
    // pending acknowledges that may extend the wait by a few milliseconds only.
    zeb::cam::gic::gencp::ClientTiming timing;
    timing.responseTimeMs = 0;
    timing.marginMs = 0;
    timing.resends = 2;
    timing.waitForQuiet = false;
    timing.maxPendingMs = 3;
    zeb::cam::gic::gencp::Client client(Control(), timing);
    client.SetBaudRate(4000000000u);

    std::vector<std::uint8_t> buffer(length, 0x5A);
    try {
        if (write)
            client.WriteMem(0x1000, buffer.data(), buffer.size());
        else
            client.ReadMem(0x1000, buffer.data(), buffer.size());
    } catch (const zeb::cam::gic::gencp::Error&) {
    }
    if (link.at > link.size) __builtin_trap();
    return 0;
}
