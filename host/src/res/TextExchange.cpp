#include "res/TextExchange.h"

#include "zeb/comm/Wirelink.h"
#include "zeb/res/Hivemap.h"

#include <chrono>

namespace hivemap {

namespace {

constexpr unsigned int kTimedOut = 4;  // a control callback's "timed out"
constexpr std::size_t kMaxLine = kResMaxValueSize - 1;

bool IsText(char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }

Answer Failure(unsigned int status) { return Answer{status, {}}; }

// Reads the answer byte by byte: the control offers no count of waiting bytes, and a read of
// more than the camera sends would only time out.
Answer ReadLine(unsigned int control, unsigned int answerTimeMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerTimeMs);
    std::string line;
    bool carriageReturn = false;
    for (;;) {
        if (Clock::now() > deadline) return Failure(kResAnswerTooSlow);
        char c = 0;
        unsigned int count = 1;
        const unsigned int status = commRead(control, &c, &count);
        if (status == kTimedOut || (status == 0 && count == 0))
            return Failure(line.empty() && !carriageReturn ? kResNoAnswer : kResBadAnswer);
        if (status != 0) return Failure(status);
        if (c == '\n') return Answer{0, std::move(line)};
        if (carriageReturn) return Failure(kResBadAnswer);  // a CR inside the line
        if (c == '\r') {
            carriageReturn = true;
        } else if (!IsText(c)) {
            return Failure(kResBadAnswer);
        } else if (line.size() == kMaxLine) {
            return Failure(kResAnswerTooLong);
        } else {
            line += c;
        }
    }
}

}  // namespace

Answer Exchange(unsigned int control, std::string_view command, unsigned int answerTimeMs)
{
    if (unsigned int status = commLockControl(control)) return Failure(status);
    struct Held {
        unsigned int control;
        ~Held() { commUnlockControl(control); }
    } held{control};

    // Whatever a late or overlong earlier answer left would be read as this one's. A control
    // that cannot flush has nothing to say about it, so its status is not looked at.
    commFlush(control);

    std::string request(command);
    request += '\r';
    std::size_t sent = 0;
    while (sent < request.size()) {
        const auto remaining = static_cast<unsigned int>(request.size() - sent);
        unsigned int count = remaining;
        if (unsigned int status = commWrite(control, request.data() + sent, &count)) return Failure(status);
        if (count == 0 || count > remaining) return Failure(kResIncompleteWrite);
        sent += count;
    }
    return ReadLine(control, answerTimeMs);
}

}  // namespace hivemap
