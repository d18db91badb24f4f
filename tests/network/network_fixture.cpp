/*
 * Provides each network test with its own temporary data directory, plus helpers that write
 * network and settings files there, a reference route cost, and random test networks. SetUp
 * creates the directory and points the program's data directory at it, and TearDown unloads every
 * part before deleting it. writeNetwork writes the network files and then "params.ra" from a
 * SettingsRecord. referenceCosts runs Dijkstra over the loaded records, charging each link
 * stepCost plus one.
 */
#include "format/byteorder.h"
#include "network_fixture.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <queue>
#include <random>

#include "names/nameindex.h"
#include "names/settings.h"

namespace zwr {

namespace nettest {

std::string makeTempDir() {
    std::string pattern = std::string(ZWR_TEST_TMP) + "/network-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, zero-terminated copy
    // of the pattern. On failure the test is marked failed and an empty path is returned.
    char* made = mkdtemp(buffer.data());
    EXPECT_NE(made, nullptr);
    return made ? std::string(made) : std::string();
}

void removeDir(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void writeParams(const std::string& dir, const SettingsRecord& s) {
    std::vector<uint8_t> bytes;
    auto put16 = [&](uint16_t v) {
        byteorder::appendU16(bytes, v);
    };
    // Each of the 16 classes takes 4 bytes: speed, weight and 16-bit cost factor. The three 16-bit
    // rates follow, 70 bytes in all.
    for (int c = 0; c < 16; ++c) {
        bytes.push_back(s.speed[c]);
        bytes.push_back(s.weight[c]);
        put16(s.costFactor[c]);
    }
    put16(s.timeRate);
    put16(s.distanceRate);
    put16(s.routeCriterion);
    std::FILE* f = std::fopen((dir + "/params.ra").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

SettingsRecord plainSettings() {
    SettingsRecord s{};
    for (int c = 0; c < 16; ++c) {
        s.speed[c] = 50;
        s.weight[c] = 100;
        s.costFactor[c] = 0;
    }
    // With factor 32, stepCost is 32 * d >> 5 = d. Even d 1023 gives 32736, which stays below
    // 65536, so the result is exactly the distance.
    s.costFactor[0] = 32;
    s.timeRate = 30;
    s.distanceRate = 25;
    s.routeCriterion = 0;
    return s;
}

void useDataDirectory(const std::string& dir) {
    // snprintf cuts a longer path to dataPathSize and always ends it with a zero.
    std::snprintf(dataDirectory, dataPathSize, "%s", dir.c_str());
}

uint16_t stepCost(uint32_t link) {
    const LinkRecord& r = network.links[link];
    uint32_t product = static_cast<uint32_t>(roadClassTable[r.roadClass].costFactor) * r.distance;
    // Only the low 16 bits of the product are kept before the shift. For example, factor 655 and
    // distance 100 give 65500 >> 5 = 2046.
    return static_cast<uint16_t>((product & 0xFFFF) >> 5);
}

std::vector<uint64_t> referenceCosts(NodeId root) {
    std::vector<uint64_t> cost(network.nodeCount, unreachable);
    using Item = std::pair<uint64_t, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    cost[root] = 0;
    heap.push({0, root});
    while (!heap.empty()) {
        auto [c, d] = heap.top();
        heap.pop();
        // Entries whose cost has since been lowered are skipped, so each node is expanded once at
        // its final cost.
        if (c != cost[d])
            continue;
        for (uint32_t k = firstLink(d); k < firstLink(d + 1); ++k) {
            const LinkRecord& r = network.links[k];
            if (!r.backwardOpen)
                continue;
            // The extra 1 per link makes even a zero stepCost add to the path cost.
            uint64_t n = c + stepCost(k) + 1;
            if (n < cost[r.farNode]) {
                cost[r.farNode] = n;
                heap.push({n, r.farNode});
            }
        }
    }
    return cost;
}

void randomNetwork(const RandomNetworkOptions& o, std::vector<WriterNode>* nodes,
                   std::vector<WriterRoad>* roads) {
    std::mt19937 rng(o.seed);
    auto chance = [&](double p) {
        return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p;
    };
    nodes->clear();
    roads->clear();
    uint32_t n = o.nodes;
    // side is the smallest value whose square reaches n. For 1000 nodes it is 32, giving 32
    // columns.
    uint32_t side = 1;
    while (side * side < n)
        ++side;
    // Node 0 lies below every other node and has no road.
    nodes->push_back({0, 0});
    std::vector<bool> isolated(n, false);
    isolated[0] = true;
    for (uint32_t i = 1; i < n; ++i) {
        uint32_t gx = i % side, gy = i / side;
        uint16_t x = static_cast<uint16_t>(gx * 16 + rng() % 8);
        // Cells are 16 apart with jitter below 8, so nodes never leave their cell. y starts at 1,
        // which keeps node 0 alone at the lowest y.
        uint16_t y = static_cast<uint16_t>(1 + gy * 16 + rng() % 8);
        nodes->push_back({x, y});
        isolated[i] = chance(o.isolatedShare);
    }
    auto road = [&](uint32_t a, uint32_t b) {
        // Roads past the last node or touching an isolated node are dropped, so isolated nodes
        // never get a road.
        if (a >= n || b >= n || isolated[a] || isolated[b])
            return;
        WriterRoad r;
        r.a = a;
        r.b = b;
        r.roadClass = static_cast<uint8_t>(rng() % 16);
        r.distance = static_cast<uint16_t>(1 + rng() % o.maxDistance);
        // A one-way road is open in exactly one randomly chosen direction.
        if (chance(o.oneWayShare)) {
            bool forward = chance(0.5);
            r.forward = forward;
            r.backward = !forward;
        }
        roads->push_back(r);
    };
    for (uint32_t i = 1; i < n; ++i) {
        // The right neighbour is skipped for the last node of a row, where i + 1 would start the
        // next row.
        if ((i + 1) % side != 0 && chance(0.85))
            road(i, i + 1);
        if (chance(0.85))
            road(i, i + side);
        if (chance(0.1))
            road(i, i + side + 1);
    }
}

void NetworkTest::SetUp() {
    dir = makeTempDir();
    useDataDirectory(dir);
}

void NetworkTest::TearDown() {
    loadNetworkData(0);
    // Unloading and resetting the queue limit keeps one test's loaded state from reaching the next
    // one.
    queueBlockLimit = 0;
    removeDir(dir);
}

void NetworkTest::writeNetwork(const std::vector<WriterNode>& nodes, const std::vector<WriterRoad>& roads,
                               uint16_t scale, const SettingsRecord& settings) {
    std::string error;
    // The params file is written only after the network files were written successfully, since the
    // ASSERT returns from this helper on failure.
    ASSERT_EQ(writeNetworkFiles(dir, nodes, roads, scale, &written, &error), 0) << error;
    writeParams(dir, settings);
}

}  // namespace nettest

}  // namespace zwr
