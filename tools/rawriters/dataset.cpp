// writeDataSet: turns a described network with its place and road names into
// every ".ra" file the planner reads.
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace {

// Sets the message only when the caller passed a place for one, and returns false so that each
// check can end in a single `return fail(...)`.
bool fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

// The name-list writer ends every name with '\n' and rejects names holding '\n' or NUL, so testing
// for both here reports the bad name before any file exists.
bool validName(const std::string& name) {
    return name.find('\n') == std::string::npos && name.find('\0') == std::string::npos;
}

// Checks what the file formats cannot hold before anything is written.
bool checkDataSet(const DataSet& data, std::string* error) {
    // Node ids are held as uint16_t in the place index, so at most 65535 nodes can be numbered.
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
            // The extra-names file stores each name in a 50-byte record padded with NUL, so 49
            // characters keep at least one NUL after the name.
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
        // The class picks one of the 16 per-class entries that the settings record holds (0 to
        // 15).
        if (r.roadClass > 15)
            return fail(error, which + ": road class above 15");
        if (r.distance > 1023)
            return fail(error, which + ": distance above 1023 hectometres");
        if (!validName(r.name))
            return fail(error, which + ": name holds a line feed or NUL");
    }
    return true;
}

// A name paired with its node's id as numbered by the network writer, not with the node's position
// in data.nodes.
struct NamedNode {
    std::string name;
    uint16_t node;
};

// Sorts by name in byte order; equal names keep their node order.
void sortNamed(std::vector<NamedNode>& v) {
    // Equal names are ordered by node id, so the order does not depend on the input's order.
    std::stable_sort(v.begin(), v.end(), [](const NamedNode& a, const NamedNode& b) {
        if (a.name != b.name)
            return a.name < b.name;
        return a.node < b.node;
    });
}

}  // namespace

// Validates everything first, then writes the network, place names, road names, settings and
// border in that order. It stops at the first failure and returns -1, and files written before
// that point are left on disk. `written` receives the numbering only when every file succeeded.
int writeDataSet(const std::string& dir, const DataSet& data, WrittenNetwork* written, std::string* error) {
    if (!checkDataSet(data, error))
        return -1;
    // An empty directory means the current directory.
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
    // The network writer gives each input node its id (nodeIdOf, indexed by input position) and
    // each link its input road (roadOfLink). Both mappings are needed below.
    if (writeNetworkFiles(base, nodes, roads, data.distanceScale, &net, error) != 0)
        return -1;
    // Guards the nodeIdOf[i] lookups below, which read one entry for every input node.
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

    // -1 marks a node without a main name. nodeOfOrdinal lists the place nodes and then the
    // extra-name nodes, so extra name k has ordinal places.size()+k. For example, with 3 places
    // and 2 extras, extra 1 has ordinal 4.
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
    // (Each name once, with the roads of it, then the names sorted: a road's
    // ordinal is that of its name, found once.)
    std::unordered_map<std::string_view, uint32_t> nameIndex;  // name -> its place in `unsorted`
    // The keys view the strings in data.roads, which outlive this call, so no name is copied until
    // roadNames is built.
    std::vector<std::string_view> unsorted;
    // UINT32_MAX marks a road without a name.
    std::vector<uint32_t> nameOfRoad(data.roads.size(), UINT32_MAX);
    for (uint32_t r = 0; r < data.roads.size(); ++r) {
        const std::string& name = data.roads[r].name;
        if (name.empty())
            continue;
        // Roads named "A12", "A1", "A12" give unsorted ["A12","A1"] and nameOfRoad [0,1,0].
        // Sorting gives byName [1,0] and ordinalOfName [1,0], so ordinalOfRoad becomes [1,0,1].
        const auto [it, added] = nameIndex.try_emplace(name, static_cast<uint32_t>(unsorted.size()));
        if (added)
            unsorted.push_back(name);
        nameOfRoad[r] = it->second;
    }
    std::vector<uint32_t> byName(unsorted.size());
    std::iota(byName.begin(), byName.end(), 0u);
    // The names are already unique, so there are no ties and a plain sort is enough.
    std::sort(byName.begin(), byName.end(),
              [&](uint32_t a, uint32_t b) { return unsorted[a] < unsorted[b]; });
    std::vector<std::string> roadNames;
    roadNames.reserve(byName.size());
    std::vector<int32_t> ordinalOfName(unsorted.size());
    for (uint32_t k : byName) {
        ordinalOfName[k] = static_cast<int32_t>(roadNames.size());
        roadNames.emplace_back(unsorted[k]);
    }
    std::vector<int32_t> ordinalOfRoad(data.roads.size(), -1);
    for (uint32_t r = 0; r < data.roads.size(); ++r)
        if (nameOfRoad[r] != UINT32_MAX)
            ordinalOfRoad[r] = ordinalOfName[nameOfRoad[r]];
    std::vector<int32_t> roadOrdinalOfLink;
    roadOrdinalOfLink.reserve(net.roadOfLink.size());
    // A link whose road index is outside the input gets -1, the same as an unnamed road.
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

    // The numbering is handed over only after the last file has been written.
    if (written)
        *written = std::move(net);
    return 0;
}

}  // namespace zwr
