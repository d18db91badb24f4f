// zwr-osm-read: the time libosmium alone needs to read an OpenStreetMap file
// the way zwr-build --osm reads it, as the floor the importer is measured
// against. The same read options and the same structure as the importer: two
// passes, each reading buffer by buffer with threaded PBF decoding and no
// metadata; the first over the ways only, gathering the node ids of the ways
// of the imported road kinds, which are then sorted and made unique; the
// second over the nodes only, walking a cursor along those ids (a search
// where an id goes backwards) and keeping the locations of the wanted nodes
// in a vector beside them, and counting the named place nodes. Nothing is
// built from what was read.
//
//   zwr-osm-read FILE [--minor-roads]
//   zwr-osm-read FILE --count-nodes   (prints the number of nodes only)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/location.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

namespace {

bool roadKind(const char* h, bool minor) {
    static const char* const major[] = {"motorway", "motorway_link", "trunk",     "trunk_link",
                                        "primary",  "primary_link",  "secondary", "secondary_link",
                                        "tertiary", "tertiary_link"};
    static const char* const minorKinds[] = {"unclassified", "residential", "living_street"};
    if (!h)
        return false;
    for (const char* k : major)
        if (!std::strcmp(h, k))
            return true;
    if (minor)
        for (const char* k : minorKinds)
            if (!std::strcmp(h, k))
                return true;
    return false;
}

struct Ways : osmium::handler::Handler {
    bool minor = false;
    size_t count = 0;
    std::vector<int64_t> refs;
    void way(const osmium::Way& w) {
        if (!roadKind(w.tags()["highway"], minor))
            return;
        ++count;
        for (const osmium::NodeRef& r : w.nodes())
            refs.push_back(r.ref());
    }
};

struct Nodes : osmium::handler::Handler {
    const std::vector<int64_t>* ids = nullptr;
    std::vector<osmium::Location> where;
    size_t found = 0, places = 0;
    size_t cursor = 0;
    int64_t last = std::numeric_limits<int64_t>::min();
    void node(const osmium::Node& n) {
        if (!n.location().valid())
            return;
        const int64_t id = n.id();
        if (id < last)
            cursor = static_cast<size_t>(std::lower_bound(ids->begin(), ids->end(), id) - ids->begin());
        else
            while (cursor < ids->size() && (*ids)[cursor] < id)
                ++cursor;
        last = id;
        if (cursor < ids->size() && (*ids)[cursor] == id && !where[cursor].valid()) {
            where[cursor] = n.location();
            ++found;
        }
        if (n.tags()["place"] && n.tags()["name"])
            ++places;
    }
};

struct Count : osmium::handler::Handler {
    size_t nodes = 0;
    void node(const osmium::Node&) { ++nodes; }
};

template <typename Handler>
void pass(const char* path, osmium::osm_entity_bits::type entities, Handler& handler) {
    osmium::io::Reader reader(path, entities, osmium::io::read_meta::no);
    while (osmium::memory::Buffer buffer = reader.read())
        osmium::apply(buffer, handler);
    reader.close();
}

}  // namespace

int main(int argc, char** argv) {
    const bool countOnly = argc == 3 && !std::strcmp(argv[2], "--count-nodes");
    if (argc < 2 || argc > 3 || (argc == 3 && !countOnly && std::strcmp(argv[2], "--minor-roads"))) {
        std::fprintf(stderr, "usage: zwr-osm-read FILE [--minor-roads | --count-nodes]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        if (countOnly) {
            Count count;
            pass(argv[1], osmium::osm_entity_bits::node, count);
            std::printf("%zu\n", count.nodes);
            return 0;
        }
        Ways ways;
        ways.minor = argc == 3;
        pass(argv[1], osmium::osm_entity_bits::way, ways);
        std::vector<int64_t> ids = ways.refs;
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        ids.shrink_to_fit();
        Nodes nodes;
        nodes.ids = &ids;
        nodes.where.resize(ids.size());
        pass(argv[1], osmium::osm_entity_bits::node, nodes);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu road ways, %zu road nodes, %zu named places; read in %.2f s\n", ways.count,
                    nodes.found, nodes.places, s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zwr-osm-read: %s\n", e.what());
        return 1;
    }
    return 0;
}
