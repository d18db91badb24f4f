// Writer of the network files "zevdata.ra", "unicorn.ra" and "minmax.ra".
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    byteorder::appendU16(out, v);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    byteorder::appendU32(out, v);
}

int writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error)
            *error = "cannot create " + path;
        return -1;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        if (error)
            *error = "cannot write " + path;
        return -1;
    }
    return 0;
}

bool fail(std::string* error, const std::string& message) {
    if (error)
        *error = message;
    return false;
}

// The link word: class in bits 0-3, distance in 4-13, forward 14, backward 15.
uint16_t linkWord(uint8_t roadClass, uint16_t distance, bool forward, bool backward) {
    return static_cast<uint16_t>((roadClass & 0x0F) | ((distance & 0x3FF) << 4) | (forward ? 0x4000 : 0) |
                                 (backward ? 0x8000 : 0));
}

// Whether every road's ends are nodes (and not the same), its distance and
// class within the file's bits; false with a message where one is not.
bool checkRoads(size_t n, const std::vector<WriterRoad>& roads, std::string* error) {
    for (size_t r = 0; r < roads.size(); ++r) {
        const WriterRoad& road = roads[r];
        if (road.a < n && road.b < n && road.a != road.b && road.distance <= 1023 && road.roadClass <= 15)
            continue;
        const std::string where = "road " + std::to_string(r) + ": ";
        if (road.a >= n || road.b >= n)
            return fail(error, where + "end node out of range");
        if (road.a == road.b)
            return fail(error, where + "both ends are the same node");
        if (road.distance > 1023)
            return fail(error, where + "distance above 1023 hectometres");
        return fail(error, where + "road class above 15");
    }
    return true;
}

// The nodes in file order: ascending y; ties by x, then by input order (one
// key of the three, y in the highest bits).
std::vector<uint32_t> fileOrder(const std::vector<WriterNode>& nodes) {
    std::vector<uint64_t> keys(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        keys[i] = uint64_t{nodes[i].y} << 48 | uint64_t{nodes[i].x} << 32 | i;
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> order(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        order[i] = static_cast<uint32_t>(keys[i] & 0xFFFFFFFFu);
    return order;
}

// The link records, node by node in file order (those of node id from
// first[id] to first[id + 1]): every road in the group of each of its ends,
// in road order, as seen from that end.
struct LinkRecords {
    std::vector<uint16_t> words, farNodes;
    std::vector<uint32_t> roadOfLink;
    std::vector<uint32_t> first;
};

LinkRecords linkRecords(const std::vector<WriterRoad>& roads, const std::vector<uint16_t>& idOf) {
    const size_t n = idOf.size();
    // The roads of each node one after another (those of node id from
    // groupStart[id] to groupStart[id + 1]).
    std::vector<size_t> groupStart(n + 1, 0);
    for (const WriterRoad& road : roads) {
        ++groupStart[idOf[road.a] + 1];
        ++groupStart[idOf[road.b] + 1];
    }
    for (size_t id = 0; id < n; ++id)
        groupStart[id + 1] += groupStart[id];
    std::vector<uint32_t> grouped(groupStart[n]);
    {
        std::vector<size_t> next(groupStart.begin(), groupStart.end() - 1);
        for (size_t r = 0; r < roads.size(); ++r) {
            grouped[next[idOf[roads[r].a]]++] = static_cast<uint32_t>(r);
            grouped[next[idOf[roads[r].b]]++] = static_cast<uint32_t>(r);
        }
    }
    LinkRecords links;
    links.first.assign(n + 1, 0);
    links.words.reserve(grouped.size());
    links.farNodes.reserve(grouped.size());
    links.roadOfLink.reserve(grouped.size());
    for (size_t id = 0; id < n; ++id) {
        links.first[id] = static_cast<uint32_t>(links.words.size());
        for (size_t k = groupStart[id]; k < groupStart[id + 1]; ++k) {
            const uint32_t r = grouped[k];
            const WriterRoad& road = roads[r];
            const bool ownerIsA = idOf[road.a] == id;
            const bool forward = ownerIsA ? road.forward : road.backward;
            const bool backward = ownerIsA ? road.backward : road.forward;
            links.words.push_back(linkWord(road.roadClass, road.distance, forward, backward));
            links.farNodes.push_back(ownerIsA ? idOf[road.b] : idOf[road.a]);
            links.roadOfLink.push_back(r);
        }
    }
    links.first[n] = static_cast<uint32_t>(links.words.size());
    return links;
}

}  // namespace

int writeNetworkFiles(const std::string& dir, const std::vector<WriterNode>& nodes,
                      const std::vector<WriterRoad>& roads, uint16_t distanceScale, WrittenNetwork* written,
                      std::string* error) {
    const size_t n = nodes.size();
    if (n > 65535) {
        fail(error, "more than 65535 nodes");
        return -1;
    }
    if (!checkRoads(n, roads, error))
        return -1;
    const std::vector<uint32_t> order = fileOrder(nodes);
    std::vector<uint16_t> idOf(n);
    for (size_t i = 0; i < n; ++i)
        idOf[order[i]] = static_cast<uint16_t>(i);
    LinkRecords links = linkRecords(roads, idOf);
    const uint64_t linkTotal = links.words.size();
    if (linkTotal > 0xFFFFFFFFull) {
        fail(error, "too many link records");
        return -1;
    }
    const std::vector<uint32_t>& first = links.first;

    // First-link index: one 32-bit base per 4096 nodes, 16-bit offsets from it.
    // The loader restores the end of the last range from the link count, so
    // that offset has to fit as well.
    const size_t baseCount = (n >> 12) + 1;
    std::vector<uint32_t> base(baseCount);
    for (size_t b = 0; b < baseCount; ++b) {
        base[b] = first[std::min(b << 12, n)];
    }
    std::vector<uint16_t> low(n);
    for (size_t id = 0; id <= n; ++id) {
        uint32_t offset = first[id] - base[id >> 12];
        if (offset > 0xFFFF) {
            fail(error, "links of the node block " + std::to_string(id >> 12) + " do not fit 16-bit offsets");
            return -1;
        }
        if (id < n)
            low[id] = static_cast<uint16_t>(offset);
    }

    std::vector<uint8_t> bytes;
    bytes.reserve(6 + 6 * n + 4 * linkTotal + 4 * baseCount);
    put16(bytes, static_cast<uint16_t>(n));
    put32(bytes, static_cast<uint32_t>(linkTotal));
    for (size_t i = 0; i < n; ++i) {
        put16(bytes, nodes[order[i]].y);
        put16(bytes, nodes[order[i]].x);
    }
    for (size_t k = 0; k < linkTotal; ++k) {
        put16(bytes, links.farNodes[k]);
        put16(bytes, links.words[k]);
    }
    for (size_t i = 0; i < n; ++i)
        put16(bytes, low[i]);
    for (size_t b = 0; b < baseCount; ++b)
        put32(bytes, base[b]);
    if (writeBytes(dir + "/" + dataformat::networkFile, bytes, error) != 0)
        return -1;

    // The scale is written as given, so that tests can also write unusable ones.
    std::vector<uint8_t> scale;
    put16(scale, distanceScale);
    if (writeBytes(dir + "/" + dataformat::scaleFile, scale, error) != 0)
        return -1;

    uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i == 0 || nodes[i].x < xMin)
            xMin = nodes[i].x;
        if (i == 0 || nodes[i].y < yMin)
            yMin = nodes[i].y;
        if (i == 0 || nodes[i].x > xMax)
            xMax = nodes[i].x;
        if (i == 0 || nodes[i].y > yMax)
            yMax = nodes[i].y;
    }
    std::vector<uint8_t> extent;
    put16(extent, xMin);
    put16(extent, yMin);
    put16(extent, xMax);
    put16(extent, yMax);
    if (writeBytes(dir + "/" + dataformat::extentFile, extent, error) != 0)
        return -1;

    if (written) {
        written->nodeIdOf = std::move(idOf);
        written->roadOfLink = std::move(links.roadOfLink);
    }
    return 0;
}

}  // namespace zwr
