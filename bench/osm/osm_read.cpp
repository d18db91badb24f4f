// zwr-osm-read: the time libosmium alone needs to read an OpenStreetMap file
// the way zwr-build --osm reads it, as the floor the importer is measured
// against. The same read options as the importer: a first pass over the ways
// only (threaded PBF decoding), keeping the node ids of the ways of the
// imported road kinds; a second pass over the nodes only, keeping the
// locations of those nodes and the named place nodes. Nothing is built from
// what was read.
//
//   zwr-osm-read FILE [--minor-roads]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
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
    const std::vector<int64_t>* wanted = nullptr;
    std::vector<osmium::Location> where;
    size_t places = 0;
    void node(const osmium::Node& n) {
        auto it = std::lower_bound(wanted->begin(), wanted->end(), n.id());
        if (it != wanted->end() && *it == n.id())
            where[static_cast<size_t>(it - wanted->begin())] = n.location();
        if (n.tags()["place"] && n.tags()["name"])
            ++places;
    }
};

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
        {
            osmium::io::Reader reader(argv[1], osmium::osm_entity_bits::way);
            osmium::apply(reader, ways);
            reader.close();
        }
        std::sort(ways.refs.begin(), ways.refs.end());
        ways.refs.erase(std::unique(ways.refs.begin(), ways.refs.end()), ways.refs.end());
        Nodes nodes;
        nodes.wanted = &ways.refs;
        nodes.where.resize(ways.refs.size());
        {
            osmium::io::Reader reader(argv[1], osmium::osm_entity_bits::node);
            osmium::apply(reader, nodes);
            reader.close();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu road ways, %zu road nodes, %zu named places; read in %.2f s\n", ways.count,
                    ways.refs.size(), nodes.places, s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zwr-osm-read: %s\n", e.what());
        return 1;
    }
    return 0;
}
