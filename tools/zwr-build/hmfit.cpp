#include "zwr-build/hmfit.h"

#include "zwr-build/parts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <tuple>
#include <utility>

namespace zwr::build {

namespace {

constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
constexpr long maxLinkHm = 1023;  // the file's 10-bit distance

// Directed arcs in compressed rows: the arcs of node v are k in
// [first[v], first[v + 1]); arc k reaches `head[k]` over link `link[k]`.
struct Graph {
    std::vector<uint32_t> first;  // nodeCount + 1 entries
    std::vector<uint32_t> head, link;
    uint32_t tailOf(uint32_t k) const {
        const auto it = std::upper_bound(first.begin(), first.end(), k);
        return static_cast<uint32_t>(it - first.begin() - 1);
    }
};

// The links as driven (reverse false) or against their direction, for the
// searches towards a place (reverse true).
Graph makeGraph(size_t n, const std::vector<FitLink>& links, bool reverse) {
    Graph g;
    g.first.assign(n + 1, 0);
    for (const FitLink& l : links) {
        g.first[(reverse ? l.b : l.a) + 1] += l.forward ? 1 : 0;
        g.first[(reverse ? l.a : l.b) + 1] += l.backward ? 1 : 0;
    }
    for (size_t i = 0; i < n; ++i)
        g.first[i + 1] += g.first[i];
    g.head.resize(g.first[n]);
    g.link.resize(g.first[n]);
    std::vector<uint32_t> next(g.first.begin(), g.first.end() - 1);
    for (uint32_t i = 0; i < links.size(); ++i) {
        const FitLink& l = links[i];
        const uint32_t from = reverse ? l.b : l.a, to = reverse ? l.a : l.b;
        if (l.forward)
            g.head[next[from]] = to, g.link[next[from]++] = i;
        if (l.backward)
            g.head[next[to]] = from, g.link[next[to]++] = i;
    }
    return g;
}

// A search on the links' hectometres from (or towards) one place, within a
// bound: its settled nodes in ascending order with their distance and the
// arc they were reached by.
struct Tree {
    std::vector<uint32_t> node, dist, arc;
    // The number of shortest routes to each node, modulo 2^64 (only ever
    // compared for equality).
    std::vector<uint64_t> routes;
    // Index of `v` in `node`, or none.
    uint32_t find(uint32_t v) const {
        const auto it = std::lower_bound(node.begin(), node.end(), v);
        return it != node.end() && *it == v ? static_cast<uint32_t>(it - node.begin()) : none;
    }
};

// One place pair within the radius.
struct Pair {
    uint32_t source, target;  // indexes into the places
    double truth;             // metres
    double allowed;
};

// A move of one link by whole hectometres.
struct Move {
    uint32_t link;
    long delta;
};

// The searches: from each place (out) and towards each place (in).
enum Way { out = 0, in = 1 };

// Sorts `values` (each below `limit`) and drops repeated ones by marking
// them in a bitmap of `limit` bits and reading it back in order: for the
// many long lists of numbers in a small range here far quicker than a sort.
// `bits` is scratch space, left all zero.
void sortUnique(std::vector<uint32_t>* values, size_t limit, std::vector<uint64_t>* bits) {
    if (values->size() < 64) {
        std::sort(values->begin(), values->end());
        values->erase(std::unique(values->begin(), values->end()), values->end());
        return;
    }
    if (bits->size() < (limit + 63) / 64)
        bits->assign((limit + 63) / 64, 0);
    uint32_t low = std::numeric_limits<uint32_t>::max(), high = 0;
    for (const uint32_t v : *values) {
        (*bits)[v / 64] |= uint64_t{1} << (v % 64);
        low = std::min(low, v / 64);
        high = std::max(high, v / 64);
    }
    values->clear();
    for (uint32_t w = low; w <= high; ++w) {
        for (uint64_t word = (*bits)[w]; word != 0; word &= word - 1)
            values->push_back(w * 64 + static_cast<uint32_t>(std::countr_zero(word)));
        (*bits)[w] = 0;
    }
}

class Fitter {
public:
    Fitter(size_t n, const std::vector<uint32_t>& places, const FitOptions& options,
           std::vector<FitLink>* links)
        : n_(n), places_(places), options_(options), links_(*links) {
        graph_[out] = makeGraph(n, *links, false);
        graph_[in] = makeGraph(n, *links, true);
        atNode_.assign(n, {});
        for (uint32_t i = 0; i < links->size(); ++i) {
            atNode_[(*links)[i].a].push_back(i);
            atNode_[(*links)[i].b].push_back(i);
        }
        scratch_.resize(partsFor(1000, 1));
        for (Scratch& sc : scratch_) {
            sc.dist.assign(n, std::numeric_limits<uint32_t>::max());
            sc.arc.assign(n, none);
            sc.count.assign(n, 0);
            sc.wanted.assign(n, 0);
        }
    }

    void run(FitReport* report, const std::vector<FitPair>& truths) {
        takeTruths(truths);
        seen_.assign(places_.size(), 0);
        std::vector<std::pair<Way, uint32_t>> all;
        for (const Way w : {out, in}) {
            trees_[w].resize(places_.size());
            holders_[w].assign(n_, {});
            for (uint32_t s = 0; s < places_.size(); ++s)
                all.push_back({w, s});
        }
        std::vector<Tree> made = searches(all);
        for (size_t i = 0; i < all.size(); ++i)
            setTree(all[i].first, all[i].second, std::move(made[i]));
        pairError_.resize(pairs_.size());
        for (size_t p = 0; p < pairs_.size(); ++p)
            pairError_[p] = error(p);
        report->pairs = pairs_.size();
        summarise(&report->offBefore, &report->worstBefore);
        for (const FitLink& l : links_)
            startHm_.push_back(l.hm);
        report->tries = fit();
        // The hectometres links want for their shape nodes, where no pair
        // goes beyond its allowance for them (alone, or with a link beside
        // them giving 1 hm back); then the others fitted anew.
        for (int round = 0; round < 2; ++round) {
            bool raised = false;
            for (uint32_t li = 0; li < links_.size(); ++li)
                while (links_[li].hm < links_[li].wantHm && links_[li].hm < maxLinkHm) {
                    bool moved = tryMoves({Move{li, 1}}, Keep::withinAllowance);
                    // The two links beside it most rounded up.
                    std::vector<std::pair<double, uint32_t>> others;
                    for (uint32_t other : neighbours(li))
                        if (canMove(other, -1) && links_[other].hm > links_[other].wantHm)
                            others.push_back({links_[other].metres - 100.0 * links_[other].hm, other});
                    std::sort(others.begin(), others.end());
                    for (size_t i = 0; i < others.size() && i < 2 && !moved; ++i)
                        moved = tryMoves({Move{li, 1}, Move{others[i].second, -1}}, Keep::withinAllowance);
                    if (!moved)
                        break;
                    links_[li].minHm = std::max(links_[li].minHm, links_[li].hm);
                    raised = true;
                }
            if (!raised)
                break;
            report->tries += fit();
        }
        // Where that leaves a few links short, each is given its room and
        // the whole fit run again, kept only if no pair ends beyond its
        // allowance that was not before (a fit each: for a few only).
        std::vector<uint32_t> lacking;
        for (uint32_t li = 0; li < links_.size(); ++li)
            if (links_[li].hm < links_[li].wantHm && links_[li].hm < maxLinkHm)
                lacking.push_back(li);
        if (lacking.size() <= options_.refits)
            for (uint32_t li : lacking)
                while (links_[li].hm < links_[li].wantHm) {
                    const size_t beyondBefore = beyond();
                    const std::vector<FitLink> links = links_;
                    const std::vector<Tree> trees[2] = {trees_[out], trees_[in]};
                    const std::vector<std::vector<uint32_t>> holders[2] = {holders_[out], holders_[in]};
                    const std::vector<double> errors = pairError_;
                    tryMoves({Move{li, 1}}, Keep::always);
                    links_[li].minHm = links_[li].hm;
                    report->tries += 1 + fit();
                    if (beyond() <= beyondBefore)
                        continue;
                    links_ = links;
                    trees_[out] = trees[out], trees_[in] = trees[in];
                    holders_[out] = holders[out], holders_[in] = holders[in];
                    pairError_ = errors;
                    break;
                }
        for (const FitLink& l : links_)
            report->wanting += l.hm < l.wantHm ? 1 : 0;
        report->searches = searches_;
        summarise(&report->offAfter, &report->worstAfter);
        report->changed = 0;
        for (size_t i = 0; i < links_.size(); ++i)
            report->changed += links_[i].hm != startHm_[i] ? 1 : 0;
    }

private:
    uint32_t placeIndex(uint32_t node) const {
        const auto it = std::lower_bound(places_.begin(), places_.end(), node);
        return it != places_.end() && *it == node ? static_cast<uint32_t>(it - places_.begin()) : none;
    }

    void takeTruths(const std::vector<FitPair>& given) {
        pairsOf_.assign(places_.size(), {});
        ends_[out].assign(places_.size(), {});
        ends_[in].assign(places_.size(), {});
        std::vector<double> farthest[2] = {std::vector<double>(places_.size(), 0),
                                           std::vector<double>(places_.size(), 0)};
        for (const FitPair& g : given) {
            const uint32_t s = placeIndex(g.from), t = placeIndex(g.to);
            if (s == none || t == none || s == t || g.metres > options_.radiusMetres)
                continue;
            pairsOf_[s].push_back(static_cast<uint32_t>(pairs_.size()));
            pairs_.push_back(Pair{s, t, g.metres, allowedMetres(g.metres)});
            farthest[out][s] = std::max(farthest[out][s], g.metres);
            farthest[in][t] = std::max(farthest[in][t], g.metres);
            ends_[out][s].push_back(places_[t]);
            ends_[in][t].push_back(places_[s]);
        }
        // A search goes as far as a planned route could be and still be
        // within what is allowed; farther counts as off by the bound.
        for (const Way w : {out, in}) {
            bound_[w].assign(places_.size(), 0);
            for (size_t s = 0; s < places_.size(); ++s)
                bound_[w][s] = static_cast<uint32_t>(std::ceil((farthest[w][s] * 1.1 + 500.0) / 100.0));
        }
    }

    // What one search works in, one per thread.
    struct Scratch {
        std::vector<uint32_t> dist, arc;  // per node; all none between searches
        std::vector<uint64_t> count;
        std::vector<std::vector<uint32_t>> buckets;
        std::vector<uint32_t> wanted;  // per node: the search that wants it settled
        std::vector<uint64_t> bits;    // for sortUnique
        uint32_t searchNumber = 0;
    };

    // One search, with a bucket per hectometre (distances are small whole
    // numbers up to the bound).
    Tree search(Way w, uint32_t s, Scratch& sc) const {
        const Graph& g = graph_[w];
        Tree t;
        const uint32_t bound = bound_[w][s];
        if (sc.buckets.size() < bound + 1)
            sc.buckets.resize(bound + 1);
        std::vector<uint32_t> touched, settled;
        sc.dist[places_[s]] = 0;
        sc.arc[places_[s]] = none;
        sc.count[places_[s]] = 1;
        touched.push_back(places_[s]);
        sc.buckets[0].push_back(places_[s]);
        // The search ends once every place it pairs with is settled (with the
        // whole of that bucket): nodes farther lie on none of their routes.
        ++sc.searchNumber;
        size_t left = 0;
        for (uint32_t v : ends_[w][s])
            if (sc.wanted[v] != sc.searchNumber)
                sc.wanted[v] = sc.searchNumber, ++left;
        uint32_t last = bound;
        for (uint32_t d = 0; d <= last; ++d) {
            // Every link counts at least 1 hm, so nothing joins bucket d while
            // it is walked, and each node of it is settled with all its
            // shortest routes counted.
            for (size_t b = 0; b < sc.buckets[d].size(); ++b) {
                const uint32_t v = sc.buckets[d][b];
                if (sc.dist[v] != d)
                    continue;  // reached sooner since
                settled.push_back(v);
                if (sc.wanted[v] == sc.searchNumber && --left == 0)
                    last = d;
                for (uint32_t k = g.first[v]; k < g.first[v + 1]; ++k) {
                    const uint32_t x = g.head[k];
                    const uint32_t nd = d + static_cast<uint32_t>(links_[g.link[k]].hm);
                    if (nd == sc.dist[x]) {
                        sc.count[x] += sc.count[v];
                    } else if (nd < sc.dist[x] && nd <= bound) {
                        if (sc.dist[x] == std::numeric_limits<uint32_t>::max())
                            touched.push_back(x);
                        sc.dist[x] = nd;
                        sc.arc[x] = k;
                        sc.count[x] = sc.count[v];
                        sc.buckets[nd].push_back(x);
                    }
                }
            }
            sc.buckets[d].clear();
        }
        for (uint32_t d = last + 1; d <= bound; ++d)
            sc.buckets[d].clear();
        sortUnique(&settled, n_, &sc.bits);
        t.node = settled;
        t.dist.reserve(settled.size());
        t.arc.reserve(settled.size());
        t.routes.reserve(settled.size());
        for (uint32_t v : settled) {
            t.dist.push_back(sc.dist[v]);
            t.arc.push_back(sc.arc[v]);
            t.routes.push_back(sc.count[v]);
        }
        for (uint32_t v : touched)
            sc.dist[v] = std::numeric_limits<uint32_t>::max(), sc.arc[v] = none;
        return t;
    }

    // The searches of `which` (way, place) made anew, on several threads
    // where there are many.
    std::vector<Tree> searches(const std::vector<std::pair<Way, uint32_t>>& which) {
        std::vector<Tree> trees(which.size());
        const size_t parts = std::min(partsFor(which.size(), 8), scratch_.size());
        inParts(parts, [&](size_t part) {
            for (size_t i = partBegin(which.size(), part, parts);
                 i < partBegin(which.size(), part + 1, parts); ++i)
                trees[i] = search(which[i].first, which[i].second, scratch_[part]);
        });
        searches_ += which.size();
        return trees;
    }

    // The planner's hectometres of pair p; its bound where the search does
    // not reach it.
    uint32_t planned(size_t p) const {
        const Tree& t = trees_[out][pairs_[p].source];
        const uint32_t i = t.find(places_[pairs_[p].target]);
        return i == none ? bound_[out][pairs_[p].source] : t.dist[i];
    }
    // Metres the planner's route of pair p is longer than the truth
    // (negative: shorter).
    double error(size_t p) const { return planned(p) * 100.0 - pairs_[p].truth; }
    // What a pair adds to the cost: its excess over the margin, and much more
    // for what lies beyond the allowance itself.
    double excess(size_t p, double e) const {
        const double a = pairs_[p].allowed;
        return std::max(0.0, std::fabs(e) - options_.margin * a) + 10.0 * std::max(0.0, std::fabs(e) - a);
    }

    // Whether error e puts pair p beyond its allowance (or farther beyond).
    bool pushesOut(size_t p, double e) const {
        return std::fabs(e) > pairs_[p].allowed && std::fabs(e) > std::fabs(pairError_[p]);
    }

    // Pairs beyond their allowance.
    size_t beyond() const {
        size_t count = 0;
        for (size_t p = 0; p < pairs_.size(); ++p)
            count += std::fabs(pairError_[p]) > pairs_[p].allowed ? 1 : 0;
        return count;
    }

    void summarise(size_t* off, double* worst) const {
        *off = 0;
        *worst = 0;
        for (size_t p = 0; p < pairs_.size(); ++p) {
            *off += std::fabs(pairError_[p]) > pairs_[p].allowed ? 1 : 0;
            *worst = std::max(*worst, std::fabs(pairError_[p]));
        }
    }

    // The links of the planner's route of pair p, in route order.
    std::vector<uint32_t> route(size_t p) const {
        std::vector<uint32_t> r;
        const Tree& t = trees_[out][pairs_[p].source];
        uint32_t i = t.find(places_[pairs_[p].target]);
        while (i != none && t.arc[i] != none) {
            const uint32_t k = t.arc[i];
            r.push_back(graph_[out].link[k]);
            i = t.find(graph_[out].tailOf(k));
        }
        std::reverse(r.begin(), r.end());
        return r;
    }

    // The links of every shortest route of pair p (any of them made shorter
    // makes the pair shorter), in no particular order.
    std::vector<uint32_t> shortestLinks(size_t p) const {
        std::vector<uint32_t> links;
        const Tree& from = trees_[out][pairs_[p].source];
        const Tree& to = trees_[in][pairs_[p].target];
        const uint32_t ti = from.find(places_[pairs_[p].target]);
        if (ti == none)
            return route(p);
        const uint32_t total = from.dist[ti];
        const Graph& g = graph_[out];
        for (size_t i = 0; i < from.node.size(); ++i) {
            if (from.dist[i] >= total)
                continue;
            const uint32_t v = from.node[i];
            for (uint32_t k = g.first[v]; k < g.first[v + 1]; ++k) {
                const uint32_t j = to.find(g.head[k]);
                if (j != none &&
                    from.dist[i] + static_cast<uint32_t>(links_[g.link[k]].hm) + to.dist[j] == total)
                    links.push_back(g.link[k]);
            }
        }
        return links;
    }

    // Calls f(tail, head) for each arc of link li in the graph of w.
    template <typename F>
    void arcsOf(Way w, uint32_t li, F f) const {
        const Graph& g = graph_[w];
        for (const uint32_t v : {links_[li].a, links_[li].b}) {
            for (uint32_t k = g.first[v]; k < g.first[v + 1]; ++k)
                if (g.link[k] == li)
                    f(v, g.head[k]);
            if (links_[li].a == links_[li].b)
                break;
        }
    }

    // Whether moving link li by delta can change search t of w: a shorter
    // link only where it now reaches its far end sooner, a longer one only
    // where it lies on a shortest route (which may then grow, or only their
    // number fall).
    bool changes(Way w, const Tree& t, uint32_t li, long delta) const {
        bool changed = false;
        arcsOf(w, li, [&](uint32_t tail, uint32_t head) {
            const uint32_t i = t.find(tail);
            if (changed || i == none)
                return;
            const uint32_t j = t.find(head);
            if (delta < 0)
                changed = j == none || t.dist[i] + static_cast<uint32_t>(links_[li].hm + delta) < t.dist[j];
            else
                changed = j != none && t.dist[i] + static_cast<uint32_t>(links_[li].hm) == t.dist[j];
        });
        return changed;
    }

    // Puts search t in place of search s of w, keeping `holders_` true.
    // Returns the search it replaces.
    Tree setTree(Way w, uint32_t s, Tree t) {
        for (uint32_t v : trees_[w][s].node) {
            std::vector<uint32_t>& h = holders_[w][v];
            h.erase(std::find(h.begin(), h.end(), s));
        }
        Tree old = std::exchange(trees_[w][s], std::move(t));
        for (uint32_t v : trees_[w][s].node)
            holders_[w][v].push_back(s);
        return old;
    }

    // The searches of w that the moves change; only those that reach an end
    // of a moved link can.
    std::vector<uint32_t> affectedBy(Way w, const std::vector<Move>& moves) {
        ++visit_;
        std::vector<uint32_t> affected;
        for (const Move& m : moves)
            for (const uint32_t v : {links_[m.link].a, links_[m.link].b})
                for (uint32_t s : holders_[w][v]) {
                    if (seen_[s] == visit_)
                        continue;
                    seen_[s] = visit_;
                    for (const Move& m2 : moves)
                        if (changes(w, trees_[w][s], m2.link, m2.delta)) {
                            affected.push_back(s);
                            break;
                        }
                }
        return affected;
    }

    // The change of the total cost the moves would make, estimated from the
    // searches as they are: a pair's route gets shorter by way of a shorter
    // link exactly as the searches from its source and towards its target
    // say, and 1 hm longer where a longer link lies on one of its shortest
    // routes (at most that: another route may be as short).
    // `pushedOut`, where given, tells whether a pair would go beyond its
    // allowance (or one beyond it farther).
    double estimate(const std::vector<Move>& moves, bool* pushedOut = nullptr) {
        double delta = 0;
        if (pushedOut)
            *pushedOut = false;
        for (uint32_t s : affectedBy(out, moves)) {
            const Tree& from = trees_[out][s];
            for (uint32_t p : pairsOf_[s]) {
                const Tree& to = trees_[in][pairs_[p].target];
                const uint32_t old = planned(p);
                const uint32_t ti = from.find(places_[pairs_[p].target]);
                uint32_t shorter = std::numeric_limits<uint32_t>::max();
                uint64_t through = 0;  // shortest routes that take a longer link
                for (const Move& m : moves)
                    arcsOf(out, m.link, [&](uint32_t tail, uint32_t head) {
                        const uint32_t i = from.find(tail), j = to.find(head);
                        if (i == none || j == none)
                            return;
                        const uint32_t via =
                            from.dist[i] + static_cast<uint32_t>(links_[m.link].hm) + to.dist[j];
                        if (m.delta < 0)
                            shorter = std::min(shorter, via - 1);
                        else if (via == old)
                            through += from.routes[i] * to.routes[j];
                    });
                // Longer only where every shortest route takes a longer link.
                const bool longer = ti != none && through != 0 && through == from.routes[ti];
                const uint32_t est = std::min(longer ? old + 1 : old, shorter);
                const double e = est * 100.0 - pairs_[p].truth;
                delta += excess(p, e) - excess(p, pairError_[p]);
                if (pushedOut && pushesOut(p, e))
                    *pushedOut = true;
            }
        }
        return delta;
    }

    // When moves are kept: where they lower the total cost; unless they put
    // a pair beyond its allowance (or one beyond it farther), whatever the
    // cost; or whatever they do.
    enum class Keep { cheaper, withinAllowance, always };

    // Makes the moves and keeps them as `keep` says; true if kept. Only
    // moves the estimate finds worth it are searched.
    bool tryMoves(const std::vector<Move>& moves, Keep keep = Keep::cheaper) {
        // Two moves at once may meet on one route, which the estimate does
        // not see: those are always searched.
        if (moves.size() == 1) {
            bool pushedOut = false;
            const double delta = estimate(moves, &pushedOut);
            if (keep == Keep::withinAllowance ? pushedOut : keep == Keep::cheaper && delta >= -1e-6)
                return false;
        }
        const std::vector<uint32_t> affected[2] = {affectedBy(out, moves), affectedBy(in, moves)};
        for (const Move& m : moves)
            links_[m.link].hm += m.delta;
        std::vector<Tree> saved[2];
        std::vector<std::pair<Way, uint32_t>> redo;
        for (const Way w : {out, in})
            for (uint32_t s : affected[w])
                redo.push_back({w, s});
        std::vector<Tree> made = searches(redo);
        for (size_t i = 0; i < redo.size(); ++i) {
            const auto [w, s] = redo[i];
            saved[w].push_back(setTree(w, s, std::move(made[i])));
        }
        double before = 0, after = 0;
        bool pushedOut = false;
        std::vector<std::pair<size_t, double>> changed;
        for (uint32_t s : affected[out])
            for (uint32_t p : pairsOf_[s]) {
                before += excess(p, pairError_[p]);
                const double e = error(p);
                after += excess(p, e);
                changed.push_back({p, e});
                pushedOut = pushedOut || pushesOut(p, e);
            }
        if (keep == Keep::always || (keep == Keep::withinAllowance ? !pushedOut : after < before - 1e-6)) {
            for (const auto& [p, e] : changed)
                if (e != pairError_[p]) {
                    pairError_[p] = e;
                    stuck_[p] = paired_[p] = false;  // its route changed: worth another look
                    queue(p);
                }
            return true;
        }
        for (const Move& m : moves)
            links_[m.link].hm -= m.delta;
        for (const Way w : {out, in})
            for (size_t i = 0; i < affected[w].size(); ++i)
                setTree(w, affected[w][i], std::move(saved[w][i]));
        return false;
    }

    // A link never goes below its least, nor below the room its shape nodes
    // want (or what it started with, if less).
    bool canMove(uint32_t li, long delta) const {
        const long h = links_[li].hm + delta;
        return h >= links_[li].minHm && h <= maxLinkHm &&
               (delta > 0 || h >= std::min(links_[li].wantHm, startHm_[li]));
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

    // Pairs with a cost wait in a queue, the costliest first; an entry is
    // stale once its pair's error has changed (a newer entry is queued then).
    void queue(uint32_t p) {
        const double x = excess(p, pairError_[p]);
        if (x > 0)
            waiting_.push({x, p, pairError_[p]});
    }
    // The costliest pair that is not stuck, or none.
    uint32_t worstPair() {
        while (!waiting_.empty()) {
            const Waiting w = waiting_.top();
            waiting_.pop();
            if (w.error == pairError_[w.pair] && !stuck_[w.pair])
                return w.pair;
        }
        return none;
    }

    size_t fit() {
        waiting_ = {};
        stuck_.assign(pairs_.size(), false);
        paired_.assign(pairs_.size(), false);
        for (uint32_t p = 0; p < pairs_.size(); ++p) {
            queue(p);
        }
        // Enough tries for every pair that needs them, so that the work
        // grows with the extract, not without end.
        const size_t maxTries = options_.triesPerPair * waiting_.size() + 1000;
        size_t tries = 0;
        std::vector<uint32_t> beyond;  // pairs to try two moves for, the worst last
        while (tries < maxTries) {
            // One link of the worst pair's route at a time.
            uint32_t worst = worstPair();
            if (worst != none) {
                const long delta = pairError_[worst] > 0 ? -1 : 1;
                bool moved = false;
                for (uint32_t li : candidates(worst, delta < 0 ? shortestLinks(worst) : route(worst))) {
                    ++tries;
                    if ((moved = tryMoves({Move{li, delta}})))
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
            if (beyond.empty()) {
                std::vector<std::pair<double, uint32_t>> list;
                for (uint32_t p = 0; p < pairs_.size(); ++p) {
                    const double x = std::fabs(pairError_[p]) - pairs_[p].allowed;
                    if (!paired_[p] && x > 0)
                        list.push_back({x, p});
                }
                if (list.empty())
                    break;
                std::sort(list.begin(), list.end());
                for (const auto& [x, p] : list)
                    beyond.push_back(p);
            }
            worst = beyond.back();
            beyond.pop_back();
            if (paired_[worst] || std::fabs(pairError_[worst]) <= pairs_[worst].allowed)
                continue;
            paired_[worst] = true;
            const long delta = pairError_[worst] > 0 ? -1 : 1;
            const std::vector<uint32_t> r = route(worst);
            const std::vector<uint32_t> c = candidates(worst, r);
            bool moved = false;
            // (Each try is a search: the four links of the route rounded most
            // the wrong way, each with the three beside it rounded most the
            // other way.)
            for (size_t i = 0; i < c.size() && i < 4 && !moved; ++i) {
                std::vector<std::pair<double, uint32_t>> others;
                for (uint32_t other : neighbours(c[i]))
                    if (std::find(r.begin(), r.end(), other) == r.end() && canMove(other, -delta)) {
                        const double off = links_[other].hm * 100.0 - links_[other].metres;
                        others.push_back({delta < 0 ? off : -off, other});
                    }
                std::sort(others.begin(), others.end());
                for (size_t j = 0; j < others.size() && j < 3 && !moved; ++j) {
                    ++tries;
                    moved = tryMoves({Move{c[i], delta}, Move{others[j].second, -delta}});
                }
            }
        }
        return tries;
    }

    size_t n_;
    const std::vector<uint32_t>& places_;
    FitOptions options_;
    std::vector<FitLink>& links_;
    Graph graph_[2];
    std::vector<Pair> pairs_;
    std::vector<std::vector<uint32_t>> pairsOf_;  // per place: the pairs it is the source of
    std::vector<uint32_t> bound_[2];              // per place: its searches' bounds in hm
    std::vector<Tree> trees_[2];
    std::vector<double> pairError_;
    std::vector<Scratch> scratch_;
    std::vector<long> startHm_;                   // per link: its hectometres before the fit
    std::vector<std::vector<uint32_t>> ends_[2];  // per place: the places its searches must reach
    std::vector<uint64_t> seen_;                  // per place: the visit that last saw its search
    uint64_t visit_ = 0;
    size_t searches_ = 0;
    std::vector<bool> stuck_;                    // pairs no single move helped since their route last changed
    std::vector<bool> paired_;                   // pairs no two moves helped since then
    std::vector<std::vector<uint32_t>> atNode_;  // per node: its links
    std::vector<std::vector<uint32_t>> holders_[2];  // per node: the searches of each way that reach it
    struct Waiting {
        double excess;
        uint32_t pair;
        double error;  // the pair's error when queued
        bool operator<(const Waiting& o) const {
            return std::tie(excess, o.pair) < std::tie(o.excess, pair);  // equal costs: lower pair first
        }
    };
    std::priority_queue<Waiting> waiting_;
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
