// OpenStreetMap import, reading: the drivable roads of an extract as ways
// over indexed nodes, its place=* nodes as places and the names of its
// motorway junctions. Two passes over the file (ways, then nodes); node
// locations are kept only for the nodes of wanted ways.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <osmium/handler.hpp>
#include <osmium/index/id_set.hpp>
#include <osmium/index/map/sparse_mem_array.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/util/progress_bar.hpp>
#include <osmium/visitor.hpp>

#include "zwr-build/build.h"

namespace zwr::build {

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

// A name for a list file: CP437, no control characters, at most `limit` bytes.
std::string listName(const char* utf8, size_t limit) {
    std::string s = utf8ToCp437(utf8 ? utf8 : "");
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';  // no line feeds or NULs in a name list
    if (s.size() > limit)
        s.resize(limit);
    return s;
}

// A way as read, before its nodes have indexes.
struct ReadWay {
    OsmWay way;
    std::vector<int64_t> refs;
};

class WayCollector : public osmium::handler::Handler {
public:
    WayCollector(bool minor, std::vector<ReadWay>* ways,
                 osmium::index::IdSetDense<osmium::unsigned_object_id_type>* wanted)
        : minor_(minor), ways_(ways), wanted_(wanted) {}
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
        ReadWay r;
        OsmWay& o = r.way;
        o.id = w.id();
        o.rank = k->rank;
        o.roadClass = k->roadClass;
        const char* oneway = tags["oneway"];
        const char* junction = tags["junction"];
        bool implied =
            k->impliedOneway ||
            (junction && (!std::strcmp(junction, "roundabout") || !std::strcmp(junction, "circular")));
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
        o.name = listName(name.c_str(), 60);
        for (const osmium::NodeRef& n : w.nodes())
            if (r.refs.empty() || r.refs.back() != n.ref())
                r.refs.push_back(n.ref());
        if (r.refs.size() < 2)
            return;
        for (int64_t id : r.refs)
            if (id > 0)
                wanted_->set(static_cast<osmium::unsigned_object_id_type>(id));
        ways_->push_back(std::move(r));
    }

private:
    bool minor_;
    std::vector<ReadWay>* ways_;
    osmium::index::IdSetDense<osmium::unsigned_object_id_type>* wanted_;
};

// "Afrit 12 Bunnik" for an exit, the name alone where it says it is an
// interchange ("Knooppunt Hoevelaken", "Echangeur ...", "Autobahnkreuz ...").
std::string junctionName(const char* ref, const char* name) {
    std::string n = name ? name : "";
    std::string lower = n;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"knooppunt", "kp ", "changeur", "interchange", "kreuz", "dreieck", "junction"})
        if (lower.find(word) != std::string::npos)
            return n;
    std::string out = "Afrit";
    if (ref && *ref)
        out += " " + std::string(ref);
    if (!n.empty())
        out += " " + n;
    return out == "Afrit" ? std::string() : out;
}

class NodeCollector : public osmium::handler::Handler {
public:
    NodeCollector(
        const osmium::index::IdSetDense<osmium::unsigned_object_id_type>* wanted,
        osmium::index::map::SparseMemArray<osmium::unsigned_object_id_type, osmium::Location>* where,
        std::vector<std::pair<int64_t, std::string>>* junctions, const OsmOptions& options,
        std::vector<Place>* placeList)
        : wanted_(wanted), where_(where), junctions_(junctions), options_(options), placeList_(placeList) {}
    void node(const osmium::Node& n) {
        if (!n.location().valid())
            return;
        if (n.id() > 0 && wanted_->get(static_cast<osmium::unsigned_object_id_type>(n.id()))) {
            where_->set(static_cast<osmium::unsigned_object_id_type>(n.id()), n.location());
            const char* highway = n.tags()["highway"];
            if (highway && !std::strcmp(highway, "motorway_junction")) {
                const std::string j = junctionName(n.tags()["ref"], n.tags()["name"]);
                if (!j.empty())
                    junctions_->push_back({n.id(), j});
            }
        }
        if (!options_.places)
            return;
        const char* place = n.tags()["place"];
        const char* name = n.tags()["name"];
        if (!place || !name || !*name)
            return;
        if (std::find(options_.placeKinds.begin(), options_.placeKinds.end(), place) ==
            options_.placeKinds.end())
            return;
        Place p;
        p.name = name;
        p.at = GeoPoint{n.location().lat(), n.location().lon()};
        p.featureCode = place;
        if (const char* pop = n.tags()["population"])
            p.population = std::max(0L, std::atol(pop));
        for (const char* key : {"name:nl", "official_name", "alt_name"}) {
            const char* v = n.tags()[key];
            if (!v)
                continue;
            // alt_name may hold several names separated by ';'.
            std::string all = v;
            size_t start = 0;
            while (start <= all.size()) {
                size_t end = all.find(';', start);
                if (end == std::string::npos)
                    end = all.size();
                std::string one = all.substr(start, end - start);
                while (!one.empty() && one.front() == ' ')
                    one.erase(one.begin());
                while (!one.empty() && one.back() == ' ')
                    one.pop_back();
                if (!one.empty() && one != p.name)
                    p.extra.push_back(one);
                start = end + 1;
            }
        }
        placeList_->push_back(std::move(p));
    }

private:
    const osmium::index::IdSetDense<osmium::unsigned_object_id_type>* wanted_;
    osmium::index::map::SparseMemArray<osmium::unsigned_object_id_type, osmium::Location>* where_;
    std::vector<std::pair<int64_t, std::string>>* junctions_;
    const OsmOptions& options_;
    std::vector<Place>* placeList_;
};

// One pass over the file with a progress bar when asked for.
template <typename Handler>
void pass(const std::string& path, osmium::osm_entity_bits::type entities, bool progress, Handler& handler) {
    osmium::io::Reader reader(path, entities, osmium::io::read_meta::no);
    osmium::ProgressBar bar{reader.file_size(), progress};
    while (osmium::memory::Buffer buffer = reader.read()) {
        bar.update(reader.offset());
        osmium::apply(buffer, handler);
    }
    bar.done();
    reader.close();
}

}  // namespace

int readOsm(const std::string& path, const OsmOptions& options, OsmRoads* roads, std::vector<Place>* places,
            std::string* error) {
    std::vector<ReadWay> ways;
    osmium::index::IdSetDense<osmium::unsigned_object_id_type> wanted;
    osmium::index::map::SparseMemArray<osmium::unsigned_object_id_type, osmium::Location> where;
    std::vector<std::pair<int64_t, std::string>> junctions;
    try {
        WayCollector wayCollector(options.minorRoads, &ways, &wanted);
        pass(path, osmium::osm_entity_bits::way, options.progress, wayCollector);
        NodeCollector nodeCollector(&wanted, &where, &junctions, options, places);
        pass(path, osmium::osm_entity_bits::node, options.progress, nodeCollector);
    } catch (const std::exception& e) {
        if (error)
            *error = path + ": cannot read the OpenStreetMap file: " + e.what();
        return -1;
    }
    if (ways.empty()) {
        if (error)
            *error = path + ": no roads for cars in the file";
        return -1;
    }
    wanted.clear();
    where.sort();
    roads->ids.clear();
    roads->where.clear();
    roads->ids.reserve(where.size());
    roads->where.reserve(where.size());
    for (auto it = where.cbegin(); it != where.cend(); ++it) {
        // A node given twice keeps its first location.
        if (!roads->ids.empty() && roads->ids.back() == static_cast<int64_t>(it->first))
            continue;
        roads->ids.push_back(static_cast<int64_t>(it->first));
        roads->where.push_back(GeoPoint{it->second.lat(), it->second.lon()});
    }
    where.clear();
    auto indexOf = [&](int64_t id) -> int64_t {
        auto it = std::lower_bound(roads->ids.begin(), roads->ids.end(), id);
        if (it == roads->ids.end() || *it != id)
            return -1;
        return it - roads->ids.begin();
    };
    roads->ways.clear();
    roads->ways.reserve(ways.size());
    for (ReadWay& r : ways) {
        r.way.nodes.reserve(r.refs.size());
        for (int64_t id : r.refs) {
            const int64_t i = indexOf(id);
            if (i < 0) {
                if (error)
                    *error = path + ": way " + std::to_string(r.way.id) + " refers to node " +
                             std::to_string(id) +
                             ", which is not in the file (cut the extract with complete ways)";
                return -1;
            }
            r.way.nodes.push_back(static_cast<uint32_t>(i));
        }
        roads->ways.push_back(std::move(r.way));
        std::vector<int64_t>().swap(r.refs);
    }
    roads->junctionNames.clear();
    for (const auto& [id, name] : junctions) {
        const int64_t i = indexOf(id);
        if (i >= 0)
            roads->junctionNames.push_back({static_cast<uint32_t>(i), listName(name.c_str(), 40)});
    }
    return 0;
}

}  // namespace zwr::build
