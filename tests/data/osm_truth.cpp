/*
 * Computes the true car distances between named places of an OSM file from the raw road graph.
 * readOsm makes two libosmium passes: ways and relations first, to collect car-usable roads and
 * turn restrictions with a via node, then nodes, to locate each road node, mark barriers and
 * collect places. buildGraph turns each pair of consecutive way nodes into one edge per allowed
 * direction, and keptSegments keeps the segments in the largest strongly connected part of the
 * turn graph. attachPlaces snaps each place to its nearest kept segment as a new vertex, and
 * splitAtPlaces links that vertex in, so these steps must run in readTruth's order. distancesFrom
 * is a Dijkstra over edges that asks turnAllowed about every turn, which consults the barriers and
 * restrictionsAt that buildGraph fills.
 */
#include "data/osm_truth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>
#include <set>
#include <sstream>
#include <unordered_map>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

namespace zwr {

namespace osmtruth {

namespace {

// Mean earth radius in metres, and the factor from degrees to radians.
constexpr double radius = 6371008.8;
constexpr double rad = M_PI / 180.0;

// A null `a`, meaning an absent tag, is never equal to anything, so callers can pass t["key"]
// without checking it first.
bool same(const char* a, const char* b) {
    return a && std::strcmp(a, b) == 0;
}
// An absent value is neither yes nor no, so a missing oneway tag passes both `!no(oneway)` and the
// one-way defaults below.
bool yes(const char* v) {
    return same(v, "yes") || same(v, "true") || same(v, "1");
}
bool no(const char* v) {
    return same(v, "no") || same(v, "false") || same(v, "0");
}

struct Road {
    int64_t id = 0;
    std::vector<int64_t> refs;
    bool forward = true, backward = true;
};

// A car's access by the tags of a way or node: the first of motorcar,
// motor_vehicle, vehicle and access whose value is one of the table's
// decides; `fallback` where none does.
bool carAllowed(const osmium::TagList& t, bool fallback) {
    // A value in neither set does not decide, and the loop falls through to the next, less
    // specific key. For example, motorcar=no with access=yes gives false, because motorcar is
    // checked first.
    static const std::set<std::string> allow = {"yes",         "permissive", "designated", "destination",
                                                "customers",   "delivery",   "official",   "discouraged",
                                                "motorcar",    "motor_vehicle", "vehicle", "true", "1"};
    static const std::set<std::string> deny = {"no",     "private",   "agricultural", "forestry",    "emergency",
                                               "psv",    "bus",       "taxi",         "military",    "permit",
                                               "restricted", "residents", "hgv",      "goods",       "hov",
                                               "disabled", "use_sidepath", "false",   "0"};
    for (const char* key : {"motorcar", "motor_vehicle", "vehicle", "access"}) {
        const char* v = t[key];
        if (!v)
            continue;
        if (allow.count(v))
            return true;
        if (deny.count(v))
            return false;
    }
    return fallback;
}

// First pass: the ways a car may use, with their direction of travel, and
// the turn restrictions with a via node.
class Roads : public osmium::handler::Handler {
public:
    // The output vectors belong to the caller and must outlive the osmium::apply that drives this
    // handler.
    Roads(bool minor, std::vector<Road>* roads, std::vector<std::pair<int64_t, Truth::Restriction>>* restrictions)
        : minor_(minor), roads_(roads), restrictions_(restrictions) {}
    void way(const osmium::Way& w) {
        static const char* const major[] = {"motorway", "motorway_link", "trunk",     "trunk_link",
                                            "primary",  "primary_link",  "secondary", "secondary_link",
                                            "tertiary", "tertiary_link"};
        static const char* const minorKinds[] = {"unclassified", "residential", "living_street"};
        const osmium::TagList& t = w.tags();
        // A way with a highway tag is filtered by its kind; a way without one can only be a ferry
        // route.
        const char* h = t["highway"];
        bool implied = false;
        if (h) {
            bool wanted =
                std::any_of(std::begin(major), std::end(major), [&](const char* k) { return same(h, k); });
            if (minor_)
                wanted = wanted || std::any_of(std::begin(minorKinds), std::end(minorKinds),
                                               [&](const char* k) { return same(h, k); });
            // Area highways are dropped. The fallback is true, so a road of a wanted kind is open
            // unless an access tag denies it.
            if (!wanted || yes(t["area"]) || !carAllowed(t, true))
                return;
            const bool ring = same(t["junction"], "roundabout") || same(t["junction"], "circular");
            // Motorways, their links and roundabouts are one-way unless tagged otherwise.
            implied = same(h, "motorway") || same(h, "motorway_link") || ring;
        } else if (!same(t["route"], "ferry") || !carAllowed(t, false)) {
            return;  // a ferry carries cars only where its tags say so
        }
        Road r;
        r.id = w.id();
        // The most specific oneway key wins: motorcar, then motor_vehicle, then the plain key.
        const char* oneway = t["oneway:motorcar"];
        if (!oneway)
            oneway = t["oneway:motor_vehicle"];
        if (!oneway)
            oneway = t["oneway"];
        // A reversible way changes direction, so it is left out entirely.
        if (same(oneway, "reversible"))
            return;
        // An untagged roundabout has a null oneway and implied true, so only its backward
        // direction is removed. oneway=no or alternating keeps it two-way.
        if (same(oneway, "-1") || same(oneway, "reverse"))
            r.forward = false;
        else if (yes(oneway) || (implied && !no(oneway) && !same(oneway, "alternating")))
            r.backward = false;
        // Repeated consecutive refs collapse, so no segment joins a node to itself. A closed way
        // keeps its last ref, which equals the first.
        for (const osmium::NodeRef& n : w.nodes())
            if (r.refs.empty() || r.refs.back() != n.ref())
                r.refs.push_back(n.ref());
        // A way with fewer than two distinct consecutive nodes yields no segment.
        if (r.refs.size() >= 2)
            roads_->push_back(std::move(r));
    }
    void relation(const osmium::Relation& rel) {
        const osmium::TagList& t = rel.tags();
        if (!same(t["type"], "restriction"))
            return;
        // The most specific restriction key wins, as with oneway.
        const char* value = t["restriction:motorcar"];
        if (!value)
            value = t["restriction:motor_vehicle"];
        if (!value)
            value = t["restriction"];
        if (!value)
            return;
        // The except list is split on ';' and each item is trimmed of spaces. If it exempts
        // motorcar or motor_vehicle, the restriction does not bind cars.
        if (const char* except = t["except"]) {
            std::stringstream list(except);
            std::string item;
            while (std::getline(list, item, ';')) {
                item.erase(0, item.find_first_not_of(' '));
                item.erase(item.find_last_not_of(' ') + 1);
                if (item == "motorcar" || item == "motor_vehicle")
                    return;
            }
        }
        const std::string v = value;
        Truth::Restriction r;
        // rfind(x, 0) == 0 tests a prefix. Values starting with only_ become mandatory, those with
        // no_ prohibitions, and any other value is ignored.
        if (v.rfind("only_", 0) == 0)
            r.only = true;
        else if (v.rfind("no_", 0) != 0)
            return;
        r.uTurn = v.find("u_turn") != std::string::npos;
        int64_t via = 0;
        int vias = 0;
        // Every via member is counted, whatever its type, but only a node via is recorded. A via
        // way leaves `via` at 0, and several vias make vias > 1; both drop the restriction below.
        for (const osmium::RelationMember& m : rel.members()) {
            const std::string role = m.role();
            if (role == "via") {
                ++vias;
                if (m.type() == osmium::item_type::node)
                    via = m.ref();
            } else if (m.type() == osmium::item_type::way && role == "from") {
                r.from.push_back(m.ref());
            } else if (m.type() == osmium::item_type::way && role == "to") {
                r.to.push_back(m.ref());
            }
        }
        if (vias == 1 && via != 0)
            restrictions_->push_back({via, std::move(r)});
    }

private:
    bool minor_;
    std::vector<Road>* roads_;
    std::vector<std::pair<int64_t, Truth::Restriction>>* restrictions_;
};

// `known` is set only when the node pass finds a valid location for this road node.
struct Point {
    double lat = 0, lon = 0;
    bool known = false;
};

// Second pass: the locations of the roads' nodes, and the named places.
class Nodes : public osmium::handler::Handler {
public:
    Nodes(const std::unordered_map<int64_t, uint32_t>* index, std::vector<Point>* where,
          const std::vector<std::string>* kinds, std::vector<ExtraPlace>* places)
        : index_(index), where_(where), kinds_(kinds), places_(places) {}
    // A node without a valid location is neither located nor taken as a place.
    void node(const osmium::Node& n) {
        if (!n.location().valid())
            return;
        auto it = index_->find(n.id());
        if (it != index_->end()) {
            (*where_)[it->second] = Point{n.location().lat(), n.location().lon(), true};
            // A closed kind of barrier defaults to no cars and any other kind defaults to open;
            // access tags override either. For example, a bollard with motorcar=yes stays
            // passable, and a gate without access tags is not recorded.
            if (const char* b = n.tags()["barrier"]) {
                static const std::set<std::string> closed = {
                    "bollard",   "block",     "jersey_barrier",        "chain", "cycle_barrier", "kissing_gate",
                    "stile",     "turnstile", "full-height_turnstile", "log",   "debris"};
                if (!carAllowed(n.tags(), !closed.count(b)))
                    barriers_.push_back(it->second);
            }
        }
        // A place needs a non-empty name and a place kind listed in options. A road node can be a
        // place as well.
        const char* place = n.tags()["place"];
        const char* name = n.tags()["name"];
        if (!place || !name || !*name)
            return;
        if (std::find(kinds_->begin(), kinds_->end(), std::string(place)) == kinds_->end())
            return;
        places_->push_back(ExtraPlace{name, n.location().lat(), n.location().lon()});
    }

    // Road node numbers of blocking barriers. The field is public so readOsm can move it out after
    // the pass.
    std::vector<uint32_t> barriers_;

private:
    const std::unordered_map<int64_t, uint32_t>* index_;
    std::vector<Point>* where_;
    const std::vector<std::string>* kinds_;
    std::vector<ExtraPlace>* places_;
};

// Component number of every edge of the graph whose vertices are the
// truth's edges and whose arcs are the allowed turns (Tarjan, without
// recursion).
std::vector<uint32_t> strongComponents(const Truth& t, uint32_t* count) {
    // The turn graph's vertices are the truth's edges, so n counts edges.
    const uint32_t n = static_cast<uint32_t>(t.edges.size());
    constexpr uint32_t none = 0xFFFFFFFF;
    // order is the discovery number, low the lowest order reachable while still on the stack, comp
    // the component number, and stack Tarjan's stack.
    std::vector<uint32_t> order(n, none), low(n, 0), comp(n, none), stack;
    // An explicit call stack replaces recursion. Each entry holds an edge and the index of its
    // next successor to try.
    std::vector<std::pair<uint32_t, size_t>> calls;
    uint32_t next = 0;
    *count = 0;
    for (uint32_t root = 0; root < n; ++root) {
        if (order[root] != none)
            continue;
        calls.push_back({root, 0});
        order[root] = low[root] = next++;
        stack.push_back(root);
        while (!calls.empty()) {
            auto& [v, e] = calls.back();
            // The successors of edge v are the edges leaving the vertex where v ends, and only the
            // turns turnAllowed permits.
            const std::vector<uint32_t>& outs = t.out[t.edges[v].to];
            if (e < outs.size()) {
                const uint32_t w = outs[e++];
                if (!t.turnAllowed(v, w))
                    continue;
                if (order[w] == none) {
                    order[w] = low[w] = next++;
                    stack.push_back(w);
                    calls.push_back({w, 0});
                } else if (comp[w] == none) {
                    low[v] = std::min(low[v], order[w]);
                }
                continue;
            }
            // v is copied, because pop_back invalidates the reference.
            const uint32_t done = v;
            calls.pop_back();
            // Returning from a child passes its low value up to the parent, as the recursive
            // version does after its call.
            if (!calls.empty())
                low[calls.back().first] = std::min(low[calls.back().first], low[done]);
            // v is a component's root. The stack is popped down to it, and components are numbered
            // in the order they finish.
            if (low[done] == order[done]) {
                uint32_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    comp[w] = *count;
                } while (w != done);
                ++*count;
            }
        }
    }
    return comp;
}

}  // namespace

double greatCircleMetres(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * rad, p2 = lat2 * rad;
    const double sp = std::sin((p2 - p1) / 2), sl = std::sin((lon2 - lon1) * rad / 2);
    const double h = sp * sp + std::cos(p1) * std::cos(p2) * sl * sl;
    // Clamping to 1 keeps asin from NaN when rounding pushes sqrt(h) just above 1.
    return 2 * radius * std::asin(std::min(1.0, std::sqrt(h)));
}

bool Truth::turnAllowed(uint32_t in, uint32_t next) const {
    const Edge& a = edges[in];
    const Edge& b = edges[next];
    // The pieces of a split segment share its number, so reversing at a place's vertex also counts
    // as turning back.
    const bool back = a.segment == b.segment;  // a U-turn onto the same segment
    // At a barrier only turning back is allowed, so a barrier is never passed but a car that
    // reaches it can return.
    if (barrier[a.to])
        return back;
    // Tells whether r names the turn from x onto y. With no_u_turn from W to W, a turn from W onto
    // W that is not back is not named, while turning back is. A no_left_turn never names turning
    // back.
    auto named = [](const Restriction& r, const Edge& x, const Edge& y, bool backTurn) {
        const bool from = std::find(r.from.begin(), r.from.end(), x.way) != r.from.end();
        const bool to = std::find(r.to.begin(), r.to.end(), y.way) != r.to.end();
        // A U-turn restriction from a way onto itself forbids only turning
        // back; other restrictions never name turning back.
        const bool backOnly = r.uTurn && r.from == r.to;
        return from && to && (backTurn ? r.uTurn : !backOnly);
    };
    // Only restrictions whose from-ways include the incoming edge's way apply.
    for (const Restriction& r : restrictionsAt[a.to]) {
        if (std::find(r.from.begin(), r.from.end(), a.way) == r.from.end())
            continue;
        if (!r.only) {
            if (named(r, a, b, back))
                return false;
            continue;
        }
        // only_*: binds where it names at least one turn from here.
        bool any = false;
        // If none of the turns from here reaches a to-way, `any` stays false and the only_
        // restriction leaves every turn open. Otherwise every turn it does not name is forbidden.
        for (uint32_t e : out[a.to])
            any = any || named(r, a, edges[e], edges[e].segment == a.segment);
        if (any && !named(r, a, b, back))
            return false;
    }
    return true;
}

namespace {

// What the two passes over the file found.
struct OsmRead {
    // Roads that pass the filters, in the order the way pass meets them.
    std::vector<Road> roads;
    std::vector<std::pair<int64_t, Truth::Restriction>> restrictions;
    std::unordered_map<int64_t, uint32_t> index;  // OSM node id -> road node
    std::vector<Point> where;                     // by road node
    std::vector<ExtraPlace> named;
    // Road node numbers whose barrier stops cars.
    std::vector<uint32_t> barriers;
};

// Reads the roads and restrictions, then the locations of their nodes, the
// barriers and the named places; -1 with a message where that fails.
int readOsm(const std::string& path, const Options& options, OsmRead* r, std::string* error) {
    try {
        {
            // The first pass reads only ways and relations. The block closes that reader before
            // the node pass opens a second one.
            osmium::io::Reader reader(path, osmium::osm_entity_bits::way | osmium::osm_entity_bits::relation);
            Roads handler(options.minorRoads, &r->roads, &r->restrictions);
            osmium::apply(reader, handler);
            reader.close();
        }
        // size() is evaluated before the insertion, so road nodes get dense numbers 0..n-1 in
        // first-seen order. A node shared by several ways keeps its first number.
        for (const Road& road : r->roads)
            for (int64_t id : road.refs)
                r->index.emplace(id, static_cast<uint32_t>(r->index.size()));
        r->where.resize(r->index.size());
        // The node pass needs the complete index, so the file is read a second time.
        osmium::io::Reader reader(path, osmium::osm_entity_bits::node);
        Nodes handler(&r->index, &r->where, &options.placeKinds, &r->named);
        osmium::apply(reader, handler);
        reader.close();
        r->barriers = std::move(handler.barriers_);
    } catch (const std::exception& e) {
        *error = path + ": " + e.what();
        return -1;
    }
    // A single road node without a location fails the whole read. This happens when a way
    // references nodes that are absent from the file.
    for (const Point& p : r->where)
        if (!p.known) {
            *error = path + ": a road node has no location";
            return -1;
        }
    return 0;
}

// A and b are road node numbers; the directions and the way id come from the road.
struct Segment {
    uint32_t a, b;
    bool forward, backward;
    int64_t way;
};

// The edges of one segment (or a piece of it) in the directions it allows.
void addEdges(Truth* truth, const std::vector<Point>& where, uint32_t a, uint32_t b, bool forward, bool backward,
              int64_t way, uint32_t segment) {
    const double m = greatCircleMetres(where[a].lat, where[a].lon, where[b].lat, where[b].lon);
    if (forward) {
        // The edge's index is recorded before the push, so it equals its final position. Both
        // directions get the same length.
        truth->out[a].push_back(static_cast<uint32_t>(truth->edges.size()));
        truth->edges.push_back({a, b, m, way, segment});
    }
    if (backward) {
        truth->out[b].push_back(static_cast<uint32_t>(truth->edges.size()));
        truth->edges.push_back({b, a, m, way, segment});
    }
}

// The raw graph; a closed way simply returns to its first node. Returns the
// segments, numbered as the edges name them.
std::vector<Segment> buildGraph(OsmRead& r, Truth* truth) {
    const std::vector<Point>& where = r.where;
    // The per-vertex vectors are sized to the road nodes here; attachPlaces later extends all
    // three together.
    truth->out.assign(where.size(), {});
    truth->barrier.assign(where.size(), false);
    for (uint32_t b : r.barriers)
        truth->barrier[b] = true;
    truth->barriers = r.barriers.size();
    truth->restrictionsAt.assign(where.size(), {});
    // A restriction whose via node lies on no imported road is dropped and not counted.
    for (auto& [via, restriction] : r.restrictions) {
        const auto it = r.index.find(via);
        if (it == r.index.end())
            continue;
        truth->restrictionsAt[it->second].push_back(std::move(restriction));
        ++truth->restrictions;
    }
    std::vector<Segment> segments;
    for (const Road& road : r.roads)
        for (size_t i = 1; i < road.refs.size(); ++i) {
            // at() cannot fail, because readOsm indexed every ref of every road.
            const uint32_t a = r.index.at(road.refs[i - 1]), b = r.index.at(road.refs[i]);
            // The segment number is the segment's position in `segments`, and also its index in
            // waySegments.
            addEdges(truth, where, a, b, road.forward, road.backward, road.id, static_cast<uint32_t>(segments.size()));
            segments.push_back({a, b, road.forward, road.backward, road.id});
            truth->waySegments.push_back({where[a].lat, where[a].lon, where[b].lat, where[b].lon});
        }
    return segments;
}

// Only the largest strongly connected part takes places: the segments
// with an edge in the largest part of the graph of turns. Counts its nodes
// into truth->keptNodes.
std::vector<bool> keptSegments(Truth* truth, size_t segmentCount, size_t nodeCount) {
    uint32_t count = 0;
    const std::vector<uint32_t> comp = strongComponents(*truth, &count);
    std::vector<size_t> size(count, 0);
    // Component sizes count edges, not nodes.
    for (uint32_t c : comp)
        ++size[c];
    // On ties the first component wins. With no edges, `size` is empty and the loop below keeps
    // nothing.
    const uint32_t largest = static_cast<uint32_t>(std::max_element(size.begin(), size.end()) - size.begin());
    std::vector<bool> keptSegment(segmentCount, false), keptNode(nodeCount, false);
    const auto& edges = truth->edges;
    // A segment is kept if either of its directions lies in the largest part; a node is kept if it
    // is an end of such an edge.
    for (size_t e = 0; e < edges.size(); ++e)
        if (comp[e] == largest) {
            keptSegment[edges[e].segment] = true;
            keptNode[edges[e].from] = keptNode[edges[e].to] = true;
        }
    truth->keptNodes = static_cast<size_t>(std::count(keptNode.begin(), keptNode.end(), true));
    return keptSegment;
}

// The nearest point of a kept segment to a place, measured in a plane
// tangent at the place.
struct Nearest {
    // metres starts at unreachable, so when no segment is kept the place counts as too far.
    double metres = unreachable, t = 0;
    size_t segment = 0;
};

Nearest nearestSegment(const ExtraPlace& e, const std::vector<Segment>& segments,
                       const std::vector<bool>& keptSegment, const std::vector<Point>& where) {
    // Equirectangular projection with the place at the origin: kx gives metres per degree of
    // longitude at the place's latitude, ky metres per degree of latitude.
    const double kx = std::cos(e.lat * rad) * rad * radius, ky = rad * radius;
    Nearest best;
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment& g = segments[s];
        if (!keptSegment[s])
            continue;
        const double ax = (where[g.a].lon - e.lon) * kx, ay = (where[g.a].lat - e.lat) * ky;
        const double bx = (where[g.b].lon - e.lon) * kx, by = (where[g.b].lat - e.lat) * ky;
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        // t is the parameter of the foot of the perpendicular from the origin, and a zero-length
        // segment gets 0. For example, a=(-10,5) and b=(10,5) give t=0.5, the point (0,5) and d=5.
        double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double px = ax + t * dx, py = ay + t * dy, d = std::sqrt(px * px + py * py);
        // Strict comparison keeps the earliest segment on ties.
        if (d < best.metres)
            best = {d, t, s};
    }
    return best;
}

struct Attach {
    size_t place;
    double t;
    uint32_t vertex;
};
using Attachments = std::unordered_map<size_t, std::vector<Attach>>;  // by segment

// Each place at the nearest point of the nearest kept segment, as a new
// vertex; returns which places lie on which segment.
Attachments attachPlaces(const std::vector<ExtraPlace>& named, const Options& options,
                         const std::vector<Segment>& segments, const std::vector<bool>& keptSegment,
                         std::vector<Point>* where, Truth* truth) {
    Attachments onSegment;
    // Exact road points already in use. Two places snapping to one point, such as the same node,
    // would share a vertex, so the later place is left out.
    std::set<std::pair<double, double>> taken;
    for (const ExtraPlace& e : named) {
        const Nearest best = nearestSegment(e, segments, keptSegment, *where);
        if (best.metres > options.maxAttachMetres) {
            truth->placesTooFar.push_back(e.name);
            continue;
        }
        const Point& a = (*where)[segments[best.segment].a];
        const Point& b = (*where)[segments[best.segment].b];
        // The road point is interpolated linearly in degrees with the t of the projection.
        const double lat = a.lat + best.t * (b.lat - a.lat);
        const double lon = a.lon + best.t * (b.lon - a.lon);
        if (!taken.insert({lat, lon}).second) {
            truth->placesOnTakenPoint.push_back(e.name);
            continue;
        }
        Place p;
        p.name = e.name;
        p.lat = e.lat;
        p.lon = e.lon;
        p.attachMetres = greatCircleMetres(e.lat, e.lon, lat, lon);
        p.roadLat = lat;
        p.roadLon = lon;
        // The new vertex is numbered after every road node. out, barrier and restrictionsAt grow
        // in step so all per-vertex vectors keep one length; splitAtPlaces adds its edges.
        p.vertex = static_cast<uint32_t>(where->size());
        where->push_back(Point{lat, lon, true});
        truth->out.emplace_back();
        truth->barrier.push_back(false);
        truth->restrictionsAt.emplace_back();
        onSegment[best.segment].push_back({truth->places.size(), best.t, p.vertex});
        truth->places.push_back(std::move(p));
    }
    return onSegment;
}

// A place's segment is replaced by pieces through the place's point (the
// segment's own edges stay, so its turns at its ends stay as well, and the
// pieces share its number for the U-turn rule). Places on one segment are
// chained in their order along it.
void splitAtPlaces(Attachments& onSegment, const std::vector<Segment>& segments, const std::vector<Point>& where,
                   Truth* truth) {
    for (auto& [s, list] : onSegment) {
        const Segment& g = segments[s];
        // Sorting by t makes the pieces run a → places → b. Places at t 0.7 and 0.2 give a→p0.2,
        // p0.2→p0.7 and p0.7→b, each with the segment's directions and number.
        std::sort(list.begin(), list.end(), [](const Attach& x, const Attach& y) { return x.t < y.t; });
        uint32_t prev = g.a;
        for (size_t i = 0; i <= list.size(); ++i) {
            // The extra iteration, i == list.size(), closes the chain at g.b.
            const uint32_t v = i < list.size() ? list[i].vertex : g.b;
            addEdges(truth, where, prev, v, g.forward, g.backward, g.way, static_cast<uint32_t>(s));
            prev = v;
        }
    }
}

}  // namespace

int readTruth(const std::string& path, const Options& options, Truth* truth, std::string* error) {
    OsmRead r;
    if (readOsm(path, options, &r, error) != 0)
        return -1;
    // Both counts are taken before attachPlaces adds place vertices to r.where.
    truth->roadWays = r.roads.size();
    truth->roadNodes = r.where.size();
    const std::vector<Segment> segments = buildGraph(r, truth);
    const std::vector<bool> keptSegment = keptSegments(truth, segments.size(), r.where.size());
    // Extra places come after the file's places, so on a shared road point the file's place keeps
    // it.
    for (const ExtraPlace& e : options.extraPlaces)
        r.named.push_back(e);
    Attachments onSegment = attachPlaces(r.named, options, segments, keptSegment, &r.where, truth);
    splitAtPlaces(onSegment, segments, r.where, truth);
    return 0;
}

// The search state is an edge, so turnAllowed sees which edge a car arrived on. Its distance is
// the metres to that edge's end.
std::vector<double> Truth::distancesFrom(size_t from) const {
    // Over edges: the metres to the end of each edge.
    std::vector<double> dist(edges.size(), unreachable);
    using Item = std::pair<double, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    // Every edge leaving the start vertex is seeded with its own length, with no turn check.
    for (uint32_t e : out[places[from].vertex]) {
        dist[e] = edges[e].metres;
        heap.push({dist[e], e});
    }
    std::vector<double> at(out.size(), unreachable);
    at[places[from].vertex] = 0;
    while (!heap.empty()) {
        const auto [d, e] = heap.top();
        heap.pop();
        // Stale heap entries, superseded by a shorter distance, are skipped.
        if (d > dist[e])
            continue;
        // A vertex's distance is the shortest over all edges arriving at it, and a place reads the
        // distance of its vertex.
        at[edges[e].to] = std::min(at[edges[e].to], d);
        for (uint32_t next : out[edges[e].to])
            if (turnAllowed(e, next) && d + edges[next].metres < dist[next]) {
                dist[next] = d + edges[next].metres;
                heap.push({dist[next], next});
            }
    }
    std::vector<double> result(places.size());
    for (size_t i = 0; i < places.size(); ++i)
        result[i] = at[places[i].vertex];
    return result;
}

}  // namespace osmtruth

}  // namespace zwr
