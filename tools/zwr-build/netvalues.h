// The values the OSM network's stages hand on (see osmnet.h): the kept
// ways, the chains between kept nodes, the values held per node, and the
// measures of the network step.
#pragma once
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zwr-build/build.h"

namespace zwr::build::osmnet {

inline constexpr double metresPerDegree = 6371008.8 * M_PI / 180.0;
inline constexpr uint32_t none = UINT32_MAX;
// Roads of more nodes than this are many: the next attempt is made beside
// the first, and the steps of one attempt that would hold much memory at once
// run one after the other (with fewer, they run side by side).
inline constexpr size_t manyRoadNodes = 16 * 65535;
// Chains shorter than this cost the planner at least 1 hm, far more than
// their length when they are short: their ends are merged where that adds
// no move (tried on Monaco and West Oakland against exact shortest paths:
// 50 m left most short links, 100 m and 120 m span did best).
inline constexpr double shortMetres = 100.0;
// A merged group spans at most this much (bounding box diagonal), so that a
// grid of short town streets does not become one node.
inline constexpr double clusterSpanMetres = 120.0;
// A merged group's radii (see junctions.cpp) keep the length of every move
// through it within this much, no more than the group spans (tried on
// Monaco against exact shortest paths: 25 m and 50 m leave so many short
// links that routes grow by their hectometre floors; 100 m and more did
// best).
inline constexpr double radiusErrorMetres = 120.0;
// A place joins a group over a chain shorter than this (a place beside a
// crossing would otherwise cost the planner 1 hm for a few metres).
inline constexpr double placeSnapMetres = 25.0;
// The longest link: the file's 10-bit distance holds 1023 hm.
inline constexpr double pieceMetres = 100000.0;
// Deviations below this are not worth a node.
inline constexpr double shapeMinMetres = 1.0;
// Every chain gets the hectometres for the shape nodes that bring its drawn
// line within this of the way, so that a budget large enough for them can
// draw every road this close (a link counts at least 1 hm).
inline constexpr double drawnMetres = 20.0;
// The shape nodes are chosen for this: the data set stores positions on a
// grid, which moves each end of a drawn link, and so every point of it, by
// up to half a unit's diagonal (0.7 m at 1 m units, 1.4 m at 2 m units).
inline constexpr double drawnAimMetres = drawnMetres - 1.5;
// Where the drawn line of a piece is measured against the ways, it is
// sampled at this spacing or closer (see `drawnError`).
inline constexpr double drawnSampleMetres = 1.0;

inline long hmOf(double metres) {
    return std::lround(metres / 100.0);
}

// Metres in a plane around a latitude: x east, y north.
struct Plane {
    double cosLat = 1;
    explicit Plane(double lat) : cosLat(std::cos(lat * M_PI / 180.0)) {}
    double x(GeoPoint p) const { return p.lon * cosLat * metresPerDegree; }
    double y(GeoPoint p) const { return p.lat * metresPerDegree; }
};

// Distance from p to the segment a-b in the plane, and where along it (0..1).
inline double toSegment(const Plane& pl, GeoPoint p, GeoPoint a, GeoPoint b, double* t) {
    const double px = pl.x(p), py = pl.y(p), ax = pl.x(a), ay = pl.y(a), bx = pl.x(b), by = pl.y(b);
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    double u = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
    u = std::clamp(u, 0.0, 1.0);
    if (t)
        *t = u;
    const double ex = ax + u * dx - px, ey = ay + u * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// A way of the kinds an attempt keeps: the way as read, with its nodes
// those of the read way or, where places were put on it, a list of the
// attempt's own (`RoadsWithPlaces::placedNodes`).
struct KeptWay {
    std::span<const uint32_t> nodes;
    const std::string* name;
    uint8_t roadClass;
    bool forward, backward;
};

// The run of segments of one way between two kept nodes.
struct Chain {
    uint32_t way;
    uint32_t begin, end;  // positions in the way's node list
    uint32_t from, to;    // kept nodes (working indexes)
    uint32_t run;         // chains of one run of a way follow each other
    double metres;
};

// A value per working node: the read roads' own for their nodes (not
// copied: a country's roads hold millions), then those of the nodes an
// attempt adds (places on a segment).
template <typename T>
class NodeValues {
public:
    NodeValues() = default;
    explicit NodeValues(const std::vector<T>* read) : read_(read) {}
    const T& operator[](size_t i) const {
        return i < read_->size() ? (*read_)[i] : added_[i - read_->size()];
    }
    size_t size() const { return read_->size() + added_.size(); }
    void push_back(const T& v) { added_.push_back(v); }

private:
    static inline const std::vector<T> noValues;
    const std::vector<T>* read_ = &noValues;
    std::vector<T> added_;
};

// A number per kept node, in the order of the working nodes: values needed
// only at kept nodes (a few in ten of all nodes) are held only for them.
class KeptIndex {
public:
    explicit KeptIndex(const std::vector<bool>& kept)
        : bits_((kept.size() + 63) / 64, 0), before_(bits_.size(), 0) {
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i])
                bits_[i / 64] |= uint64_t{1} << (i % 64);
        uint32_t count = 0;
        for (size_t w = 0; w < bits_.size(); ++w) {
            before_[w] = count;
            count += static_cast<uint32_t>(std::popcount(bits_[w]));
        }
        count_ = count;
    }
    size_t count() const { return count_; }
    // Whether node `node` is kept.
    bool has(size_t node) const { return node / 64 < bits_.size() && (bits_[node / 64] >> (node % 64) & 1); }
    // The number of kept node `node` (which must be kept).
    uint32_t operator()(uint32_t node) const {
        const uint64_t word = bits_[node / 64];
        assert(word >> (node % 64) & 1);
        return before_[node / 64] +
               static_cast<uint32_t>(std::popcount(word & ((uint64_t{1} << (node % 64)) - 1)));
    }

private:
    std::vector<uint64_t> bits_;
    std::vector<uint32_t> before_;  // kept nodes in the words before
    size_t count_ = 0;
};

// Values per kept node, indexed by the working node.
template <typename T>
class ByKept {
public:
    ByKept() = default;
    ByKept(std::shared_ptr<const KeptIndex> index, const T& value)
        : index_(std::move(index)), values_(index_->count(), value) {}
    T& operator[](uint32_t node) { return values_[(*index_)(node)]; }
    const T& operator[](uint32_t node) const { return values_[(*index_)(node)]; }
    bool empty() const { return values_.empty(); }  // (never filled)

private:
    std::shared_ptr<const KeptIndex> index_;
    std::vector<T> values_;
};

// Values by kept node, several per node, in compressed rows: each node's
// values in the order they were added. Filled by two walks over the same
// values: `count` each, `startAdding`, then `add` each.
template <typename T>
class RowsByKept {
public:
    explicit RowsByKept(std::shared_ptr<const KeptIndex> index)
        : index_(std::move(index)), first_(index_->count() + 1, 0) {}
    void count(uint32_t node) { ++first_[(*index_)(node) + 1]; }
    void startAdding() {
        std::partial_sum(first_.begin(), first_.end(), first_.begin());
        values_.resize(first_.back());
        fill_.assign(first_.begin(), first_.end() - 1);
    }
    void add(uint32_t node, const T& value) { values_[fill_[(*index_)(node)]++] = value; }
    std::span<const T> operator[](uint32_t node) const {
        const uint32_t k = (*index_)(node);
        return {values_.data() + first_[k], first_[k + 1] - first_[k]};
    }

private:
    std::shared_ptr<const KeptIndex> index_;
    std::vector<uint32_t> first_;  // per kept node, then the end
    std::vector<T> values_;
    std::vector<uint32_t> fill_;
};

// The place at each working node: held only for the nodes that have one (a
// few thousand places against millions of nodes).
class PlaceAt {
public:
    // The place at `node` (an index into the places), or none.
    uint32_t operator[](uint32_t node) const {
        const auto it = places_.find(node);
        return it == places_.end() ? none : it->second;
    }
    void set(uint32_t node, uint32_t place) { places_[node] = place; }

private:
    std::unordered_map<uint32_t, uint32_t> places_;
};

}  // namespace zwr::build::osmnet
