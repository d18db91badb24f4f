// OpenStreetMap import, the rules stage: barriers and turn restrictions
// applied to the roads as read by splitting nodes (see applyRoadRules in
// osmrules.h). After it, every path along the ways is one a car may drive,
// so the network step and the planner's search need not know the rules:
// junction merging, which merges only where every way in already led to
// every way out, keeps a split node's moves as they are.
#include <algorithm>
#include <map>

#include "zwr-build/osmrules.h"

namespace zwr::build {

namespace {

// A way's end: its first node (`last` false) or its last.
struct End {
    uint32_t way;
    bool last;
};

class Stage {
public:
    explicit Stage(OsmRoads* roads) : roads_(*roads) {}

    // Cuts every way at each node of `cut` it passes inside, so that such a
    // node is only ever a way's end.
    void cutWaysAt(const std::vector<bool>& cut) {
        std::vector<OsmWay>& ways = roads_.ways;
        bool any = false;
        for (const OsmWay& w : ways) {
            for (size_t i = 1; i + 1 < w.nodes.size() && !any; ++i)
                any = cut[w.nodes[i]];
            if (any)
                break;
        }
        if (!any)
            return;
        std::vector<OsmWay> out;
        out.reserve(ways.size());
        for (OsmWay& w : ways) {
            size_t start = 0;
            for (size_t i = 1; i + 1 < w.nodes.size(); ++i)
                if (cut[w.nodes[i]]) {
                    OsmWay piece = w;
                    piece.nodes.assign(w.nodes.begin() + static_cast<std::ptrdiff_t>(start),
                                       w.nodes.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    out.push_back(std::move(piece));
                    start = i;
                }
            if (start > 0)
                w.nodes.erase(w.nodes.begin(), w.nodes.begin() + static_cast<std::ptrdiff_t>(start));
            out.push_back(std::move(w));
        }
        ways = std::move(out);
    }

    // A new node at the place of `node` (see OsmRoads::ids).
    uint32_t copyOf(uint32_t node) {
        const uint32_t c = static_cast<uint32_t>(roads_.ids.size());
        roads_.ids.push_back(0);
        roads_.copied.push_back(node < roads_.readNodes ? node : roads_.copied[node - roads_.readNodes]);
        roads_.where.push_back(roads_.where[node]);
        return c;
    }

    uint32_t& endNode(End e) {
        std::vector<uint32_t>& nodes = roads_.ways[e.way].nodes;
        return e.last ? nodes.back() : nodes.front();
    }
    // The node next to a way's end.
    uint32_t besideEnd(End e) const {
        const std::vector<uint32_t>& nodes = roads_.ways[e.way].nodes;
        return e.last ? nodes[nodes.size() - 2] : nodes[1];
    }
    // Whether a car may drive along the way into its end, or out of it.
    bool into(End e) const {
        const OsmWay& w = roads_.ways[e.way];
        return e.last ? w.forward : w.backward;
    }
    bool outOf(End e) const {
        const OsmWay& w = roads_.ways[e.way];
        return e.last ? w.backward : w.forward;
    }

    // Barriers: each way end at a barrier node but the first gets a copy of
    // it (the ways were cut there before).
    void splitBarriers(const std::vector<bool>& isBarrier) {
        std::vector<bool> seen(isBarrier.size(), false);
        std::vector<uint32_t> copies;
        for (uint32_t wi = 0; wi < roads_.ways.size(); ++wi)
            for (bool last : {false, true}) {
                uint32_t& node = endNode(End{wi, last});
                if (node >= isBarrier.size() || !isBarrier[node])
                    continue;
                if (!seen[node]) {
                    seen[node] = true;
                    ++roads_.rules.barriers;
                    continue;
                }
                node = copyOf(node);
                copies.push_back(node);
            }
        roads_.barrierNode = isBarrier;
        roads_.barrierNode.resize(roads_.ids.size(), false);
        for (uint32_t c : copies)
            roads_.barrierNode[c] = true;
    }

    // A one-way piece of road from `a` to `b` with the attributes of way
    // `like`; its ends at via nodes are added to `ends`.
    void addPiece(uint32_t like, uint32_t a, uint32_t b) {
        OsmWay piece = roads_.ways[like];
        piece.nodes = {a, b};
        piece.forward = true;
        piece.backward = false;
        const uint32_t wi = static_cast<uint32_t>(roads_.ways.size());
        roads_.ways.push_back(std::move(piece));
        for (bool last : {false, true}) {
            const auto it = ends_->find(last ? b : a);
            if (it != ends_->end())
                it->second.push_back(End{wi, last});
        }
    }

    void setEnds(std::map<uint32_t, std::vector<End>>* ends) { ends_ = ends; }

    // The restrictions at one via node: `ends` are the way ends at it.
    void restrict(uint32_t via, const std::vector<End>& ends,
                  const std::vector<const ReadRestriction*>& rules) {
        const size_t k = ends.size();
        std::vector<bool> in(k), out(k);
        std::vector<uint32_t> beside(k);  // where each end's first segment leads
        for (size_t e = 0; e < k; ++e) {
            in[e] = into(ends[e]);
            out[e] = outOf(ends[e]);
            beside[e] = besideEnd(ends[e]);
        }
        // The moves allowed from each end that leads in to each end that
        // leads out (back along the same end too: a U-turn).
        std::vector<std::vector<bool>> allowed(k, std::vector<bool>(k, false));
        for (size_t f = 0; f < k; ++f)
            for (size_t t = 0; t < k; ++t)
                allowed[f][t] = in[f] && out[t];
        auto named = [&](const std::vector<int64_t>& list, size_t e) {
            return std::find(list.begin(), list.end(), roads_.ways[ends[e].way].id) != list.end();
        };
        for (const ReadRestriction* r : rules) {
            // A U-turn restriction from a way onto itself names the moves
            // back along the same end only; every other names the moves
            // onto the other ends of its `to` ways.
            const bool backOnly = r->uTurn && r->from == r->to;
            bool applies = false;
            for (size_t f = 0; f < k; ++f) {
                if (!in[f] || !named(r->from, f))
                    continue;
                std::vector<bool> pair(k, false);
                bool anyPair = false;
                for (size_t t = 0; t < k; ++t) {
                    pair[t] = out[t] && named(r->to, t) && (t == f ? r->uTurn : !backOnly);
                    anyPair = anyPair || pair[t];
                }
                if (!anyPair)
                    continue;
                applies = true;
                for (size_t t = 0; t < k; ++t)
                    if (r->only ? !pair[t] : pair[t])
                        allowed[f][t] = false;
            }
            ++(applies ? roads_.rules.restrictions : roads_.rules.restrictionsNotKept);
        }
        std::vector<bool> outMoved(k, false);  // the end's way out now starts at a copy
        for (size_t f = 0; f < k; ++f) {
            if (!in[f])
                continue;
            bool restricted = false;
            for (size_t t = 0; t < k; ++t)
                restricted = restricted || (out[t] && !allowed[f][t]);
            if (!restricted)
                continue;
            const uint32_t copy = copyOf(via);
            const End e = ends[f];
            if (out[f] && allowed[f][f]) {
                // The whole end moves to the copy (back out along it is
                // allowed from here); the other ends reach its way by a
                // piece of their own.
                endNode(e) = copy;
                outMoved[f] = true;
            } else if (out[f]) {
                // Only the way in moves: the end's first segment becomes a
                // piece into the copy and one out of the via node.
                OsmWay& w = roads_.ways[e.way];
                if (w.nodes.size() == 2) {
                    // (its ends stay where they are: other via nodes know them)
                    w.forward = !e.last;
                    w.backward = e.last;
                    addPiece(e.way, beside[f], copy);
                } else {
                    if (e.last)
                        w.nodes.pop_back();
                    else
                        w.nodes.erase(w.nodes.begin());
                    addPiece(e.way, via, beside[f]);
                    addPiece(e.way, beside[f], copy);
                }
            } else {
                endNode(e) = copy;
            }
            for (size_t t = 0; t < k; ++t)
                if (t != f && out[t] && allowed[f][t])
                    addPiece(ends[t].way, copy, beside[t]);
        }
        for (size_t t = 0; t < k; ++t)
            if (outMoved[t])
                addPiece(ends[t].way, via, beside[t]);
    }

private:
    OsmRoads& roads_;
    std::map<uint32_t, std::vector<End>>* ends_ = nullptr;
};

}  // namespace

void applyRoadRules(OsmRoads* roads, std::vector<uint32_t> barriers,
                    const std::vector<ReadRestriction>& restrictions) {
    const size_t n = roads->ids.size();
    roads->readNodes = n;
    OsmRuleCounts& counts = roads->rules;
    std::sort(barriers.begin(), barriers.end());
    barriers.erase(std::unique(barriers.begin(), barriers.end()), barriers.end());
    // The via nodes of the restrictions that have one among the nodes read.
    // Only restrictions between ways read (one of each end, at least) bind.
    std::vector<int64_t> wayIds;
    if (!restrictions.empty()) {
        wayIds.reserve(roads->ways.size());
        for (const OsmWay& w : roads->ways)
            wayIds.push_back(w.id);
        std::sort(wayIds.begin(), wayIds.end());
    }
    auto anyRead = [&](const std::vector<int64_t>& list) {
        return std::any_of(list.begin(), list.end(),
                           [&](int64_t id) { return std::binary_search(wayIds.begin(), wayIds.end(), id); });
    };
    std::map<uint32_t, std::vector<const ReadRestriction*>> atVia;
    for (const ReadRestriction& r : restrictions) {
        if (r.viaWay) {
            ++counts.restrictionsViaWay;
            continue;
        }
        const auto it = std::lower_bound(roads->ids.begin(), roads->ids.end(), r.viaNode);
        if (r.viaNode == 0 || it == roads->ids.end() || *it != r.viaNode || !anyRead(r.from) ||
            !anyRead(r.to)) {
            ++counts.restrictionsNotKept;
            continue;
        }
        atVia[static_cast<uint32_t>(it - roads->ids.begin())].push_back(&r);
    }
    if (barriers.empty() && atVia.empty())
        return;
    Stage stage(roads);
    std::vector<bool> cut(n, false), isBarrier(n, false);
    for (uint32_t b : barriers)
        cut[b] = isBarrier[b] = true;
    for (const auto& [via, list] : atVia)
        cut[via] = true;
    stage.cutWaysAt(cut);
    if (!barriers.empty())
        stage.splitBarriers(isBarrier);
    if (atVia.empty())
        return;
    // The way ends at each via node (a barrier's restrictions are moot: no
    // move passes it).
    std::map<uint32_t, std::vector<End>> ends;
    for (uint32_t wi = 0; wi < roads->ways.size(); ++wi)
        for (bool last : {false, true}) {
            const OsmWay& w = roads->ways[wi];
            const uint32_t node = last ? w.nodes.back() : w.nodes.front();
            if (node < n && cut[node] && !isBarrier[node])
                ends[node].push_back(End{wi, last});
        }
    stage.setEnds(&ends);
    for (const auto& [via, list] : atVia) {
        if (isBarrier[via]) {
            counts.restrictions += list.size();
            continue;
        }
        const auto it = ends.find(via);
        if (it == ends.end()) {
            counts.restrictionsNotKept += list.size();
            continue;
        }
        const std::vector<End> here = it->second;  // (pieces added here join it)
        stage.restrict(via, here, list);
    }
    if (!roads->barrierNode.empty())
        roads->barrierNode.resize(roads->ids.size(), false);
}

}  // namespace zwr::build
