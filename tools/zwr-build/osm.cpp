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
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/util/progress_bar.hpp>
#include <osmium/visitor.hpp>
#include <protozero/exception.hpp>
#include <protozero/pbf_reader.hpp>

#include "zwr-build/build.h"
#include "zwr-build/parts.h"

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

// libosmium (2.19) copies a PBF string with a NUL character inside as it
// is, so that an object's tag strings (key, value, key, value ...) no longer
// pair up, and looking up a tag then reads past the object: an odd number of
// NULs among them (an even number keeps every lookup inside the object).
// Such an object stops the read.
// `tags` are the object's (found once by the caller: finding them walks
// the object's parts).
// (Every object passes this: the NULs are counted eight bytes at a time.)
void checkTags(const osmium::OSMObject& object, const osmium::TagList& tags, const char* kind) {
    const unsigned char* p = tags.data() + sizeof(osmium::TagList);
    const unsigned char* end = tags.data() + tags.byte_size();
    size_t nuls = 0;
    constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // The high bit of each byte that is 0, exactly (no carry between
        // bytes: each byte's low seven bits plus 0x7f stay within it).
        const uint64_t zero = ~(((word & low7) + low7) | word | low7);
        nuls += static_cast<size_t>(std::popcount(zero));
    }
    for (; p < end; ++p)
        nuls += *p == 0 ? 1 : 0;
    if (nuls % 2 != 0)
        throw std::runtime_error(std::string(kind) + " " + std::to_string(object.id()) +
                                 " has a tag with a NUL character");
}

// The ways as read, before their nodes have indexes: the node ids of all
// ways one after another in `refs`, way i's from refEnd[i - 1] to refEnd[i].
struct ReadWays {
    std::vector<OsmWay> ways;
    std::vector<int64_t> refs;
    std::vector<size_t> refEnd;
};

class WayCollector : public osmium::handler::Handler {
public:
    WayCollector(bool minor, ReadWays* read) : minor_(minor), read_(read) {}
    void way(const osmium::Way& w) {
        const osmium::TagList& tags = w.tags();
        checkTags(w, tags, "way");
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
        o.name = listName(name.c_str(), 60);
        read_->ways.push_back(std::move(o));
        read_->refEnd.push_back(refs.size());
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
        checkTags(n, tags, "node");
        if (!n.location().valid())
            return;
        const int64_t k = indexOf(n.id());
        // A node given twice keeps its first location.
        if (k >= 0 && std::isnan((*where_)[static_cast<size_t>(k)].lat)) {
            (*where_)[static_cast<size_t>(k)] = GeoPoint{n.location().lat(), n.location().lon()};
            const char* highway = tags["highway"];
            if (highway && !std::strcmp(highway, "motorway_junction")) {
                const std::string j = junctionName(tags["ref"], tags["name"]);
                if (!j.empty())
                    junctions_->push_back({static_cast<uint32_t>(k), listName(j.c_str(), 40)});
            }
        }
        if (!options_.places || tags.empty())
            return;
        const char* place = tags["place"];
        const char* name = tags["name"];
        if (!place || !name || !*name)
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
};

// libosmium (2.19) compares the type of a PBF BlobHeader with strncmp even
// where the header has none, and then passes it a null pointer (undefined
// behaviour). Such a file is refused before libosmium reads it. The walk
// follows libosmium's framing and stops where libosmium stops with an error
// of its own. `bytesAt(offset, n, &bytes)` reads n bytes at offset, false
// where the input ends first.
template <typename BytesAt>
bool pbfBlobHeadersHaveTypes(BytesAt bytesAt) {
    constexpr uint32_t maxHeaderSize = 64 * 1024;
    constexpr uint64_t maxBlobSize = 32UL * 1024 * 1024;
    std::string bytes;
    uint64_t offset = 0;
    for (bool first = true;; first = false) {
        if (!bytesAt(offset, 4, &bytes))
            return true;  // the end
        // The size as libosmium reads it, from chars that may be signed.
        const uint32_t headerSize =
            static_cast<uint32_t>(bytes[3]) | (static_cast<uint32_t>(bytes[2]) << 8U) |
            (static_cast<uint32_t>(bytes[1]) << 16U) | (static_cast<uint32_t>(bytes[0]) << 24U);
        if (headerSize == 0 || headerSize > maxHeaderSize || !bytesAt(offset + 4, headerSize, &bytes))
            return true;
        bool typed = false;
        std::string type;
        size_t blobSize = 0;
        try {
            protozero::pbf_reader header(bytes.data(), bytes.size());
            while (header.next()) {
                if (header.tag_and_type() ==
                    protozero::tag_and_type(1, protozero::pbf_wire_type::length_delimited)) {
                    type = header.get_string();
                    typed = true;
                } else if (header.tag_and_type() ==
                           protozero::tag_and_type(3, protozero::pbf_wire_type::varint)) {
                    blobSize = static_cast<size_t>(header.get_int32());
                } else {
                    header.skip();
                }
            }
        } catch (const protozero::exception&) {
            return true;
        }
        if (blobSize == 0)
            return true;
        if (!typed)
            return false;
        if (std::strncmp(first ? "OSMHeader" : "OSMData", type.data(), type.size()) != 0 ||
            blobSize > maxBlobSize)
            return true;
        offset += 4 + headerSize + blobSize;
    }
}

// The same check on a PBF file or on an extract in memory; anything else
// passes.
void checkPbfBlobHeaders(const osmium::io::File& file) {
    if (file.format() != osmium::io::file_format::pbf ||
        file.compression() != osmium::io::file_compression::none)
        return;
    bool typed = true;
    if (file.buffer()) {
        const char* data = file.buffer();
        const uint64_t size = file.buffer_size();
        typed = pbfBlobHeadersHaveTypes([&](uint64_t offset, size_t n, std::string* out) {
            if (offset > size || n > size - offset)
                return false;
            out->assign(data + offset, n);
            return true;
        });
    } else {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file.filename(), ec))
            return;
        std::ifstream in(file.filename(), std::ios::binary);
        typed = pbfBlobHeadersHaveTypes([&](uint64_t offset, size_t n, std::string* out) {
            out->resize(n);
            in.clear();
            in.seekg(static_cast<std::streamoff>(offset));
            in.read(out->data(), static_cast<std::streamsize>(n));
            return in.gcount() == static_cast<std::streamsize>(n);
        });
    }
    if (!typed)
        throw std::runtime_error("PBF format error: a BlobHeader without a type");
}

// One pass over the file with a progress bar when asked for.
template <typename Handler>
void pass(const osmium::io::File& file, osmium::osm_entity_bits::type entities, bool progress,
          Handler& handler) {
    osmium::io::Reader reader(file, entities, osmium::io::read_meta::no);
    osmium::ProgressBar bar{reader.file_size(), progress};
    while (osmium::memory::Buffer buffer = reader.read()) {
        bar.update(reader.offset());
        osmium::apply(buffer, handler);
    }
    bar.done();
    reader.close();
}

// The import from `file`; `name` names it in messages.
int readOsmFile(const osmium::io::File& file, const std::string& name, const OsmOptions& options,
                OsmRoads* roads, std::vector<Place>* places, std::string* error) {
    roads->ways.clear();
    roads->ids.clear();
    roads->where.clear();
    roads->junctionNames.clear();
    try {
        checkPbfBlobHeaders(file);
        ReadWays read;
        WayCollector wayCollector(options.minorRoads, &read);
        pass(file, osmium::osm_entity_bits::way, options.progress, wayCollector);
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
        roads->ways = std::move(read.ways);
        roads->ways.shrink_to_fit();
        read = ReadWays{};
        if (options.waysRead)
            options.waysRead(*roads);
        roads->where.assign(ids.size(), GeoPoint{noLatitude, noLatitude});
        NodeCollector nodeCollector(ids, &roads->where, &roads->junctionNames, options, places);
        pass(file, osmium::osm_entity_bits::node, options.progress, nodeCollector);
    } catch (const std::exception& e) {
        if (error)
            *error = name + ": cannot read the OpenStreetMap file: " + e.what();
        return -1;
    }
    if (roads->ways.empty()) {
        if (error)
            *error = name + ": no roads for cars in the file";
        return -1;
    }
#if defined(__GLIBC__)
    // The decoding threads' buffers were freed into the allocator's pools of
    // those threads, which keep them: given back to the system here, before
    // the network is made, they do not add to the peak of memory.
    malloc_trim(0);
#endif
    // Every node of a way must have been found.
    for (const OsmWay& way : roads->ways)
        for (uint32_t i : way.nodes)
            if (std::isnan(roads->where[i].lat)) {
                if (error)
                    *error = name + ": way " + std::to_string(way.id) + " refers to node " +
                             std::to_string(roads->ids[i]) +
                             ", which is not in the file (cut the extract with complete ways)";
                return -1;
            }
    return 0;
}

}  // namespace

int readOsm(const std::string& path, const OsmOptions& options, OsmRoads* roads, std::vector<Place>* places,
            std::string* error) {
    try {
        return readOsmFile(osmium::io::File(path), path, options, roads, places, error);
    } catch (const std::exception& e) {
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
        if (error)
            *error = name + ": cannot read the OpenStreetMap file: " + e.what();
        return -1;
    }
}

}  // namespace zwr::build
