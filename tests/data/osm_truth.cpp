#include "data/osm_truth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>
#include <set>
#include <unordered_map>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

namespace zwr {

namespace osmtruth {

namespace {

constexpr double radius = 6371008.8;
constexpr double rad = M_PI / 180.0;

bool same(const char* a, const char* b) {
    return a && std::strcmp(a, b) == 0;
}
bool yes(const char* v) {
    return same(v, "yes") || same(v, "true") || same(v, "1");
}
bool no(const char* v) {
    return same(v, "no") || same(v, "false") || same(v, "0");
}

struct Road {
    std::vector<int64_t> refs;
    bool forward = true, backward = true;
};

// First pass: the ways a car may use, with their direction of travel.
class Roads : public osmium::handler::Handler {
public:
    Roads(bool minor, std::vector<Road>* roads) : minor_(minor), roads_(roads) {}
    void way(const osmium::Way& w) {
        static const char* const major[] = {"motorway", "motorway_link", "trunk",     "trunk_link",
                                            "primary",  "primary_link",  "secondary", "secondary_link",
                                            "tertiary", "tertiary_link"};
        static const char* const minorKinds[] = {"unclassified", "residential", "living_street"};
        const osmium::TagList& t = w.tags();
        const char* h = t["highway"];
        if (!h)
            return;
        bool wanted =
            std::any_of(std::begin(major), std::end(major), [&](const char* k) { return same(h, k); });
        if (minor_)
            wanted = wanted || std::any_of(std::begin(minorKinds), std::end(minorKinds),
                                           [&](const char* k) { return same(h, k); });
        if (!wanted || yes(t["area"]))
            return;
        if (same(t["access"], "no") || same(t["access"], "private") || no(t["motor_vehicle"]) ||
            no(t["motorcar"]))
            return;
        Road r;
        const char* oneway = t["oneway"];
        const bool ring = same(t["junction"], "roundabout") || same(t["junction"], "circular");
        const bool implied = same(h, "motorway") || same(h, "motorway_link") || ring;
        if (same(oneway, "-1") || same(oneway, "reverse"))
            r.forward = false;
        else if (yes(oneway) || (implied && !no(oneway)))
            r.backward = false;
        for (const osmium::NodeRef& n : w.nodes())
            if (r.refs.empty() || r.refs.back() != n.ref())
                r.refs.push_back(n.ref());
        if (r.refs.size() >= 2)
            roads_->push_back(std::move(r));
    }

private:
    bool minor_;
    std::vector<Road>* roads_;
};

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
    void node(const osmium::Node& n) {
        if (!n.location().valid())
            return;
        auto it = index_->find(n.id());
        if (it != index_->end())
            (*where_)[it->second] = Point{n.location().lat(), n.location().lon(), true};
        const char* place = n.tags()["place"];
        const char* name = n.tags()["name"];
        if (!place || !name || !*name)
            return;
        if (std::find(kinds_->begin(), kinds_->end(), std::string(place)) == kinds_->end())
            return;
        places_->push_back(ExtraPlace{name, n.location().lat(), n.location().lon()});
    }

private:
    const std::unordered_map<int64_t, uint32_t>* index_;
    std::vector<Point>* where_;
    const std::vector<std::string>* kinds_;
    std::vector<ExtraPlace>* places_;
};

// Component number of every vertex (Tarjan, without recursion).
std::vector<uint32_t> strongComponents(const std::vector<std::vector<std::pair<uint32_t, double>>>& out,
                                       uint32_t* count) {
    const uint32_t n = static_cast<uint32_t>(out.size());
    constexpr uint32_t none = 0xFFFFFFFF;
    std::vector<uint32_t> order(n, none), low(n, 0), comp(n, none), stack;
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
            if (e < out[v].size()) {
                const uint32_t w = out[v][e++].first;
                if (order[w] == none) {
                    order[w] = low[w] = next++;
                    stack.push_back(w);
                    calls.push_back({w, 0});
                } else if (comp[w] == none) {
                    low[v] = std::min(low[v], order[w]);
                }
                continue;
            }
            const uint32_t done = v;
            calls.pop_back();
            if (!calls.empty())
                low[calls.back().first] = std::min(low[calls.back().first], low[done]);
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
    return 2 * radius * std::asin(std::min(1.0, std::sqrt(h)));
}

int readTruth(const std::string& path, const Options& options, Truth* truth, std::string* error) {
    std::vector<Road> roads;
    std::unordered_map<int64_t, uint32_t> index;
    std::vector<Point> where;
    std::vector<ExtraPlace> named;
    try {
        {
            osmium::io::Reader reader(path, osmium::osm_entity_bits::way);
            Roads handler(options.minorRoads, &roads);
            osmium::apply(reader, handler);
            reader.close();
        }
        for (const Road& r : roads)
            for (int64_t id : r.refs)
                index.emplace(id, static_cast<uint32_t>(index.size()));
        where.resize(index.size());
        osmium::io::Reader reader(path, osmium::osm_entity_bits::node);
        Nodes handler(&index, &where, &options.placeKinds, &named);
        osmium::apply(reader, handler);
        reader.close();
    } catch (const std::exception& e) {
        *error = path + ": " + e.what();
        return -1;
    }
    for (const Point& p : where)
        if (!p.known) {
            *error = path + ": a road node has no location";
            return -1;
        }
    truth->roadWays = roads.size();
    truth->roadNodes = where.size();

    // The raw graph; a closed way simply returns to its first node.
    auto& out = truth->out;
    out.assign(where.size(), {});
    auto metres = [&](uint32_t a, uint32_t b) {
        return greatCircleMetres(where[a].lat, where[a].lon, where[b].lat, where[b].lon);
    };
    struct Segment {
        uint32_t a, b;
        bool forward, backward;
    };
    std::vector<Segment> segments;
    for (const Road& r : roads)
        for (size_t i = 1; i < r.refs.size(); ++i) {
            const uint32_t a = index.at(r.refs[i - 1]), b = index.at(r.refs[i]);
            const double m = metres(a, b);
            if (r.forward)
                out[a].push_back({b, m});
            if (r.backward)
                out[b].push_back({a, m});
            segments.push_back({a, b, r.forward, r.backward});
            truth->waySegments.push_back({where[a].lat, where[a].lon, where[b].lat, where[b].lon});
        }

    // Only the largest strongly connected part takes places.
    uint32_t count = 0;
    const std::vector<uint32_t> comp = strongComponents(out, &count);
    std::vector<size_t> size(count, 0);
    for (uint32_t c : comp)
        ++size[c];
    const uint32_t largest = static_cast<uint32_t>(std::max_element(size.begin(), size.end()) - size.begin());
    truth->keptNodes = count ? size[largest] : 0;

    for (const ExtraPlace& e : options.extraPlaces)
        named.push_back(e);
    // Each place at the nearest point of the nearest kept segment, measured
    // in a plane tangent at the place; places on one segment are chained in
    // their order along it.
    struct Attach {
        size_t place;
        double t;
        uint32_t vertex;
    };
    std::unordered_map<size_t, std::vector<Attach>> onSegment;
    std::set<std::pair<double, double>> taken;
    for (const ExtraPlace& e : named) {
        const double kx = std::cos(e.lat * rad) * rad * radius, ky = rad * radius;
        double best = unreachable, bestT = 0;
        size_t bestSegment = 0;
        for (size_t s = 0; s < segments.size(); ++s) {
            const Segment& g = segments[s];
            if (comp[g.a] != largest || comp[g.b] != largest)
                continue;
            const double ax = (where[g.a].lon - e.lon) * kx, ay = (where[g.a].lat - e.lat) * ky;
            const double bx = (where[g.b].lon - e.lon) * kx, by = (where[g.b].lat - e.lat) * ky;
            const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double px = ax + t * dx, py = ay + t * dy, d = std::sqrt(px * px + py * py);
            if (d < best) {
                best = d;
                bestT = t;
                bestSegment = s;
            }
        }
        if (best > options.maxAttachMetres) {
            truth->placesTooFar.push_back(e.name);
            continue;
        }
        const Segment& g = segments[bestSegment];
        const double lat = where[g.a].lat + bestT * (where[g.b].lat - where[g.a].lat);
        const double lon = where[g.a].lon + bestT * (where[g.b].lon - where[g.a].lon);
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
        p.vertex = static_cast<uint32_t>(where.size());
        where.push_back(Point{lat, lon, true});
        out.emplace_back();
        onSegment[bestSegment].push_back({truth->places.size(), bestT, p.vertex});
        truth->places.push_back(std::move(p));
    }
    for (auto& [s, list] : onSegment) {
        const Segment& g = segments[s];
        std::sort(list.begin(), list.end(), [](const Attach& x, const Attach& y) { return x.t < y.t; });
        uint32_t prev = g.a;
        for (size_t i = 0; i <= list.size(); ++i) {
            const uint32_t v = i < list.size() ? list[i].vertex : g.b;
            const double m = metres(prev, v);
            if (g.forward)
                out[prev].push_back({v, m});
            if (g.backward)
                out[v].push_back({prev, m});
            prev = v;
        }
    }
    return 0;
}

std::vector<double> Truth::distancesFrom(size_t from) const {
    std::vector<double> dist(out.size(), unreachable);
    using Item = std::pair<double, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    dist[places[from].vertex] = 0;
    heap.push({0, places[from].vertex});
    while (!heap.empty()) {
        const auto [d, v] = heap.top();
        heap.pop();
        if (d > dist[v])
            continue;
        for (const auto& [w, m] : out[v])
            if (d + m < dist[w]) {
                dist[w] = d + m;
                heap.push({d + m, w});
            }
    }
    std::vector<double> result(places.size());
    for (size_t i = 0; i < places.size(); ++i)
        result[i] = dist[places[i].vertex];
    return result;
}

}  // namespace osmtruth

}  // namespace zwr
