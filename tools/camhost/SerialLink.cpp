/*
 * Implements camhost's line exchange with a camera over a Wirelink control handle. ExchangeLine
 * writes the text and a carriage return with commWrite, then reads one byte at a time with
 * commRead until a line feed, a time-out or the size limit. Printable turns a raw answer into one
 * printable line. AnswersText and AnswersGenCP are rate probes: the first sends "help?" through
 * ExchangeLine after commFlush, the second makes one GenCP bootstrap read with no resends.
 */
#include "SerialLink.h"

#include "gic/gencp/Bootstrap.h"
#include "gic/gencp/Client.h"
#include "zeb/comm/Wirelink.h"

#include <cstdint>
#include <cstdio>

namespace camhost {

namespace {

// Wirelink's status for a transfer that timed out (the device maps the serial time-out to it).
constexpr unsigned int kTimedOut = 4;
// An answer longer than this is cut: a camera that never ends its line cannot hold camhost.
constexpr std::size_t kAnswerLimit = 64 * 1024;

}  // namespace

bool ExchangeLine(unsigned int control, const std::string& text, std::string& answer, std::string& error)
{
    using zeb::cam::gic::gencp::DescribeCommStatus;
    answer.clear();
    const std::string line = text + "\r";
    unsigned int count = static_cast<unsigned int>(line.size());
    unsigned int status = commWrite(control, line.data(), &count);
    // A short write, where fewer bytes went out than the line holds, fails just like a non-zero
    // status, and the message says how many bytes were sent.
    if (status != 0 || count != line.size()) {
        error = "sending \"" + text + "\" failed: " + (status != 0 ? DescribeCommStatus(status) : "") + ", " +
                std::to_string(count) + " of " + std::to_string(line.size()) + " bytes sent";
        return false;
    }
    for (;;) {
        char byte = 0;
        count = 1;
        status = commRead(control, &byte, &count);
        // A time-out ends the answer successfully with whatever bytes came, possibly none; this is
        // how an answer without a line end finishes.
        if (status == kTimedOut) return true;
        if (status != 0) {
            error = "reading the answer to \"" + text + "\" failed: " + DescribeCommStatus(status);
            return false;
        }
        // A successful read that delivered no byte is simply retried.
        if (count == 0) continue;
        answer += byte;
        if (byte == '\n' || answer.size() >= kAnswerLimit) return true;
    }
}

std::string Printable(const std::string& answer)
{
    std::string text = answer;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool AnswersText(unsigned int control)
{
    commFlush(control);
    std::string answer, error;
    // The answer must end in a line feed, so an answer ended by the time-out or cut at
    // kAnswerLimit counts as not answered.
    return ExchangeLine(control, "help?", answer, error) && !answer.empty() && answer.back() == '\n';
}

bool AnswersGenCP(unsigned int control, unsigned int rate)
{
    namespace gencp = zeb::cam::gic::gencp;
    gencp::ClientTiming timing;
    timing.resends = 0;  // one attempt: a camera at this rate answers the first
    gencp::Client client(control, timing);
    client.SetBaudRate(rate);
    std::uint8_t version[4];
    try {
        client.ReadMem(gencp::bootstrap::kVersion, version, sizeof version);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace camhost
