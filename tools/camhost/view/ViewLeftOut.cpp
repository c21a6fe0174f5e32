// camhost view in a build without the viewer (the Windows build: its distribution offers no
// HTTP server or JPEG library for it). The command is listed and says so.
#include "Command.h"

#include <cstdio>

namespace camhost {

namespace {

int RunView(Session&, const std::vector<std::string>&)
{
    std::fprintf(stderr, "camhost: view is not part of this build; use the native (Linux) camhost\n");
    return kExitFailure;
}

const CommandRegistration kView{{
    "view",
    "CAMERA...",
    "Not in this build: the live browser viewer comes with the native (Linux) camhost only.",
    RunView,
}};

}  // namespace

}  // namespace camhost
