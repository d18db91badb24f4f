// Near names by edit distance, for "did you mean".
#include "zwr-route/suggest.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace zwr::route {

size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the table: i - 2, i - 1 and i.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    // Row 0 of the table: turning the empty prefix of a into the first j characters of b takes j
    // insertions.
    std::iota(previous.begin(), previous.end(), size_t{0});
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // This catches a swap of two neighbouring characters. For "ab" to "ba", cell (2,2)
            // becomes before[0] + 1 = 1, where plain edits would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // Rotating the rows leaves the last finished row in previous. That row is read at the end,
        // and is row 0 when a is empty.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

size_t nameDistance(std::string_view key, std::string_view name) {
    size_t best = editDistance(key, name);
    // The loop stops once a suffix scores 0, since nothing can beat that. Each suffix tried starts
    // just after a space, hyphen or apostrophe.
    for (size_t i = 1; i < name.size() && best > 0; ++i) {
        const char c = name[i - 1];
        if (c == ' ' || c == '-' || c == '\'')
            best = std::min(best, editDistance(key, name.substr(i)));
    }
    return best;
}

std::vector<size_t> nearestNames(std::string_view key, const std::vector<std::string>& names, size_t limit) {
    // An 8-character key allows 2 edits; keys shorter than 6 allow 1.
    const size_t allowed = std::max<size_t>(1, key.size() / 3);
    std::vector<std::pair<size_t, size_t>> near;  // distance, index
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t d = nameDistance(key, names[i]);
        if (d <= allowed)
            near.emplace_back(d, i);
    }
    // A stable sort keeps list order among equal distances.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<size_t> found;
    std::set<std::string_view> seen;
    for (const auto& [d, i] : near) {
        if (found.size() >= limit)
            break;
        // Names are compared by their text, so a repeated key keeps only its first, nearest index.
        if (seen.insert(names[i]).second)
            found.push_back(i);
    }
    return found;
}

}  // namespace zwr::route
