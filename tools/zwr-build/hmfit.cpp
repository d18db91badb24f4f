#include "zwr-build/hmfit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace zwr::build {

namespace {

constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
constexpr long maxLinkHm = 1023;  // the file's 10-bit distance

// Directed arcs in compressed rows: arc k leaves node `tail`, reaches `head`
// over link `link`.
struct Graph {
    std::vector<uint32_t> first;  // per node, its first arc; nodeCount + 1 entries
    std::vector<uint32_t> head, link;
};

Graph makeGraph(size_t n, const std::vector<FitLink>& links) {
    Graph g;
    g.first.assign(n + 1, 0);
    for (const FitLink& l : links) {
        g.first[l.a + 1] += l.forward ? 1 : 0;
        g.first[l.b + 1] += l.backward ? 1 : 0;
    }
    for (size_t i = 0; i < n; ++i)
        g.first[i + 1] += g.first[i];
    g.head.resize(g.first[n]);
    g.link.resize(g.first[n]);
    std::vector<uint32_t> next(g.first.begin(), g.first.end() - 1);
    for (uint32_t i = 0; i < links.size(); ++i) {
        const FitLink& l = links[i];
        if (l.forward)
            g.head[next[l.a]] = l.b, g.link[next[l.a]++] = i;
        if (l.backward)
            g.head[next[l.b]] = l.a, g.link[next[l.b]++] = i;
    }
    return g;
}

// A search tree from one place on the links' hectometres, within a bound:
// its settled nodes in ascending order with their distance and the arc
// they were reached by.
struct Tree {
    std::vector<uint32_t> node, dist, arc;
    // Index of `v` in `node`, or none.
    uint32_t find(uint32_t v) const {
        const auto it = std::lower_bound(node.begin(), node.end(), v);
        return it != node.end() && *it == v ? static_cast<uint32_t>(it - node.begin()) : none;
    }
};

// One place pair within the radius.
struct Pair {
    uint32_t source;  // index into the places
    uint32_t target;  // node
    double truth;     // metres on the links' true lengths
    double allowed;
};

class Fitter {
public:
    Fitter(size_t n, const std::vector<uint32_t>& places, const FitOptions& options,
           std::vector<FitLink>* links)
        : n_(n), places_(places), options_(options), links_(*links), graph_(makeGraph(n, *links)) {
        scratch_.assign(n, std::numeric_limits<uint32_t>::max());
        arcOf_.assign(n, none);
    }

    void run(FitReport* report, const std::vector<FitPair>& truths) {
        takeTruths(truths);
        trees_.resize(places_.size());
        for (uint32_t s = 0; s < places_.size(); ++s)
            trees_[s] = search(s);
        pairError_.resize(pairs_.size());
        for (size_t p = 0; p < pairs_.size(); ++p)
            pairError_[p] = error(p);
        report->pairs = pairs_.size();
        summarise(&report->offBefore, &report->worstBefore);
        const std::vector<long> start = hms();
        report->tries = fit();
        report->searches = searches_;
        summarise(&report->offAfter, &report->worstAfter);
        report->changed = 0;
        for (size_t i = 0; i < links_.size(); ++i)
            report->changed += links_[i].hm != start[i] ? 1 : 0;
    }

private:
    void takeTruths(const std::vector<FitPair>& given) {
        pairsOf_.assign(places_.size(), {});
        std::vector<double> farthest(places_.size(), 0);
        for (const FitPair& g : given) {
            const auto it = std::lower_bound(places_.begin(), places_.end(), g.from);
            if (it == places_.end() || *it != g.from || g.from == g.to || g.metres > options_.radiusMetres)
                continue;
            const uint32_t s = static_cast<uint32_t>(it - places_.begin());
            pairsOf_[s].push_back(static_cast<uint32_t>(pairs_.size()));
            pairs_.push_back(Pair{s, g.to, g.metres, allowedMetres(g.metres)});
            farthest[s] = std::max(farthest[s], g.metres);
        }
        bound_.assign(places_.size(), 0);
        for (size_t s = 0; s < places_.size(); ++s)
            bound_[s] = static_cast<uint32_t>(std::ceil((farthest[s] * 1.5 + 1000.0) / 100.0));
    }

    // The planner's distances in hectometres from place s, as far as its bound.
    Tree search(uint32_t s) {
        Tree t;
        using Item = std::pair<uint32_t, uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        std::vector<uint32_t> touched;
        scratch_[places_[s]] = 0;
        arcOf_[places_[s]] = none;
        touched.push_back(places_[s]);
        heap.push({0, places_[s]});
        std::vector<uint32_t> settled;
        while (!heap.empty()) {
            const auto [d, v] = heap.top();
            heap.pop();
            if (d > scratch_[v])
                continue;
            settled.push_back(v);
            for (uint32_t k = graph_.first[v]; k < graph_.first[v + 1]; ++k) {
                const uint32_t w = graph_.head[k];
                const uint32_t nd = d + static_cast<uint32_t>(links_[graph_.link[k]].hm);
                if (nd < scratch_[w] && nd <= bound_[s]) {
                    if (scratch_[w] == std::numeric_limits<uint32_t>::max())
                        touched.push_back(w);
                    scratch_[w] = nd;
                    arcOf_[w] = k;
                    heap.push({nd, w});
                }
            }
        }
        std::sort(settled.begin(), settled.end());
        settled.erase(std::unique(settled.begin(), settled.end()), settled.end());
        t.node = settled;
        t.dist.reserve(settled.size());
        t.arc.reserve(settled.size());
        for (uint32_t v : settled) {
            t.dist.push_back(scratch_[v]);
            t.arc.push_back(arcOf_[v]);
        }
        for (uint32_t v : touched)
            scratch_[v] = std::numeric_limits<uint32_t>::max(), arcOf_[v] = none;
        return t;
    }

    // Metres the planner's route of pair p is longer than the truth
    // (negative: shorter); a pair the bounded search does not reach counts
    // as off by its bound.
    double error(size_t p) const {
        const Pair& q = pairs_[p];
        const Tree& t = trees_[q.source];
        const uint32_t i = t.find(q.target);
        const double planned = i == none ? bound_[q.source] * 100.0 : t.dist[i] * 100.0;
        return planned - q.truth;
    }
    // What a pair adds to the cost: its excess over the margin, and much more
    // for what lies beyond the allowance itself.
    double excess(size_t p, double e) const {
        const double a = pairs_[p].allowed;
        return std::max(0.0, std::fabs(e) - options_.margin * a) + 10.0 * std::max(0.0, std::fabs(e) - a);
    }

    void summarise(size_t* off, double* worst) const {
        *off = 0;
        *worst = 0;
        for (size_t p = 0; p < pairs_.size(); ++p) {
            *off += std::fabs(pairError_[p]) > pairs_[p].allowed ? 1 : 0;
            *worst = std::max(*worst, std::fabs(pairError_[p]));
        }
    }

    std::vector<long> hms() const {
        std::vector<long> h;
        for (const FitLink& l : links_)
            h.push_back(l.hm);
        return h;
    }

    // The links of the planner's route of pair p, in route order.
    std::vector<uint32_t> route(size_t p) const {
        std::vector<uint32_t> r;
        const Tree& t = trees_[pairs_[p].source];
        uint32_t i = t.find(pairs_[p].target);
        while (i != none && t.arc[i] != none) {
            const uint32_t k = t.arc[i];
            r.push_back(graph_.link[k]);
            i = t.find(tailOf(k));
        }
        std::reverse(r.begin(), r.end());
        return r;
    }
    uint32_t tailOf(uint32_t k) const {
        // Arcs of node v lie in [first[v], first[v + 1]).
        const auto it = std::upper_bound(graph_.first.begin(), graph_.first.end(), k);
        return static_cast<uint32_t>(it - graph_.first.begin() - 1);
    }

    // Whether moving link `li` by `delta` can change the search of tree t: a
    // shorter link only where it now leads to its far end sooner, a longer
    // one only where the tree takes it.
    bool changes(const Tree& t, uint32_t li, long delta) const {
        const FitLink& l = links_[li];
        for (int dir = 0; dir < 2; ++dir) {
            if (!(dir == 0 ? l.forward : l.backward))
                continue;
            const uint32_t tail = dir == 0 ? l.a : l.b, head = dir == 0 ? l.b : l.a;
            const uint32_t i = t.find(tail);
            if (i == none)
                continue;
            const uint32_t j = t.find(head);
            if (delta < 0 ? j == none || t.dist[i] + static_cast<uint32_t>(l.hm + delta) < t.dist[j]
                          : j != none && t.arc[j] != none && graph_.link[t.arc[j]] == li &&
                                tailOf(t.arc[j]) == tail)
                return true;
        }
        return false;
    }

    // Moves links by whole hectometres, (link, delta) each, and keeps the
    // moves if they lower the total cost; true if kept.
    bool tryMoves(const std::vector<std::pair<uint32_t, long>>& moves, double* cost) {
        std::vector<uint32_t> affected;
        for (uint32_t s = 0; s < places_.size(); ++s)
            for (const auto& [li, delta] : moves)
                if (changes(trees_[s], li, delta)) {
                    affected.push_back(s);
                    break;
                }
        for (const auto& [li, delta] : moves)
            links_[li].hm += delta;
        std::vector<Tree> saved;
        saved.reserve(affected.size());
        double before = 0, after = 0;
        std::vector<std::pair<size_t, double>> changed;
        for (uint32_t s : affected) {
            saved.push_back(std::move(trees_[s]));
            ++searches_;
            trees_[s] = search(s);
            for (uint32_t p : pairsOf_[s]) {
                before += excess(p, pairError_[p]);
                const double e = error(p);
                after += excess(p, e);
                changed.push_back({p, e});
            }
        }
        if (after < before - 1e-6) {
            for (const auto& [p, e] : changed) {
                if (e != pairError_[p])
                    stuck_[p] = paired_[p] = false;  // its route changed: worth another look
                pairError_[p] = e;
            }
            *cost += after - before;
            return true;
        }
        for (const auto& [li, delta] : moves)
            links_[li].hm -= delta;
        for (size_t i = 0; i < affected.size(); ++i)
            trees_[affected[i]] = std::move(saved[i]);
        return false;
    }

    bool canMove(uint32_t li, long delta) const {
        const long h = links_[li].hm + delta;
        return h >= links_[li].minHm && h <= maxLinkHm;
    }

    // The links of pair p's route that can move the way that shortens its
    // error, the most rounded the wrong way first.
    std::vector<uint32_t> candidates(size_t p, const std::vector<uint32_t>& route) const {
        const double e = pairError_[p];
        std::vector<std::pair<double, uint32_t>> c;
        for (uint32_t li : route)
            if (canMove(li, e > 0 ? -1 : 1)) {
                const double off = links_[li].hm * 100.0 - links_[li].metres;
                c.push_back({e > 0 ? -off : off, li});
            }
        std::sort(c.begin(), c.end());
        std::vector<uint32_t> out;
        for (const auto& [key, li] : c)
            if (std::find(out.begin(), out.end(), li) == out.end())
                out.push_back(li);
        return out;
    }

    // Links at either end of link li.
    std::vector<uint32_t> neighbours(uint32_t li) const {
        std::vector<uint32_t> out;
        for (const uint32_t v : {links_[li].a, links_[li].b})
            for (uint32_t k = 0; k < atNode_[v].size(); ++k)
                if (atNode_[v][k] != li)
                    out.push_back(atNode_[v][k]);
        return out;
    }

    // The worst pair with a cost that is not stuck, or none.
    size_t worstPair() const {
        size_t worst = none;
        double worstExcess = 0;
        for (size_t p = 0; p < pairs_.size(); ++p) {
            const double x = excess(p, pairError_[p]);
            if (!stuck_[p] && x > worstExcess)
                worst = p, worstExcess = x;
        }
        return worst;
    }

    size_t fit() {
        atNode_.assign(n_, {});
        for (uint32_t i = 0; i < links_.size(); ++i) {
            atNode_[links_[i].a].push_back(i);
            atNode_[links_[i].b].push_back(i);
        }
        double cost = 0;
        for (size_t p = 0; p < pairs_.size(); ++p)
            cost += excess(p, pairError_[p]);
        stuck_.assign(pairs_.size(), false);
        paired_.assign(pairs_.size(), false);
        size_t tries = 0;
        while (tries < options_.maxTries) {
            // One link of the worst pair's route at a time.
            size_t worst = worstPair();
            if (worst != none) {
                const long delta = pairError_[worst] > 0 ? -1 : 1;
                bool moved = false;
                for (uint32_t li : candidates(worst, route(worst))) {
                    ++tries;
                    if ((moved = tryMoves({{li, delta}}, &cost)))
                        break;
                }
                if (!moved)
                    stuck_[worst] = true;
                continue;
            }
            // Where no single move helps a pair beyond its allowance: a link
            // of its route moved together with a link beside it the other
            // way, so that the routes that pass it without taking the pair's
            // way keep their length.
            worst = none;
            double worstBeyond = 0;
            for (size_t p = 0; p < pairs_.size(); ++p) {
                const double x = std::fabs(pairError_[p]) - pairs_[p].allowed;
                if (!paired_[p] && x > worstBeyond)
                    worst = p, worstBeyond = x;
            }
            if (worst == none)
                break;
            paired_[worst] = true;
            const long delta = pairError_[worst] > 0 ? -1 : 1;
            const std::vector<uint32_t> r = route(worst);
            const std::vector<uint32_t> c = candidates(worst, r);
            for (size_t i = 0; i < c.size() && i < 8; ++i) {
                bool moved = false;
                for (uint32_t other : neighbours(c[i])) {
                    if (std::find(r.begin(), r.end(), other) != r.end() || !canMove(other, -delta))
                        continue;
                    ++tries;
                    if ((moved = tryMoves({{c[i], delta}, {other, -delta}}, &cost)))
                        break;
                }
                if (moved)
                    break;
            }
        }
        return tries;
    }

    size_t n_;
    const std::vector<uint32_t>& places_;
    FitOptions options_;
    std::vector<FitLink>& links_;
    Graph graph_;
    std::vector<Pair> pairs_;
    std::vector<std::vector<uint32_t>> pairsOf_;  // per place: its pairs
    std::vector<uint32_t> bound_;                 // per place: its search's bound in hm
    std::vector<Tree> trees_;
    std::vector<double> pairError_;
    std::vector<uint32_t> scratch_, arcOf_;
    size_t searches_ = 0;
    std::vector<bool> stuck_;                    // pairs no single move helped since their route last changed
    std::vector<bool> paired_;                   // pairs no two moves helped since then
    std::vector<std::vector<uint32_t>> atNode_;  // per node: its links
};

}  // namespace

double allowedMetres(double metres) {
    return std::max(150.0, metres >= 2000 ? 0.02 * metres : 0.0);
}

void fitHectometres(size_t nodeCount, const std::vector<uint32_t>& places, const FitOptions& options,
                    const std::vector<FitPair>& truths, std::vector<FitLink>* links, FitReport* report) {
    *report = FitReport{};
    if (places.size() < 2 || links->empty())
        return;
    std::vector<uint32_t> unique = places;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    Fitter(nodeCount, unique, options, links).run(report, truths);
}

}  // namespace zwr::build
