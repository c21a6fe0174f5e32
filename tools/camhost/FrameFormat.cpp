/*
 * Maps tap-geometry names to device geometry values and reads the frame-size and duration options
 * that grab and view share. A parser that rejects a value prints a message naming the command and
 * returns false.
 */
#include "FrameFormat.h"

#include "Arguments.h"
#include "Match.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace camhost {

namespace {

// This list and kGeometries are parallel: entry i names geometry i, so the two must be edited
// together.
const std::vector<std::string> kTaps{"1X-1Y", "1X2-1Y", "1X4-1Y"};
const zeb::cam::ETapGeometry kGeometries[] = {zeb::cam::eTapGeometry_1X_1Y, zeb::cam::eTapGeometry_1X2_1Y,
                                              zeb::cam::eTapGeometry_1X4_1Y};

}  // namespace

int ParseTapGeometry(const std::string& text, zeb::cam::ETapGeometry& geometry)
{
    const int index = MatchChoice(kTaps, text);
    // `geometry` is left unchanged on a miss.
    if (index >= 0) geometry = kGeometries[index];
    return index;
}

// at() throws for an index outside 0 to 2, such as the -1 of a miss.
const std::string& TapGeometryName(int index) { return kTaps.at(static_cast<std::size_t>(index)); }

const std::vector<std::string>& TapGeometryNames() { return kTaps; }

bool ParseFrameFormat(const char* command, const Arguments& parsed, FrameFormatChoice& format)
{
    // Width is stored before height is read, so a bad height returns false with the width already
    // changed.
    for (auto [option, value] :
         {std::pair<const char*, std::uint32_t*>{"--width", &format.width}, {"--height", &format.height}}) {
        const std::string* text = parsed.Value(option);
        if (text == nullptr) continue;
        char* end = nullptr;
        const unsigned long v = std::strtoul(text->c_str(), &end, 10);
        // The first-digit check rejects what strtoul would accept: leading spaces, "+5", or "-1",
        // which wraps to a huge value. The 65535 ceiling keeps the later cast to unsigned short
        // exact.
        if (text->empty() || (*text)[0] < '0' || (*text)[0] > '9' || *end != '\0' || v < 1 || v > 65535) {
            std::fprintf(stderr, "camhost: %s: %s takes a whole number from 1 to 65535, not \"%s\"\n", command, option,
                         text->c_str());
            return false;
        }
        *value = static_cast<std::uint32_t>(v);
    }
    if (const std::string* text = parsed.Value("--tap")) {
        const int index = ParseTapGeometry(*text, format.tapGeometry);
        if (index < 0) {
            std::fprintf(stderr, "camhost: %s: --tap takes %s, not \"%s\".%s\n", command, kTapGeometryChoices,
                         text->c_str(), DidYouMean(kTaps, *text).c_str());
            return false;
        }
        // The canonical name is stored, so "1x2-1y" becomes "1X2-1Y".
        format.tap = TapGeometryName(index);
    }
    return true;
}

bool ParseSeconds(const char* command, const std::string& text, double& seconds)
{
    char* end = nullptr;
    const double s = std::strtod(text.c_str(), &end);
    // !(s > 0) also rejects NaN, and "inf" fails the 1e6 bound.
    if (text.empty() || *end != '\0' || !(s > 0) || s > 1e6) {
        std::fprintf(stderr, "camhost: %s: --seconds takes a positive number of seconds, not \"%s\"\n", command,
                     text.c_str());
        return false;
    }
    seconds = s;
    return true;
}

}  // namespace camhost
