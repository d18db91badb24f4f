// OpenStreetMap import, reading: the drivable roads of an extract as ways
// over indexed nodes, its place=* nodes as places and the names of its
// motorway junctions. Two passes over the file (ways, then nodes); node
// locations are kept only for the nodes of wanted ways.
//
// The wanted nodes are one sorted vector of their ids (8 bytes a node,
// whatever the range of ids: a country extract's ids run to over 1e10), and
// their locations a vector beside it; these two are the roads' `ids` and
// `where`. The nodes of a PBF file arrive by ascending id, so the second pass
// walks a cursor along the ids instead of searching for each node.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/util/progress_bar.hpp>
#include <osmium/visitor.hpp>

#include "zwr-build/build.h"
#include "zwr-build/osmrules.h"
#include "zwr-build/parts.h"
#include "zwr-build/pbfcheck.h"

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
        if (k.highway[0] == highway[0] && std::strcmp(k.highway, highway) == 0)
            return &k;
    return nullptr;
}

// The keys a road is read by, found in one walk over its tags: the area and
// junction tags, the access tags (carAccessKeys), the one-way tags
// (carOnewayKeys) and the names.
enum RoadKey {
    areaKey,
    junctionKey,
    accessKeys,
    onewayKeys = accessKeys + 4,
    refKey = onewayKeys + 3,
    intRefKey,
    nameKey
};
constexpr std::array<std::string_view, nameKey + 1> roadKeys = {"area",           "junction",
                                                                carAccessKeys[0], carAccessKeys[1],
                                                                carAccessKeys[2], carAccessKeys[3],
                                                                carOnewayKeys[0], carOnewayKeys[1],
                                                                carOnewayKeys[2], "ref",
                                                                "int_ref",        "name"};
static_assert(std::size(carAccessKeys) == 4 && std::size(carOnewayKeys) == 3);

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

// The values of the tags with the keys asked for (the first tag of each
// key; nullptr where there is none), found in one walk over an object's tag
// strings that checks them too. libosmium (2.19) copies a PBF string with a
// NUL character inside as it is, so that the strings (key, value, key,
// value ...) no longer pair up, and looking up a tag then reads past the
// object: an odd number of strings (an even number keeps every lookup inside
// the object). Such an object stops the read. `tags` are the object's (found
// once by the caller: finding them walks the object's parts).
// (Every object passes this: one memchr a string, each key compared whole
// with the keys asked for.)
template <size_t N>
std::array<const char*, N> findTags(const osmium::OSMObject& object, const osmium::TagList& tags,
                                    const char* kind, const std::array<std::string_view, N>& keys) {
    std::array<const char*, N> values{};
    const char* s = reinterpret_cast<const char*>(tags.data()) + sizeof(osmium::TagList);
    const char* const end = reinterpret_cast<const char*>(tags.data()) + tags.byte_size();
    std::string_view key;
    bool odd = false;  // whether the strings so far are odd: the next one is a value
    while (s < end) {
        const auto* z = static_cast<const char*>(std::memchr(s, '\0', static_cast<size_t>(end - s)));
        if (!z)
            break;  // (libosmium ends every string: only a damaged buffer has bytes after the last)
        if (!odd)
            key = std::string_view(s, static_cast<size_t>(z - s));
        else
            for (size_t k = 0; k < N; ++k)
                if (!values[k] && key == keys[k])
                    values[k] = s;
        odd = !odd;
        s = z + 1;
    }
    if (odd)
        throw std::runtime_error(std::string(kind) + " " + std::to_string(object.id()) +
                                 " has a tag with a NUL character");
    return values;
}

// The ways as read, before their nodes have indexes: the node ids of all
// ways one after another in `refs`, way i's from refEnd[i - 1] to refEnd[i].
// `refused` marks the roads of the imported kinds that cars may not use.
struct ReadWays {
    std::vector<OsmWay> ways;
    std::vector<bool> refused;
    std::vector<int64_t> refs;
    std::vector<size_t> refEnd;
    std::vector<ReadRestriction> restrictions;
    OsmRuleCounts counts;
};

// Car ferries rank with the tertiary roads: they are kept while those are.
constexpr int ferryRank = 4;

// The first pass: the roads, the car ferries and the turn restrictions.
class WayCollector : public osmium::handler::Handler {
public:
    WayCollector(bool minor, ReadWays* read) : minor_(minor), read_(read) {}
    void way(const osmium::Way& w) {
        const osmium::TagList& tags = w.tags();
        // The two tags every way is tested for (most ways are neither roads
        // nor ferries).
        const auto [highway, route] = findTags<2>(w, tags, "way", {"highway", "route"});
        if (!highway && !route)
            return;
        OsmWay o;
        bool refused = false;
        if (route && !std::strcmp(route, "ferry") && !highway) {
            // A ferry carries no cars unless its access tags say so.
            if (!carMayUse(tags, false)) {
                ++read_->counts.ferriesWithout;
                return;
            }
            const CarDirections d = carDirections(tags, false);
            if (!d.usable)
                return;
            o.rank = ferryRank;
            o.roadClass = roadclass::ferry;
            o.forward = d.forward;
            o.backward = d.backward;
            o.ferrySeconds = static_cast<float>(durationSeconds(tags["duration"]));
            const char* name = tags["name"];
            o.name = listName(name && *name ? name : "Veerpont", 60);
            ++read_->counts.ferries;
        } else {
            const Kind* k = kindOf(highway);
            if (!k || (k->rank == 5 && !minor_))
                return;
            const auto road = findTags(w, tags, "way", roadKeys);
            const char* area = road[areaKey];
            if (area && (!std::strcmp(area, "yes") || !std::strcmp(area, "true") || !std::strcmp(area, "1")))
                return;
            o.rank = k->rank;
            o.roadClass = k->roadClass;
            const char* junction = road[junctionKey];
            const bool implied =
                k->impliedOneway ||
                (junction && (!std::strcmp(junction, "roundabout") || !std::strcmp(junction, "circular")));
            const CarDirections d =
                carDirections({road[onewayKeys], road[onewayKeys + 1], road[onewayKeys + 2]}, implied);
            o.forward = d.forward;
            o.backward = d.backward;
            refused = !d.usable || !carMayUse({road[accessKeys], road[accessKeys + 1], road[accessKeys + 2],
                                               road[accessKeys + 3]},
                                              true);
            if (refused)
                ++read_->counts.refusedWays;
            std::string name;
            if (const char* ref = road[refKey])
                name = ref;
            if (const char* intRef = road[intRefKey])
                name += (name.empty() ? "" : ";") + std::string(intRef);
            if (name.empty())
                if (const char* n = road[nameKey])
                    name = n;
            o.name = listName(name.c_str(), 60);
        }
        o.id = w.id();
        // The way's nodes, a node repeated at once counted once.
        std::vector<int64_t>& refs = read_->refs;
        const size_t start = refs.size();
        for (const osmium::NodeRef& n : w.nodes())
            if (refs.size() == start || refs.back() != n.ref())
                refs.push_back(n.ref());
        if (refs.size() - start < 2) {
            refs.resize(start);
            return;
        }
        read_->ways.push_back(std::move(o));
        read_->refused.push_back(refused);
        read_->refEnd.push_back(refs.size());
    }

    void relation(const osmium::Relation& r) {
        const osmium::TagList& tags = r.tags();
        findTags<0>(r, tags, "relation", {});
        ReadRestriction restriction;
        if (!readRestriction(r.id(), tags, &restriction))
            return;
        for (const osmium::RelationMember& m : r.members()) {
            const char* role = m.role();
            if (!std::strcmp(role, "via")) {
                if (m.type() == osmium::item_type::node && restriction.viaNode == 0 && !restriction.viaWay)
                    restriction.viaNode = m.ref();
                else
                    restriction.viaWay = true;  // a via way, or more than one via
            } else if (m.type() == osmium::item_type::way) {
                if (!std::strcmp(role, "from"))
                    restriction.from.push_back(m.ref());
                else if (!std::strcmp(role, "to"))
                    restriction.to.push_back(m.ref());
            }
        }
        read_->restrictions.push_back(std::move(restriction));
    }

private:
    bool minor_;
    ReadWays* read_;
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

// A location not (yet) read.
constexpr double noLatitude = std::numeric_limits<double>::quiet_NaN();

// The second pass: the location of every wanted node (ids ascending, as in
// `ids`; `where` of the same size starts as noLatitude), the names of the
// wanted motorway junctions and the places.
class NodeCollector : public osmium::handler::Handler {
public:
    NodeCollector(const std::vector<int64_t>& ids, std::vector<GeoPoint>* where,
                  std::vector<std::pair<uint32_t, std::string>>* junctions, const OsmOptions& options,
                  std::vector<Place>* placeList)
        : ids_(ids), where_(where), junctions_(junctions), options_(options), placeList_(placeList) {}

    // The index of `id` in the ids, or -1. Ids that come in ascending order
    // (a PBF file's nodes, most XML files) move a cursor forward, which costs
    // as much over the whole pass as one walk along the ids; an id below the
    // one before (an unsorted file) is searched for.
    int64_t indexOf(int64_t id) {
        const size_t n = ids_.size();
        if (id < last_)
            cursor_ = static_cast<size_t>(std::lower_bound(ids_.begin(), ids_.end(), id) - ids_.begin());
        else
            while (cursor_ < n && ids_[cursor_] < id)
                ++cursor_;
        last_ = id;
        return cursor_ < n && ids_[cursor_] == id ? static_cast<int64_t>(cursor_) : -1;
    }

    void node(const osmium::Node& n) {
        const osmium::TagList& tags = n.tags();
        const auto [highway, place, name] = findTags<3>(n, tags, "node", {"highway", "place", "name"});
        if (!n.location().is_defined())
            return;
        // A location off the globe (a damaged file's coordinates that
        // wrapped around) stops the read.
        if (!n.location().valid())
            throw std::runtime_error("node " + std::to_string(n.id()) + " lies off the globe (" +
                                     std::to_string(n.location().lat_without_check()) + ", " +
                                     std::to_string(n.location().lon_without_check()) + ")");
        const int64_t k = indexOf(n.id());
        // A node given twice keeps its first location.
        if (k >= 0 && std::isnan((*where_)[static_cast<size_t>(k)].lat)) {
            (*where_)[static_cast<size_t>(k)] = GeoPoint{n.location().lat(), n.location().lon()};
            if (!tags.empty()) {
                if (highway && !std::strcmp(highway, "motorway_junction")) {
                    const std::string j = junctionName(tags["ref"], name);
                    if (!j.empty())
                        junctions_->push_back({static_cast<uint32_t>(k), listName(j.c_str(), 40)});
                }
                if (barrierStopsCars(tags))
                    barriers_.push_back(static_cast<uint32_t>(k));
            }
        }
        if (!options_.places || !place || !name || !*name)
            return;
        if (std::find(options_.placeKinds.begin(), options_.placeKinds.end(), place) ==
            options_.placeKinds.end())
            return;
        Place p;
        p.name = name;
        p.at = GeoPoint{n.location().lat(), n.location().lon()};
        p.featureCode = place;
        if (const char* pop = tags["population"])
            p.population = std::max(0L, std::atol(pop));
        for (const char* key : {"name:nl", "official_name", "alt_name"}) {
            const char* v = tags[key];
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
    const std::vector<int64_t>& ids_;
    std::vector<GeoPoint>* where_;
    std::vector<std::pair<uint32_t, std::string>>* junctions_;
    const OsmOptions& options_;
    std::vector<Place>* placeList_;
    size_t cursor_ = 0;
    int64_t last_ = std::numeric_limits<int64_t>::min();

public:
    std::vector<uint32_t> barriers_;  // indexes of the nodes whose barrier stops cars
};

// One pass over the file with a progress bar when asked for (`size`: the
// file's, where the reader reads it through a pipe).
template <typename Handler>
void pass(const osmium::io::File& file, osmium::osm_entity_bits::type entities, bool progress,
          Handler& handler, uint64_t size = 0) {
    osmium::io::Reader reader(file, entities, osmium::io::read_meta::no);
    osmium::ProgressBar bar{size > 0 ? size : reader.file_size(), progress};
    while (osmium::memory::Buffer buffer = reader.read()) {
        bar.update(reader.offset());
        osmium::apply(buffer, handler);
    }
    bar.done();
    reader.close();
}

// Every node of a way must have been found: false with a message where one
// is missing.
bool nodeCheck(const OsmRoads& roads, const std::string& name, std::string* error) {
    for (const std::vector<OsmWay>* list : {&roads.ways, &roads.refused})
        for (const OsmWay& way : *list)
            for (uint32_t i : way.nodes)
                if (std::isnan(roads.where[i].lat)) {
                    if (error)
                        *error = name + ": way " + std::to_string(way.id) + " refers to node " +
                                 std::to_string(roads.ids[i]) +
                                 ", which is not in the file (cut the extract with complete ways)";
                    return false;
                }
    return true;
}

// A read that ran out of memory or could not start a decoding thread is no
// fault of the file: the failure is passed on (std::bad_alloc as it is, a
// thread's EAGAIN as a std::system_error that says so) for the builder to
// end with its out-of-memory status, instead of a message that the file
// cannot be read. Called in a handler of `e`.
void passOnResourceFailure(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e))
        throw;
    if (const auto* s = dynamic_cast<const std::system_error*>(&e);
        s && s->code() == std::errc::resource_unavailable_try_again)
        throw std::system_error(s->code(), "could not start a thread (out of resources)");
}

// The import from `file`; `name` names it in messages.
int readOsmFile(const osmium::io::File& file, const std::string& name, const OsmOptions& options,
                OsmRoads* roads, std::vector<Place>* places, std::string* error) {
    *roads = OsmRoads{};
    try {
        ReadWays read;
        WayCollector wayCollector(options.minorRoads, &read);
        // (Each blob header checked before libosmium reads it.)
        readCheckedPbf(file, [&](const osmium::io::File& checked, uint64_t size) {
            pass(checked, osmium::osm_entity_bits::way | osmium::osm_entity_bits::relation, options.progress,
                 wayCollector, size);
        });
        // The wanted nodes: every node of a kept way, once. Sorted in
        // parts on several threads, the parts then merged.
        const size_t parts = partsFor(read.refs.size(), 65536);
        std::vector<int64_t>& ids = roads->ids;
        ids = read.refs;
        auto cut = [&](size_t part) {
            return ids.begin() + static_cast<std::ptrdiff_t>(partBegin(ids.size(), part, parts));
        };
        inParts(parts, [&](size_t part) { std::sort(cut(part), cut(part + 1)); });
        for (size_t width = 1; width < parts; width *= 2)
            for (size_t part = 0; part + width < parts; part += 2 * width)
                std::inplace_merge(cut(part), cut(part + width), cut(std::min(parts, part + 2 * width)));
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        ids.shrink_to_fit();
        if (ids.size() > std::numeric_limits<uint32_t>::max()) {
            if (error)
                *error = name + ": more road nodes than this import can index";
            return -1;
        }
        // The ways' nodes as indexes, before the node pass, so that the ids
        // as read are given back before the locations are read. The ways
        // are shared among the threads in runs; each way's list is its own.
        inParts(parts, [&](size_t part) {
            const size_t first = partBegin(read.ways.size(), part, parts);
            const size_t last = partBegin(read.ways.size(), part + 1, parts);
            for (size_t w = first; w < last; ++w) {
                OsmWay& way = read.ways[w];
                const size_t start = w == 0 ? 0 : read.refEnd[w - 1], end = read.refEnd[w];
                way.nodes.reserve(end - start);
                for (size_t r = start; r < end; ++r)
                    way.nodes.push_back(static_cast<uint32_t>(
                        std::lower_bound(ids.begin(), ids.end(), read.refs[r]) - ids.begin()));
            }
        });
        // The roads cars may not use apart (only to tell why a place
        // beside them is cut off).
        size_t refused = 0;
        for (bool r : read.refused)
            refused += r ? 1 : 0;
        if (refused == 0) {
            roads->ways = std::move(read.ways);
        } else {
            roads->ways.reserve(read.ways.size() - refused);
            roads->refused.reserve(refused);
            for (size_t w = 0; w < read.ways.size(); ++w)
                (read.refused[w] ? roads->refused : roads->ways).push_back(std::move(read.ways[w]));
        }
        roads->ways.shrink_to_fit();
        if (roads->ways.empty()) {
            if (error)
                *error = name + ": no roads for cars in the file";
            return -1;
        }
        roads->rules = read.counts;
        std::vector<ReadRestriction> restrictions = std::move(read.restrictions);
        read = ReadWays{};
        roads->where.assign(ids.size(), GeoPoint{noLatitude, noLatitude});
        NodeCollector nodeCollector(ids, &roads->where, &roads->junctionNames, options, places);
        pass(file, osmium::osm_entity_bits::node, options.progress, nodeCollector);
        if (!nodeCheck(*roads, name, error))
            return -1;
        applyRoadRules(roads, std::move(nodeCollector.barriers_), restrictions);
        if (options.waysRead)
            options.waysRead(*roads);
    } catch (const std::exception& e) {
        passOnResourceFailure(e);
        if (error)
            *error = name + ": cannot read the OpenStreetMap file: " + e.what();
        return -1;
    }
#if defined(__GLIBC__)
    // The decoding threads' buffers were freed into the allocator's pools of
    // those threads, which keep them: given back to the system here, before
    // the network is made, they do not add to the peak of memory.
    malloc_trim(0);
#endif
    return 0;
}

}  // namespace

int readOsm(const std::string& path, const OsmOptions& options, OsmRoads* roads, std::vector<Place>* places,
            std::string* error) {
    try {
        return readOsmFile(osmium::io::File(path), path, options, roads, places, error);
    } catch (const std::exception& e) {
        passOnResourceFailure(e);
        if (error)
            *error = path + ": cannot read the OpenStreetMap file: " + e.what();
        return -1;
    }
}

int readOsm(const char* data, size_t size, const std::string& format, const std::string& name,
            const OsmOptions& options, OsmRoads* roads, std::vector<Place>* places, std::string* error) {
    try {
        return readOsmFile(osmium::io::File(data, size, format), name, options, roads, places, error);
    } catch (const std::exception& e) {
        passOnResourceFailure(e);
        if (error)
            *error = name + ": cannot read the OpenStreetMap file: " + e.what();
        return -1;
    }
}

}  // namespace zwr::build
