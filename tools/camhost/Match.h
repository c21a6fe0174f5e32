// Names that the user types for choices the program knows (an enumeration's entries, a
// parameter's choices, feature names): an exact match first, then one that differs only in
// case, and for a miss the nearest choice as a suggestion.
#pragma once

#include <string>
#include <vector>

namespace camhost {

// The index of the choice that `text` names: the one equal to it, else the only one equal
// to it ignoring case. -1 when there is none (or several differ from it only in case).
int MatchChoice(const std::vector<std::string>& choices, const std::string& text);

// For a miss: " Did you mean "X"?" when one choice is nearer `text` than any other and near
// it (a few letters typed wrong, left out, added or swapped), else empty.
std::string DidYouMean(const std::vector<std::string>& choices, const std::string& text);

}  // namespace camhost
