// A GenCP camera behind a Camera Link serial port ("camera = gencp"): a framing layer in
// front of the register model of gencp_registers.h.
//
// Framing: packets start with the preamble 01 00; bytes before one (garbage, text) are
// skipped. A packet whose CCD checksum is wrong is discarded without an answer and the
// search for a preamble goes on one byte later. A good CCD with bad content (SCD checksum,
// channel other than 0, unknown flags, an SCD longer than 1008 bytes) is answered with
// GENCP_INVALID_HEADER, an unknown command with GENCP_NOT_IMPLEMENTED, both without data;
// such packets change no state. Acknowledges go out only when the command sets RequestAck.
//
// Commands: READMEM (at most 1008 bytes) and WRITEMEM, with the statuses of the register
// model, GENCP_INVALID_PARAMETER for a malformed SCD and for a write with request id 0. The
// same request id twice in a row (other than 0) is a resend: the previous acknowledge goes
// out again and nothing is executed again. While an answer is pending, the same request id
// gets another PENDING_ACK and any other GENCP_BUSY.
//
// Baud rate: a valid write of Current Baudrate is acknowledged at the old rate, then the
// camera switches. The same write received at the new rate within gencp_confirm_ms of the
// end of that acknowledge confirms the switch; without it the camera falls back to the old
// rate once the window has passed. Writing Access Privilege = 0 returns to 9600 after the
// acknowledge.
//
// Heartbeat: while Heartbeat Enable (Device Configuration bit 0, set at start) is set and
// Access Privilege is Open or the rate is not 9600, a time of Heartbeat Timeout without a
// valid command returns the camera to 9600 and Access Privilege to Available.
//
// Time-outs are evaluated when the library next hands the camera bytes or looks at what it
// sent (Advance), so no thread is needed.
//
// Keys of the [device] section, besides those of gencp_registers.h:
//   camera_baud = <rate at start, bit/s>   (default 9600; one of gencp_baud_mask)
//   gencp_confirm_ms = <confirm window>    (default 250)
//
// Faults ([fault] library = serial, function = gencp, or clsim_add_fault_rule): the call-th
// GenCP command (every packet with a good CCD checksum, counted over all ports from 1;
// call = 0: every command) is answered as `mode` says:
//   drop       executed, no acknowledge sent
//   corrupt    executed, the acknowledge sent with a wrong checksum (checksum = scd, the
//              default, or ccd)
//   pending    executed; PENDING_ACK announcing announce_ms (default pending_ms + 250) at
//              once, the acknowledge pending_ms (default 500) later
//   delay      executed, the acknowledge sent delay_ms (default 500) later, without a
//              PENDING_ACK
//   hold       executed; PENDING_ACKs announcing announce_ms (default 0) at once and every
//              repeat_ms (default 50) after, for hold_ms (default: for ever), the acknowledge
//              never; a resend of the command is held too, any other command ends the hold
//   wrong_id   executed, the acknowledge sent with the request id less one
//   status     not executed, answered with status = <GenCP status> (default 0x8FFF)
//   never      no answer and nothing executed, for this command and every later one while
//              the rule stands
// A later resend gets the true acknowledge of the command.
//
// Trace lines (function "gencp" for commands, hexadecimal with capitals):
//   gencp(port=0, command=READMEM, request=3, flags=0x4000, address=0x144, length=64,
//         register=SerialNumber) = 0x0000
//   gencp(port=0, command=WRITEMEM, request=7, flags=0x4000, address=0x10004, length=4,
//         register=CurrentBaudrate, data=00000010) = 0x0000
//   gencp(port=0, command=0x0806, request=9, flags=0x4000, length=24) = 0x8001
//   gencp(port=0, command=READMEM, request=4, flags=0x4000, length=12,
//         problem=scd_checksum) = 0x800E
// `register` names the register at the address ("Description+0x3F0" inside one) and is
// left out outside every register; `data` gives a write's first 32 bytes ("..." after
// them). After the status, a note may follow: "resent" (the previous acknowledge again),
// "unacknowledged" (RequestAck clear), "dropped", "corrupted", "wrong_id=<id>",
// "pending=<ms>" (a PENDING_ACK went out), "delayed=<ms>", "held=<ms>" (the first of a held
// command's PENDING_ACKs went out, or a resend of it was held), "injected" (a status fault);
// "none never" stands
// for the whole result when the camera stays silent.
//   gencp_discarded(port=0, bytes=28, reason=no_preamble) = 0
//   gencp_discarded(port=0, bytes=1, reason=ccd_checksum) = 0
//   gencp_event(port=0, event=baud_switched, rate=115200) = 0
// with the events baud_switched, baud_confirmed, baud_fallback, access_released and
// heartbeat_expired, each with the rate the camera runs at afterwards.
#pragma once

#include "camera_endpoint.h"
#include "gencp_registers.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace clsim {

class GenCPCamera : public CameraEndpoint {
public:
    // `model` receives the features that shape the picture; it outlives the camera.
    GenCPCamera(const simcore::Section& settings, simcore::CameraModel& model);

    std::uint32_t BaudRate() const override { return rate_; }
    void Receive(std::string_view bytes, SerialLink& link) override;
    void Advance(SerialLink& link) override;
    SimTime NextDue() const override;

private:
    struct Command;
    struct Outcome;
    struct Outgoing {
        std::string bytes;
        SimTime due;
        gencp::WriteEffect effect;
        bool endsPending = false;
        bool held = false;  // a PENDING_ACK of the held command, sent again while it is held
    };
    struct Previous {
        std::uint16_t requestId;
        std::uint16_t status;
        std::optional<std::string> ack;
    };
    struct Pending {
        std::uint16_t requestId;
        SimTime announcedEnd;
    };
    struct Held {
        std::uint16_t requestId;
        std::chrono::milliseconds every;
        SimTime until;
    };
    struct BaudSwitch {
        std::uint32_t oldFlag;
        std::uint32_t newFlag;
        SimTime deadline;
    };

    struct Fault;
    struct Reply;

    // Answers one command: traces it, gives it the reply the camera's state calls for and
    // sends that as the rule that the command triggers says.
    void Handle(const Command& command, SerialLink& link);
    // The rule that the call-th command triggers, the first that applies.
    static Fault Triggered(const std::vector<simcore::FaultRule>& rules, std::uint64_t call);
    // The arguments of the command's trace line.
    std::string TraceArgs(const Command& command, std::size_t port) const;
    // The reply by the resend and pending state: a packet that cannot be trusted is answered
    // and not executed, a resend gets the previous acknowledge, a status fault its status,
    // any other command is executed. While a command is held or pending, the answer goes out
    // (traced) here and the result is empty.
    std::optional<Reply> Answer(const Command& command, const Fault& fault, const std::string& args, SimTime now,
                                SerialLink& link);
    // The acknowledge as the rule's mode disturbs it (dropped, corrupted, wrong id, pending,
    // delayed, held), noted in the reply's trace note.
    Outgoing Disturb(const Command& command, const Fault& fault, Reply& reply, SimTime now);
    // Executes a well-formed command against the register model.
    Outcome Execute(const Command& command);
    void Schedule(Outgoing outgoing);
    void SendDue(SerialLink& link, SimTime now);
    void Apply(const gencp::WriteEffect& effect, SimTime ackEnd, SerialLink& link);
    void ReturnTo9600();
    void Event(SerialLink& link, const char* event);
    void FlushDiscarded(SerialLink& link);

    gencp::Registers registers_;
    std::uint32_t rate_;
    std::chrono::milliseconds confirmWindow_;
    std::string input_;
    std::size_t discarded_ = 0;      // garbage skipped and not yet traced
    std::deque<Outgoing> outgoing_;  // ordered by due time
    std::optional<Previous> previous_;
    std::optional<Pending> pending_;
    std::optional<Held> held_;
    std::optional<BaudSwitch> switch_;
    std::optional<SimTime> lastCommand_;  // heartbeat reference; set at the first Advance
};

}  // namespace clsim
