// Shared pieces of the network tests: a data directory of their own, files
// written with the network writer, a settings record, and a textbook Dijkstra
// over the loaded network to check the search against.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "network/network.h"
#include "network/search.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace nettest {

// A fresh directory below the test tree, unique per call.
std::string makeTempDir();
void removeDir(const std::string& dir);

// Writes "params.ra" (70 bytes) into dir.
void writeParams(const std::string& dir, const SettingsRecord& settings);

// Speeds 50, weights 100, time criterion, class 0 factor 32 (linkCost = distance).
SettingsRecord plainSettings();

// Points the data directory at dir.
void useDataDirectory(const std::string& dir);

// linkCost computed from the loaded records and the road-class table.
uint16_t stepCost(uint32_t link);

// Textbook Dijkstra with a binary heap toward root over the loaded network:
// the true cost of every node (UINT64_MAX when the root cannot be reached).
// Node d is reached from the root's side through a record of its neighbour's
// group that has backwardOpen set, as a driver goes from d to the neighbour.
std::vector<uint64_t> referenceCosts(NodeId root);

constexpr uint64_t unreachable = ~0ull;

// Random road-like network: nodes on a jittered grid, roads between grid
// neighbours and some diagonals, random classes and distances, some one-way,
// some nodes without any road. The first node has the lowest y and no road,
// so node 0 has an empty range that starts at link 0.
struct RandomNetworkOptions {
    uint32_t nodes = 1000;
    uint32_t seed = 1;
    double oneWayShare = 0.15;
    double isolatedShare = 0.02;
    uint16_t maxDistance = 1023;
};
void randomNetwork(const RandomNetworkOptions& options, std::vector<WriterNode>* nodes,
                   std::vector<WriterRoad>* roads);

// A test with its own data directory; loads nothing by itself and unloads
// everything at the end.
class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes network, scale and settings into the directory; asserts success.
    void writeNetwork(const std::vector<WriterNode>& nodes, const std::vector<WriterRoad>& roads,
                      uint16_t scale = 100, const SettingsRecord& settings = plainSettings());
    // Loads links, search state and nodes.
    int16_t loadCore() { return loadNetworkData(dataLinks | dataSearch | dataNodes); }
    std::string path(const char* name) const { return dir + "/" + name; }

    std::string dir;
    WrittenNetwork written;
};

}  // namespace nettest

}  // namespace zwr
