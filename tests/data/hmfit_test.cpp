// The fit of the links' hectometres to the routes between places, checked
// with a plain Dijkstra written here: the planner's distance of a pair is the
// least sum of whole hectometres, its truth the least sum of metres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <vector>

#include "zwr-build/hmfit.h"

namespace zwr {

using build::FitLink;
using build::FitPair;

namespace {

// Least cost from `from` to every node, `cost` giving each link's cost.
std::vector<double> dijkstra(size_t n, const std::vector<FitLink>& links, uint32_t from,
                             const std::function<double(const FitLink&)>& cost) {
    std::vector<std::vector<std::pair<uint32_t, double>>> out(n);
    for (const FitLink& l : links) {
        if (l.forward)
            out[l.a].push_back({l.b, cost(l)});
        if (l.backward)
            out[l.b].push_back({l.a, cost(l)});
    }
    std::vector<double> dist(n, std::numeric_limits<double>::infinity());
    using Item = std::pair<double, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    dist[from] = 0;
    heap.push({0, from});
    while (!heap.empty()) {
        const auto [d, v] = heap.top();
        heap.pop();
        if (d > dist[v])
            continue;
        for (const auto& [w, c] : out[v])
            if (d + c < dist[w])
                heap.push({dist[w] = d + c, w});
    }
    return dist;
}

double metresOf(const FitLink& l) {
    return l.metres;
}
double plannedOf(const FitLink& l) {
    return 100.0 * static_cast<double>(l.hm);
}

// Every ordered pair of distinct places with its true distance.
std::vector<FitPair> truths(size_t n, const std::vector<FitLink>& links,
                            const std::vector<uint32_t>& places) {
    std::vector<FitPair> pairs;
    for (uint32_t s : places) {
        const std::vector<double> d = dijkstra(n, links, s, metresOf);
        for (uint32_t t : places)
            if (t != s && std::isfinite(d[t]))
                pairs.push_back(FitPair{s, t, d[t]});
    }
    return pairs;
}

// The planner's metres minus the truth, per pair.
std::vector<double> errors(size_t n, const std::vector<FitLink>& links, const std::vector<FitPair>& pairs) {
    std::vector<double> e;
    for (const FitPair& p : pairs)
        e.push_back(dijkstra(n, links, p.from, plannedOf)[p.to] - p.metres);
    return e;
}

// Rounded on their own, at least 1 hm each.
void roundEach(std::vector<FitLink>* links) {
    for (FitLink& l : *links)
        l.hm = std::max(1L, std::lround(l.metres / 100.0));
}

// Short links cost the planner at least 1 hm each; the fit gives their
// excess back on the long links of the same routes, as far as the other
// routes over those links allow. A (0) to B (3) over two 20 m links and a
// 1050 m link counts 1300 m for 1090 m. D (4) reaches B over 4-2 (1050 m)
// and the same long link 2-3, and A over the short links.
TEST(HectometreFit, GivesShortLinksExcessBackOnLongLinks) {
    const std::vector<FitLink> links = {
        {0, 1, true, true, 20, 1, 1},
        {1, 2, true, true, 20, 1, 1},
        {2, 3, true, true, 1050, 11, 1},
        {4, 2, true, true, 1050, 11, 1},
    };
    for (const bool withD : {false, true}) {
        SCOPED_TRACE(withD ? "with D" : "without D");
        std::vector<FitLink> l = links;
        const std::vector<uint32_t> places =
            withD ? std::vector<uint32_t>{0, 3, 4} : std::vector<uint32_t>{0, 3};
        const std::vector<FitPair> pairs = truths(5, l, places);
        build::FitReport report;
        build::fitHectometres(5, places, build::FitOptions{}, pairs, &l, &report);
        EXPECT_EQ(report.offBefore, withD ? 4u : 2u);  // A-B, A-D both ways
        EXPECT_EQ(report.offAfter, 0u);
        EXPECT_EQ(l[0].hm, 1);  // the planner's least
        EXPECT_EQ(l[1].hm, 1);
        EXPECT_LT(l[2].hm, 11);
        if (!withD) {
            EXPECT_EQ(l[3].hm, 11);  // on no route: left alone
        }
        const std::vector<double> e = errors(5, l, pairs);
        for (size_t p = 0; p < pairs.size(); ++p)
            EXPECT_LE(std::fabs(e[p]), build::allowedMetres(pairs[p].metres))
                << pairs[p].from << "-" << pairs[p].to;
    }
}

// A link that wants more hectometres for its shape nodes gets them where
// every pair stays within what is allowed, and keeps what it has otherwise.
TEST(HectometreFit, GivesShapeNodesTheirRoomWhereRoutesAllowIt) {
    struct Case {
        const char* what;
        double shortMetres;  // the link that wants 2 hm
        std::vector<uint32_t> places;
        long hm;  // what it ends with
        size_t wanting;
    } cases[] = {
        {"a 120 m bend on a 1.1 km route", 120, {0, 2}, 2, 0},
        {"a 120 m bend alone", 120, {1, 2}, 2, 0},  // 200 m for 120 m: within 150 m
        {"a 40 m bend alone", 40, {1, 2}, 1, 1},    // 200 m for 40 m would not be
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FitLink> links = {
            {0, 1, true, true, 1000, 10, 1, 1},
            {1, 2, true, true, c.shortMetres, 1, 1, 2},
        };
        const std::vector<FitPair> pairs = truths(3, links, c.places);
        build::FitReport report;
        build::fitHectometres(3, c.places, build::FitOptions{}, pairs, &links, &report);
        EXPECT_EQ(links[1].hm, c.hm);
        EXPECT_EQ(report.wanting, c.wanting);
        EXPECT_EQ(report.offAfter, 0u);
    }
}

// Town-like grids of short and long links with some one-way streets, each
// link rounded on its own first and some wanting room for shape nodes: after
// the fit, the report agrees with a fresh search of every pair and a count
// of the links, fewer pairs are off than before, and the links stay within
// what the file holds. On these grids the fit's moves make other routes the
// shortest, which only a later round's searches find.
TEST(HectometreFit, ReportsWhatAFreshSearchFinds) {
    size_t mostRounds = 0;
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const uint32_t side = 9, n = side * side;
        std::vector<FitLink> links;
        std::uniform_real_distribution<double> length(15, 420);
        std::uniform_int_distribution<int> kind(0, 9);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                for (const uint32_t to :
                     {x + 1 < side ? y * side + x + 1 : n, y + 1 < side ? (y + 1) * side + x : n}) {
                    if (to == n)
                        continue;
                    FitLink l;
                    l.a = y * side + x;
                    l.b = to;
                    const int k = kind(random);
                    l.forward = k != 0;  // one in ten one way each way
                    l.backward = k != 1;
                    l.metres = length(random);
                    links.push_back(l);
                }
        roundEach(&links);
        // One link in eight wants 1 or 2 hm more for its shape nodes.
        std::uniform_int_distribution<int> want(0, 15);
        for (FitLink& l : links) {
            const int w = want(random);
            l.wantHm = w == 0 ? l.hm + 2 : w == 1 ? l.hm + 1 : 1;
        }
        std::vector<uint32_t> places;
        for (uint32_t v = 0; v < n; v += 7)
            places.push_back(v);
        const std::vector<FitPair> pairs = truths(n, links, places);
        const std::vector<double> before = errors(n, links, pairs);
        build::FitReport report;
        build::fitHectometres(n, places, build::FitOptions{}, pairs, &links, &report);
        const std::vector<double> after = errors(n, links, pairs);
        size_t offBefore = 0, offAfter = 0;
        double worstAfter = 0;
        for (size_t p = 0; p < pairs.size(); ++p) {
            const double allowed = build::allowedMetres(pairs[p].metres);
            offBefore += std::fabs(before[p]) > allowed;
            offAfter += std::fabs(after[p]) > allowed;
            worstAfter = std::max(worstAfter, std::fabs(after[p]));
        }
        EXPECT_EQ(report.pairs, pairs.size());
        EXPECT_EQ(report.offBefore, offBefore);
        EXPECT_EQ(report.offAfter, offAfter);
        EXPECT_DOUBLE_EQ(report.worstAfter, worstAfter);
        EXPECT_GT(offBefore, 0u);  // the case is worth fitting
        EXPECT_LT(offAfter, offBefore);
        size_t wanting = 0;
        for (const FitLink& l : links) {
            EXPECT_GE(l.hm, 1);
            EXPECT_LE(l.hm, 1023);
            wanting += l.hm < l.wantHm;
        }
        EXPECT_EQ(report.wanting, wanting);
        mostRounds = std::max(mostRounds, report.rounds);
    }
    EXPECT_GT(mostRounds, 1u);
}

}  // namespace

}  // namespace zwr
