// The names nearest to a text that finds no place, for zwr-route's "did you
// mean". Names are compared by their matching keys (cp437MatchingKey: case
// and accents ignored) without the list's markers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zwr::route {

// The optimal string alignment distance: the fewest insertions, deletions,
// substitutions and swaps of two neighbouring characters that turn a into b
// (no character is edited twice).
size_t editDistance(std::string_view a, std::string_view b);

// How far `key` is from `name`: the edit distance to the whole name or, when
// smaller, to one of its later words with what follows them ("bergen" is near
// "Alkmaar-Bergen"), as the place search also finds later words.
size_t nameDistance(std::string_view key, std::string_view name);

// The indexes into `names` (matching keys) of at most `limit` names whose
// distance to `key` is at most a third of the key's length (at least 1),
// nearest first and, at equal distance, in list order; a key that occurs
// twice is given once.
std::vector<size_t> nearestNames(std::string_view key, const std::vector<std::string>& names, size_t limit);

}  // namespace zwr::route
