// The route search: costs against a textbook Dijkstra, the route walk, the
// reuse of a search tree, the cost factors and the bucket queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "names/settings.h"
#include "network_fixture.h"

namespace zwr {

using namespace nettest;

namespace {

class SearchTest : public NetworkTest {
protected:
    // Loads the network written before and computes the factors.
    void load() {
        ASSERT_EQ(loadCore(), 0);
        updateCostFactors();
    }

    // Every settled label has the reference cost (modulo 16384), every node
    // that can reach the root is settled once the tree is complete, and from
    // every settled node other than the root the walk takes a link whose far
    // node is settled and lies exactly one step cost closer to the root. As
    // true costs fall along every walk, each walk ends at the root.
    void checkTree(NodeId root, const std::vector<uint64_t>& ref, bool complete) {
        uint32_t settled = 0;
        for (uint32_t n = 0; n < network.nodeCount; ++n) {
            uint16_t state = labelState(labels[n]);
            if (complete) {
                ASSERT_EQ(state == labelSettled, ref[n] != unreachable) << "node " << n;
            }
            if (state != labelSettled)
                continue;
            ++settled;
            ASSERT_NE(ref[n], unreachable) << "node " << n;
            ASSERT_EQ(labelCost(labels[n]), ref[n] % 16384) << "node " << n;
            LinkId k = nextRouteLink(static_cast<NodeId>(n));
            if (n == root) {
                ASSERT_EQ(k, noLink);
                continue;
            }
            ASSERT_NE(k, noLink) << "node " << n;
            ASSERT_GE(static_cast<uint32_t>(k), firstLink(n));
            ASSERT_LT(static_cast<uint32_t>(k), firstLink(n + 1));
            const LinkRecord& r = network.links[k];
            ASSERT_TRUE(r.forwardOpen);
            ASSERT_EQ(ref[r.farNode] + stepCost(k) + 1, ref[n]) << "node " << n;
        }
        EXPECT_GT(settled, 0u);
    }

    // Walks from `from` to the root; returns the summed step costs.
    uint64_t walkCost(NodeId from, NodeId root) {
        uint64_t total = 0;
        NodeId node = from;
        for (uint32_t steps = 0; steps <= network.nodeCount; ++steps) {
            LinkId k = nextRouteLink(node);
            if (k == noLink)
                break;
            total += stepCost(k) + 1;
            node = network.links[k].farNode;
        }
        EXPECT_EQ(node, root);
        return total;
    }

    // For several roots: grows trees start by start, then completes them,
    // always in agreement with the reference.
    void compareWithReference(uint32_t seed, int roots, int startsPerRoot) {
        std::mt19937 rng(seed);
        uint64_t longest = 0;
        for (int r = 0; r < roots; ++r) {
            NodeId root = static_cast<NodeId>(1 + rng() % (network.nodeCount - 1));
            std::vector<uint64_t> ref = referenceCosts(root);
            for (int s = 0; s < startsPerRoot; ++s) {
                NodeId from = static_cast<NodeId>(rng() % network.nodeCount);
                int result = findRoute(from, root);
                ASSERT_EQ(result == 0, ref[from] != unreachable) << "from " << from << " to " << root;
                if (result == 0) {
                    ASSERT_EQ(walkCost(from, root), ref[from]);
                    longest = std::max(longest, ref[from]);
                } else {
                    EXPECT_EQ(searchCurrent, noNode);
                }
                checkTree(root, ref, false);
            }
            ASSERT_EQ(findRoute(noNode, root), 0);
            EXPECT_EQ(searchCurrent, noNode);
            checkTree(root, ref, true);
            for (uint64_t c : ref) {
                if (c != unreachable)
                    longest = std::max(longest, c);
            }
        }
        // The trees reach costs that wrap the 14-bit labels.
        EXPECT_GT(longest, 16384u);
    }
};

}  // namespace

TEST_F(SearchTest, AgreesWithDijkstraOnRandomNetworks) {
    struct Case {
        uint32_t nodes, seed;
        uint16_t criterion;
    };
    const Case cases[] = {{1500, 11, 0}, {2500, 12, 1}, {4096, 13, 2}, {4097, 14, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nodes " << c.nodes << " seed " << c.seed);
        std::vector<WriterNode> nodes;
        std::vector<WriterRoad> roads;
        randomNetwork({c.nodes, c.seed}, &nodes, &roads);
        SettingsRecord settings = plainSettings();
        settings.routeCriterion = c.criterion;
        for (int k = 1; k < 16; ++k) {
            settings.speed[k] = static_cast<uint8_t>(60 + 3 * k);
            settings.weight[k] = static_cast<uint8_t>(80 + 2 * k);
        }
        writeNetwork(nodes, roads, 100, settings);
        load();
        ASSERT_EQ(firstLink(0), firstLink(1)) << "node 0 has no links";
        EXPECT_EQ(firstLink(0), 0u);
        compareWithReference(c.seed, 3, 4);
        loadNetworkData(0);
    }
}

TEST_F(SearchTest, AgreesWithDijkstraOnTheLargestNetwork) {
    std::vector<WriterNode> nodes;
    std::vector<WriterRoad> roads;
    randomNetwork({65535, 5}, &nodes, &roads);
    writeNetwork(nodes, roads);
    load();
    ASSERT_EQ(network.nodeCount, 65535);
    compareWithReference(5, 1, 3);
}

TEST_F(SearchTest, SameDestinationGrowsTheTreeAndMatchesAFreshSearch) {
    std::vector<WriterNode> nodes;
    std::vector<WriterRoad> roads;
    randomNetwork({900, 21, 0.0}, &nodes, &roads);
    writeNetwork(nodes, roads);
    load();
    const NodeId root = 450;
    std::vector<uint64_t> ref = referenceCosts(root);
    // A start close to the root and the one farthest from it.
    NodeId near = noNode, far = noNode;
    for (uint32_t n = 0; n < network.nodeCount; ++n) {
        if (ref[n] == unreachable || n == root)
            continue;
        if (near == noNode || ref[n] < ref[near])
            near = static_cast<NodeId>(n);
        if (far == noNode || ref[n] > ref[far])
            far = static_cast<NodeId>(n);
    }
    ASSERT_NE(far, noNode);
    auto settledCount = [] {
        uint32_t n = 0;
        for (uint32_t i = 0; i < network.nodeCount; ++i)
            n += labelState(labels[i]) == labelSettled;
        return n;
    };
    ASSERT_EQ(findRoute(near, root), 0);
    uint32_t afterNear = settledCount();
    EXPECT_LT(afterNear, 10u);
    ASSERT_EQ(findRoute(far, root), 0);
    uint32_t afterFar = settledCount();
    EXPECT_GT(afterFar, afterNear);
    std::vector<NodeLabel> grown(labels, labels + network.nodeCount);
    // A start that is settled already costs nothing.
    ASSERT_EQ(findRoute(near, root), 0);
    EXPECT_EQ(settledCount(), afterFar);
    // Another root discards the tree; a fresh search gives the same costs.
    ASSERT_EQ(findRoute(noNode, near), 0);
    ASSERT_EQ(findRoute(far, root), 0);
    EXPECT_EQ(settledCount(), afterFar);
    for (uint32_t n = 0; n < network.nodeCount; ++n) {
        if (labelState(grown[n]) == labelSettled) {
            ASSERT_EQ(labels[n], grown[n]) << n;
        }
    }
    EXPECT_EQ(walkCost(far, root), ref[far]);
}

// A small hand-made network:
//   0 (isolated, empty range at link 0)
//   1 = root; 2 and 3 reach 1; 4 reaches 1 only through the one-way 4 -> 3;
//   5 cannot reach 1 (one-way 1 -> 5).
class SmallSearchTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        std::vector<WriterNode> nodes;
        for (uint16_t i = 0; i < 6; ++i)
            nodes.push_back({0, i});
        std::vector<WriterRoad> roads = {
            {1, 2, 0, 10},              // step 11
            {2, 3, 0, 4},               // step 5
            {1, 3, 0, 15},              // step 16: ties with 1-2-3
            {4, 3, 0, 1, true, false},  // one-way 4 -> 3
            {1, 5, 0, 1, true, false},  // one-way 1 -> 5
        };
        writeNetwork(nodes, roads);
        load();
    }
};

TEST_F(SmallSearchTest, SameStartAndDestination) {
    EXPECT_EQ(findRoute(3, 3), 0);  // a new tree: the start is its root
    EXPECT_EQ(searchRoot, 3);
    EXPECT_EQ(nextRouteLink(3), noLink);
    EXPECT_EQ(findRoute(3, 3), 0);  // the root of the tree
    uint16_t minutes = 9, distance = 9;
    routeTotals(3, &minutes, &distance);
    EXPECT_EQ(minutes, 0);
    EXPECT_EQ(distance, 0);
    EXPECT_EQ(findRoute(2, 3), 0);  // the tree grows from its root
    EXPECT_EQ(labelCost(labels[2]), 5);
}

TEST_F(SmallSearchTest, OneWayLinksAndUnreachableStarts) {
    ASSERT_EQ(findRoute(4, 1), 0);
    EXPECT_EQ(labelCost(labels[4]), 2 + 16);
    // 1 cannot be left toward 4 against the one-way, and 5 cannot reach 1.
    EXPECT_EQ(findRoute(5, 1), -1);
    EXPECT_EQ(searchCurrent, noNode);
    EXPECT_EQ(labelState(labels[5]), labelUnreached);
    EXPECT_EQ(findRoute(5, 1), -1);  // answered from the complete tree
    EXPECT_EQ(findRoute(0, 1), -1);  // empty range at link 0
    EXPECT_EQ(nextRouteLink(0), noLink);
    EXPECT_EQ(findRoute(noNode, 1), 0);
    // Rooted at 4: 3 cannot drive to 4.
    EXPECT_EQ(findRoute(3, 4), -1);
    EXPECT_EQ(findRoute(noNode, 4), 0);
    EXPECT_EQ(labelState(labels[3]), labelUnreached);
    // Out-of-range nodes are refused.
    EXPECT_EQ(findRoute(2, 6), -1);
    EXPECT_EQ(findRoute(6, 2), -1);
}

TEST_F(SmallSearchTest, WalkTakesTheFirstFittingLinkAndRespectsDirections) {
    ASSERT_EQ(findRoute(noNode, 1), 0);
    // 3 reaches 1 directly (16) or over 2 (5 + 11); the record toward 2 is
    // stored first in 3's group and wins.
    EXPECT_EQ(labelCost(labels[3]), 16);
    LinkId k = nextRouteLink(3);
    ASSERT_NE(k, noLink);
    EXPECT_EQ(network.links[k].farNode, 2);
    EXPECT_EQ(written.roadOfLink[k], 1u);
    EXPECT_EQ(written.roadOfLink[k + 1], 2u);
    // From 4 only the one-way record toward 3 may be driven.
    k = nextRouteLink(4);
    ASSERT_NE(k, noLink);
    EXPECT_EQ(network.links[k].farNode, 3);
    EXPECT_TRUE(network.links[k].forwardOpen);
    // Rooted at 5, 1 reaches 5 over the one-way; the walk from 1 leaves by it.
    ASSERT_EQ(findRoute(1, 5), 0);
    k = nextRouteLink(1);
    ASSERT_NE(k, noLink);
    EXPECT_EQ(network.links[k].farNode, 5);
}

TEST_F(SearchTest, RouteTotalsTruncateMinutes) {
    std::vector<WriterNode> nodes = {{0, 0}, {0, 1}, {0, 2}};
    SettingsRecord settings = plainSettings();
    settings.speed[3] = 60;
    settings.speed[4] = 0;  // taken as 1 km/h
    writeNetwork(nodes, {{0, 1, 3, 15}, {1, 2, 4, 20}}, 100, settings);
    load();
    ASSERT_EQ(findRoute(0, 1), 0);
    uint16_t minutes = 0, distance = 0;
    routeTotals(0, &minutes, &distance);
    EXPECT_EQ(minutes, 1);  // 6 * 15 / 60 = 1.5
    EXPECT_EQ(distance, 15);
    routeTotals(0, nullptr, &distance);
    ASSERT_EQ(findRoute(0, 2), 0);
    routeTotals(0, &minutes, &distance);
    EXPECT_EQ(minutes, 121);  // 1.5 + 6 * 20 / 1
    EXPECT_EQ(distance, 35);
}

// Mend: a step of 2048 lands in the bucket being emptied. The far node must
// still be settled after a node queued at a lower cost that gives it a
// cheaper path.
TEST_F(SearchTest, StepOf2048DoesNotJumpTheQueue) {
    // Root 0, F = 1, G = 2. Class 1 (the only class-1 link, distance 1) costs
    // 2047 + 1; class 0 costs distance + 1.
    std::vector<WriterNode> nodes = {{0, 0}, {0, 1}, {0, 2}};
    SettingsRecord settings = plainSettings();
    settings.routeCriterion = 1;
    writeNetwork(nodes, {{0, 1, 1, 1}, {0, 2, 0, 10}, {2, 1, 0, 10}}, 100, settings);
    load();
    ASSERT_EQ(roadClassTable[1].costFactor, 65535);
    ASSERT_EQ(findRoute(1, 0), 0);
    EXPECT_EQ(labelCost(labels[1]), 22);
    LinkId k = nextRouteLink(1);
    ASSERT_NE(k, noLink);
    EXPECT_EQ(network.links[k].farNode, 2);
}

// Mend: at a current cost of exactly 14336 a node queued 2048 above it has a
// stored cost of 0; a cheaper offer from another node of cost 14336 must
// still replace it.
TEST_F(SearchTest, ImprovementAtTheWrapBoundary) {
    // Chain 0 (root) .. 13 with steps of 1024, then X = 14 and Y = 15 at
    // 14336, F = 16 at 14336 + 2048 over X and 14336 + 6 over Y.
    std::vector<WriterNode> nodes;
    for (uint16_t i = 0; i < 17; ++i)
        nodes.push_back({0, i});
    std::vector<WriterRoad> roads;
    for (uint32_t i = 0; i < 13; ++i)
        roads.push_back({i, i + 1, 0, 1023});
    roads.push_back({13, 15, 0, 1023});  // Y queued first, so X is settled first
    roads.push_back({13, 14, 0, 1023});
    roads.push_back({14, 16, 1, 1});
    roads.push_back({15, 16, 0, 5});
    SettingsRecord settings = plainSettings();
    settings.routeCriterion = 1;
    writeNetwork(nodes, roads, 100, settings);
    load();
    ASSERT_EQ(findRoute(16, 0), 0);
    EXPECT_EQ(labelCost(labels[14]), 14336);
    EXPECT_EQ(labelCost(labels[15]), 14336);
    EXPECT_EQ(labelCost(labels[16]), 14342);
    EXPECT_EQ(walkCost(16, 0), 14342u);
}

TEST_F(SearchTest, CostFactorsForEachCriterion) {
    // Class 1: longest link 100; class 2: longest 50; class 3: no links.
    std::vector<WriterNode> nodes = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    std::vector<WriterRoad> roads = {{0, 1, 1, 100}, {1, 2, 2, 50}, {2, 3, 2, 20}, {0, 3, 0, 7}};
    struct Case {
        uint16_t criterion;
        uint8_t speed1, weight1, speed2, weight2;
        uint16_t factor1, factor2;
    };
    const Case cases[] = {
        // time: f = 100 / w / s; M = max(100 * f1, 50 * f2)
        {0, 100, 100, 50, 100, 655, 1310},
        // distance: f = 100 / w
        {1, 100, 100, 50, 50, 655, 1310},
        // money with T 30, D 25: f = (T / s * 60 + D) * 100 / w
        {2, 60, 100, 60, 100, 655, 655},
        // a speed or weight of 0 is taken as 1: class 2 becomes the dearest
        {0, 100, 100, 50, 0, 6, 1310},
        // an unknown criterion keeps the factors of the file
        {3, 100, 100, 50, 100, 1111, 2222},
    };
    for (const Case& c : cases) {
        SettingsRecord s = plainSettings();
        s.routeCriterion = c.criterion;
        s.speed[1] = c.speed1;
        s.weight[1] = c.weight1;
        s.speed[2] = c.speed2;
        s.weight[2] = c.weight2;
        s.costFactor[0] = 77;
        s.costFactor[1] = 1111;
        s.costFactor[2] = 2222;
        writeNetwork(nodes, roads, 100, s);
        ASSERT_EQ(loadCore(), 0);
        searchRoot = 3;
        updateCostFactors();
        EXPECT_FALSE(costFactorsStale);
        EXPECT_EQ(searchRoot, noNode);
        EXPECT_EQ(roadClassTable[0].costFactor, 77) << c.criterion;
        EXPECT_EQ(roadClassTable[1].costFactor, c.factor1) << c.criterion;
        EXPECT_EQ(roadClassTable[2].costFactor, c.factor2) << c.criterion;
        if (c.criterion <= 2) {
            // The dearest link costs close to 2047, none more.
            uint32_t most = std::max(roadClassTable[1].costFactor * 100u, roadClassTable[2].costFactor * 50u);
            EXPECT_LE(most, 65535u);
            EXPECT_GE(most, 65535u - 100);
            // No links of class 3: its factor is capped to 16 bits.
            EXPECT_LE(roadClassTable[3].costFactor, 65535);
        }
        EXPECT_EQ(findRoute(3, 1), 0);
        loadNetworkData(0);
    }
}

TEST_F(SearchTest, NoLinksOfClasses1To15LeavesTheirFactorsAtZero) {
    std::vector<WriterNode> nodes = {{0, 0}, {0, 1}};
    SettingsRecord s = plainSettings();
    s.costFactor[5] = 999;
    writeNetwork(nodes, {{0, 1, 0, 9}}, 100, s);
    load();
    for (int c = 1; c < 16; ++c)
        EXPECT_EQ(roadClassTable[c].costFactor, 0) << c;
    ASSERT_EQ(findRoute(0, 1), 0);
    EXPECT_EQ(labelCost(labels[0]), 10);
}

TEST_F(SearchTest, QueueWithoutMemoryEndsTheSearch) {
    // A star: the root has 250 neighbours, more than two blocks of entries.
    std::vector<WriterNode> nodes;
    std::vector<WriterRoad> roads;
    for (uint16_t i = 0; i <= 250; ++i)
        nodes.push_back({0, i});
    for (uint32_t i = 1; i <= 250; ++i)
        roads.push_back({0, i, 0, static_cast<uint16_t>(i)});
    writeNetwork(nodes, roads);
    load();
    queueBlockLimit = 2;
    EXPECT_EQ(findRoute(250, 0), -1);
    EXPECT_EQ(searchRoot, noNode);
    queueBlockLimit = 0;
    ASSERT_EQ(findRoute(250, 0), 0);
    EXPECT_EQ(labelCost(labels[250]), 251);
    // The three blocks are reused by the next search.
    queueBlockLimit = 3;
    ASSERT_EQ(findRoute(noNode, 1), 0);
    EXPECT_EQ(labelCost(labels[250]), 2 + 251);
}

TEST_F(SearchTest, BucketQueueOrder) {
    writeNetwork({{0, 0}}, {});
    load();
    queueReset();
    EXPECT_EQ(queuePopMin(), noNode);
    // Same bucket: the last one in comes out first.
    ASSERT_EQ(queueInsert(7, 5), 0);
    ASSERT_EQ(queueInsert(8, 5), 0);
    ASSERT_EQ(queueInsert(9, 3), 0);
    ASSERT_EQ(queueInsert(10, 4000), 0);
    queueMove(7, 5, 2);
    EXPECT_EQ(queuePopMin(), 7);
    EXPECT_EQ(queuePopMin(), 9);
    EXPECT_EQ(queuePopMin(), 8);
    EXPECT_EQ(queuePopMin(), 10);
    // Costs wrap: from bucket 4000, cost 4096 + 10 is in bucket 10, after 4090.
    ASSERT_EQ(queueInsert(11, static_cast<uint16_t>(4096 + 10)), 0);
    ASSERT_EQ(queueInsert(12, 4090), 0);
    EXPECT_EQ(queuePopMin(), 12);
    EXPECT_EQ(queuePopMin(), 11);
    EXPECT_EQ(queuePopMin(), noNode);
    // Many entries come back in order, using several blocks.
    queueReset();
    for (uint16_t i = 0; i < 1000; ++i)
        ASSERT_EQ(queueInsert(i, static_cast<uint16_t>(10 + i * 2)), 0);
    for (uint16_t i = 0; i < 1000; ++i)
        ASSERT_EQ(queuePopMin(), i);
}

// Labels that go round in a circle (eight steps of 2048 make 16384) must not
// make the walk run forever, and the walk always stops at the root.
TEST_F(SearchTest, WalkEndsOnCircularLabels) {
    std::vector<WriterNode> nodes;
    std::vector<WriterRoad> roads;
    for (uint16_t i = 0; i < 9; ++i)
        nodes.push_back({0, i});
    for (uint32_t i = 0; i < 8; ++i)
        roads.push_back({i, (i + 1) % 8, 1, 1});
    SettingsRecord settings = plainSettings();
    settings.routeCriterion = 1;
    writeNetwork(nodes, roads, 100, settings);
    load();
    ASSERT_EQ(roadClassTable[1].costFactor, 65535);
    for (uint16_t i = 0; i < 8; ++i)
        labels[i] = static_cast<NodeLabel>(((i * 2048) % 16384) << 2 | labelSettled);
    searchRoot = 8;
    for (NodeId i = 0; i < 8; ++i) {
        LinkId k = nextRouteLink(i);
        ASSERT_NE(k, noLink);
        EXPECT_EQ(network.links[k].farNode, (i + 7) % 8);
    }
    uint16_t minutes = 0, distance = 0;
    routeTotals(7, &minutes, &distance);
    EXPECT_EQ(distance, 9);  // one link per node of the network, then the walk gives up
    searchRoot = 0;
    EXPECT_EQ(nextRouteLink(0), noLink);
    routeTotals(7, &minutes, &distance);
    EXPECT_EQ(distance, 7);
}

}  // namespace zwr
