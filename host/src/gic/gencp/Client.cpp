// GenCP exchanges over a Wirelink control.
#include "gic/gencp/Client.h"

#include "gic/gencp/Packet.h"
#include "zeb/comm/Wirelink.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace zeb::cam::gic::gencp {

namespace {

// Response times above 10 s are capped at 10 s, both at construction and in SetResponseTime.
constexpr unsigned int kMaxResponseTimeMs = 10000;

// Holds the control for one exchange.
class ControlLock {
public:
    // The lock is taken in the constructor and released only if taking it returned 0, so a failed
    // lock is never unlocked.
    explicit ControlLock(unsigned int control) : control_(control), status_(commLockControl(control)) {}
    ~ControlLock()
    {
        if (status_ == 0) commUnlockControl(control_);
    }
    ControlLock(const ControlLock&) = delete;
    ControlLock& operator=(const ControlLock&) = delete;
    unsigned int status() const { return status_; }

private:
    unsigned int control_;
    unsigned int status_;
};

}  // namespace

bool IsControlFailure(unsigned int status)
{
    // These statuses mean the control itself is unusable rather than one transfer having failed.
    // Callers turn them into a LinkFailure instead of retrying.
    return status == kCommUnknownControl || status == kCommNoFunction || status == kCommInvalidArgument ||
           status == kCommNotLocked || status == 0xFFFFFFFFu;
}

std::string DescribeCommStatus(unsigned int status)
{
    const char* text = nullptr;
    switch (status) {
        case 4:
            text = "timed out";
            break;
        case 6:
            text = "write failed";
            break;
        case 7:
            text = "read failed";
            break;
        case 0xFFFFFFFFu:
            text = "no device behind the control";
            break;
        case kCommUnknownControl:
            text = "unknown or closed control";
            break;
        case kCommNoFunction:
            text = "the control has no callback for it";
            break;
        case kCommInvalidArgument:
            text = "invalid argument";
            break;
        case kCommNotLocked:
            text = "control not held";
            break;
        default:
            text = "failed";
    }
    char value[32];
    // The raw status always follows the text in hex, e.g. 4 becomes "timed out (status 0x4)".
    std::snprintf(value, sizeof value, " (status 0x%X)", status);
    return text + std::string(value);
}

Client::Client(unsigned int control, ClientTiming timing)
    : control_(control), timing_(timing), responseTimeMs_(std::min(timing.responseTimeMs, kMaxResponseTimeMs))
{
}

// A rate of zero falls back to 9600 bit/s, so rate_ is never zero for the divisions below.
void Client::SetBaudRate(std::uint32_t rate) { rate_ = rate > 0 ? rate : 9600; }

void Client::SetResponseTime(unsigned int ms) { responseTimeMs_ = std::min(ms, kMaxResponseTimeMs); }

// One packet carries rate/20 bytes, about half a second at 10 bits per byte, kept within [64,
// kMaxReadLength]. At 9600 bit/s that is 480 bytes.
std::size_t Client::MaxReadPerPacket() const { return std::clamp<std::size_t>(rate_ / 20, 64, kMaxReadLength); }

// Write packets carry 8 bytes fewer, the room the 8-byte address takes in front of the data.
std::size_t Client::MaxWritePerPacket() const { return MaxReadPerPacket() - 8; }

unsigned int Client::TransferMs(std::size_t bytes) const
{
    // Counts 10 bits per byte and rounds to the nearest millisecond: 100 bytes at 9600 bit/s is
    // 1000000 / 9600 ≈ 104 ms.
    const std::uint64_t bitsTimesThousand = std::uint64_t(bytes) * 10 * 1000;
    return static_cast<unsigned int>((bitsTimesThousand + rate_ / 2) / rate_);
}

std::uint16_t Client::NextRequestId(bool read)
{
    // Counting up from 0 and continuing at 1 after a wrap: 0 is for reads only, since a
    // camera executes it afresh every time (it can never be taken for a resend).
    std::uint16_t id = nextRequestId_;
    // A write that would get 0 takes 1 instead, and the counter moves on to 2. After 0xFFFF the
    // counter continues at 1, so 0 is used again only if a read arrives while the counter is still
    // at its start.
    if (id == 0 && !read) id = 1;
    nextRequestId_ = id == 0xFFFF ? 1 : static_cast<std::uint16_t>(id + 1);
    return id;
}

std::uint64_t Client::ReadWireMs(std::size_t length) const
{
    // Each packet adds twice the header plus the 12-byte request SCD, and the total is rounded up.
    // With 480-byte packets, 1000 bytes need 3 packets.
    const std::size_t packets = (length + MaxReadPerPacket() - 1) / MaxReadPerPacket();
    const std::uint64_t bytes = length + packets * (2 * kHeaderSize + 12);
    return (bytes * 10 * 1000 + rate_ - 1) / rate_;
}

void Client::ReadMem(std::uint64_t address, void* data, std::size_t length, Clock::time_point until)
{
    // Rejects ranges whose last byte wraps past 2^64 - 1; a zero length reads nothing.
    if (length > 0 && address + (length - 1) < address)
        throw std::invalid_argument("GenCP ReadMem of " + std::to_string(length) + " bytes at " + HexText(address) +
                                    ": the range passes the end of the address space");
    auto* out = static_cast<std::uint8_t*>(data);
    for (std::size_t done = 0; done < length;) {
        const std::size_t part = std::min(length - done, MaxReadPerPacket());
        const std::uint64_t at = address + done;
        // The 12-byte request SCD holds the address at 0, zero bytes at 8..9 and the length at 10.
        std::vector<std::uint8_t> scd(12, 0);
        Put64(scd.data(), at);
        Put16(scd.data() + 10, static_cast<std::uint16_t>(part));
        const std::string what = "GenCP ReadMem of " + std::to_string(part) + " bytes at " + HexText(at);
        // The deadline is checked before each packet, and the error reports how many bytes were
        // already read.
        if (Clock::now() >= until)
            throw Error(Error::Kind::NoAnswer, 0,
                        what + ": the read's deadline passed with " + std::to_string(done) + " of " +
                            std::to_string(length) + " bytes read");
        Answer answer = Exchange(what, kReadMemCmd, scd, true, kReadMemAck, part, until);
        // An answer of any other size than requested is a bad answer.
        if (answer.scd.size() != part)
            throw Error(Error::Kind::BadAnswer, answer.status,
                        what + ": the camera answered " + std::to_string(answer.scd.size()) + " bytes");
        std::copy(answer.scd.begin(), answer.scd.end(), out + done);
        done += part;
    }
}

void Client::WriteMem(std::uint64_t address, const void* data, std::size_t length)
{
    if (length > 0 && address + (length - 1) < address)
        throw std::invalid_argument("GenCP WriteMem of " + std::to_string(length) + " bytes at " + HexText(address) +
                                    ": the range passes the end of the address space");
    const auto* in = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; done < length;) {
        const std::size_t part = std::min(length - done, MaxWritePerPacket());
        const std::uint64_t at = address + done;
        // The write SCD is the 8-byte address followed by this packet's data.
        std::vector<std::uint8_t> scd(8 + part);
        Put64(scd.data(), at);
        std::copy(in + done, in + done + part, scd.begin() + 8);
        const std::string what = "GenCP WriteMem of " + std::to_string(part) + " bytes at " + HexText(at);
        // Writes run without a deadline; only resends and timeouts bound them.
        Answer answer = Exchange(what, kWriteMemCmd, scd, false, kWriteMemAck, 4, Clock::time_point::max());
        bool hasLength = false;
        std::uint16_t written = 0;
        // The acknowledge SCD is either empty or carries the number of bytes written; only in the
        // second case is that number checked.
        if (!ParseWriteMemAckScd(answer.scd.data(), answer.scd.size(), hasLength, written))
            throw Error(
                Error::Kind::BadAnswer, answer.status,
                what + ": the acknowledge carries " + std::to_string(answer.scd.size()) + " bytes (0 or 4 expected)");
        if (hasLength && written != part)
            throw Error(Error::Kind::BadAnswer, answer.status,
                        what + ": the camera wrote " + std::to_string(written) + " bytes");
        done += part;
    }
}

Client::Answer Client::Exchange(const std::string& what, std::uint16_t commandId, const std::vector<std::uint8_t>& scd,
                                bool read, std::uint16_t ackId, std::size_t answerScd, Clock::time_point until)
{
    // Messages thrown from Await, ReadExact and Recover read current_, which stays valid only
    // while this call runs.
    current_ = &what;
    ControlLock lock(control_);
    if (lock.status() != 0) LinkFailure(what, "holding the control", lock.status());
    ++statistics_.commands;
    // All attempts share one request id, so a resend flagged kFlagCommandResend can be matched to
    // the original command.
    const std::uint16_t requestId = NextRequestId(read);
    std::string problem;
    // Stays true only while every failed attempt produced a corrupt packet or the wrong
    // acknowledge. It makes the final error BadAnswer rather than NoAnswer.
    bool garbageOnly = true;
    Pending pending;
    // One attempt plus timing_.resends resends.
    const unsigned int attempts = timing_.resends + 1;
    for (unsigned int attempt = 0; attempt < attempts; ++attempt) {
        if (Clock::now() >= until)
            throw Error(
                Error::Kind::NoAnswer, 0,
                what + " (request id " + std::to_string(requestId) + "): " + problem + "; the read's deadline passed");
        if (attempt > 0) ++statistics_.resends;
        const std::uint16_t flags = kFlagRequestAck | (attempt > 0 ? kFlagCommandResend : 0);
        const std::vector<std::uint8_t> packet = BuildPacket(flags, commandId, requestId, scd.data(), scd.size());
        const unsigned int written = WriteAll(packet);
        // Control failures end the exchange at once; other send failures flush the line and try
        // again.
        if (written != 0) {
            if (IsControlFailure(written)) LinkFailure(what, "sending", written);
            problem = "sending failed: " + DescribeCommStatus(written);
            garbageOnly = false;
            Recover(false);
            continue;
        }
        const unsigned int waitMs =
            TransferMs(packet.size()) + responseTimeMs_ + TransferMs(kHeaderSize + answerScd) + timing_.marginMs;
        Answer answer;
        const Outcome outcome = Await(requestId, answerScd, Clock::now() + std::chrono::milliseconds(waitMs), until,
                                      pending, answer, problem);
        if (outcome == Outcome::Answered) {
            // An error status from the camera ends the exchange at once, without a resend.
            if (IsError(answer.status))
                throw Error(Error::Kind::Status, answer.status,
                            what + ": the camera answered " + DescribeStatus(answer.status));
            if (answer.commandId == ackId) return answer;
            const char* name = CommandName(answer.commandId);
            problem = "the camera answered with " + (name ? std::string(name) : HexText(answer.commandId)) +
                      " instead of " + CommandName(ackId);
            Recover(true);
        } else {
            if (outcome == Outcome::Lost) garbageOnly = false;
            // Only a corrupt packet makes Recover wait for the line to fall quiet before flushing.
            Recover(outcome == Outcome::Corrupt);
        }
    }
    throw Error(garbageOnly ? Error::Kind::BadAnswer : Error::Kind::NoAnswer, 0,
                what + " (request id " + std::to_string(requestId) + "): " + problem + "; gave up after " +
                    std::to_string(attempts) + " attempts");
}

Client::Outcome Client::Await(std::uint16_t requestId, std::size_t answerScd, Clock::time_point deadline,
                              Clock::time_point until, Pending& pending, Answer& answer, std::string& problem)
{
    const Clock::time_point start = Clock::now();
    // Neither the initial deadline nor any extension from a PENDING_ACK may pass the caller's
    // until.
    deadline = std::min(deadline, until);
    unsigned int discarded = 0;
    auto waited = [&] {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()) +
               " ms";
    };
    for (;;) {
        std::uint8_t head[kHeaderSize];
        unsigned int status = 0;
        ReadOutcome r = ReadExact(head, sizeof head, deadline, status);
        if (r != ReadOutcome::Ok) {
            problem = r == ReadOutcome::TimedOut ? "no answer within " + waited()
                                                 : "reading the answer failed: " + DescribeCommStatus(status);
            if (discarded > 0) problem += " (" + std::to_string(discarded) + " other packets discarded)";
            return Outcome::Lost;
        }
        Header header;
        ParseResult parsed = ParseHeader(head, sizeof head, header);
        if (parsed != ParseResult::Ok) {
            problem = std::string("received ") + ParseResultText(parsed);
            return Outcome::Corrupt;
        }
        std::vector<std::uint8_t> scd(header.scdLength);
        // Once a header has arrived, its SCD gets at least its own wire time plus the margin, even
        // if the answer deadline passes meanwhile.
        const Clock::time_point scdDeadline =
            std::max(deadline, Clock::now() + std::chrono::milliseconds(TransferMs(scd.size()) + timing_.marginMs));
        r = ReadExact(scd.data(), scd.size(), scdDeadline, status);
        if (r != ReadOutcome::Ok) {
            problem =
                "the answer broke off after its header (" + std::to_string(header.scdLength) + " bytes announced)";
            return Outcome::Corrupt;
        }
        parsed = CheckScd(header, scd.data(), scd.size());
        if (parsed != ParseResult::Ok) {
            problem = std::string("received ") + ParseResultText(parsed);
            return Outcome::Corrupt;
        }
        // Foreign packets are skipped, but the deadline is rechecked after each one so that a
        // stream of them cannot hold the wait open.
        if (header.channelId != 0 || header.requestId != requestId) {
            // A late answer to an earlier command, or a packet of another channel.
            ++statistics_.discarded;
            ++discarded;
            if (Clock::now() >= deadline) {
                problem = "no answer with request id " + std::to_string(requestId) + " within " + waited() + " (" +
                          std::to_string(discarded) + " other packets discarded)";
                return Outcome::Lost;
            }
            continue;
        }
        // Any packet with this request id, including a PENDING_ACK, updates lastAnswer_, the time
        // Session reads through LastAnswer.
        lastAnswer_ = Clock::now();
        if (header.commandId == kPendingAck && !IsError(header.flagsOrStatus)) {
            std::uint16_t ms = 0;
            if (!ParsePendingAckScd(scd.data(), scd.size(), ms)) {
                problem = "received a PENDING_ACK with " + std::to_string(scd.size()) + " SCD bytes (4 expected)";
                return Outcome::Corrupt;
            }
            const Clock::time_point now = Clock::now();
            // pending belongs to Exchange, so the PENDING_ACK count and totals carry over resends
            // of the same command.
            if (pending.acks++ == 0) pending.since = now;
            pending.announcedMs += ms;
            const auto heldMs = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now - pending.since).count());
            // Both the sum of announced waits and the time actually held count against
            // maxPendingMs.
            if (std::max(pending.announcedMs, heldMs) > timing_.maxPendingMs) {
                Recover(false);
                throw Error(Error::Kind::NoAnswer, 0,
                            *current_ + ": the camera kept request " + std::to_string(requestId) +
                                " pending for more than " + std::to_string(timing_.maxPendingMs) + " ms (" +
                                std::to_string(pending.acks) + " PENDING_ACKs over " + std::to_string(heldMs) +
                                " ms, announcing " + std::to_string(pending.announcedMs) + " ms)");
            }
            // The wait that the acknowledge asks for, but never past the bound of all of them.
            const auto answerMs = std::chrono::milliseconds(TransferMs(kHeaderSize + answerScd) + timing_.marginMs);
            // With ms 500 and maxPendingMs 2000, the wait runs 500 ms past now plus the answer
            // time, but never past since + 2000 ms plus the answer time, nor past until.
            deadline = std::min({now + std::chrono::milliseconds(ms) + answerMs,
                                 pending.since + std::chrono::milliseconds(timing_.maxPendingMs) + answerMs, until});
            continue;
        }
        answer.status = header.flagsOrStatus;
        answer.commandId = header.commandId;
        answer.scd = std::move(scd);
        return Outcome::Answered;
    }
}

Client::ReadOutcome Client::ReadExact(std::uint8_t* buffer, std::size_t size, Clock::time_point deadline,
                                      unsigned int& status)
{
    // At most half a second of wire time per read, so that a read never needs longer than
    // the callback waits.
    const std::size_t piece = std::max<std::size_t>(kHeaderSize, rate_ / 20);
    std::size_t got = 0;
    while (got < size) {
        const unsigned int want = static_cast<unsigned int>(std::min(size - got, piece));
        unsigned int count = want;
        status = commRead(control_, buffer + got, &count);
        // Status 4, a timeout, counts as a short read and is checked against the deadline below
        // rather than failing.
        if (status != 0 && status != 4) {
            if (IsControlFailure(status)) LinkFailure(*current_, "reading the answer", status);
            return ReadOutcome::Failed;
        }
        // A callback that reports more bytes than asked for is treated as a read failure with
        // status 7.
        if (count > want) {
            status = 7;
            return ReadOutcome::Failed;
        }
        got += count;
        statistics_.bytesReceived += count;
        // A full piece continues at once; only a short read checks the deadline.
        if (count == want) continue;
        if (Clock::now() >= deadline) return ReadOutcome::TimedOut;
        // A callback that returns at once without data must not make this spin.
        if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ReadOutcome::Ok;
}

unsigned int Client::WriteAll(const std::vector<std::uint8_t>& packet)
{
    std::size_t sent = 0;
    while (sent < packet.size()) {
        const unsigned int want = static_cast<unsigned int>(packet.size() - sent);
        unsigned int count = want;
        const unsigned int status = commWrite(control_, packet.data() + sent, &count);
        if (status != 0) return status;
        // A write that moves no bytes, or claims more than asked, returns status 6 so that the
        // loop cannot spin.
        if (count == 0 || count > want) return 6;
        sent += count;
        statistics_.bytesSent += count;
    }
    return 0;
}

void Client::Recover(bool garbage)
{
    // After garbage the rest of it may still be arriving: let one packet's wire time pass
    // before the flush, so that the resend's answer starts on a quiet line.
    if (garbage && timing_.waitForQuiet)
        std::this_thread::sleep_for(std::chrono::milliseconds(TransferMs(kHeaderSize + MaxReadPerPacket())));
    // A control without a flush function (kCommNoFunction) is tolerated; other control failures
    // end the exchange.
    const unsigned int status = commFlush(control_);
    if (IsControlFailure(status) && status != kCommNoFunction) LinkFailure(*current_, "flushing", status);
}

void Client::LinkFailure(const std::string& what, const char* during, unsigned int status) const
{
    // The Error itself carries status 0; the comm status appears only in the text.
    throw Error(Error::Kind::Link, 0,
                what + ": " + during + " failed on Wirelink control " + std::to_string(control_) + ": " +
                    DescribeCommStatus(status));
}

}  // namespace zeb::cam::gic::gencp
