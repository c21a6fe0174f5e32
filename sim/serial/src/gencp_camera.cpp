// The GenCP camera of gencp_camera.h: the framing of received bytes; for each command its
// trace line, its reply by the resend and pending state, and the acknowledge as a fault rule
// disturbs it; the schedule of what the camera sends, baud switches and the heartbeat.
#include "gencp_camera.h"

#include "cl_codes.h"

#include <algorithm>
#include <cstdio>

namespace clsim {

namespace {

using namespace gencp;

// Header layout as this file reads and writes it: preamble 01 00, word 2 checksum over bytes 6 to
// 15, word 4 checksum over bytes 6 to the SCD's end, word 6 channel, word 8 flags or status, word
// 10 command id, word 12 SCD length, word 14 request id.
constexpr std::size_t kHeaderSize = 16;  // serial prefix and CCD
// 1024 minus the 16 header bytes; a longer CCD length marks the header invalid, and READMEM may
// not ask for more.
constexpr std::size_t kMaxScd = 1008;    // 1024-byte packets on serial links
// Only these two flag bits are accepted; any other bit set makes the framing report "flags".
constexpr std::uint16_t kRequestAck = 0x4000;
constexpr std::uint16_t kCommandResend = 0x8000;
constexpr std::uint16_t kReadMem = 0x0800;
constexpr std::uint16_t kWriteMem = 0x0802;
constexpr std::uint16_t kPendingAck = 0x0805;
// WRITEMEM data beyond this many bytes is cut from the trace and marked "...".
constexpr std::size_t kTracedData = 32;

// Big-endian 16-bit value at `at`; callers make sure at + 1 lies inside `bytes`.
std::uint16_t Word(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

// Big-endian value of all given bytes; callers pass 8 bytes for an address or 4 for a written
// flag.
std::uint64_t Number(std::string_view bytes)
{
    std::uint64_t value = 0;
    for (char c : bytes)
        value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

void PutWord(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value & 0xFF);
}

// The ones' complement of the ones'-complement sum of big-endian 16-bit words, an odd last
// byte padded with a zero low byte.
std::uint16_t Checksum(std::string_view bytes)
{
    // The carry is folded back after each word, so `sum` never exceeds 0x1FFFE; e.g. 0xFFFF +
    // 0x0002 = 0x10001 folds to 0x0002.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t hi = static_cast<unsigned char>(bytes[i]);
        std::uint32_t lo = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        sum += (hi << 8) | lo;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

// An acknowledge on the control channel.
std::string Packet(std::uint16_t status, std::uint16_t commandId, std::uint16_t requestId, std::string_view scd)
{
    // Zeroed header with byte 0 = 01 and byte 1 = 00, the preamble Receive looks for; channel word
    // 6 stays 0.
    std::string p(kHeaderSize, '\0');
    p[0] = 0x01;
    PutWord(p, 8, status);
    PutWord(p, 10, commandId);
    PutWord(p, 12, static_cast<std::uint16_t>(scd.size()));
    PutWord(p, 14, requestId);
    p.append(scd.data(), scd.size());
    // Both checksum ranges start at byte 6, so neither covers the checksum words at 2 and 4 and
    // their order does not matter.
    PutWord(p, 2, Checksum(std::string_view(p).substr(6, 10)));
    PutWord(p, 4, Checksum(std::string_view(p).substr(6)));
    return p;
}

// Zero-padded upper-case hex, e.g. Hex(5, 4) is "0x0005"; 24 chars hold "0x", 16 digits and the
// NUL.
std::string Hex(std::uint64_t value, int digits = 1)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string HexBytes(std::string_view bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < kTracedData; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    if (bytes.size() > kTracedData) out += "...";
    return out;
}

// None means the rule names no camera mode and is skipped by Triggered.
enum class Mode { None, Drop, Corrupt, Pending, Delay, Hold, WrongId, Status, Never };

Mode ModeOf(const simcore::FaultRule& rule)
{
    static const std::pair<const char*, Mode> modes[] = {
        {"drop", Mode::Drop}, {"corrupt", Mode::Corrupt},  {"pending", Mode::Pending}, {"delay", Mode::Delay},
        {"hold", Mode::Hold}, {"wrong_id", Mode::WrongId}, {"status", Mode::Status},   {"never", Mode::Never}};
    // An unknown or missing mode name yields None rather than an error.
    std::string name = rule.settings.Text("mode");
    for (const auto& m : modes)
        if (name == m.first) return m.second;
    return Mode::None;
}

// A PENDING_ACK announcing `ms`.
std::string PendingAck(std::uint16_t requestId, std::chrono::milliseconds ms)
{
    // The SCD is two zero bytes, then the announced time as a big-endian word; callers keep `ms`
    // within 0xFFFF.
    std::string scd("\0\0", 2);
    scd += static_cast<char>(ms.count() >> 8);
    scd += static_cast<char>(ms.count() & 0xFF);
    return Packet(kSuccess, kPendingAck, requestId, scd);
}

// Capped at 0xFFFF because PendingAck carries a 16-bit time: pending_ms = 70000 gives 65535 ms.
std::chrono::milliseconds Milliseconds(const simcore::FaultRule& rule, const char* key, std::uint64_t fallback)
{
    // A malformed value in a rule added at run time must not throw out of a serial call.
    try {
        return std::chrono::milliseconds(std::min<std::uint64_t>(rule.settings.UInt(key, fallback), 0xFFFF));
    } catch (const simcore::ConfigError&) {
        return std::chrono::milliseconds(fallback);
    }
}

}  // namespace

// One framed packet as Receive parsed it from the header, with its SCD when the checksums allowed
// taking it.
struct GenCPCamera::Command {
    std::uint16_t flags = 0;
    std::uint16_t commandId = 0;
    std::uint16_t requestId = 0;
    std::size_t length = 0;  // of the SCD, as the CCD gives it
    std::string scd;
    std::uint16_t problem = kSuccess;  // found by the framing: the content cannot be trusted
    const char* problemText = "";
};

// What Execute produced: the status, the READMEM data, and any effect a write has on rate or
// access.
struct GenCPCamera::Outcome {
    std::uint16_t status = kSuccess;
    std::string scd;
    WriteEffect effect;
};

// rate_ defaults to 9600 bit/s and the baud confirm window to 250 ms.
GenCPCamera::GenCPCamera(const simcore::Section& settings, simcore::CameraModel& model)
    : registers_(settings, model),
      rate_(static_cast<std::uint32_t>(settings.UInt("camera_baud", 9600))),
      confirmWindow_(static_cast<std::int64_t>(settings.UInt("gencp_confirm_ms", 250)))
{
    // camera_baud must be a table rate and enabled in the register mask; e.g. 115200 gives flag
    // 0x10, which must be in SupportedBaudFlags.
    std::uint32_t flag = FlagOfRate(rate_);
    if (flag == 0 || (flag & registers_.SupportedBaudFlags()) == 0)
        throw simcore::ConfigError(settings.LineOf("camera_baud"),
                                   "camera_baud is not one of the camera's rates (gencp_baud_mask)");
    registers_.SetCurrentBaudFlag(flag);
}

// Schedule keeps outgoing_ sorted by due time, so the front is the earliest.
SimTime GenCPCamera::NextDue() const { return outgoing_.empty() ? SimTime::max() : outgoing_.front().due; }

void GenCPCamera::Advance(SerialLink& link)
{
    const SimTime now = link.Now();
    // The heartbeat is measured from the first Advance until a trusted command arrives.
    if (!lastCommand_) lastCommand_ = now;
    // Due answers go out first so their baud effects set the switch deadline before it is checked
    // below.
    SendDue(link, now);
    // Strictly after the deadline: a confirm at exactly the deadline still counts.
    if (switch_ && now > switch_->deadline) {
        rate_ = RateOfFlag(switch_->oldFlag);
        registers_.SetCurrentBaudFlag(switch_->oldFlag);
        switch_.reset();
        Event(link, "baud_fallback");
    }
    // With heartbeat on, it matters only while access is open or the rate is above 9600; an idle
    // camera at 9600 never expires.
    bool heartbeat = registers_.HeartbeatEnabled() && (registers_.AccessOpen() || rate_ != 9600);
    // E.g. HeartbeatMs 3000 and the last trusted command at t: an Advance at t + 3001 ms returns
    // to 9600 and releases access.
    if (heartbeat && now - *lastCommand_ > std::chrono::milliseconds(registers_.HeartbeatMs())) {
        ReturnTo9600();
        registers_.ReleaseAccess();
        Event(link, "heartbeat_expired");
    }
}

void GenCPCamera::Receive(std::string_view bytes, SerialLink& link)
{
    // Bytes accumulate in input_ across calls, so a packet split over several Receive calls is
    // framed once complete.
    input_.append(bytes.data(), bytes.size());
    for (;;) {
        // Everything before the preamble is skipped and counted, to be traced as one run.
        std::size_t start = input_.find(std::string_view("\x01\x00", 2));
        if (start == std::string::npos) {
            // A last 01 may begin a preamble.
            start = !input_.empty() && input_.back() == '\x01' ? input_.size() - 1 : input_.size();
        }
        discarded_ += start;
        input_.erase(0, start);
        // The header is incomplete; the rest stays in input_ for the next Receive.
        if (input_.size() < kHeaderSize) break;

        const std::string_view header(input_.data(), kHeaderSize);
        // A bad header checksum drops only the leading 01, so a real preamble later in these bytes
        // can still be found.
        if (Checksum(header.substr(6, 10)) != Word(header, 2)) {
            FlushDiscarded(link);
            link.Record("gencp_discarded",
                        "port=" + std::to_string(link.PortIndex()) + ", bytes=1, reason=ccd_checksum", "0");
            input_.erase(0, 1);
            continue;
        }
        Command command;
        command.flags = Word(header, 8);
        command.commandId = Word(header, 10);
        command.requestId = Word(header, 14);
        const std::size_t length = Word(header, 12);
        command.length = length;
        std::size_t consumed = kHeaderSize;
        // The length cannot be trusted, so only the header is consumed and the following bytes are
        // framed again.
        if (length > kMaxScd) {
            command.problem = kInvalidHeader;
            command.problemText = "scd_too_long";
        } else {
            // The loop stops here without consuming anything, keeping the partial packet.
            if (input_.size() < kHeaderSize + length) break;  // the rest is still to come
            if (Checksum(std::string_view(input_).substr(6, 10 + length)) != Word(header, 4)) {
                // Only the header is dropped: the bytes that follow may hold the next packet.
                command.problem = kInvalidHeader;
                command.problemText = "scd_checksum";
            } else {
                command.scd = input_.substr(kHeaderSize, length);
                consumed += length;
                // Word 6 is the channel; only 0 is accepted.
                if (Word(header, 6) != 0) {
                    command.problem = kInvalidHeader;
                    command.problemText = "channel";
                } else if ((command.flags & ~(kRequestAck | kCommandResend)) != 0) {
                    command.problem = kInvalidHeader;
                    command.problemText = "flags";
                } else if (command.commandId != kReadMem && command.commandId != kWriteMem) {
                    // Unknown command ids are framed correctly, so their SCD is consumed, but they
                    // are not executed.
                    command.problem = kNotImplemented;
                }
            }
        }
        // Consumed bytes go before Handle, and skipped bytes are traced first, so trace order
        // follows wire order.
        input_.erase(0, consumed);
        FlushDiscarded(link);
        Handle(command, link);
    }
    // A lone trailing 01 is left in input_ and not counted, as it may begin the next preamble.
    FlushDiscarded(link);
}

// One trace line covers each run of skipped bytes; the counter restarts after it.
void GenCPCamera::FlushDiscarded(SerialLink& link)
{
    if (discarded_ == 0) return;
    link.Record(
        "gencp_discarded",
        "port=" + std::to_string(link.PortIndex()) + ", bytes=" + std::to_string(discarded_) + ", reason=no_preamble",
        "0");
    discarded_ = 0;
}

// A default Fault has mode None and an empty rule, meaning no camera fault applies.
struct GenCPCamera::Fault {
    Mode mode = Mode::None;
    simcore::FaultRule rule;
};

struct GenCPCamera::Reply {
    std::uint16_t status = kSuccess;
    std::optional<std::string> ack;  // none when the command asked for none or was not trusted
    WriteEffect effect;
    std::string note;        // after the status in the trace line
    bool confirmed = false;  // the command confirmed a baud switch
};

// The first rule that the call-th command triggers; "never" holds from its call on.
GenCPCamera::Fault GenCPCamera::Triggered(const std::vector<simcore::FaultRule>& rules, std::uint64_t call)
{
    // Rules are tried in order and the first with a known mode that matches wins.
    for (const auto& rule : rules) {
        Mode mode = ModeOf(rule);
        if (mode == Mode::None) continue;
        // call 0 matches every command; "never" with call = 3 silences commands 3, 4, 5 and on.
        if (rule.call == 0 || rule.call == call || (mode == Mode::Never && call >= rule.call)) return Fault{mode, rule};
    }
    return {};
}

void GenCPCamera::Handle(const Command& command, SerialLink& link)
{
    const SimTime now = link.Now();
    // Every framed packet counts as a gencp call, untrusted ones included, before anything else
    // happens.
    const Fault fault = Triggered(link.FaultRules("gencp"), link.CountCall("gencp"));
    const std::string args = TraceArgs(command, link.PortIndex());
    // "never" leaves all state untouched, including the heartbeat time and the resend memory.
    if (fault.mode == Mode::Never) {
        link.Record("gencp", args, "none never");
        return;
    }
    std::optional<Reply> reply = Answer(command, fault, args, now, link);
    if (!reply) return;  // answered by the held or pending command
    Outgoing answer = Disturb(command, fault, *reply, now);
    // Recorded after Disturb so the note names any disturbance.
    link.Record("gencp", args, Hex(reply->status, 4) + reply->note);
    if (reply->confirmed) Event(link, "baud_confirmed");
    Schedule(std::move(answer));
    // An answer due now goes out within this Receive call.
    SendDue(link, now);
}

std::string GenCPCamera::TraceArgs(const Command& command, std::size_t port) const
{
    // E.g. "port=0, command=READMEM, request=7, flags=0x4000, address=..., length=4", with a
    // register name when one is known.
    std::string args = "port=" + std::to_string(port) + ", command=";
    if (command.commandId == kReadMem)
        args += "READMEM";
    else if (command.commandId == kWriteMem)
        args += "WRITEMEM";
    else
        args += Hex(command.commandId, 4);
    args += ", request=" + std::to_string(command.requestId) + ", flags=" + Hex(command.flags, 4);
    // The address is shown only for trusted packets with a full 8-byte address.
    const bool addressed = command.problem == kSuccess && command.scd.size() >= 8;
    if (addressed) {
        std::uint64_t address = Number(std::string_view(command.scd).substr(0, 8));
        std::string name = registers_.NameAt(address);
        args += ", address=" + Hex(address);
        // READMEM's length is the word requested; a WRITEMEM's is its data bytes after the
        // address.
        if (command.commandId == kReadMem && command.scd.size() == 12)
            args += ", length=" + std::to_string(Word(command.scd, 10));
        else
            args += ", length=" + std::to_string(command.scd.size() - 8);
        if (!name.empty()) args += ", register=" + name;
        if (command.commandId == kWriteMem) args += ", data=" + HexBytes(std::string_view(command.scd).substr(8));
    } else {
        // Without a trusted address the CCD's length is shown instead.
        args += ", length=" + std::to_string(command.length);
    }
    if (command.problem == kInvalidHeader) args += std::string(", problem=") + command.problemText;
    return args;
}

std::optional<GenCPCamera::Reply> GenCPCamera::Answer(const Command& command, const Fault& fault,
                                                      const std::string& args, SimTime now, SerialLink& link)
{
    // Checks run in order: untrusted packet, held command, pending command, resend, injected
    // status, and only then execution.
    const bool wantsAck = (command.flags & kRequestAck) != 0;
    // The acknowledge id is the command id with bit 0 set, e.g. READMEM 0x0800 is acknowledged as
    // 0x0801.
    const auto ackId = static_cast<std::uint16_t>(command.commandId | 1);
    Reply reply;
    // An untrusted packet does not refresh the heartbeat and does not replace the remembered
    // previous command.
    if (command.problem != kSuccess) {
        // Nothing about this packet can be relied on: no execution, no resend state.
        reply.status = command.problem;
        if (wantsAck) reply.ack = Packet(reply.status, ackId, command.requestId, {});
        return reply;
    }
    // Only trusted commands refresh the heartbeat.
    lastCommand_ = now;
    if (held_ && now >= held_->until) held_.reset();
    if (held_) {
        // A repeat of the held request only gets a trace line; its repeated PENDING_ACKs keep
        // coming.
        if (command.requestId == held_->requestId) {
            link.Record("gencp", args, Hex(kSuccess, 4) + " held=0");
            return std::nullopt;
        }
        // Another command: the held one is given up, its acknowledges stop.
        held_.reset();
        // Queued repeats carry held = true, so removing them ends the old command's PENDING_ACKs.
        outgoing_.erase(std::remove_if(outgoing_.begin(), outgoing_.end(), [](const Outgoing& o) { return o.held; }),
                        outgoing_.end());
    }
    if (pending_) {
        if (command.requestId == pending_->requestId) {
            // Time left to the announced end, clamped to 1..65535 ms, e.g. 300 ms ahead gives
            // pending=300.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending_->announcedEnd - now);
            auto ms = static_cast<std::uint16_t>(std::clamp<std::int64_t>(left.count(), 1, 0xFFFF));
            link.Record("gencp", args, Hex(kSuccess, 4) + " pending=" + std::to_string(ms));
            Schedule(Outgoing{PendingAck(command.requestId, std::chrono::milliseconds(ms)), now, {}, false});
        } else {
            // Any other request meets BUSY until the pending answer has been sent.
            link.Record("gencp", args, Hex(kBusy, 4));
            Schedule(Outgoing{Packet(kBusy, ackId, command.requestId, {}), now, {}, false});
        }
        SendDue(link, now);
        return std::nullopt;
    }
    // Request id 0 is never treated as a resend.
    const bool resend = command.requestId != 0 && previous_ && previous_->requestId == command.requestId;
    // A resend repeats the stored status and acknowledge without executing again, so a write is
    // not applied twice and no effect is scheduled.
    if (resend) {
        reply.status = previous_->status;
        reply.ack = previous_->ack;
        reply.note = " resent";
    } else if (fault.mode == Mode::Status) {
        // A rule status of 0 falls back to the generic error.
        reply.status = fault.rule.status != 0 ? static_cast<std::uint16_t>(fault.rule.status) : kGenericError;
        if (wantsAck) reply.ack = Packet(reply.status, ackId, command.requestId, {});
        reply.note = " injected";
    } else {
        // Registers advance to the present before executing.
        registers_.Tick(now);
        Outcome outcome = Execute(command);
        reply.status = outcome.status;
        reply.effect = outcome.effect;
        if (wantsAck) reply.ack = Packet(reply.status, ackId, command.requestId, outcome.scd);
    }
    // Only the latest request is remembered, injected statuses included.
    if (!resend) previous_ = Previous{command.requestId, reply.status, reply.ack};
    // The confirm of a baud switch: the same write, received at the new rate in time.
    if (switch_ && command.commandId == kWriteMem && command.scd.size() == 12 &&
        Number(std::string_view(command.scd).substr(0, 8)) == kCurrentBaudrateAddress &&
        Number(std::string_view(command.scd).substr(8)) == switch_->newFlag && reply.status == kSuccess) {
        // Clearing switch_ keeps Advance from falling back to the old rate.
        switch_.reset();
        reply.confirmed = true;
    }
    return reply;
}

GenCPCamera::Outgoing GenCPCamera::Disturb(const Command& command, const Fault& fault, Reply& reply, SimTime now)
{
    // The answer goes out now, carrying the write's effect, unless a mode below moves or drops it.
    Outgoing answer{reply.ack.value_or(std::string()), now, reply.effect, false};
    // Without an acknowledge there is nothing to disturb; the effect still applies when the empty
    // answer comes due.
    if (!reply.ack) {
        reply.note += " unacknowledged";
        return answer;
    }
    switch (fault.mode) {
        case Mode::Drop:
            answer.bytes.clear();
            reply.note += " dropped";
            break;
        case Mode::Corrupt: {
            // Flips bits of the header checksum (byte 2) or, by default, the data checksum (byte
            // 4).
            std::size_t at = fault.rule.settings.Text("checksum", "scd") == "ccd" ? 2 : 4;
            answer.bytes[at] = static_cast<char>(answer.bytes[at] ^ 0x5A);
            reply.note += " corrupted";
            break;
        }
        case Mode::WrongId: {
            // One below the request id, wrapping 0 to 65535; rebuilt through Packet so the
            // checksums stay valid.
            auto wrong = static_cast<std::uint16_t>(command.requestId - 1);
            answer.bytes = Packet(Word(answer.bytes, 8), Word(answer.bytes, 10), wrong,
                                  std::string_view(answer.bytes).substr(kHeaderSize));
            reply.note += " wrong_id=" + std::to_string(wrong);
            break;
        }
        case Mode::Pending: {
            // Defaults: answer after 500 ms, announced as 750; the PENDING_ACK goes out now, and
            // pending_ lasts until the delayed answer is sent.
            auto delay = Milliseconds(fault.rule, "pending_ms", 500);
            auto announced = Milliseconds(fault.rule, "announce_ms", static_cast<std::uint64_t>(delay.count()) + 250);
            Schedule(Outgoing{PendingAck(command.requestId, announced), now, {}, false});
            pending_ = Pending{command.requestId, now + announced};
            answer.due = now + delay;
            answer.endsPending = true;
            reply.note += " pending=" + std::to_string(announced.count());
            break;
        }
        case Mode::Delay: {
            auto delay = Milliseconds(fault.rule, "delay_ms", 500);
            answer.due = now + delay;
            reply.note += " delayed=" + std::to_string(delay.count());
            break;
        }
        case Mode::Hold: {
            // Defaults: announce 0 ms, repeat every 50 ms (at least 1), held forever unless
            // hold_ms is set.
            auto announced = Milliseconds(fault.rule, "announce_ms", 0);
            auto every = std::max(Milliseconds(fault.rule, "repeat_ms", 50), std::chrono::milliseconds(1));
            SimTime until = SimTime::max();
            if (fault.rule.settings.Find("hold_ms")) until = now + Milliseconds(fault.rule, "hold_ms", 0);
            held_ = Held{command.requestId, every, until};
            Outgoing first{PendingAck(command.requestId, announced), now, {}, false, true};
            Schedule(std::move(first));
            // The real acknowledge is never sent, but the write's effect still applies now.
            answer.bytes.clear();
            reply.note += " held=" + std::to_string(announced.count());
            break;
        }
        default:
            break;
    }
    return answer;
}

GenCPCamera::Outcome GenCPCamera::Execute(const Command& command)
{
    Outcome out;
    const std::string_view scd(command.scd);
    if (command.commandId == kReadMem) {
        // READMEM's SCD must be 8 address bytes, a zero word and a length of at most 1008.
        if (scd.size() != 12 || Word(scd, 8) != 0 || Word(scd, 10) > kMaxScd) {
            out.status = kInvalidParameter;
            return out;
        }
        std::string data;
        out.status = registers_.Read(Number(scd.substr(0, 8)), Word(scd, 10), data);
        if (out.status == kSuccess) out.scd = std::move(data);
        return out;
    }
    // A WRITEMEM needs at least one data byte and a nonzero request id.
    if (scd.size() <= 8 || command.requestId == 0) {
        out.status = kInvalidParameter;
        return out;
    }
    out.status = registers_.Write(Number(scd.substr(0, 8)), scd.substr(8), out.effect);
    // Writing the rate the camera runs at changes nothing.
    if (out.effect.kind == WriteEffect::Kind::SwitchBaud && RateOfFlag(out.effect.flag) == rate_)
        out.effect = WriteEffect{};
    return out;
}

void GenCPCamera::Schedule(Outgoing outgoing)
{
    // upper_bound puts equal due times in insertion order, so a PENDING_ACK queued before an
    // answer due at the same time goes first.
    auto at = std::upper_bound(outgoing_.begin(), outgoing_.end(), outgoing.due,
                               [](SimTime due, const Outgoing& o) { return due < o.due; });
    outgoing_.insert(at, std::move(outgoing));
}

void GenCPCamera::SendDue(SerialLink& link, SimTime now)
{
    while (!outgoing_.empty() && outgoing_.front().due <= now) {
        Outgoing o = std::move(outgoing_.front());
        outgoing_.pop_front();
        // A held repeat is queued again one period later before this copy is sent; the chain ends
        // once held_ is gone or its time is up.
        if (o.held) {
            if (!held_ || o.due >= held_->until) {
                held_.reset();
                continue;
            }
            Schedule(Outgoing{o.bytes, o.due + held_->every, {}, false, true});
        }
        // An empty answer sends nothing, but its effect still applies at its due time.
        SimTime end = o.bytes.empty() ? o.due : link.Send(o.bytes, o.due);
        if (o.endsPending) pending_.reset();
        // Effects apply when the acknowledge's last byte is out, so it leaves at the old rate and
        // the confirm window starts then.
        Apply(o.effect, end, link);
    }
}

void GenCPCamera::Apply(const WriteEffect& effect, SimTime ackEnd, SerialLink& link)
{
    switch (effect.kind) {
        case WriteEffect::Kind::None:
            return;
        case WriteEffect::Kind::SwitchBaud: {
            // A second switch before confirmation keeps the original rate to fall back to: 9600 to
            // 115200 to 230400, unconfirmed, falls back to 9600.
            std::uint32_t oldFlag = switch_ ? switch_->oldFlag : FlagOfRate(rate_);
            rate_ = RateOfFlag(effect.flag);
            registers_.SetCurrentBaudFlag(effect.flag);
            switch_ = BaudSwitch{oldFlag, effect.flag, ackEnd + confirmWindow_};
            Event(link, "baud_switched");
            return;
        }
        case WriteEffect::Kind::Release:
            ReturnTo9600();
            Event(link, "access_released");
            return;
    }
}

void GenCPCamera::ReturnTo9600()
{
    rate_ = 9600;
    // Flag 1 is kBaudRates[0], 9600 bit/s; any unconfirmed switch is dropped as well.
    registers_.SetCurrentBaudFlag(1);
    switch_.reset();
}

void GenCPCamera::Event(SerialLink& link, const char* event)
{
    // The trace line gives the rate in effect after the event.
    link.Record("gencp_event",
                "port=" + std::to_string(link.PortIndex()) + ", event=" + event + ", rate=" + std::to_string(rate_),
                "0");
}

}  // namespace clsim
