// zwr-osm-read: the time libosmium alone needs to read an OpenStreetMap file
// the way zwr-build --osm reads it, as the floor the importer is measured
// against. The same read options as the importer: two passes, each reading
// buffer by buffer with threaded PBF decoding and no metadata; the first over
// the ways only, marking the nodes of the ways of the imported road kinds in
// a dense id set; the second over the nodes only, keeping the locations of
// the marked nodes in a sparse index and counting the named place nodes.
// Nothing is built from what was read.
//
//   zwr-osm-read FILE [--minor-roads]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <osmium/handler.hpp>
#include <osmium/index/id_set.hpp>
#include <osmium/index/map/sparse_mem_array.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

using namespace zwr;

namespace {

using Id = osmium::unsigned_object_id_type;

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
    osmium::index::IdSetDense<Id> wanted;
    void way(const osmium::Way& w) {
        if (!roadKind(w.tags()["highway"], minor))
            return;
        ++count;
        for (const osmium::NodeRef& r : w.nodes())
            if (r.ref() > 0)
                wanted.set(static_cast<Id>(r.ref()));
    }
};

struct Nodes : osmium::handler::Handler {
    const osmium::index::IdSetDense<Id>* wanted = nullptr;
    osmium::index::map::SparseMemArray<Id, osmium::Location> where;
    size_t places = 0;
    void node(const osmium::Node& n) {
        if (!n.location().valid())
            return;
        if (n.id() > 0 && wanted->get(static_cast<Id>(n.id())))
            where.set(static_cast<Id>(n.id()), n.location());
        if (n.tags()["place"] && n.tags()["name"])
            ++places;
    }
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
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--minor-roads"))) {
        std::fprintf(stderr, "usage: zwr-osm-read FILE [--minor-roads]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        Ways ways;
        ways.minor = argc == 3;
        pass(argv[1], osmium::osm_entity_bits::way, ways);
        Nodes nodes;
        nodes.wanted = &ways.wanted;
        pass(argv[1], osmium::osm_entity_bits::node, nodes);
        nodes.where.sort();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu road ways, %zu road nodes, %zu named places; read in %.2f s\n", ways.count,
                    nodes.where.size(), nodes.places, s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zwr-osm-read: %s\n", e.what());
        return 1;
    }
    return 0;
}
