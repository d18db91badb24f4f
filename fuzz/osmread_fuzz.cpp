// Fuzzes the OpenStreetMap import's reading from memory, through to the
// network made of what was read: the input is an extract, XML when it starts
// with '<', PBF otherwise. Its last byte chooses the minor roads (bit 0) and a
// small node budget (bit 1, 2..65 nodes). Nothing is written.
//
// What was read must hold together: the node ids read ascending and each
// used by a way, the copies the driver's rules add (barriers, turn
// restrictions) after them with id 0, each copying a node read, a location
// on the globe for each, every index in range; a read or a network that
// fails must say why; the links of a network join its nodes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zwr-build/build.h"

using namespace zwr;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool onGlobe(build::GeoPoint p) {
    return std::isfinite(p.lat) && std::isfinite(p.lon) && std::fabs(p.lat) <= 90 && std::fabs(p.lon) <= 180;
}

void checkRoads(const build::OsmRoads& roads) {
    const size_t n = roads.ids.size();
    const size_t read = roads.readNodes;
    check(roads.where.size() == n && read <= n && roads.copied.size() == n - read);
    for (size_t i = 1; i < read; ++i)
        check(roads.ids[i - 1] < roads.ids[i]);
    for (size_t c = read; c < n; ++c) {
        const uint32_t of = roads.copied[c - read];
        check(roads.ids[c] == 0 && of < read);
        check(roads.where[c].lat == roads.where[of].lat && roads.where[c].lon == roads.where[of].lon);
    }
    check(roads.barrierNode.empty() || roads.barrierNode.size() == n);
    for (const build::GeoPoint& p : roads.where)
        check(onGlobe(p));
    std::vector<bool> used(n, false);
    for (const std::vector<build::OsmWay>* list : {&roads.ways, &roads.refused})
        for (const build::OsmWay& w : *list) {
            check(w.nodes.size() >= 2);
            check(w.rank >= 0 && w.rank <= 5);
            check(w.forward || w.backward);
            check(std::isfinite(w.ferrySeconds) && w.ferrySeconds >= 0);
            for (size_t i = 0; i < w.nodes.size(); ++i) {
                check(w.nodes[i] < n);
                check(i == 0 || w.nodes[i] != w.nodes[i - 1]);
                used[w.nodes[i]] = true;
            }
        }
    for (bool u : used)
        check(u);
    for (const auto& [index, name] : roads.junctionNames) {
        check(index < n);
        check(!name.empty() && name.size() <= 40);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* format = size > 0 && data[0] == '<' ? "osm" : "pbf";
    const uint8_t flags = size > 0 ? data[size - 1] : 0;
    build::OsmOptions options;
    options.minorRoads = (flags & 1) != 0;
    build::OsmRoads roads;
    std::vector<build::Place> places;
    std::string error;
    if (build::readOsm(reinterpret_cast<const char*>(data), size, format, "extract", options, &roads, &places,
                       &error) != 0) {
        check(!error.empty());
        return 0;
    }
    checkRoads(roads);
    std::vector<build::GeoNode> placeNodes;
    for (const build::Place& p : places) {
        check(onGlobe(p.at) && !p.name.empty());
        build::GeoNode g;
        g.at = p.at;
        g.name = p.name;
        g.extra = p.extra;
        g.place = true;
        placeNodes.push_back(std::move(g));
    }
    build::OsmNetworkOptions networkOptions;
    if (flags & 2)
        networkOptions.maxNodes = 2 + (flags >> 2);
    build::GeoNetwork network;
    build::OsmNetworkReport report;
    error.clear();
    if (build::makeOsmNetwork(roads, placeNodes, networkOptions, &network, &report, nullptr, &error) != 0) {
        check(!error.empty());
        return 0;
    }
    check(network.nodes.size() <= static_cast<size_t>(networkOptions.maxNodes));
    for (const build::GeoNode& g : network.nodes)
        check(onGlobe(g.at));
    for (const build::GeoRoad& r : network.roads) {
        check(r.a < network.nodes.size() && r.b < network.nodes.size());
        check(std::isfinite(r.metres) && r.metres >= 0);
        check(r.forward || r.backward);
    }
    return 0;
}
