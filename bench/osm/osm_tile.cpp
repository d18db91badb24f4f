// zwr-osm-tile: a large OpenStreetMap file for the import benchmark, made by
// tiling a small extract. The input is read once into memory; copies of it
// are laid side by side in a grid, each shifted by the extract's own width and
// height, with every id renumbered (copy c takes ids c * span + dense index),
// and neighbouring copies joined by two-way motorway links between the
// extract's easternmost and westernmost (and northernmost and southernmost)
// motorway or trunk nodes, so that the whole is one road network. Objects are
// written in the order the PBF readers expect: nodes, ways, relations, each by
// ascending id.
//
//   zwr-osm-tile INPUT OUTPUT.osm.pbf MIN_NODES
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zwr-osm-tile INPUT OUTPUT.osm.pbf MIN_NODES\n");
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
        std::unordered_map<osmium::object_id_type, bool> onMainRoad;
        for (const osmium::OSMObject& o : all.select<osmium::OSMObject>()) {
            if (o.type() == osmium::item_type::way) {
                const char* h = o.tags()["highway"];
                if (h && (!std::strcmp(h, "motorway") || !std::strcmp(h, "trunk")))
                    for (const osmium::NodeRef& r : static_cast<const osmium::Way&>(o).nodes())
                        onMainRoad[r.ref()] = true;
            }
        }
        for (const osmium::Node& n : all.select<osmium::Node>()) {
            nodes.index.emplace(n.id(), static_cast<osmium::object_id_type>(nodes.index.size() + 1));
            if (!n.location().valid())
                continue;
            box.extend(n.location());
            if (onMainRoad.count(n.id())) {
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
            std::fprintf(stderr, "zwr-osm-tile: %s has no motorway or trunk to join copies by\n",
                         input.c_str());
            return 1;
        }
        const long long perCopy = static_cast<long long>(nodes.index.size());
        const int copies = static_cast<int>((minNodes + perCopy - 1) / perCopy);
        const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(copies))));
        const int rows = (copies + columns - 1) / columns;
        const double width = box.top_right().lon() - box.bottom_left().lon();
        const double height = box.top_right().lat() - box.bottom_left().lat();
        if (box.bottom_left().lat() + rows * height > 89 || box.bottom_left().lon() + columns * width > 179) {
            std::fprintf(stderr, "zwr-osm-tile: %d x %d copies do not fit on the globe\n", columns, rows);
            return 1;
        }
        // Ids of copy c: c * span + dense index; the joining ways follow the
        // last copy's ways.
        const auto span = static_cast<osmium::object_id_type>(
            std::max({nodes.index.size(), ways.index.size(), relations.index.size()}) + 1);
        auto copyOf = [&](int column, int row) {
            return static_cast<osmium::object_id_type>(row * columns + column);
        };

        osmium::io::Header header;
        header.set("generator", "zwr-osm-tile");
        header.add_box(
            osmium::Box(box.bottom_left(), osmium::Location(box.bottom_left().lon() + columns * width,
                                                            box.bottom_left().lat() + rows * height)));
        osmium::io::Writer writer(output, header, osmium::io::overwrite::allow);
        const int total = columns * rows;
        auto writeCopies = [&](osmium::item_type type) {
            for (int c = 0; c < total; ++c) {
                const int column = c % columns, row = c / columns;
                const double dlon = column * width, dlat = row * height;
                const osmium::object_id_type base = copyOf(column, row) * span;
                osmium::memory::Buffer out(all.committed() + 1024, osmium::memory::Buffer::auto_grow::yes);
                for (const osmium::OSMObject& o : all.select<osmium::OSMObject>()) {
                    if (o.type() != type)
                        continue;
                    const size_t offset = out.committed();
                    out.add_item(o);
                    out.commit();
                    auto& copy = out.get<osmium::OSMObject>(offset);
                    if (type == osmium::item_type::node) {
                        auto& n = static_cast<osmium::Node&>(copy);
                        n.set_id(base + nodes.of(o.id()));
                        if (n.location().valid())
                            n.set_location(
                                osmium::Location(n.location().lon() + dlon, n.location().lat() + dlat));
                    } else if (type == osmium::item_type::way) {
                        auto& w = static_cast<osmium::Way&>(copy);
                        w.set_id(base + ways.of(o.id()));
                        for (osmium::NodeRef& r : w.nodes())
                            r.set_ref(base + nodes.of(r.ref()));
                    } else {
                        auto& rel = static_cast<osmium::Relation&>(copy);
                        rel.set_id(base + relations.of(o.id()));
                        for (osmium::RelationMember& m : rel.members()) {
                            const Dense& d = m.type() == osmium::item_type::node  ? nodes
                                             : m.type() == osmium::item_type::way ? ways
                                                                                  : relations;
                            const osmium::object_id_type id = d.of(m.ref());
                            // Members outside the extract keep an id no copy uses.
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
                osmium::builder::add_way(
                    out, _id(id++), _version(1), _timestamp(osmium::Timestamp("2024-01-01T00:00:00Z")),
                    _nodes({c1 * span + nodes.of(a->id()), c2 * span + nodes.of(b->id())}),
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
        std::printf("%d copies (%d x %d) of %lld nodes: %lld nodes\n", total, columns, rows, perCopy,
                    perCopy * total);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zwr-osm-tile: %s\n", e.what());
        return 1;
    }
    return 0;
}
