// The near names of zwr-route's "did you mean": the edit distance against
// values worked out by hand, and the choice of names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zwr-route/suggest.h"

namespace zwr::route {
namespace {

TEST(NearNames, EditDistanceOfKnownPairs) {
    const struct {
        const char* a;
        const char* b;
        size_t distance;
    } cases[] = {
        {"", "", 0},
        {"", "abc", 3},
        {"kitten", "sitting", 3},      // two substitutions and an insertion
        {"amsterdm", "amsterdam", 1},  // a letter left out
        {"utrehct", "utrecht", 1},     // two neighbours swapped
        {"ca", "abc", 3},              // no character edited twice (Damerau would give 2)
        {"groningen", "groningen", 0},
        {"abc", "", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(NearNames, LaterWordsCount) {
    EXPECT_EQ(nameDistance("bergen", "alkmaar-bergen"), 0u);
    EXPECT_EQ(nameDistance("exlormond", "tweede exloermond"), 1u);
    EXPECT_EQ(nameDistance("haag", "den haag"), 0u);
    EXPECT_EQ(nameDistance("haag", "denhaag"), 3u);  // no word starts there
}

TEST(NearNames, NearestFirstWithinAThirdOfTheText) {
    const std::vector<std::string> names = {"amstelveen", "amsterdam", "rotterdam", "amsterdam",
                                            "amersfoort", "assen",     "amstenrade"};
    // "amsterdm": 8 letters, so at most 2 edits; amsterdam once, though listed twice.
    EXPECT_EQ(nearestNames("amsterdm", names, 5), (std::vector<size_t>{1}));
    // At equal distance the list order; at most `limit`.
    EXPECT_EQ(nearestNames("amstelvean", names, 5), (std::vector<size_t>{0}));
    EXPECT_EQ(nearestNames("asen", names, 5), (std::vector<size_t>{5}));
    const std::vector<std::string> many = {"aa", "ab", "ac", "ad", "ae", "af", "ag"};
    EXPECT_EQ(nearestNames("ax", many, 5), (std::vector<size_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(nearestNames("zzzzzz", names, 5).empty());
    EXPECT_TRUE(nearestNames("amsterdm", names, 0).empty());
}

}  // namespace
}  // namespace zwr::route
