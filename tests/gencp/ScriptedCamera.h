// A GenCP camera played by the test behind a real Wirelink control: it answers ReadMem and
// WriteMem from a register memory, and a test script can drop, damage, delay or replace any
// answer, or send bytes of its own. The read callback delivers all the bytes asked for or
// none (status 4), as the serial layer does, after a short wait.
#pragma once

#include "gic/gencp/Packet.h"
#include "zeb/comm/Wirelink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

namespace gencptest {

namespace gencp = zeb::cam::gic::gencp;
using Bytes = std::vector<std::uint8_t>;

// A command as the camera received it.
struct Received {
    gencp::Header header;
    Bytes scd;
    std::uint64_t address = 0;
    std::size_t length = 0;  // ReadMem: asked; WriteMem: data bytes
    bool resend() const { return (header.flagsOrStatus & gencp::kFlagCommandResend) != 0; }
};

// Bytes the camera sends `afterMs` after it received the command.
struct Piece {
    unsigned int afterMs;
    Bytes bytes;
};
inline std::vector<Piece> Now(const Bytes& bytes) { return {{0, bytes}}; }

class ScriptedCamera {
public:
    using Clock = std::chrono::steady_clock;
    // What the camera sends for the `index`-th command (from 0), given its regular answer.
    using Script = std::function<std::vector<Piece>(const Received& command, const Bytes& regular, std::size_t index)>;

    ScriptedCamera()
    {
        if (commCreateControl(0, &control) != 0) throw std::runtime_error("no Wirelink control");
        commSetControlParam(control, this);
        commWriteControlFunction(control, &WriteCallback);
        commReadControlFunction(control, &ReadCallback);
        commFlushControlFunction(control, &FlushCallback);
    }
    ~ScriptedCamera() { commCloseControl(control); }
    ScriptedCamera(const ScriptedCamera&) = delete;
    ScriptedCamera& operator=(const ScriptedCamera&) = delete;

    void Put(std::uint64_t address, const Bytes& bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            memory[address + i] = bytes[i];
    }
    Bytes Get(std::uint64_t address, std::size_t length) const
    {
        Bytes out;
        for (std::size_t i = 0; i < length; ++i) {
            auto it = memory.find(address + i);
            out.push_back(it == memory.end() ? std::uint8_t(address + i) : it->second);
        }
        return out;
    }

    // The regular acknowledge of a command.
    Bytes Acknowledge(const Received& c) const
    {
        if (c.header.commandId == gencp::kReadMemCmd) {
            const Bytes data = Get(c.address, c.length);
            return gencp::BuildPacket(0, gencp::kReadMemAck, c.header.requestId, data.data(), data.size());
        }
        return gencp::BuildPacket(0, gencp::kWriteMemAck, c.header.requestId, nullptr, 0);
    }

    unsigned int control = 0;
    std::map<std::uint64_t, std::uint8_t> memory;
    std::vector<Received> received;
    Script script;  // null: every command gets its regular answer
    unsigned int flushes = 0;
    // Bytes on their way to the host, each with the time it reaches the port.
    std::deque<std::pair<Clock::time_point, std::uint8_t>> incoming;

private:
    std::size_t Arrived() const
    {
        const Clock::time_point now = Clock::now();
        std::size_t n = 0;
        while (n < incoming.size() && incoming[n].first <= now)
            ++n;
        return n;
    }

    static ScriptedCamera* Of(unsigned int control)
    {
        void* param = nullptr;
        commGetControlParam(control, &param);
        return static_cast<ScriptedCamera*>(param);
    }

    static unsigned int WriteCallback(unsigned int control, const void* data, unsigned int* count)
    {
        ScriptedCamera* self = Of(control);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        Received c;
        const std::uint8_t* scd = nullptr;
        std::size_t used = 0;
        if (gencp::ParsePacket(bytes, *count, c.header, scd, used) != gencp::ParseResult::Ok || used != *count) {
            ADD_FAILURE() << "the client sent a broken packet of " << *count << " bytes";
            return 0;
        }
        c.scd.assign(scd, scd + c.header.scdLength);
        if (c.header.commandId == gencp::kReadMemCmd) {
            std::uint16_t length = 0;
            gencp::ParseReadMemScd(scd, c.header.scdLength, c.address, length);
            c.length = length;
        } else if (c.header.commandId == gencp::kWriteMemCmd) {
            const std::uint8_t* payload = nullptr;
            gencp::ParseWriteMemScd(scd, c.header.scdLength, c.address, payload, c.length);
            self->Put(c.address, Bytes(payload, payload + c.length));
        }
        self->received.push_back(c);
        const Bytes regular = self->Acknowledge(c);
        const std::vector<Piece> answer =
            self->script ? self->script(c, regular, self->received.size() - 1) : Now(regular);
        const Clock::time_point now = Clock::now();
        for (const Piece& piece : answer)
            for (std::uint8_t b : piece.bytes)
                self->incoming.emplace_back(now + std::chrono::milliseconds(piece.afterMs), b);
        return 0;
    }

    static unsigned int ReadCallback(unsigned int control, void* data, unsigned int* count)
    {
        ScriptedCamera* self = Of(control);
        if (self->Arrived() < *count) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            *count = 0;
            return 4;
        }
        auto* out = static_cast<std::uint8_t*>(data);
        for (unsigned int i = 0; i < *count; ++i) {
            out[i] = self->incoming.front().second;
            self->incoming.pop_front();
        }
        return 0;
    }

    static unsigned int FlushCallback(unsigned int control, void*, unsigned int*)
    {
        // Discards what has arrived; what is still on the wire arrives later.
        ScriptedCamera* self = Of(control);
        for (std::size_t n = self->Arrived(); n > 0; --n)
            self->incoming.pop_front();
        ++self->flushes;
        return 0;
    }
};

}  // namespace gencptest
