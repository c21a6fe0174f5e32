/*
 * Matches a typed name against a list of choices. MatchChoice takes an exact match first, then one
 * that is equal ignoring case, but only if it is the only such match. DidYouMean handles a miss:
 * it scores every choice by an edit distance in which insertions, deletions, replacements and
 * swaps of neighbouring letters each cost 1, case ignored, and it suggests the single nearest
 * choice within a limit that grows with the length of the typed text.
 */
#include "Match.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace camhost {

namespace {

// The cast to unsigned char keeps std::tolower defined for characters with the high bit set.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Letters inserted, removed, replaced or swapped with their neighbour to turn one into the
// other, case ignored.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    // d[i][j] is the distance between the first i letters of a and the first j of b. Row 0 and
    // column 0 hold the cost of building a prefix from nothing.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = Lower(a[i - 1]) == Lower(b[j - 1]);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            // A swap of two neighbours costs 1 instead of 2. For "ab" against "ba", replacements
            // alone give d[2][2] = 2, but this step gives d[0][0] + 1 = 1.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

int MatchChoice(const std::vector<std::string>& choices, const std::string& text)
{
    // An exact match is taken before the case-blind search, so "Serial" picks itself even if
    // "serial" is also a choice.
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == text) return static_cast<int>(i);
    int found = -1;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (!EqualIgnoringCase(choices[i], text)) continue;
        // A second case-blind match makes the text ambiguous, so the result is -1 rather than the
        // first match found.
        if (found >= 0) return -1;
        found = static_cast<int>(i);
    }
    return found;
}

std::string DidYouMean(const std::vector<std::string>& choices, const std::string& text)
{
    // Near: at most a third of the typed letters wrong, and at least one allowed.
    const std::size_t allowed = std::max<std::size_t>(1, text.size() / 3);
    const std::string* best = nullptr;
    // Starting one above the limit means only distances within the limit can become best. For 7
    // typed letters the limit is 2; for 1 to 5 letters it is 1.
    std::size_t bestDistance = allowed + 1;
    bool tie = false;
    for (const std::string& choice : choices) {
        const std::size_t d = EditDistance(choice, text);
        // tie is set when a distance equals the best so far and survives only later, larger
        // distances. A strictly nearer choice clears it, so "b" at 1 after "a" at 1 is a tie, but
        // a later "c" at 0 wins alone.
        tie = d == bestDistance || (tie && d > bestDistance);
        if (d < bestDistance) {
            bestDistance = d;
            best = &choice;
        }
    }
    // Two choices equally near: no guess.
    return best && !tie ? " Did you mean \"" + *best + "\"?" : std::string();
}

}  // namespace camhost
