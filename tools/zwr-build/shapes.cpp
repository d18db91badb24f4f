// OSM network stage: shape nodes within the budget. A chain is entered and
// left only at its ends, so how its hectometres are shared among its links
// changes no route: a chain of T hm can take up to T - 1 shape nodes
// wherever they are (each link at least 1 hm). The shape nodes are chosen by
// one priority queue over all chains, the drawn piece farthest from the
// ways first (see `Drawing::pieceError`, `Drawing::splitOf` and
// `shapeHelps`), until the node budget is spent; then every kept point gets
// its value.
#include "zwr-build/shapes.h"

#include <cmath>
#include <queue>
#include <tuple>

#include "zwr-build/parts.h"

namespace zwr::build::osmnet {

namespace {

// One candidate shape node: the point `k` of line `chain` that splits its
// drawn piece between positions `i` and `j` (indexes into its points).
struct Candidate {
    double error;  // of the piece from i to j (see `pieceError`)
    uint32_t chain, i, j, k;
    bool operator<(const Candidate& o) const {
        if (error != o.error)
            return error < o.error;
        return std::tie(o.chain, o.i) < std::tie(chain, i);  // earlier chains first on ties
    }
};

// Whether a line's hectometres hold one more shape node: a link of 0 hm
// would count as 1, and the route would change.
bool hasRoom(const Line& l) {
    return static_cast<long>(l.interior) + 2 <= std::labs(l.last - l.first);
}

// The candidate splitting line li's piece from i to j, where one helps.
bool bestSplit(const Drawing& d, uint32_t li, uint32_t i, uint32_t j, Candidate* out) {
    const Line& l = d.lines[li];
    if (!hasRoom(l))
        return false;
    if (j - i < 2)
        return false;
    const double error = d.pieceError(l, i, j);
    if (error < shapeMinMetres)
        return false;
    const auto [pick, after] = d.splitOf(l, i, j, error);
    if (!shapeHelps(error, after))
        return false;
    *out = Candidate{error, li, i, j, pick};
    return true;
}

// The shape nodes of the lines short of room, placed best, kept where the
// budget holds them all. A piece at an end drawn off the line's own counts
// first by how far it strays outside the merged junction's area there:
// shape nodes that bring every piece within the aim outside those areas are
// taken before any that do not, and among them those that stray least in
// all.
void placeLacking(const Drawing& d, const std::vector<uint32_t>& lacking, long maxNodes,
                  std::vector<Line>& lines) {
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> placed;
    long count = 0;
    for (uint32_t li : lacking) {
        const Line& l = lines[li];
        const uint32_t last = static_cast<uint32_t>(l.cum.size() - 1);
        std::vector<uint32_t> points = bestShape(
            l.cum.size(), static_cast<size_t>(std::labs(l.last - l.first) - 1), [&](uint32_t i, uint32_t j) {
                const double all = d.pieceError(l, i, j);
                if (all <= drawnAimMetres || (i != 0 && j != last))
                    return all;
                const double outside = d.pieceError(l, i, j, drawnSampleMetres, true);
                return outside > drawnAimMetres ? 1000.0 + outside : all;
            });
        count += static_cast<long>(points.size());
        placed.push_back({li, std::move(points)});
    }
    if (count <= maxNodes - static_cast<long>(d.nodes.size()))
        for (const auto& [li, points] : placed)
            for (uint32_t k : points)
                lines[li].keep[k] = true;
}

// The first candidates, of every line, found on several threads (the
// queue's order is the same whatever order they come in).
std::priority_queue<Candidate> firstCandidates(const Drawing& d) {
    const std::vector<Line>& lines = d.lines;
    std::priority_queue<Candidate> queue;
    const size_t parts = partsFor(lines.size(), 256);
    std::vector<std::vector<Candidate>> found(parts);
    inParts(parts, [&](size_t part) {
        for (uint32_t li = static_cast<uint32_t>(partBegin(lines.size(), part, parts));
             li < partBegin(lines.size(), part + 1, parts); ++li) {
            const Line& l = lines[li];
            uint32_t prev = 0;
            for (uint32_t k = 1; k < l.keep.size(); ++k)
                if (l.keep[k]) {
                    Candidate c;
                    if (bestSplit(d, li, prev, k, &c))
                        found[part].push_back(c);
                    prev = k;
                }
        }
    });
    for (const std::vector<Candidate>& candidates : found)
        for (const Candidate& c : candidates)
            queue.push(c);
    return queue;
}

// The values of the kept points: their rounded positions, kept apart by at
// least 1 hm each way.
void valuesOfKeptPoints(std::vector<Line>& lines) {
    for (Line& l : lines) {
        const long total = std::labs(l.last - l.first), step = l.last >= l.first ? 1 : -1;
        l.value.assign(l.keep.size(), 0);
        l.value.front() = l.first;
        l.value.back() = l.last;
        long done = 0, index = 0;
        for (size_t k = 1; k + 1 < l.keep.size(); ++k) {
            if (!l.keep[k])
                continue;
            ++index;
            const long want = std::labs(hmOf(l.pos[k]) - l.first);
            done = std::clamp(want, done + 1, total - (static_cast<long>(l.interior) - index + 1));
            l.value[k] = l.first + step * done;
        }
    }
}

}  // namespace

std::vector<uint32_t> linesLacking(const Drawing& d, Room& room) {
    std::vector<uint32_t> lacking;
    for (uint32_t li = 0; li < d.lines.size() && d.exact; ++li)
        if (std::labs(d.lines[li].last - d.lines[li].first) >= 2 && room.shortOfRoom(li))
            lacking.push_back(li);
    return lacking;
}

void setExtents(Drawing& d) {
    const Attempt& at = d.at;
    for (uint32_t v = 0; v < at.groups.members.size(); ++v)
        if (at.groups.members[v].size() > 1)
            for (uint32_t m : at.groups.members[v])
                d.nodes[v].extentMetres =
                    std::max(d.nodes[v].extentMetres, greatCircleMetres(d.nodes[v].at, at.roads.where[m]));
}

void keepLongPieces(const Attempt& at, std::vector<Line>& lines, const Say& say) {
    size_t shortLinks = 0;
    double shortAdded = 0;
    for (Line& l : lines) {
        const Chain& ch = at.chains[l.chain];
        // Pieces no longer than the file holds.
        double start = 0;
        for (size_t k = 1; k + 1 < l.cum.size(); ++k) {
            const long v = hmOf(l.pos[k]);
            if (l.cum[k + 1] - start > pieceMetres && v > std::min(l.first, l.last) &&
                v < std::max(l.first, l.last)) {
                l.keep[k] = true;
                start = l.cum[k];
            }
        }
        if (ch.metres < shortMetres) {
            ++shortLinks;
            shortAdded += 100.0 * static_cast<double>(std::labs(l.last - l.first)) -
                          (ch.metres + at.groups.radius[ch.from] + at.groups.radius[ch.to]);
        }
    }
    if (shortLinks > 0)
        say(std::to_string(shortLinks) +
            " links shorter than 100 m stay (between nodes that cannot be merged without adding a move or "
            "losing the length driven inside, or at places); they count " +
            std::to_string(std::lround(shortAdded)) + " m more than their length");
}

// A chain left with fewer shape nodes than the split wants may still come
// within `drawnAimMetres` of the way with the ones it has, placed best:
// those are taken first, where the budget holds them.
void chooseShapes(const Drawing& d, const std::vector<uint32_t>& lacking, long maxNodes,
                  std::vector<Line>& lines, const Say& say) {
    placeLacking(d, lacking, maxNodes, lines);
    size_t forced = 0;
    for (Line& l : lines)
        for (size_t k = 1; k + 1 < l.keep.size(); ++k)
            if (l.keep[k])
                ++forced, ++l.interior;
    long budget = maxNodes - static_cast<long>(d.nodes.size() + forced);
    std::priority_queue<Candidate> queue = firstCandidates(d);
    while (!queue.empty() && budget > 0) {
        const Candidate c = queue.top();
        queue.pop();
        if (!hasRoom(lines[c.chain]))
            continue;  // the chain's hectometres are taken by its other shape nodes
        lines[c.chain].keep[c.k] = true;
        ++lines[c.chain].interior;
        --budget;
        Candidate next;
        if (bestSplit(d, c.chain, c.i, c.k, &next))
            queue.push(next);
        if (bestSplit(d, c.chain, c.k, c.j, &next))
            queue.push(next);
    }
    valuesOfKeptPoints(lines);
    while (!queue.empty() && !hasRoom(lines[queue.top().chain]))
        queue.pop();
    if (!queue.empty())
        say("shape nodes: the budget of " + std::to_string(maxNodes) + " nodes ends with " +
            std::to_string(queue.size()) + " bends still drawn straight (largest " +
            std::to_string(std::lround(queue.top().error)) + " m off the road)");
}

}  // namespace zwr::build::osmnet
