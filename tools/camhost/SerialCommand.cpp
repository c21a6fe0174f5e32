// camhost serial: text to the camera over the device's Wirelink control, and its answers.
#include "Arguments.h"
#include "Camera.h"
#include "Command.h"
#include "Session.h"

#include "zeb/comm/Wirelink.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace camhost {

namespace {

// Wirelink's status for a transfer that timed out (the device maps the serial time-out to it).
constexpr unsigned int kTimedOut = 4;
// An answer longer than this is cut: a camera that never ends its line cannot hold camhost.
constexpr std::size_t kAnswerLimit = 64 * 1024;

// The answer as one line: its line end removed, other control bytes as \xHH.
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

// Sends `text` and a carriage return, then reads the answer up to its line feed; a read that
// times out ends an answer that has no line end. False, with a message, when a transfer fails.
bool Exchange(unsigned int control, const std::string& text)
{
    const std::string line = text + "\r";
    unsigned int count = static_cast<unsigned int>(line.size());
    unsigned int status = commWrite(control, line.data(), &count);
    if (status != 0 || count != line.size()) {
        std::fprintf(stderr, "camhost: sending \"%s\" failed: status %u, %u of %zu bytes sent\n", text.c_str(), status,
                     count, line.size());
        return false;
    }
    std::string answer;
    for (;;) {
        char byte = 0;
        count = 1;
        status = commRead(control, &byte, &count);
        if (status == kTimedOut) break;
        if (status != 0) {
            std::fprintf(stderr, "camhost: reading the answer to \"%s\" failed: status %u\n", text.c_str(), status);
            return false;
        }
        if (count == 0) continue;
        answer += byte;
        if (byte == '\n' || answer.size() >= kAnswerLimit) break;
    }
    std::printf("%s\n", answer.empty() ? "(no answer)" : Printable(answer).c_str());
    std::fflush(stdout);
    return true;
}

int RunSerial(Session& session, const std::vector<std::string>& arguments)
{
    Arguments parsed;
    if (!ParseArguments("serial", arguments, {"--baud"}, {}, parsed)) return kExitUsage;
    if (parsed.positional.empty()) {
        std::fprintf(stderr, "camhost: serial needs a CAMERA (a number from \"camhost list\" or a name)\n");
        return kExitUsage;
    }
    std::unique_ptr<OpenCamera> camera;
    const int result = OpenOneCamera(session, parsed.positional[0], ChoicesFrom(parsed), camera);
    if (result != kExitOk) return result;
    const unsigned int control = camera->device().GetCommControl();
    if (control == 0xFFFFFFFFu) {
        std::fprintf(stderr, "camhost: camera %s gave no communication control\n", camera->Title().c_str());
        camera->Close();
        return kExitFailure;
    }

    bool ok = true;
    if (parsed.positional.size() > 1) {
        for (std::size_t i = 1; i < parsed.positional.size() && ok; ++i)
            ok = Exchange(control, parsed.positional[i]);
    } else {
        zeb::CVariant rate;
        camera->device().properties.get("/BaudRate", rate);
        std::fprintf(stderr,
                     "camhost: talking to camera %s at %u baud. Each line is sent with a carriage return;\n"
                     "  end with end-of-file (Ctrl-D, or Ctrl-Z and Enter on Windows).\n",
                     camera->Title().c_str(), rate.ToUInt32());
        std::string line;
        while (ok && std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ok = Exchange(control, line);
        }
    }
    const bool closed = camera->Close();
    return ok && closed ? kExitOk : kExitFailure;
}

const CommandRegistration kSerial{{
    "serial",
    "CAMERA [--baud RATE] [TEXT...]",
    "Sends text to the camera over its serial link and prints the answers.",
    RunSerial,
    "The camera is opened with its record's default control method (Serial) and the serial port\n"
    "at --baud RATE (default 38400; it must be the rate the camera listens at). Each TEXT is sent\n"
    "through the device's Wirelink control followed by a carriage return, and the answer is read\n"
    "up to its line feed (or until the camera stays silent for a second) and printed on one\n"
    "line, control bytes as \\xHH; \"(no answer)\" when nothing came. Without TEXT, each line of\n"
    "standard input is sent the same way until end-of-file.\n"
    "CAMERA is a number that \"camhost list\" prints, or a camera's name.\n"
    "\n"
    "Examples (the simulated grabber's line camera is camera 2, at 9600 baud):\n"
    "  camhost serial 2 --baud 9600 \"id?\" \"temp?\"\n"
    "  camhost serial 2 --baud 9600 \"echo hello\"\n"
    "  camhost serial 2 --baud 9600",
}};

}  // namespace

}  // namespace camhost
