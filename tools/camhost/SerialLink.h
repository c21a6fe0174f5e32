// camhost's own exchanges with a camera over the device's Wirelink control: a line of text
// and its answer (the serial command's terminal), and the probes that tell whether a camera
// answers at the port's rate (--baud auto, and the hints after a camera stayed silent).
#pragma once

#include <string>

namespace camhost {

// Sends `text` and a carriage return, then reads the answer up to its line feed; a read that
// times out (after a second of silence) ends an answer that has no line end, and `answer`
// stays empty when nothing came. False, with `error` saying why in the serial library's
// words, when a transfer fails.
bool ExchangeLine(unsigned int control, const std::string& text, std::string& answer, std::string& error);

// The answer as one line: its line end removed, other control bytes as \xHH.
std::string Printable(const std::string& answer);

// Whether a camera that speaks text answers a help request ("help?") with a line.
bool AnswersText(unsigned int control);
// Whether a GenCP camera answers the bootstrap read (the GenCP version) at `rate` bit/s, the
// port's rate; waits about a second at most.
bool AnswersGenCP(unsigned int control, unsigned int rate);

}  // namespace camhost
