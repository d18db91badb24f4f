// zwr-osm-tile: a large OpenStreetMap file for the import benchmark, made by
// tiling a small extract. The input is read once into memory; copies of it
// are laid side by side in a grid, each shifted by the extract's own width and
// height, with every id renumbered (copy c takes ids c * span + dense index),
// and neighbouring copies joined by two-way motorway links between the
// extract's easternmost and westernmost (and northernmost and southernmost)
// nodes of the largest strongly connected part of its main roads, so that the
// whole is one strongly connected road network. Objects are
// written in the order the PBF readers expect: nodes, ways, relations, each by
// ascending id.
//
//   zwr-osm-tile INPUT OUTPUT.osm.pbf MIN_NODES [MAX_NODE_ID]
//
// MAX_NODE_ID (default: the input's largest node id) is the top of the range
// over which the node ids are spread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <osmium/builder/attr.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>
#include <osmium/memory/buffer.hpp>
#include <osmium/osm.hpp>

namespace {

struct Dense {
    std::unordered_map<osmium::object_id_type, osmium::object_id_type> index;
    osmium::object_id_type of(osmium::object_id_type id) const {
        auto it = index.find(id);
        return it == index.end() ? 0 : it->second;
    }
};

// The nodes of the main roads (motorway to tertiary) that lie in the largest
// strongly connected part of those roads, by the usual one-way rules: joining
// copies there keeps the whole tiling one strongly connected network.
std::unordered_set<osmium::object_id_type> joinableNodes(const osmium::memory::Buffer& all) {
    static const char* const kinds[] = {"motorway", "motorway_link", "trunk",     "trunk_link",
                                        "primary",  "primary_link",  "secondary", "secondary_link",
                                        "tertiary", "tertiary_link"};
    auto is = [](const char* v, std::initializer_list<const char*> any) {
        for (const char* a : any)
            if (v && !std::strcmp(v, a))
                return true;
        return false;
    };
    std::unordered_map<osmium::object_id_type, uint32_t> index;
    std::vector<osmium::object_id_type> ids;
    std::vector<std::vector<uint32_t>> out, in;
    auto vertex = [&](osmium::object_id_type id) {
        auto [it, added] = index.emplace(id, static_cast<uint32_t>(ids.size()));
        if (added) {
            ids.push_back(id);
            out.emplace_back();
            in.emplace_back();
        }
        return it->second;
    };
    for (const osmium::Way& w : all.select<osmium::Way>()) {
        const char* h = w.tags()["highway"];
        if (!h || std::none_of(std::begin(kinds), std::end(kinds),
                               [&](const char* k) { return !std::strcmp(h, k); }))
            continue;
        const char* oneway = w.tags()["oneway"];
        const bool implied =
            is(h, {"motorway", "motorway_link"}) || is(w.tags()["junction"], {"roundabout", "circular"});
        bool forward = true, backward = true;
        if (is(oneway, {"-1", "reverse"}))
            forward = false;
        else if (is(oneway, {"yes", "true", "1"}) || (implied && !is(oneway, {"no", "false", "0"})))
            backward = false;
        for (size_t i = 1; i < w.nodes().size(); ++i) {
            const uint32_t a = vertex(w.nodes()[i - 1].ref()), b = vertex(w.nodes()[i].ref());
            if (forward) {
                out[a].push_back(b);
                in[b].push_back(a);
            }
            if (backward) {
                out[b].push_back(a);
                in[a].push_back(b);
            }
        }
    }
    // Kosaraju: finishing order on the graph, then parts on the reversed one.
    const uint32_t n = static_cast<uint32_t>(ids.size());
    std::vector<uint32_t> order, part(n, UINT32_MAX);
    std::vector<bool> seen(n, false);
    std::vector<std::pair<uint32_t, size_t>> stack;
    for (uint32_t r = 0; r < n; ++r) {
        if (seen[r])
            continue;
        seen[r] = true;
        stack.push_back({r, 0});
        while (!stack.empty()) {
            auto& [v, e] = stack.back();
            if (e < out[v].size()) {
                const uint32_t w = out[v][e++];
                if (!seen[w]) {
                    seen[w] = true;
                    stack.push_back({w, 0});
                }
            } else {
                order.push_back(v);
                stack.pop_back();
            }
        }
    }
    uint32_t parts = 0, largest = 0;
    std::vector<size_t> size;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (part[*it] != UINT32_MAX)
            continue;
        size.push_back(0);
        std::vector<uint32_t> todo = {*it};
        part[*it] = parts;
        while (!todo.empty()) {
            const uint32_t v = todo.back();
            todo.pop_back();
            ++size[parts];
            for (uint32_t w : in[v])
                if (part[w] == UINT32_MAX) {
                    part[w] = parts;
                    todo.push_back(w);
                }
        }
        if (size[parts] > size[largest])
            largest = parts;
        ++parts;
    }
    std::unordered_set<osmium::object_id_type> result;
    for (uint32_t v = 0; v < n; ++v)
        if (part[v] == largest)
            result.insert(ids[v]);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: zwr-osm-tile INPUT OUTPUT.osm.pbf MIN_NODES [MAX_NODE_ID]\n");
        return 2;
    }
    const std::string input = argv[1], output = argv[2];
    const long long minNodes = std::atoll(argv[3]);
    try {
        osmium::memory::Buffer all = osmium::io::read_file(input);

        // Dense numbering per kind, in the file's (ascending) order.
        Dense nodes, ways, relations;
        osmium::Box box;
        const osmium::Node *east = nullptr, *west = nullptr, *north = nullptr, *south = nullptr;
        const std::unordered_set<osmium::object_id_type> joinable = joinableNodes(all);
        for (const osmium::Node& n : all.select<osmium::Node>()) {
            nodes.index.emplace(n.id(), static_cast<osmium::object_id_type>(nodes.index.size() + 1));
            if (!n.location().valid())
                continue;
            box.extend(n.location());
            if (joinable.count(n.id())) {
                if (!east || n.location().lon() > east->location().lon())
                    east = &n;
                if (!west || n.location().lon() < west->location().lon())
                    west = &n;
                if (!north || n.location().lat() > north->location().lat())
                    north = &n;
                if (!south || n.location().lat() < south->location().lat())
                    south = &n;
            }
        }
        for (const osmium::Way& w : all.select<osmium::Way>())
            ways.index.emplace(w.id(), static_cast<osmium::object_id_type>(ways.index.size() + 1));
        for (const osmium::Relation& r : all.select<osmium::Relation>())
            relations.index.emplace(r.id(), static_cast<osmium::object_id_type>(relations.index.size() + 1));
        if (nodes.index.empty() || !east) {
            std::fprintf(stderr, "zwr-osm-tile: %s has no main road to join copies by\n", input.c_str());
            return 1;
        }
        const long long perCopy = static_cast<long long>(nodes.index.size());
        const int copies = static_cast<int>((minNodes + perCopy - 1) / perCopy);
        const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(copies))));
        const int rows = (copies + columns - 1) / columns;
        const int total = columns * rows;
        const double width = box.top_right().lon() - box.bottom_left().lon();
        const double height = box.top_right().lat() - box.bottom_left().lat();
        if (box.bottom_left().lat() + rows * height > 89 || box.bottom_left().lon() + columns * width > 179) {
            std::fprintf(stderr, "zwr-osm-tile: %d x %d copies do not fit on the globe\n", columns, rows);
            return 1;
        }
        // Ids of copy c: c * span + dense index; the joining ways follow the
        // last copy's ways. Node ids are then spread evenly over the range of
        // the input's ids, as in a real country extract, whose nodes carry
        // ids from the whole history of the map: an index keyed by node id
        // meets the same spread as it would there.
        const auto span = static_cast<osmium::object_id_type>(
            std::max({nodes.index.size(), ways.index.size(), relations.index.size()}) + 1);
        osmium::object_id_type maxNodeId = 1;
        for (const auto& [id, dense] : nodes.index)
            maxNodeId = std::max(maxNodeId, id);
        if (argc == 5)
            maxNodeId = std::max<osmium::object_id_type>(maxNodeId, std::atoll(argv[4]));
        const osmium::object_id_type stride = std::max<osmium::object_id_type>(1, maxNodeId / (total * span));
        auto nodeId = [&](osmium::object_id_type copy, osmium::object_id_type id) {
            return (copy * span + nodes.of(id) - 1) * stride + 1;
        };
        const osmium::object_id_type outsideNode = (total * span + 1) * stride;
        auto copyOf = [&](int column, int row) {
            return static_cast<osmium::object_id_type>(row * columns + column);
        };

        osmium::io::Header header;
        header.set("generator", "zwr-osm-tile");
        header.add_box(
            osmium::Box(box.bottom_left(), osmium::Location(box.bottom_left().lon() + columns * width,
                                                            box.bottom_left().lat() + rows * height)));
        osmium::io::Writer writer(output, header, osmium::io::overwrite::allow);
        auto writeCopies = [&](osmium::item_type type) {
            for (int c = 0; c < total; ++c) {
                const int column = c % columns, row = c / columns;
                const double dlon = column * width, dlat = row * height;
                const osmium::object_id_type copy = copyOf(column, row), base = copy * span;
                osmium::memory::Buffer out(all.committed() + 1024, osmium::memory::Buffer::auto_grow::yes);
                for (const osmium::OSMObject& o : all.select<osmium::OSMObject>()) {
                    if (o.type() != type)
                        continue;
                    const size_t offset = out.committed();
                    out.add_item(o);
                    out.commit();
                    auto& object = out.get<osmium::OSMObject>(offset);
                    if (type == osmium::item_type::node) {
                        auto& n = static_cast<osmium::Node&>(object);
                        n.set_id(nodeId(copy, o.id()));
                        if (n.location().valid())
                            n.set_location(
                                osmium::Location(n.location().lon() + dlon, n.location().lat() + dlat));
                    } else if (type == osmium::item_type::way) {
                        auto& w = static_cast<osmium::Way&>(object);
                        w.set_id(base + ways.of(o.id()));
                        for (osmium::NodeRef& r : w.nodes())
                            r.set_ref(nodeId(copy, r.ref()));
                    } else {
                        auto& rel = static_cast<osmium::Relation&>(object);
                        rel.set_id(base + relations.of(o.id()));
                        for (osmium::RelationMember& m : rel.members()) {
                            const Dense& d = m.type() == osmium::item_type::node  ? nodes
                                             : m.type() == osmium::item_type::way ? ways
                                                                                  : relations;
                            const osmium::object_id_type id = d.of(m.ref());
                            // Members outside the extract take an id no copy uses.
                            if (m.type() == osmium::item_type::node)
                                m.set_ref(id ? nodeId(copy, m.ref()) : outsideNode + m.ref());
                            else
                                m.set_ref(id ? base + id : (total + 1) * span + m.ref());
                        }
                    }
                }
                writer(std::move(out));
            }
        };
        writeCopies(osmium::item_type::node);
        writeCopies(osmium::item_type::way);
        {
            using namespace osmium::builder::attr;
            osmium::memory::Buffer out(1 << 20, osmium::memory::Buffer::auto_grow::yes);
            osmium::object_id_type id = total * span + 1;
            auto join = [&](int c1, const osmium::Node* a, int c2, const osmium::Node* b) {
                osmium::builder::add_way(out, _id(id++), _version(1),
                                         _timestamp(osmium::Timestamp("2024-01-01T00:00:00Z")),
                                         _nodes({nodeId(c1, a->id()), nodeId(c2, b->id())}),
                                         _tag("highway", "motorway_link"), _tag("oneway", "no"));
            };
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column) {
                    const int c = static_cast<int>(copyOf(column, row));
                    if (column + 1 < columns && c + 1 < total)
                        join(c, east, c + 1, west);
                    if (c + columns < total)
                        join(c, north, c + columns, south);
                }
            writer(std::move(out));
        }
        writeCopies(osmium::item_type::relation);
        writer.close();
        std::printf("%d copies (%d x %d) of %lld nodes, ids up to %lld: %lld nodes\n", total, columns, rows,
                    perCopy, static_cast<long long>(nodeId(total - 1, 0) + perCopy * stride),
                    perCopy * total);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zwr-osm-tile: %s\n", e.what());
        return 1;
    }
    return 0;
}
