// One exchange with a text-command camera over a Wirelink control: a command line out, one
// answer line back, with the control held throughout.
#pragma once

#include <string>
#include <string_view>

namespace hivemap {

struct Answer {
    unsigned int status = 0;  // 0, a kRes* code, or the control's own status
    std::string line;         // without its line end; empty unless status is 0
};

// Flushes what earlier traffic left in the input, sends `command` and CR, and reads up to the
// LF that ends the answer (a CR before it is dropped). The answer must be printable text of at
// most kResMaxValueSize - 1 bytes and end within `answerTimeMs` of the command.
Answer Exchange(unsigned int control, std::string_view command, unsigned int answerTimeMs);

}  // namespace hivemap
