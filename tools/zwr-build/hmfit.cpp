#include "zwr-build/hmfit.h"

#include "zwr-build/hmsearch.h"
#include "zwr-build/parts.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <queue>
#include <set>
#include <span>
#include <tuple>
#include <utility>

namespace zwr::build {

namespace {

constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
constexpr long maxLinkHm = 1023;  // the file's 10-bit distance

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

class Fitter {
public:
    Fitter(size_t n, const std::vector<uint32_t>& places, const FitOptions& options,
           std::vector<FitLink>* links)
        : places_(places), options_(options), links_(*links) {
        graph_ = makeGraph(n, *links);
        atNode_.assign(n, {});
        for (uint32_t i = 0; i < links->size(); ++i) {
            atNode_[(*links)[i].a].push_back(i);
            atNode_[(*links)[i].b].push_back(i);
        }
        linkRoutes_.assign(links->size(), {});
        for (size_t i = 0; i < partsFor(1000, 1); ++i)
            scratch_.emplace_back(n);
    }

    void run(FitReport* report, const std::vector<FitPair>& truths) {
        takeTruths(truths);
        planned_.assign(pairs_.size(), 0);
        pairError_.assign(pairs_.size(), 0);
        pairRoutes_.assign(pairs_.size(), {});
        pairStamp_.assign(pairs_.size(), 0);
        searchAll();
        report->pairs = pairs_.size();
        summarise(&report->offBefore, &report->worstBefore);
        for (const FitLink& l : links_)
            startHm_.push_back(l.hm);
        // The fit works on the routes the searches found; a round's moves
        // may make other routes shortest, which the next round's searches
        // add, until they find none (the routes then hold every pair's
        // planned route, and the figures are the planner's own).
        least_.resize(links_.size());
        for (uint32_t li = 0; li < links_.size(); ++li)
            least_[li] = links_[li].minHm;
        granted_.assign(links_.size(), false);
        denied_.assign(links_.size(), false);
        for (size_t round = 1;; ++round) {
            report->tries += fit(true);
            report->tries += raise();
            report->tries += refit();
            report->tries += unstick();
            report->rounds = round;
            // Room is given on the routes the pairs have; where the routes
            // the searches add, or the fit itself, leave a pair beyond its
            // allowance, the links of its routes and of the routes crossing them
            // give their room back for good, and the fit goes on.
            const size_t added = searchAll();
            size_t released = 0;
            auto release = [&](uint32_t r) {
                const auto [first, last] = routeLinks(r);
                for (const uint32_t* li = first; li != last; ++li)
                    if (granted_[*li]) {
                        links_[*li].minHm = least_[*li];
                        granted_[*li] = false;
                        denied_[*li] = true;
                        ++released;
                    }
            };
            for (uint32_t p = 0; p < pairs_.size(); ++p)
                if (beyondAllowance(p))
                    for (uint32_t r : pairRoutes_[p]) {
                        // Its own routes, and those that share a link with
                        // them (room there was paid for on the links shared).
                        release(r);
                        const auto [first, last] = routeLinks(r);
                        for (const uint32_t* li = first; li != last; ++li)
                            for (uint32_t other : linkRoutes_[*li])
                                release(other);
                    }
            if ((added == 0 && released == 0) || round == options_.rounds)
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
        std::vector<double> farthest(places_.size(), 0);
        for (const FitPair& g : given) {
            const uint32_t s = placeIndex(g.from), t = placeIndex(g.to);
            if (s == none || t == none || s == t || g.metres > options_.radiusMetres)
                continue;
            pairsOf_[s].push_back(static_cast<uint32_t>(pairs_.size()));
            pairs_.push_back(Pair{s, t, g.metres, allowedMetres(g.metres)});
            farthest[s] = std::max(farthest[s], g.metres);
        }
        // A search goes as far as a planned route could be and still be
        // within what is allowed; farther counts as off by the bound.
        bound_.assign(places_.size(), 0);
        for (size_t s = 0; s < places_.size(); ++s)
            bound_[s] = static_cast<uint32_t>(std::ceil((farthest[s] * 1.1 + 500.0) / 100.0));
    }

    // The search from place s: the hectometres and routes of the pairs it is
    // the source of (see hmsearch.h).
    Found search(uint32_t s, SearchScratch& sc) const {
        std::vector<uint32_t> targets;
        targets.reserve(pairsOf_[s].size());
        for (uint32_t p : pairsOf_[s])
            targets.push_back(places_[pairs_[p].target]);
        return searchFrom(graph_, links_, places_[s], targets, bound_[s], sc);
    }

    // Searches from every place (on several threads) and takes each pair's
    // planned hectometres from them; a route shorter than every route the
    // pair has is added to its routes. Returns how many were added.
    size_t searchAll() {
        std::vector<Found> found(places_.size());
        const size_t parts = std::min(partsFor(places_.size(), 4), scratch_.size());
        // (Searches differ much in length: each thread takes the next place.)
        inChunks(parts, places_.size(), 1, [&](size_t s, size_t part) {
            if (!pairsOf_[s].empty())
                found[s] = search(static_cast<uint32_t>(s), scratch_[part]);
        });
        size_t added = 0;
        for (uint32_t s = 0; s < places_.size(); ++s) {
            if (pairsOf_[s].empty())
                continue;
            ++searches_;
            const Found& f = found[s];
            for (size_t i = 0; i < pairsOf_[s].size(); ++i) {
                const uint32_t p = pairsOf_[s][i];
                if (f.hm[i] != none && (pairRoutes_[p].empty() || f.hm[i] < modelled(p))) {
                    addRoute(p, f.links.data() + f.begin[i], f.links.data() + f.begin[i + 1], f.hm[i]);
                    ++added;
                }
                setPlanned(p, f.hm[i] == none ? bound_[s] : f.hm[i]);
            }
        }
        return added;
    }

    void addRoute(uint32_t p, const uint32_t* first, const uint32_t* last, uint32_t hm) {
        const auto r = static_cast<uint32_t>(routeSum_.size());
        routeBegin_.push_back(static_cast<uint32_t>(routeLinks_.size()));
        routeLinks_.insert(routeLinks_.end(), first, last);
        routeSum_.push_back(hm);
        routeStamp_.push_back(0);
        routeDelta_.push_back(0);
        routePair_.push_back(p);
        pairRoutes_[p].push_back(r);
        for (const uint32_t* l = first; l != last; ++l)
            linkRoutes_[*l].push_back(r);
    }
    std::pair<const uint32_t*, const uint32_t*> routeLinks(uint32_t r) const {
        const uint32_t* base = routeLinks_.data();
        return {base + routeBegin_[r],
                base + (r + 1 < routeBegin_.size() ? routeBegin_[r + 1] : routeLinks_.size())};
    }

    // The planner's hectometres of pair p as its routes say: the shortest of
    // them, or the search's bound.
    long modelled(uint32_t p) const {
        long best = bound_[pairs_[p].source];
        for (uint32_t r : pairRoutes_[p])
            best = std::min(best, routeSum_[r]);
        return best;
    }
    void setPlanned(uint32_t p, long hm) {
        planned_[p] = hm;
        pairError_[p] = static_cast<double>(hm) * 100.0 - pairs_[p].truth;
        if (beyondAllowance(p))
            beyond_.insert(p);
        else
            beyond_.erase(p);
    }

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

    // Whether pair p is beyond its allowance.
    bool beyondAllowance(size_t p) const { return std::fabs(pairError_[p]) > pairs_[p].allowed; }

    // Pairs beyond their allowance, and the largest error.
    void summarise(size_t* off, double* worst) const {
        *off = 0;
        *worst = 0;
        for (size_t p = 0; p < pairs_.size(); ++p) {
            *off += std::fabs(pairError_[p]) > pairs_[p].allowed ? 1 : 0;
            *worst = std::max(*worst, std::fabs(pairError_[p]));
        }
    }

    // When moves are kept: where they lower the total cost; unless they put
    // a pair beyond its allowance (or one beyond it farther), whatever the
    // cost; or whatever they do.
    enum class Keep { cheaper, withinAllowance, always, never };

    // Makes the moves and keeps them as `keep` says; true if kept. What
    // they do is exact for the routes the pairs have: each route through a
    // moved link changes by the move, each pair takes its shortest route.
    bool tryMoves(std::initializer_list<Move> moves, Keep keep = Keep::cheaper) {
        return tryMoves(std::span<const Move>(moves.begin(), moves.size()), keep);
    }
    bool tryMoves(std::span<const Move> moves, Keep keep = Keep::cheaper) {
        ++stamp_;
        // The routes the moves change: for one move, those through its link
        // (a route twice through it, twice), else each once with what all
        // the moves change it by.
        std::span<const uint32_t> routes;
        if (moves.size() == 1) {
            routes = linkRoutes_[moves[0].link];
            for (uint32_t r : routes)
                routeSum_[r] += moves[0].delta;
        } else {
            touchedRoutes_.clear();
            for (const Move& m : moves)
                for (uint32_t r : linkRoutes_[m.link]) {
                    if (routeStamp_[r] != stamp_) {
                        routeStamp_[r] = stamp_;
                        routeDelta_[r] = 0;
                        touchedRoutes_.push_back(r);
                    }
                    routeDelta_[r] += m.delta;
                }
            for (uint32_t r : touchedRoutes_)
                routeSum_[r] += routeDelta_[r];
            routes = touchedRoutes_;
        }
        double before = 0, after = 0;
        bool pushedOut = false;
        changed_.clear();
        for (uint32_t r : routes) {
            const uint32_t p = routePair_[r];
            if (pairStamp_[p] == stamp_)
                continue;
            pairStamp_[p] = stamp_;
            const long hm = modelled(p);
            if (hm == planned_[p])
                continue;
            const double e = static_cast<double>(hm) * 100.0 - pairs_[p].truth;
            before += excess(p, pairError_[p]);
            after += excess(p, e);
            pushedOut = pushedOut || pushesOut(p, e);
            changed_.push_back({p, hm});
        }
        if (keep != Keep::never &&
            (keep == Keep::always || (keep == Keep::withinAllowance ? !pushedOut : after < before - 1e-6))) {
            for (const Move& m : moves)
                links_[m.link].hm += m.delta;
            if (journal_)
                journal_->insert(journal_->end(), moves.begin(), moves.end());
            for (const auto& [p, hm] : changed_) {
                setPlanned(p, hm);
                stuck_[p] = paired_[p] = false;  // its route changed: worth another look
                queue(p);
            }
            return true;
        }
        if (moves.size() == 1)
            for (uint32_t r : routes)
                routeSum_[r] -= moves[0].delta;
        else
            for (uint32_t r : touchedRoutes_)
                routeSum_[r] -= routeDelta_[r];
        return false;
    }

    // A link never goes below its least, nor below the room its shape nodes
    // want (or what it started with, if less).
    bool canMove(uint32_t li, long delta) const {
        const long h = links_[li].hm + delta;
        return std::find(pinned_.begin(), pinned_.end(), li) == pinned_.end() && h >= links_[li].minHm &&
               h <= maxLinkHm && (delta > 0 || h >= std::min(links_[li].wantHm, startHm_[li]));
    }

    // The links of pair p's shortest routes (too long: any of them made
    // shorter makes the pair shorter) or of its first shortest route.
    std::vector<uint32_t> route(uint32_t p, bool all) const {
        std::vector<uint32_t> out;
        for (uint32_t r : pairRoutes_[p])
            if (routeSum_[r] == planned_[p]) {
                const auto [first, last] = routeLinks(r);
                out.insert(out.end(), first, last);
                if (!all)
                    break;
            }
        return out;
    }

    // The links of `route` that can move the way that shortens pair p's
    // error, the most rounded the wrong way first.
    std::vector<uint32_t> candidates(uint32_t p, const std::vector<uint32_t>& route) const {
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
            for (uint32_t other : atNode_[v])
                if (other != li)
                    out.push_back(other);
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

    // Fits the pairs waiting (`fresh`: every pair, none stuck) and those
    // whose route its moves change.
    size_t fit(bool fresh = false) {
        if (fresh) {
            waiting_ = {};
            stuck_.assign(pairs_.size(), false);
            paired_.assign(pairs_.size(), false);
            for (uint32_t p = 0; p < pairs_.size(); ++p)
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
                for (uint32_t li : candidates(worst, route(worst, delta < 0))) {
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
                for (uint32_t p : beyond_)
                    if (!paired_[p])
                        list.push_back({std::fabs(pairError_[p]) - pairs_[p].allowed, p});
                if (list.empty())
                    break;
                std::sort(list.begin(), list.end());
                for (const auto& [x, p] : list)
                    beyond.push_back(p);
            }
            worst = beyond.back();
            beyond.pop_back();
            if (paired_[worst] || !beyondAllowance(worst))
                continue;
            paired_[worst] = true;
            const long delta = pairError_[worst] > 0 ? -1 : 1;
            const std::vector<uint32_t> r = route(worst, false);
            const std::vector<uint32_t> c = candidates(worst, r);
            bool moved = false;
            // The links of the route rounded most the wrong way, each with
            // the links rounded most the other way beside it and on the
            // routes it would push beyond their allowance (but not on this
            // pair's route).
            for (size_t i = 0; i < c.size() && i < 8 && !moved; ++i) {
                std::vector<uint32_t> others = neighbours(c[i]);
                tryMoves({Move{c[i], delta}}, Keep::never);
                std::vector<std::pair<double, uint32_t>> pushed;
                for (const auto& [q, hm] : changed_) {
                    const double e = static_cast<double>(hm) * 100.0 - pairs_[q].truth;
                    if (pushesOut(q, e))
                        pushed.push_back({-std::fabs(e) + pairs_[q].allowed, q});
                }
                std::sort(pushed.begin(), pushed.end());
                for (size_t k = 0; k < pushed.size() && k < 3; ++k) {
                    const std::vector<uint32_t> links = route(pushed[k].second, false);
                    others.insert(others.end(), links.begin(), links.end());
                }
                std::vector<std::pair<double, uint32_t>> ranked;
                for (uint32_t other : others)
                    if (std::find(r.begin(), r.end(), other) == r.end() && canMove(other, -delta)) {
                        const double off = links_[other].hm * 100.0 - links_[other].metres;
                        ranked.push_back({delta < 0 ? off : -off, other});
                    }
                std::sort(ranked.begin(), ranked.end());
                ranked.erase(std::unique(ranked.begin(), ranked.end()), ranked.end());
                for (size_t j = 0; j < ranked.size() && j < 6 && !moved; ++j) {
                    ++tries;
                    moved = tryMoves({Move{c[i], delta}, Move{ranked[j].second, -delta}});
                }
            }
        }
        return tries;
    }

    // The hectometres links want for their shape nodes, where no pair goes
    // beyond its allowance for them (alone, or with a link beside them
    // giving 1 hm back); then the others fitted anew.
    size_t raise() {
        size_t tries = 0;
        for (int round = 0; round < 2; ++round) {
            bool raised = false;
            for (uint32_t li = 0; li < links_.size(); ++li)
                while (links_[li].hm < links_[li].wantHm && links_[li].hm < maxLinkHm && !denied_[li]) {
                    ++tries;
                    bool moved = tryMoves({Move{li, 1}}, Keep::withinAllowance);
                    // The two links beside it most rounded up.
                    std::vector<std::pair<double, uint32_t>> others;
                    for (uint32_t other : neighbours(li))
                        if (canMove(other, -1) && links_[other].hm > links_[other].wantHm)
                            others.push_back({links_[other].metres - 100.0 * links_[other].hm, other});
                    std::sort(others.begin(), others.end());
                    for (size_t i = 0; i < others.size() && i < 2 && !moved; ++i, ++tries)
                        moved = tryMoves({Move{li, 1}, Move{others[i].second, -1}}, Keep::withinAllowance);
                    if (!moved)
                        break;
                    grant(li);
                    raised = true;
                }
            if (!raised)
                break;
            tries += fit();
        }
        return tries;
    }

    // The room link li has is its own: the fit keeps it (unless a later
    // round finds it leaves a pair beyond its allowance).
    void grant(uint32_t li) {
        links_[li].minHm = std::max(links_[li].minHm, links_[li].hm);
        granted_[li] = true;
    }

    // Pairs beyond their allowance, and by how much in all: a fit is
    // better when fewer are beyond, or as many by less.
    std::pair<size_t, double> outside() const {
        std::pair<size_t, double> o{0, 0.0};
        for (uint32_t p : beyond_)
            ++o.first, o.second += std::fabs(pairError_[p]) - pairs_[p].allowed;
        return o;
    }
    static bool better(std::pair<size_t, double> a, std::pair<size_t, double> b) {
        return a.first < b.first || (a.first == b.first && a.second < b.second - 1e-6);
    }

    // Makes the move whatever it costs and fits the rest anew; kept where
    // that leaves the pairs beyond their allowance better off (`ok`: or no
    // worse), undone otherwise. Returns the moves tried and whether kept.
    std::pair<size_t, bool> forceAndFit(const std::vector<Move>& moves, bool orEqual) {
        const std::pair<size_t, double> before = outside();
        std::vector<Move> journal;
        journal_ = &journal;
        tryMoves(moves, Keep::always);
        for (const Move& m : moves)
            pinned_.push_back(m.link);  // the fit must not simply undo them
        const size_t tries = 1 + fit();
        pinned_.clear();
        journal_ = nullptr;
        const std::pair<size_t, double> after = outside();
        if (better(after, before) || (orEqual && !better(before, after)))
            return {tries, true};
        for (auto m = journal.rbegin(); m != journal.rend(); ++m)
            tryMoves({Move{m->link, -m->delta}}, Keep::always);
        return {tries, false};
    }

    // Where that leaves a few links short, each is given its room and the
    // whole fit run again, kept only if the pairs beyond their allowance are
    // no worse off (a fit each: for a few only).
    size_t refit() {
        std::vector<uint32_t> lacking;
        for (uint32_t li = 0; li < links_.size(); ++li)
            if (links_[li].hm < links_[li].wantHm && links_[li].hm < maxLinkHm && !denied_[li])
                lacking.push_back(li);
        size_t tries = 0;
        if (lacking.size() > options_.refits)
            return tries;
        for (uint32_t li : lacking)
            while (links_[li].hm < links_[li].wantHm) {
                const long least = links_[li].minHm;
                links_[li].minHm = links_[li].hm + 1;
                const auto [t, kept] = forceAndFit({Move{li, 1}}, true);
                tries += t;
                if (!kept) {
                    links_[li].minHm = least;
                    break;
                }
                grant(li);
            }
        return tries;
    }

    // A pair left beyond its allowance is a local least of the cost: no
    // move of one link, or two, lowers it. For the worst few such pairs
    // (`refits` of them), each of the links of its route rounded most the
    // wrong way is moved whatever it costs and the rest fitted anew, kept
    // where fewer pairs end beyond their allowance (or as many by less).
    size_t unstick() {
        std::vector<std::pair<double, uint32_t>> list;
        for (uint32_t p : beyond_)
            list.push_back({-(std::fabs(pairError_[p]) - pairs_[p].allowed), p});
        size_t tries = 0;
        std::sort(list.begin(), list.end());
        if (list.size() > options_.refits)
            list.resize(options_.refits);
        for (const auto& [x, p] : list) {
            if (!beyondAllowance(p))
                continue;
            const long delta = pairError_[p] > 0 ? -1 : 1;
            // Too long: any shortest route made shorter helps; too short:
            // every shortest route must grow, so one link of each moves.
            std::vector<std::vector<uint32_t>> each;
            if (delta < 0) {
                each.push_back(candidates(p, route(p, true)));
            } else {
                for (uint32_t r : pairRoutes_[p])
                    if (routeSum_[r] == planned_[p]) {
                        const auto [first, last] = routeLinks(r);
                        each.push_back(candidates(p, std::vector<uint32_t>(first, last)));
                        if (each.back().empty())
                            each.clear();
                        if (each.empty())
                            break;
                    }
            }
            for (size_t i = 0; i < 4 && !each.empty(); ++i) {
                std::vector<Move> moves;
                for (const std::vector<uint32_t>& c : each)
                    if (!c.empty()) {
                        const uint32_t li = c[std::min(i, c.size() - 1)];
                        if (std::none_of(moves.begin(), moves.end(),
                                         [&](const Move& m) { return m.link == li; }))
                            moves.push_back(Move{li, delta});
                    }
                if (moves.empty() || (each.size() == 1 && i >= each.front().size()))
                    break;
                const auto [t, kept] = forceAndFit(moves, false);
                tries += t;
                if (kept)
                    break;
            }
        }
        return tries;
    }

    const std::vector<uint32_t>& places_;
    FitOptions options_;
    std::vector<FitLink>& links_;
    Graph graph_;
    std::vector<Pair> pairs_;
    std::vector<std::vector<uint32_t>> pairsOf_;  // per place: the pairs it is the source of
    std::vector<uint32_t> bound_;                 // per place: its search's bound in hm
    std::vector<long> planned_;                   // per pair: the planner's hectometres
    std::vector<double> pairError_;               // per pair: planned metres less the truth
    // The pairs beyond their allowance, kept as their errors change, so that
    // the steps that look at those pairs alone read only them (a fit run
    // again for a stuck pair would otherwise read every pair each time).
    std::set<uint32_t> beyond_;
    std::vector<SearchScratch> scratch_;
    std::vector<long> startHm_;  // per link: its hectometres before the fit
    // The routes: their links (one after another), pair and hectometres;
    // every route of a pair is one the planner took in some round.
    std::vector<uint32_t> routeLinks_, routeBegin_, routePair_;
    std::vector<long> routeSum_;
    std::vector<std::vector<uint32_t>> pairRoutes_;  // per pair: its routes
    std::vector<std::vector<uint32_t>> linkRoutes_;  // per link: the routes that take it
    // What a try works in.
    std::vector<uint64_t> routeStamp_, pairStamp_;
    std::vector<long> routeDelta_;
    std::vector<uint32_t> touchedRoutes_;
    std::vector<std::pair<uint32_t, long>> changed_;
    uint64_t stamp_ = 0;
    std::vector<Move>* journal_ = nullptr;  // where given, the moves kept are added to it
    std::vector<uint32_t> pinned_;          // links the fit leaves as they are
    // Per link: its least before any room was given, whether it has room
    // given, and whether it gave room back.
    std::vector<long> least_;
    std::vector<bool> granted_, denied_;
    size_t searches_ = 0;
    std::vector<bool> stuck_;                    // pairs no single move helped since their route last changed
    std::vector<bool> paired_;                   // pairs no two moves helped since then
    std::vector<std::vector<uint32_t>> atNode_;  // per node: its links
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
