// OSM network stage: the hectometre fit. The exact distances between places
// over the kept roads are found, the links' hectometres fitted to them (see
// hmfit.h) with room for the shape nodes each line wants, and where merged
// groups are then placed anew for the lines the fit left short, fitted
// again.
#include "zwr-build/netfit.h"

#include <cmath>
#include <limits>
#include <queue>

#include "zwr-build/parts.h"

namespace zwr::build::osmnet {

// The exact distances between places over the kept roads (every chain at
// its own length, merged groups not yet merged), within `radius`: what the
// hectometres are fitted to.
std::vector<FitPair> placeDistances(const Attempt& at, double radius) {
    // The graph of the chains' ends only, numbered densely.
    std::vector<uint32_t> ends;
    ends.reserve(at.chains.size() * 2);
    for (const Chain& ch : at.chains)
        ends.push_back(ch.from), ends.push_back(ch.to);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    const size_t n = ends.size();
    auto index = [&](uint32_t v) {
        return static_cast<uint32_t>(std::lower_bound(ends.begin(), ends.end(), v) - ends.begin());
    };
    std::vector<uint32_t> first(n + 1, 0);
    for (const Chain& ch : at.chains) {
        const KeptWay& w = at.roads.ways[ch.way];
        first[index(ch.from) + 1] += w.forward ? 1 : 0;
        first[index(ch.to) + 1] += w.backward ? 1 : 0;
    }
    for (size_t i = 0; i < n; ++i)
        first[i + 1] += first[i];
    std::vector<std::pair<uint32_t, double>> arcs(first[n]);
    {
        std::vector<uint32_t> next(first.begin(), first.end() - 1);
        for (const Chain& ch : at.chains) {
            const KeptWay& w = at.roads.ways[ch.way];
            const uint32_t a = index(ch.from), b = index(ch.to);
            if (w.forward)
                arcs[next[a]++] = {b, ch.metres};
            if (w.backward)
                arcs[next[b]++] = {a, ch.metres};
        }
    }
    // The network node of each end that is a place, else none.
    std::vector<uint32_t> place(n, none);
    for (size_t i = 0; i < n; ++i)
        if (at.roads.placeAt[ends[i]] != none)
            place[i] = at.groups.finalNode[ends[i]];
    // A search from each place, on several threads (each taking the next
    // place: searches differ much in length), the pairs of each place kept
    // apart and joined in the order of the places after.
    std::vector<uint32_t> sources;
    for (uint32_t s = 0; s < n; ++s)
        if (place[s] != none)
            sources.push_back(s);
    const size_t parts = partsFor(sources.size(), 8);
    std::vector<std::vector<FitPair>> found(sources.size());
    struct Scratch {
        std::vector<double> dist;
        std::vector<uint32_t> touched;
    };
    std::vector<Scratch> scratch(parts);
    inChunks(parts, sources.size(), 1, [&](size_t i, size_t part) {
        std::vector<double>& dist = scratch[part].dist;
        std::vector<uint32_t>& touched = scratch[part].touched;
        if (dist.empty())
            dist.assign(n, std::numeric_limits<double>::infinity());
        using Item = std::pair<double, uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        const uint32_t s = sources[i];
        dist[s] = 0;
        touched.push_back(s);
        heap.push({0, s});
        while (!heap.empty()) {
            const auto [d, v] = heap.top();
            heap.pop();
            if (d > dist[v])
                continue;
            if (place[v] != none && place[v] != place[s])
                found[i].push_back(FitPair{place[s], place[v], d});
            for (uint32_t k = first[v]; k < first[v + 1]; ++k) {
                const auto [w, m] = arcs[k];
                if (d + m < dist[w] && d + m <= radius) {
                    if (dist[w] == std::numeric_limits<double>::infinity())
                        touched.push_back(w);
                    dist[w] = d + m;
                    heap.push({d + m, w});
                }
            }
        }
        for (uint32_t v : touched)
            dist[v] = std::numeric_limits<double>::infinity();
        touched.clear();
    });
    std::vector<FitPair> pairs;
    for (const std::vector<FitPair>& f : found)
        pairs.insert(pairs.end(), f.begin(), f.end());
    return pairs;
}

namespace {

// The links to fit, one per line, from the lines' hectometres as they are.
// Room for shape nodes is wanted only where the drawing can be exact
// (`Drawing::exact`); elsewhere no link's length is bent for it.
std::vector<FitLink> fitLinks(const Drawing& d, Room& room, const std::vector<Line>& lines) {
    const Attempt& at = d.at;
    std::vector<FitLink> fit;
    fit.reserve(lines.size());
    for (const Line& l : lines) {
        const Chain& ch = at.chains[l.chain];
        const KeptWay& w = at.roads.ways[ch.way];
        FitLink f;
        f.a = at.groups.finalNode[ch.from];
        f.b = at.groups.finalNode[ch.to];
        f.forward = w.forward;
        f.backward = w.backward;
        f.metres = ch.metres + at.groups.radius[ch.from] + at.groups.radius[ch.to];
        f.hm = std::labs(l.last - l.first);
        // A link longer than the file holds keeps its pieces' hectometres.
        f.minHm = ch.metres > pieceMetres ? f.hm : 1;
        f.wantHm = d.exact ? 1 + room.fewestShapes(static_cast<uint32_t>(fit.size())) : 1;
        fit.push_back(f);
    }
    return fit;
}

// The place pairs' truths, taken from `takeTruths` the first time (they
// may still be being found while the first fit's links are made).
struct Truths {
    const std::function<std::vector<FitPair>()>& take;
    std::vector<FitPair> pairs;
    bool taken = false;
    const std::vector<FitPair>& get() {
        if (!taken)
            pairs = take(), taken = true;
        return pairs;
    }
};

// The hectometres fitted to the routes between places (see hmfit.h): the
// lines' last values moved by what the fit changed.
FitReport fitRoom(const Drawing& d, Room& room, const std::vector<uint32_t>& placeNodes, Truths& truths,
                  std::vector<Line>& lines) {
    std::vector<FitLink> fit = fitLinks(d, room, lines);
    FitReport fitted;
    fitHectometres(d.nodes.size(), placeNodes, FitOptions{}, truths.get(), &fit, &fitted);
    for (size_t i = 0; i < lines.size(); ++i) {
        Line& l = lines[i];
        const long delta = fit[i].hm - std::labs(l.last - l.first);
        l.last += l.last >= l.first ? delta : -delta;
    }
    return fitted;
}

std::string fitNote(const FitReport& f) {
    return "hectometres fitted to the routes of " + std::to_string(f.pairs) +
           " place pairs: " + std::to_string(f.changed) +
           " links changed; pairs off by more than 150 m or 2 %: " + std::to_string(f.offBefore) +
           " before, " + std::to_string(f.offAfter) + " after (largest " +
           std::to_string(std::lround(f.worstBefore)) + " m before, " +
           std::to_string(std::lround(f.worstAfter)) + " m after; " + std::to_string(f.tries) +
           " moves tried, " + std::to_string(f.searches) + " searches in " + std::to_string(f.rounds) +
           " rounds)";
}

// Where groups moved, the lines at them may want other room: the fit is
// made again from the hectometres the first left (every pair within its
// allowance as before), and the groups placed again for the lines it leaves
// short.
void fitAgain(Drawing& d, Room& room, const std::vector<uint32_t>& placeNodes, Truths& truths,
              std::vector<Line>& lines, FitReport* fitted, const Say& say) {
    std::vector<long> lastBefore(lines.size());
    for (size_t li = 0; li < lines.size(); ++li)
        lastBefore[li] = lines[li].last;
    const FitReport again = fitRoom(d, room, placeNodes, truths, lines);
    if (again.offAfter > fitted->offAfter) {
        // (Not seen; kept from leaving a pair beyond its allowance that the
        // first fit had within it.)
        for (size_t li = 0; li < lines.size(); ++li)
            lines[li].last = lastBefore[li];
        say("hectometres fitted again where merged junctions were placed anew: that left " +
            std::to_string(again.offAfter) + " place pairs off by more than 150 m or 2 %, the first fit " +
            std::to_string(fitted->offAfter) + "; the first fit's hectometres are kept");
        return;
    }
    fitted->wanting = again.wanting;
    say("hectometres fitted again where merged junctions were placed anew: " + std::to_string(again.changed) +
        " links changed; pairs off by more than 150 m or 2 %: " + std::to_string(again.offAfter) +
        " (largest " + std::to_string(std::lround(again.worstAfter)) + " m)");
    if (again.changed > 0)
        placeAgain(d, room);
}

}  // namespace

FitReport fitAndPlace(Drawing& d, Room& room, std::vector<Line>& lines,
                      const std::function<std::vector<FitPair>()>& takeTruths, const Say& say) {
    std::vector<uint32_t> placeNodes;
    for (uint32_t i = 0; i < d.nodes.size(); ++i)
        if (d.nodes[i].place)
            placeNodes.push_back(i);
    Truths truths{takeTruths, {}, false};
    FitReport fitted = fitRoom(d, room, placeNodes, truths, lines);
    if (fitted.pairs > 0)
        say(fitNote(fitted));
    // (Only where the drawing can be exact.)
    if (d.exact && placeAgain(d, room))
        fitAgain(d, room, placeNodes, truths, lines, &fitted, say);
    if (fitted.wanting > 0)
        say(std::to_string(fitted.wanting) +
            " links lack the hectometres for the shape nodes that would draw them within " +
            std::to_string(std::lround(drawnMetres)) +
            " m of the road: with them, routes between places would be off by more than allowed");
    return fitted;
}

}  // namespace zwr::build::osmnet
