// A GenCP client over a Wirelink control: ReadMem and WriteMem exchanges with a camera on a
// serial link, with request ids, bounded answer waits, resends and recovery from garbage.
//
// Each exchange holds the control (commLockControl), sends one command and reads until the
// acknowledge with its request id arrives or the wait ends. The wait covers the command's and
// the answer's wire time at the link's rate, the camera's maximum response time (or a
// PENDING_ACK's temporary timeout) and a margin. A lost answer, a damaged one (wrong
// preamble or checksum, an impossible length) or an unexpected acknowledge is followed by a
// flush of the receive side and a resend with the CommandResend flag; an answer with another
// request id is discarded. An error status ends the exchange at once.
//
// Bounds that no camera behaviour defeats, per command (one packet with its resends):
// PENDING_ACKs keep a command pending for at most ClientTiming::maxPendingMs in all, counted
// from the first one as the larger of the milliseconds they announce and the time that has
// passed (so acknowledges of 0 ms, however many, count the waits they cause); past it the
// command fails saying so. A command therefore ends within its resends' answer waits plus
// maxPendingMs. A read may also be given a deadline for all its packets (DownloadXml's bound).
//
// The control's read callback is expected to wait at most about a second per call and to
// deliver all the bytes asked for or none; the client therefore asks for at most half a
// second of wire time per read, and packets are sized to the rate.
//
// Not synchronised: one thread at a time (the node map serialises its callers).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zeb::cam::gic::gencp {

// A failed exchange. The text names the command, its address and length, and what happened.
class Error : public std::runtime_error {
public:
    enum class Kind {
        NoAnswer,   // nothing valid came back, after every resend
        BadAnswer,  // answers kept coming damaged, unexpected or inconsistent
        Status,     // the camera refused the command with an error status
        Link,       // the control cannot carry the exchange (closed, no device, no callback)
    };
    Error(Kind kind, std::uint16_t status, const std::string& what)
        : std::runtime_error(what), kind_(kind), status_(status)
    {
    }
    Kind kind() const { return kind_; }
    // The camera's status for Kind::Status.
    std::uint16_t status() const { return status_; }

private:
    Kind kind_;
    std::uint16_t status_;
};

struct ClientTiming {
    // The camera's maximum device response time until it is known.
    unsigned int responseTimeMs = 300;
    // Added to every computed wait: scheduling, the serial layer's own latency.
    unsigned int marginMs = 100;
    // Resends after the first attempt of a command.
    unsigned int resends = 3;
    // After garbage, wait one packet's wire time for the line to go quiet before flushing.
    bool waitForQuiet = true;
    // The longest a camera may keep one command pending with PENDING_ACKs.
    unsigned int maxPendingMs = 60000;
};

class Client {
public:
    struct Statistics {
        std::uint64_t commands = 0;       // exchanges started
        std::uint64_t resends = 0;        // commands sent again
        std::uint64_t discarded = 0;      // valid packets that were not the awaited answer
        std::uint64_t bytesSent = 0;      // on the wire, every packet and resend
        std::uint64_t bytesReceived = 0;  // on the wire, garbage and discarded packets included
    };

    explicit Client(unsigned int control, ClientTiming timing = {});

    unsigned int control() const { return control_; }
    // The link's rate in bit/s: wire times and packet sizes follow it.
    void SetBaudRate(std::uint32_t rate);
    std::uint32_t BaudRate() const { return rate_; }
    // The camera's maximum device response time, capped at ten seconds (longer work must
    // announce itself with PENDING_ACK).
    void SetResponseTime(unsigned int ms);
    unsigned int ResponseTime() const { return responseTimeMs_; }

    // Data bytes per packet at the link's rate: at most 1008 read and 1000 written, less at
    // low rates so that a packet's data takes at most half a second on the wire.
    std::size_t MaxReadPerPacket() const;
    std::size_t MaxWritePerPacket() const;

    // Throw Error (or std::invalid_argument for a range past the 64-bit address space).
    // Split into as many packets as needed; each packet is one exchange. A read that is not
    // done by `deadline` fails with Error::Kind::NoAnswer, saying so.
    void ReadMem(std::uint64_t address, void* data, std::size_t length,
                 std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
    void WriteMem(std::uint64_t address, const void* data, std::size_t length);

    // Wire time of a ReadMem of `length` bytes at the link's rate, in ms: every packet's
    // command and acknowledge, framing included.
    std::uint64_t ReadWireMs(std::size_t length) const;

    const Statistics& statistics() const { return statistics_; }
    // When the camera last acknowledged a command (each valid command restarts its heartbeat).
    std::chrono::steady_clock::time_point LastAnswer() const { return lastAnswer_; }

private:
    using Clock = std::chrono::steady_clock;
    enum class Outcome { Answered, Lost, Corrupt };
    enum class ReadOutcome { Ok, TimedOut, Failed };
    struct Answer {
        std::uint16_t status = 0;
        std::uint16_t commandId = 0;
        std::vector<std::uint8_t> scd;
    };
    // The PENDING_ACKs of one command, over all its resends.
    struct Pending {
        unsigned int acks = 0;
        std::uint64_t announcedMs = 0;
        Clock::time_point since;  // the first one's arrival
    };

    std::uint16_t NextRequestId(bool read);
    Answer Exchange(const std::string& what, std::uint16_t commandId, const std::vector<std::uint8_t>& scd, bool read,
                    std::uint16_t ackId, std::size_t answerScd, Clock::time_point until);
    Outcome Await(std::uint16_t requestId, std::size_t answerScd, Clock::time_point deadline, Clock::time_point until,
                  Pending& pending, Answer& answer, std::string& problem);
    ReadOutcome ReadExact(std::uint8_t* buffer, std::size_t size, Clock::time_point deadline, unsigned int& status);
    unsigned int WriteAll(const std::vector<std::uint8_t>& packet);
    void Recover(bool garbage);
    // Wire time of `bytes` at the link's rate (8N1: ten bit times a byte), in whole ms.
    unsigned int TransferMs(std::size_t bytes) const;
    [[noreturn]] void LinkFailure(const std::string& what, const char* during, unsigned int status) const;

    unsigned int control_;
    ClientTiming timing_;
    std::uint32_t rate_ = 9600;
    unsigned int responseTimeMs_;
    std::uint16_t nextRequestId_ = 0;
    Statistics statistics_;
    Clock::time_point lastAnswer_{};
    const std::string* current_ = nullptr;  // the command of the running exchange, for errors
};

// Wirelink statuses that mean the control itself cannot be used (no retry helps).
bool IsControlFailure(unsigned int status);
// "timed out (4)", "unknown or closed control (0x100)", ...
std::string DescribeCommStatus(unsigned int status);

}  // namespace zeb::cam::gic::gencp
