// writeDataSet: turns a described network with its place and road names into
// every ".ra" file the planner reads.
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace {

bool fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

bool validName(const std::string& name) {
    return name.find('\n') == std::string::npos && name.find('\0') == std::string::npos;
}

// Checks what the file formats cannot hold before anything is written.
bool checkDataSet(const DataSet& data, std::string* error) {
    if (data.nodes.size() > 65535)
        return fail(error, "too many nodes: " + std::to_string(data.nodes.size()) + " (at most 65535)");
    if (data.distanceScale < 1 || data.distanceScale > 100)
        return fail(error,
                    "distance scale " + std::to_string(data.distanceScale) + " is not within 1 to 100");
    for (size_t i = 0; i < data.nodes.size(); ++i) {
        const DataSetNode& n = data.nodes[i];
        if (!validName(n.name))
            return fail(error, "node " + std::to_string(i) + ": name holds a line feed or NUL");
        for (const std::string& x : n.extraNames) {
            if (x.empty() || !validName(x))
                return fail(error, "node " + std::to_string(i) + ": empty or invalid extra name");
            if (x.size() > 49)
                return fail(error,
                            "node " + std::to_string(i) + ": extra name longer than 49 characters: " + x);
        }
    }
    for (size_t i = 0; i < data.roads.size(); ++i) {
        const DataSetRoad& r = data.roads[i];
        const std::string which = "road " + std::to_string(i);
        if (r.a >= data.nodes.size() || r.b >= data.nodes.size())
            return fail(error, which + ": end node out of range");
        if (r.roadClass > 15)
            return fail(error, which + ": road class above 15");
        if (r.distance > 1023)
            return fail(error, which + ": distance above 1023 hectometres");
        if (!validName(r.name))
            return fail(error, which + ": name holds a line feed or NUL");
    }
    return true;
}

struct NamedNode {
    std::string name;
    uint16_t node;
};

// Sorts by name in byte order; equal names keep their node order.
void sortNamed(std::vector<NamedNode>& v) {
    std::stable_sort(v.begin(), v.end(), [](const NamedNode& a, const NamedNode& b) {
        if (a.name != b.name)
            return a.name < b.name;
        return a.node < b.node;
    });
}

}  // namespace

int writeDataSet(const std::string& dir, const DataSet& data, WrittenNetwork* written, std::string* error) {
    if (!checkDataSet(data, error))
        return -1;
    const std::string base = dir.empty() ? std::string(".") : dir;
    auto path = [&](const char* name) {
        return base + "/" + name;
    };

    // The network: "zevdata.ra", "unicorn.ra", "minmax.ra".
    std::vector<WriterNode> nodes;
    nodes.reserve(data.nodes.size());
    for (const DataSetNode& n : data.nodes)
        nodes.push_back(WriterNode{n.x, n.y});
    std::vector<WriterRoad> roads;
    roads.reserve(data.roads.size());
    for (const DataSetRoad& r : data.roads) {
        WriterRoad w;
        w.a = r.a;
        w.b = r.b;
        w.roadClass = r.roadClass;
        w.distance = r.distance;
        w.forward = r.forward;
        w.backward = r.backward;
        roads.push_back(w);
    }
    WrittenNetwork net;
    if (writeNetworkFiles(base, nodes, roads, data.distanceScale, &net, error) != 0)
        return -1;
    if (net.nodeIdOf.size() != data.nodes.size()) {
        if (error)
            *error = "network writer returned an incomplete node numbering";
        return -1;
    }

    // Place names: one entry per named node, sorted; equal names stay apart.
    std::vector<NamedNode> places;
    std::vector<NamedNode> extras;
    for (size_t i = 0; i < data.nodes.size(); ++i) {
        const uint16_t id = net.nodeIdOf[i];
        if (!data.nodes[i].name.empty())
            places.push_back(NamedNode{data.nodes[i].name, id});
        for (const std::string& x : data.nodes[i].extraNames)
            extras.push_back(NamedNode{x, id});
    }
    sortNamed(places);
    sortNamed(extras);

    std::vector<int32_t> placeOrdinalOfNode(data.nodes.size(), -1);
    std::vector<uint16_t> nodeOfOrdinal;
    nodeOfOrdinal.reserve(places.size() + extras.size());
    std::vector<std::string> placeNames;
    placeNames.reserve(places.size());
    for (size_t j = 0; j < places.size(); ++j) {
        placeOrdinalOfNode[places[j].node] = static_cast<int32_t>(j);
        nodeOfOrdinal.push_back(places[j].node);
        placeNames.push_back(places[j].name);
    }
    std::vector<std::string> extraNames;
    extraNames.reserve(extras.size());
    for (const NamedNode& x : extras) {
        nodeOfOrdinal.push_back(x.node);
        extraNames.push_back(x.name);
    }
    if (writeNameListFile(path(dataformat::placeNameFile), placeNames, NameListWriterOptions{}, error) != 0)
        return -1;
    if (writePlaceIndexFile(path(dataformat::placeIndexFile), placeOrdinalOfNode, nodeOfOrdinal, error) != 0)
        return -1;
    if (writeExtraNamesFile(path(dataformat::extraNameFile), extraNames, error) != 0)
        return -1;

    // Road names: the sorted unique names, and every link record's ordinal.
    // (The named roads sorted by name, so that each road's ordinal is found
    // once: a name is compared only while sorting.)
    std::vector<uint32_t> named;
    for (uint32_t r = 0; r < data.roads.size(); ++r)
        if (!data.roads[r].name.empty())
            named.push_back(r);
    std::sort(named.begin(), named.end(),
              [&](uint32_t a, uint32_t b) { return data.roads[a].name < data.roads[b].name; });
    std::vector<std::string> roadNames;
    std::vector<int32_t> ordinalOfRoad(data.roads.size(), -1);
    for (uint32_t r : named) {
        if (roadNames.empty() || roadNames.back() != data.roads[r].name)
            roadNames.push_back(data.roads[r].name);
        ordinalOfRoad[r] = static_cast<int32_t>(roadNames.size() - 1);
    }
    std::vector<int32_t> roadOrdinalOfLink;
    roadOrdinalOfLink.reserve(net.roadOfLink.size());
    for (uint32_t road : net.roadOfLink)
        roadOrdinalOfLink.push_back(road < data.roads.size() ? ordinalOfRoad[road] : -1);
    if (writeNameListFile(path(dataformat::roadNameFile), roadNames, NameListWriterOptions{}, error) != 0)
        return -1;
    if (writeRoadIndexFile(path(dataformat::roadIndexFile), roadOrdinalOfLink, error) != 0)
        return -1;

    if (writeSettingsFile(path(dataformat::settingsFile), data.settings, error) != 0)
        return -1;
    if (writeBorderFile(path(dataformat::borderFile), data.border, error) != 0)
        return -1;

    if (written)
        *written = std::move(net);
    return 0;
}

}  // namespace zwr
