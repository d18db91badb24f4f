// OpenStreetMap import: the drivable main roads of an extract as a network
// of junctions and links, and its place=* nodes as places.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

#include "zwr-build/build.h"

namespace zwrbuild {

namespace {

// Road kinds by importance; lower kinds are dropped first when the network
// would hold too many nodes.
struct Kind {
    const char* highway;
    int rank;  // 0 most important
    uint8_t roadClass;
    bool impliedOneway;
};
const Kind kinds[] = {
    {"motorway", 0, roadclass::motorway, true},    {"motorway_link", 0, roadclass::ramp, true},
    {"trunk", 1, roadclass::trunk, false},         {"trunk_link", 1, roadclass::ramp, false},
    {"primary", 2, roadclass::primary, false},     {"primary_link", 2, roadclass::primary, false},
    {"secondary", 3, roadclass::secondary, false}, {"secondary_link", 3, roadclass::secondary, false},
    {"tertiary", 4, roadclass::tertiary, false},   {"tertiary_link", 4, roadclass::tertiary, false},
    {"unclassified", 5, roadclass::local, false},  {"residential", 5, roadclass::local, false},
    {"living_street", 5, roadclass::local, false},
};
const char* rankNames[] = {"motorway", "trunk", "primary", "secondary", "tertiary", "minor roads"};

const Kind* kindOf(const char* highway) {
    if (!highway)
        return nullptr;
    for (const Kind& k : kinds)
        if (std::strcmp(k.highway, highway) == 0)
            return &k;
    return nullptr;
}

bool isYes(const char* v) {
    return v && (!std::strcmp(v, "yes") || !std::strcmp(v, "true") || !std::strcmp(v, "1"));
}
bool isNo(const char* v) {
    return v && (!std::strcmp(v, "no") || !std::strcmp(v, "false") || !std::strcmp(v, "0"));
}

struct OsmWay {
    int64_t id;
    const Kind* kind;
    bool forward, backward;
    std::string name;
    std::vector<int64_t> refs;
};

class WayCollector : public osmium::handler::Handler {
public:
    WayCollector(bool minor, std::vector<OsmWay>* ways) : minor_(minor), ways_(ways) {}
    void way(const osmium::Way& w) {
        const osmium::TagList& tags = w.tags();
        const Kind* k = kindOf(tags["highway"]);
        if (!k || (k->rank == 5 && !minor_))
            return;
        if (isYes(tags["area"]))
            return;
        const char* access = tags["access"];
        if (access && (!std::strcmp(access, "no") || !std::strcmp(access, "private")))
            return;
        if (isNo(tags["motor_vehicle"]) || isNo(tags["motorcar"]))
            return;
        OsmWay o;
        o.id = w.id();
        o.kind = k;
        const char* oneway = tags["oneway"];
        const char* junction = tags["junction"];
        bool implied =
            k->impliedOneway ||
            (junction && (!std::strcmp(junction, "roundabout") || !std::strcmp(junction, "circular")));
        o.forward = true;
        o.backward = true;
        if (oneway && (!std::strcmp(oneway, "-1") || !std::strcmp(oneway, "reverse"))) {
            o.forward = false;
        } else if (isYes(oneway) || (implied && !isNo(oneway))) {
            o.backward = false;
        }
        std::string name;
        if (const char* ref = tags["ref"])
            name = ref;
        if (const char* intRef = tags["int_ref"])
            name += (name.empty() ? "" : ";") + std::string(intRef);
        if (name.empty())
            if (const char* n = tags["name"])
                name = n;
        o.name = utf8ToCp437(name);
        for (char& c : o.name)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';  // no line feeds or NULs in a name list
        if (o.name.size() > 60)
            o.name.resize(60);
        for (const osmium::NodeRef& r : w.nodes())
            if (o.refs.empty() || o.refs.back() != r.ref())
                o.refs.push_back(r.ref());
        if (o.refs.size() >= 2)
            ways_->push_back(std::move(o));
    }

private:
    bool minor_;
    std::vector<OsmWay>* ways_;
};

class NodeCollector : public osmium::handler::Handler {
public:
    NodeCollector(const std::vector<int64_t>* wanted, std::vector<GeoPoint>* where, std::vector<bool>* seen,
                  bool places, std::vector<Place>* placeList)
        : wanted_(wanted), where_(where), seen_(seen), places_(places), placeList_(placeList) {}
    void node(const osmium::Node& n) {
        auto it = std::lower_bound(wanted_->begin(), wanted_->end(), n.id());
        if (it != wanted_->end() && *it == n.id() && n.location().valid()) {
            const size_t i = static_cast<size_t>(it - wanted_->begin());
            (*where_)[i] = GeoPoint{n.location().lat(), n.location().lon()};
            (*seen_)[i] = true;
        }
        if (!places_)
            return;
        const char* place = n.tags()["place"];
        const char* name = n.tags()["name"];
        if (!place || !name || !n.location().valid())
            return;
        if (std::strcmp(place, "city") && std::strcmp(place, "town") && std::strcmp(place, "village") &&
            std::strcmp(place, "hamlet"))
            return;
        Place p;
        p.name = name;
        p.at = GeoPoint{n.location().lat(), n.location().lon()};
        p.featureCode = place;
        if (const char* pop = n.tags()["population"])
            p.population = std::atol(pop);
        placeList_->push_back(std::move(p));
    }

private:
    const std::vector<int64_t>* wanted_;
    std::vector<GeoPoint>* where_;
    std::vector<bool>* seen_;
    bool places_;
    std::vector<Place>* placeList_;
};

// Longest link written: the file's 10-bit distance, with room for rounding.
constexpr double maxLinkMetres = 102250.0;

}  // namespace

int readOsm(const std::string& path, const OsmOptions& options, GeoNetwork* network,
            std::vector<Place>* places, OsmInfo* info, std::string* error) {
    std::vector<OsmWay> ways;
    std::vector<int64_t> wanted;
    std::vector<GeoPoint> where;
    std::vector<bool> seen;
    try {
        {
            osmium::io::Reader reader(path, osmium::osm_entity_bits::way);
            WayCollector collector(options.minorRoads, &ways);
            osmium::apply(reader, collector);
            reader.close();
        }
        for (const OsmWay& w : ways)
            wanted.insert(wanted.end(), w.refs.begin(), w.refs.end());
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        where.assign(wanted.size(), GeoPoint{});
        seen.assign(wanted.size(), false);
        {
            osmium::io::Reader reader(path, osmium::osm_entity_bits::node);
            NodeCollector collector(&wanted, &where, &seen, options.places, places);
            osmium::apply(reader, collector);
            reader.close();
        }
    } catch (const std::exception& e) {
        if (error)
            *error = path + ": cannot read the OpenStreetMap file: " + e.what();
        return -1;
    }
    auto indexOf = [&](int64_t id) {
        return static_cast<size_t>(std::lower_bound(wanted.begin(), wanted.end(), id) - wanted.begin());
    };
    for (const OsmWay& w : ways) {
        for (int64_t r : w.refs) {
            if (!seen[indexOf(r)]) {
                if (error)
                    *error = path + ": way " + std::to_string(w.id) + " refers to node " + std::to_string(r) +
                             ", which is not in the file (cut the extract with complete ways)";
                return -1;
            }
        }
    }
    if (ways.empty()) {
        if (error)
            *error = path + ": no roads for cars in the file";
        return -1;
    }
    // Uses of each node by the ways: ends of ways and shared nodes are junctions.
    std::vector<uint8_t> uses(wanted.size(), 0);
    std::vector<bool> wayEnd(wanted.size(), false);
    for (const OsmWay& w : ways) {
        wayEnd[indexOf(w.refs.front())] = true;
        wayEnd[indexOf(w.refs.back())] = true;
        const bool closed = w.refs.front() == w.refs.back();
        for (size_t i = 0; i < w.refs.size(); ++i) {
            if (closed && i + 1 == w.refs.size())
                break;
            uint8_t& u = uses[indexOf(w.refs[i])];
            if (u < 255)
                ++u;
        }
    }
    // Choose the road kinds: drop the lowest while the nodes would not fit.
    int maxRank = 5;
    const size_t placeRoom = options.places ? places->size() : 0;
    for (;; --maxRank) {
        size_t count = 0;
        std::vector<bool> counted(wanted.size(), false);
        std::vector<uint8_t> usesAtRank(wanted.size(), 0);
        for (const OsmWay& w : ways) {
            if (w.kind->rank > maxRank)
                continue;
            const bool closed = w.refs.front() == w.refs.back();
            for (size_t i = 0; i < w.refs.size(); ++i) {
                if (closed && i + 1 == w.refs.size())
                    break;
                uint8_t& u = usesAtRank[indexOf(w.refs[i])];
                if (u < 255)
                    ++u;
            }
        }
        for (const OsmWay& w : ways) {
            if (w.kind->rank > maxRank)
                continue;
            for (size_t i = 0; i < w.refs.size(); ++i) {
                const size_t k = indexOf(w.refs[i]);
                if ((i == 0 || i + 1 == w.refs.size() || usesAtRank[k] >= 2) && !counted[k]) {
                    counted[k] = true;
                    ++count;
                }
            }
        }
        if (count + placeRoom <= 65000 || maxRank == 0) {
            uses = std::move(usesAtRank);
            break;
        }
        if (info)
            info->droppedKinds.push_back(rankNames[maxRank]);
    }
    // Walk every way, cutting it into links at junctions and before a link
    // would pass the longest distance the file holds.
    std::unordered_map<int64_t, uint32_t> nodeIndex;
    auto nodeFor = [&](int64_t id) -> uint32_t {
        auto it = nodeIndex.find(id);
        if (it != nodeIndex.end())
            return it->second;
        const uint32_t n = static_cast<uint32_t>(network->nodes.size());
        GeoNode g;
        g.at = where[indexOf(id)];
        g.sourceId = id;
        network->nodes.push_back(std::move(g));
        nodeIndex.emplace(id, n);
        return n;
    };
    for (const OsmWay& w : ways) {
        if (w.kind->rank > maxRank)
            continue;
        uint32_t start = nodeFor(w.refs.front());
        double metres = 0;
        for (size_t i = 1; i < w.refs.size(); ++i) {
            const size_t prev = indexOf(w.refs[i - 1]);
            const size_t cur = indexOf(w.refs[i]);
            const double seg = greatCircleMetres(where[prev], where[cur]);
            if (metres > 0 && metres + seg > maxLinkMetres) {
                // End the link at the previous node, which becomes a junction.
                const uint32_t mid = nodeFor(w.refs[i - 1]);
                network->roads.push_back(
                    GeoRoad{start, mid, w.kind->roadClass, metres, w.name, w.forward, w.backward});
                start = mid;
                metres = 0;
            }
            metres += seg;
            const bool last = i + 1 == w.refs.size();
            if (last || uses[cur] >= 2 || wayEnd[cur]) {
                const uint32_t end = nodeFor(w.refs[i]);
                if (end != start)
                    network->roads.push_back(
                        GeoRoad{start, end, w.kind->roadClass, metres, w.name, w.forward, w.backward});
                start = end;
                metres = 0;
            }
        }
    }
    return 0;
}

}  // namespace zwrbuild
