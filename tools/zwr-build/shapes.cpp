// OSM network stage: shape nodes within the budget. A chain is entered and
// left only at its ends, so how its hectometres are shared among its links
// changes no route: a chain of T hm can take up to T - 1 shape nodes
// wherever they are (each link at least 1 hm). The shape nodes are chosen by
// one priority queue over all chains, the drawn piece farthest from the
// ways first (see `Drawing::pieceError`, `Drawing::splitOf` and
// `shapeHelps`), until the node budget is spent; then every kept point gets
// its value.
#include "zwr-build/shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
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
    bool taken = false;  // once popped: whether the line had room for it
    bool operator<(const Candidate& o) const {
        if (error != o.error)
            return error < o.error;
        return std::tie(o.chain, o.i) < std::tie(chain, i);  // earlier chains first on ties
    }
};

// Whether a line with `interior` shape nodes holds one more: a link of 0 hm
// would count as 1, and the route would change.
bool hasRoom(const Line& l, size_t interior) {
    return static_cast<long>(interior) + 2 <= std::labs(l.last - l.first);
}

// The candidate splitting line li's piece from i to j, where one helps (the
// line holding `interior` shape nodes).
bool bestSplit(const Drawing& d, uint32_t li, size_t interior, uint32_t i, uint32_t j, Candidate* out) {
    const Line& l = d.lines[li];
    if (!hasRoom(l, interior))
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

// One line's candidates in the order the shared queue takes them. The
// queue takes the largest candidate of all the lines', and a line's
// candidates change only when one of its own is taken: the queue's order is
// each line's own order, merged by their heads. The lines' orders are found
// ahead on several threads (`popAhead`) and merged on one (`ShapeQueue`), in
// the order one queue over all the lines would give.
struct LineQueue {
    std::vector<Candidate> waiting;       // a heap, its largest first
    std::vector<Candidate> popped;        // taken from `waiting` ahead of the merge, in order
    std::vector<uint32_t> waitingAfter;   // waiting.size() after each of them
    size_t next = 0;                      // popped[next] is the merge's next of this line
    size_t waitingBefore = 0;             // waiting.size() before popped[0]
    size_t interior = 0;                  // the line's shape nodes once those popped are placed

    const Candidate* head() const {
        return next < popped.size() ? &popped[next] : waiting.empty() ? nullptr : &waiting.front();
    }
    // How many wait once those merged so far are taken.
    size_t waitingNow() const { return next == 0 ? waitingBefore : waitingAfter[next - 1]; }

    // Pops the largest: placed where the line has room, with the candidates
    // of the two pieces it leaves.
    void pop(const Drawing& d, uint32_t li) {
        std::pop_heap(waiting.begin(), waiting.end());
        Candidate c = waiting.back();
        waiting.pop_back();
        c.taken = hasRoom(d.lines[li], interior);
        if (c.taken) {
            ++interior;
            Candidate piece;
            for (const auto& [i, j] : {std::pair{c.i, c.k}, std::pair{c.k, c.j}})
                if (bestSplit(d, li, interior, i, j, &piece)) {
                    waiting.push_back(piece);
                    std::push_heap(waiting.begin(), waiting.end());
                }
        }
        popped.push_back(c);
        waitingAfter.push_back(static_cast<uint32_t>(waiting.size()));
    }
    // Forgets what the merge has taken.
    void dropMerged() {
        waitingBefore = waitingNow();
        popped.erase(popped.begin(), popped.begin() + static_cast<std::ptrdiff_t>(next));
        waitingAfter.erase(waitingAfter.begin(), waitingAfter.begin() + static_cast<std::ptrdiff_t>(next));
        next = 0;
    }
};

// The first candidates of every line, found on several threads (each taking
// the next lines: lines differ much in length).
std::vector<LineQueue> firstCandidates(const Drawing& d) {
    const std::vector<Line>& lines = d.lines;
    std::vector<LineQueue> queues(lines.size());
    inChunks(partsFor(lines.size(), 256), lines.size(), 64, [&](size_t i, size_t) {
        const uint32_t li = static_cast<uint32_t>(i);
        const Line& l = lines[li];
        LineQueue& q = queues[li];
        q.interior = l.interior;
        uint32_t prev = 0;
        for (uint32_t k = 1; k < l.keep.size(); ++k)
            if (l.keep[k]) {
                Candidate c;
                if (bestSplit(d, li, q.interior, prev, k, &c))
                    q.waiting.push_back(c);
                prev = k;
            }
        std::make_heap(q.waiting.begin(), q.waiting.end());
        q.waitingBefore = q.waiting.size();
    });
    return queues;
}

// Pops ahead, on several threads, every candidate of the lines whose popped
// ones are all merged, down to the `wanted`-th largest of those waiting:
// those the merge takes next, whatever it takes (a candidate it takes is at
// least as large as every one still waiting in any line).
void popAhead(const Drawing& d, std::vector<LineQueue>& queues, size_t wanted) {
    std::vector<double> errors;
    for (LineQueue& q : queues)
        if (q.next == q.popped.size()) {
            q.dropMerged();
            for (const Candidate& c : q.waiting)
                errors.push_back(c.error);
        }
    double least = -std::numeric_limits<double>::infinity();
    if (wanted > 0 && errors.size() > wanted) {
        std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(wanted - 1), errors.end(),
                         std::greater<>());
        least = errors[wanted - 1];
    }
    inChunks(partsFor(queues.size(), 256), queues.size(), 64, [&](size_t li, size_t) {
        LineQueue& q = queues[li];
        if (q.next == 0 && q.popped.empty())
            while (!q.waiting.empty() && q.waiting.front().error >= least)
                q.pop(d, static_cast<uint32_t>(li));
    });
}

// The lines' candidates merged: one head per line, the largest first.
class ShapeQueue {
public:
    explicit ShapeQueue(const Drawing& d) : d_(d), lines_(firstCandidates(d)) {
        for (const LineQueue& q : lines_)
            if (const Candidate* h = q.head())
                heads_.push(*h);
    }
    bool empty() const { return heads_.empty(); }
    const Candidate& top() const { return heads_.top(); }
    // Takes the largest candidate of all (`wanted`: how many more the merge
    // may take, to pop that many ahead where the line has none popped; 0: the
    // line's next alone).
    Candidate pop(size_t wanted) {
        const uint32_t li = heads_.top().chain;
        heads_.pop();
        LineQueue& q = lines_[li];
        if (q.next == q.popped.size()) {
            if (wanted > 0)
                popAhead(d_, lines_, wanted);
            else
                q.pop(d_, li);
        }
        const Candidate c = q.popped[q.next++];
        if (const Candidate* h = q.head())
            heads_.push(*h);
        return c;
    }
    // How many wait in all.
    size_t size() const {
        size_t n = 0;
        for (const LineQueue& q : lines_)
            n += q.waitingNow();
        return n;
    }

private:
    const Drawing& d_;
    std::vector<LineQueue> lines_;
    std::priority_queue<Candidate> heads_;
};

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
    ShapeQueue queue(d);
    while (!queue.empty() && budget > 0) {
        const Candidate c = queue.pop(static_cast<size_t>(budget));
        if (!c.taken)
            continue;  // the chain's hectometres are taken by its other shape nodes
        lines[c.chain].keep[c.k] = true;
        ++lines[c.chain].interior;
        --budget;
    }
    valuesOfKeptPoints(lines);
    while (!queue.empty() && !hasRoom(lines[queue.top().chain], lines[queue.top().chain].interior))
        queue.pop(0);
    if (!queue.empty())
        say("shape nodes: the budget of " + std::to_string(maxNodes) + " nodes ends with " +
            std::to_string(queue.size()) + " bends still drawn straight (largest " +
            std::to_string(std::lround(queue.top().error)) + " m off the road)");
}

}  // namespace zwr::build::osmnet
