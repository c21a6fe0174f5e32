// Writing a GenICam feature from text, in the feature's own kind: shared by "camhost set" and
// the viewer's feature table.
#pragma once

#include "zeb/cam/gic/GenICam.h"

#include <string>

namespace camhost {

// Writes `value` read as the feature's kind: an integer (decimal or 0x hexadecimal), a
// number, true or false, an enumeration entry's name (exactly, else ignoring case), or text; a
// command is executed.
// Returns an exit code: kExitUsage when the text is not of that kind, kExitFailure when the
// camera refuses it; `error` says why.
int WriteFeature(zeb::cam::gic::IFeature& feature, const std::string& value, std::string& error);

}  // namespace camhost
