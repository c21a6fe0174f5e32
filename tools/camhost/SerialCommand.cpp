// camhost serial: text to the camera over the device's Wirelink control, and its answers.
#include "Arguments.h"
#include "Camera.h"
#include "Command.h"
#include "SerialLink.h"
#include "Session.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace camhost {

namespace {

// Sends one text and prints its answer ("(no answer)" when nothing came). False, with a
// message, when a transfer fails; `answered` counts the texts that got an answer.
bool Exchange(unsigned int control, const std::string& text, unsigned int& answered)
{
    // ExchangeLine clears `answer` first, so an empty answer after success means nothing arrived
    // before the read timed out.
    std::string answer, error;
    if (!ExchangeLine(control, text, answer, error)) {
        std::fprintf(stderr, "camhost: %s\n", error.c_str());
        return false;
    }
    // Only non-empty answers count, which lets RunSerial tell a camera that stayed silent for
    // every text from one that answered at least once.
    if (!answer.empty()) ++answered;
    std::printf("%s\n", answer.empty() ? "(no answer)" : Printable(answer).c_str());
    // Flushed per answer so each answer shows at once, even when standard output is a pipe and
    // standard input is read line by line.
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
    // A true return from QuoteTheName ends the command with the usage status before any camera is
    // opened.
    if (QuoteTheName(session, "serial", parsed.positional)) return kExitUsage;
    std::unique_ptr<OpenCamera> camera;
    // Any status other than kExitOk is returned as it stands; `camera` is used only after kExitOk.
    const int result = OpenOneCamera(session, parsed.positional[0], ChoicesFrom(parsed), camera);
    if (result != kExitOk) return result;
    const unsigned int control = camera->device().GetCommControl();
    // The all-ones value is taken as no control; the camera is already open, so it is closed
    // before the failure is returned.
    if (control == 0xFFFFFFFFu) {
        std::fprintf(stderr, "camhost: camera %s gave no communication control\n", camera->Title().c_str());
        camera->Close();
        return kExitFailure;
    }

    bool ok = true;
    unsigned int sent = 0, answered = 0;
    // The port's rate is read once, for the banner and for the hint given when the camera answers
    // nothing.
    zeb::CVariant rate;
    camera->device().properties.get("/BaudRate", rate);
    // positional[0] is the camera and the rest are texts, sent in order. The loop stops after the
    // first failed transfer, and the increment still runs, so `sent` counts the failed text too:
    // "id?" "temp?" both answered give sent 2.
    if (parsed.positional.size() > 1) {
        for (std::size_t i = 1; i < parsed.positional.size() && ok; ++i, ++sent)
            ok = Exchange(control, parsed.positional[i], answered);
    } else {
        std::fprintf(stderr,
                     "camhost: talking to camera %s at %u baud. Each line is sent with a carriage return;\n"
                     "  end with end-of-file (Ctrl-D, or Ctrl-Z and Enter on Windows).\n",
                     camera->Title().c_str(), rate.ToUInt32());
        std::string line;
        while (ok && std::getline(std::cin, line)) {
            // A trailing carriage return from a CRLF line is removed, because ExchangeLine appends
            // its own and the camera would otherwise get two.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ok = Exchange(control, line, answered);
            ++sent;
        }
    }
    // The camera is closed before the outcome is judged; `closed` only decides the status when
    // every other check passes.
    const bool closed = camera->Close();
    // `sent != 0` keeps empty input (immediate end-of-file) from being reported as silence.
    // Transfers that all succeeded but got no answer suggest a wrong rate, so SayOtherRate gives a
    // hint and the status is failure whatever Close returned.
    if (ok && sent != 0 && answered == 0) {
        std::fprintf(stderr, "camhost: camera %s answered nothing\n", camera->Title().c_str());
        SayOtherRate(session, camera->record().number, rate.ToUInt32());
        return kExitFailure;
    }
    return ok && closed ? kExitOk : kExitFailure;
}

// Registers the command at static initialisation with its usage, summary, handler and help text.
const CommandRegistration kSerial{{
    "serial",
    "CAMERA [--baud RATE|auto] [TEXT...]",
    "Sends text to the camera over its serial link and prints the answers.",
    RunSerial,
    "The camera is opened with its record's default control method (Serial) and the serial port\n"
    "at --baud RATE (default 38400; it must be the rate the camera listens at; \"auto\" tries the\n"
    "camera's usual rates, 9600 first, and takes the first at which \"help?\" is answered). Each\n"
    "TEXT is sent through the device's Wirelink control followed by a carriage return, and the\n"
    "answer is read up to its line feed (or until the camera stays silent for a second) and\n"
    "printed on one line, control bytes as \\xHH; \"(no answer)\" when nothing came. Without TEXT,\n"
    "each line of standard input is sent the same way until end-of-file. Exit status 1 when no\n"
    "text got an answer (the camera may listen at another rate) or a transfer failed. TEXT that\n"
    "starts with \"-\" follows \"--\".\n"
    "CAMERA is a number that \"camhost list\" prints, or a camera's name.\n"
    "\n"
    "Examples (the simulated grabber's line camera is camera 2, at 9600 baud):\n"
    "  camhost serial 2 --baud 9600 \"id?\" \"temp?\"\n"
    "  camhost serial 2 --baud 9600 \"echo hello\"\n"
    "  camhost serial 2 --baud auto \"help?\"\n"
    "  camhost serial 2 --baud 9600",
}};

}  // namespace

}  // namespace camhost
