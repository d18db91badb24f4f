// The network model and its loader: file layout, first-link index, distance
// scale, load masks, and damaged files that must not load.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "format/byteorder.h"
#include "names/nameindex.h"
#include "names/settings.h"
#include "network_fixture.h"

namespace zwr {

using namespace nettest;

namespace {

// Reads a whole file as bytes. A file that cannot be opened gives an empty vector, because the
// failed stream yields no characters.
std::vector<uint8_t> readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates before writing, so each damaged copy fully replaces the file left by the previous
// case.
void writeAll(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    // Calling at() on the last byte to be written makes a write past the end of the vector throw
    // instead of landing outside it. The pointer then steps back to the first byte of the field.
    byteorder::putU16(&b.at(at + 1) - 1, v);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Same guard as put16, applied to a 4-byte field.
    byteorder::putU32(&b.at(at + 3) - 3, v);
}

// Three nodes in a line, 0 - 1 - 2, given out of y order.
std::vector<WriterNode> lineNodes() {
    // Entries are {x, y}. Sorted by y, the loaded ids become input 1 (y 10), input 2 (y 20) and
    // input 0 (y 30).
    return {{10, 30}, {20, 10}, {30, 20}};
}

}  // namespace

// The cases pin the link word layout: bits 0-3 hold the road class (0x000F gives 15), bits 4-13
// the distance (0x3FF0 gives 1023), bit 14 forward and bit 15 backward. The last case combines
// class 7, distance 513 and backward.
TEST(LinkRecordLayout, BitsOfTheLinkWordMatchTheFile) {
    struct Case {
        uint16_t word;
        unsigned roadClass, distance, forward, backward;
    };
    const Case cases[] = {
        {0x000F, 15, 0, 0, 0},
        {0x3FF0, 0, 1023, 0, 0},
        {0x4000, 0, 0, 1, 0},
        {0x8000, 0, 0, 0, 1},
        {static_cast<uint16_t>(7 | (513 << 4) | 0x8000), 7, 513, 0, 1},
    };
    for (const Case& c : cases) {
        // The first two bytes form the far node and the next two the link word, written with the
        // file's own byte order.
        uint8_t bytes[4] = {0x34, 0x12};
        byteorder::putU16(bytes + 2, c.word);
        LinkRecord r;
        // Copying the four file bytes straight into a LinkRecord checks that the in-memory record
        // has the same layout as the file.
        std::memcpy(&r, bytes, 4);
        EXPECT_EQ(r.farNode, 0x1234);
        EXPECT_EQ(r.roadClass, c.roadClass) << std::hex << c.word;
        EXPECT_EQ(r.distance, c.distance) << std::hex << c.word;
        EXPECT_EQ(r.forwardOpen, c.forward) << std::hex << c.word;
        EXPECT_EQ(r.backwardOpen, c.backward) << std::hex << c.word;
    }
}

class LoaderTest : public NetworkTest {};

TEST_F(LoaderTest, LoadsWhatTheWriterWrote) {
    // Road fields are end a, end b, class, distance and then optional forward and backward flags.
    // The second road is open only from input 1 to input 2.
    std::vector<WriterRoad> roads = {{0, 1, 3, 40}, {1, 2, 5, 70, true, false}};
    writeNetwork(lineNodes(), roads);
    ASSERT_EQ(loadCore(), 0);
    // After loadCore, mask 7 counts as loaded and mask 8 names a part that is not.
    EXPECT_EQ(checkLoaded(7), 0);
    EXPECT_EQ(checkLoaded(8), -1);
    ASSERT_EQ(network.nodeCount, 3);
    // Each road gives two records, one in the group of each end node, so two roads make four
    // links.
    ASSERT_EQ(network.linkCount, 4u);
    // Nodes in ascending y: input 1 (y 10), input 2 (y 20), input 0 (y 30).
    EXPECT_EQ(written.nodeIdOf, (std::vector<uint16_t>{2, 0, 1}));
    EXPECT_EQ(network.nodes[0].y, 10);
    EXPECT_EQ(network.nodes[0].x, 20);
    EXPECT_EQ(network.nodes[2].y, 30);
    EXPECT_EQ(network.extent.xMin, 10);
    EXPECT_EQ(network.extent.yMin, 10);
    EXPECT_EQ(network.extent.xMax, 30);
    EXPECT_EQ(network.extent.yMax, 30);
    // Node 0 (input 1) owns both roads, nodes 1 and 2 one each.
    EXPECT_EQ(firstLink(0), 0u);
    EXPECT_EQ(firstLink(1), 2u);
    EXPECT_EQ(firstLink(2), 3u);
    EXPECT_EQ(firstLink(3), 4u);
    // roadOfLink maps each record back to its input road. Node 0's group holds road 0 and then
    // road 1, node 1 holds road 1, and node 2 holds road 0.
    EXPECT_EQ(written.roadOfLink, (std::vector<uint32_t>{0, 1, 1, 0}));
    // The one-way road 1 -> 2 (ids 0 -> 1): in 0's group forward only, in 1's group backward only.
    EXPECT_EQ(network.links[1].farNode, 1);
    EXPECT_EQ(network.links[1].forwardOpen, 1);
    EXPECT_EQ(network.links[1].backwardOpen, 0);
    EXPECT_EQ(network.links[2].farNode, 0);
    EXPECT_EQ(network.links[2].forwardOpen, 0);
    EXPECT_EQ(network.links[2].backwardOpen, 1);
    EXPECT_EQ(network.links[2].roadClass, 5);
    EXPECT_EQ(network.links[2].distance, 70);
    // linksSymmetric gives 0 here because the one-way road makes records open in only one
    // direction.
    EXPECT_EQ(linksSymmetric(), 0);
}

TEST_F(LoaderTest, DistanceScaleDividesByHundredOverP) {
    struct Case {
        uint16_t scale;
        uint16_t in, out;
    };
    // The loaded distance is in / (100 / P) in integer steps, raised to at least 1. For P 34 the
    // divisor is 100 / 34 = 2, so 25 becomes 12. For P 10, 7 / 10 = 0 is raised to 1, and for P 1,
    // 1023 / 100 gives 10.
    const Case cases[] = {{100, 7, 7},  {100, 1023, 1023}, {10, 7, 1},   {10, 25, 2},
                          {34, 25, 12}, {50, 0, 1},        {1, 1023, 10}};
    for (const Case& c : cases) {
        writeNetwork(lineNodes(), {{0, 1, 2, c.in}}, c.scale);
        ASSERT_EQ(loadNetworkData(dataLinks), 0) << c.scale;
        EXPECT_EQ(network.links[0].distance, c.out) << "P " << c.scale << " d " << c.in;
        EXPECT_EQ(network.links[0].roadClass, 2);
        EXPECT_EQ(network.links[0].forwardOpen, 1);
        // Unloads between cases. Otherwise the next call would find the links already loaded and
        // keep them instead of reading the new file.
        loadNetworkData(0);
    }
}

TEST_F(LoaderTest, ScaleWithoutDivisorRefusesTheNetwork) {
    // Scale 0 makes 100 / P divide by zero, and 101 or 65535 make 100 / P zero. With no usable
    // divisor the whole links part is refused and every link array stays null.
    for (uint16_t scale : {0, 101, 65535}) {
        writeNetwork(lineNodes(), {{0, 1, 2, 10}}, scale);
        EXPECT_EQ(loadNetworkData(dataLinks), -1) << scale;
        EXPECT_EQ(checkLoaded(dataLinks), -1);
        EXPECT_EQ(network.links, nullptr);
        EXPECT_EQ(network.firstLinkLow, nullptr);
        EXPECT_EQ(network.firstLinkBase, nullptr);
    }
    // Both a missing "unicorn.ra" and one holding a single byte make the links part fail.
    std::filesystem::remove(path("unicorn.ra"));
    EXPECT_EQ(loadNetworkData(dataLinks), -1);
    writeAll(path("unicorn.ra"), {100});  // one byte: short read
    EXPECT_EQ(loadNetworkData(dataLinks), -1);
}

TEST_F(LoaderTest, BlockOf4096NodesUsesTwoBasesAndTheSentinel) {
    std::vector<WriterNode> nodes;
    std::vector<WriterRoad> roads;
    // y equals i, so the nodes keep their input order as ids, while x only cycles through 0..63.
    for (uint32_t i = 0; i < 4096; ++i)
        nodes.push_back({static_cast<uint16_t>(i % 64), static_cast<uint16_t>(i)});
    for (uint32_t i = 0; i + 1 < 4096; ++i)
        roads.push_back({i, i + 1, 1, 5});
    writeNetwork(nodes, roads);
    ASSERT_EQ(loadCore(), 0);
    EXPECT_EQ(network.nodeCount, 4096);
    EXPECT_EQ(network.linkCount, 2u * 4095);
    // The sentinel index 4096 falls into a second block of 4096 nodes, so firstLinkBase[1] has to
    // hold the link count for firstLink(4096) to end the last range.
    EXPECT_EQ(network.firstLinkBase[1], network.linkCount);
    EXPECT_EQ(firstLink(4096), network.linkCount);
    EXPECT_EQ(firstLink(4095), network.linkCount - 1);
    // The file is a 6-byte header, 6 bytes per node (position and 16-bit low offset), 4 bytes per
    // link record, and two 4-byte bases.
    EXPECT_EQ(std::filesystem::file_size(path("zevdata.ra")), 6u + 6 * 4096 + 4 * network.linkCount + 8);
}

TEST_F(LoaderTest, LinksSymmetricReportsOneWayRecords) {
    struct Case {
        bool forward, backward;
        int16_t expected;
    };
    // Road 0 stays two-way. Road 1 open both ways, or closed both ways, leaves every record
    // symmetric (-1). Opening road 1 in exactly one direction gives 0.
    const Case cases[] = {{true, true, -1}, {false, false, -1}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        writeNetwork(lineNodes(), {{0, 1, 1, 5}, {1, 2, 1, 5, c.forward, c.backward}});
        ASSERT_EQ(loadNetworkData(dataLinks), 0);
        EXPECT_EQ(linksSymmetric(), c.expected) << c.forward << c.backward;
        loadNetworkData(0);
    }
    writeNetwork(lineNodes(), {});
    // A network with no roads loads, and with no records at all it reports symmetric.
    ASSERT_EQ(loadNetworkData(dataLinks), 0);
    EXPECT_EQ(network.linkCount, 0u);
    EXPECT_EQ(linksSymmetric(), -1);
}

TEST_F(LoaderTest, MasksLoadAndUnloadTheirParts) {
    writeNetwork(lineNodes(), {{0, 1, 1, 5}});
    // loadNetworkData returns the mask that was loaded before the call: 0 the first time, then the
    // previous mask.
    EXPECT_EQ(loadNetworkData(dataLinks | dataNodes), 0);
    EXPECT_EQ(loadNetworkData(dataLinks | dataNodes), dataLinks | dataNodes);
    // The new mask replaces the old one. Nodes not named in it are unloaded, and search, named
    // newly, is loaded next to the links that were kept.
    EXPECT_EQ(loadNetworkData(dataLinks | dataSearch), dataLinks | dataNodes);
    EXPECT_EQ(network.loadedParts, dataLinks | dataSearch);
    EXPECT_EQ(network.nodes, nullptr);
    EXPECT_NE(labels, nullptr);
    EXPECT_NE(roadClassTable, nullptr);
    // The extent stays after its nodes are unloaded.
    EXPECT_EQ(network.extent.xMax, 30);
    // Mask 0 unloads every part, frees the search tables, and again returns what was loaded
    // before.
    EXPECT_EQ(loadNetworkData(0), dataLinks | dataSearch);
    EXPECT_EQ(network.loadedParts, 0);
    EXPECT_EQ(labels, nullptr);
    EXPECT_EQ(roadClassTable, nullptr);
    EXPECT_EQ(network.links, nullptr);
    EXPECT_EQ(loadNetworkData(0), 0);
}

// The search state loaded before the links has labels for no node; neither
// the search nor the walk may read them for the network loaded afterwards.
TEST_F(LoaderTest, SearchStateLoadedBeforeTheLinksIsNotUsed) {
    writeNetwork(lineNodes(), {{0, 1, 1, 5}});
    // Search is loaded while no links exist. Asking for links afterwards keeps that search state
    // rather than rebuilding it, so the route calls must refuse it.
    ASSERT_EQ(loadNetworkData(dataSearch), 0);
    ASSERT_EQ(loadNetworkData(dataSearch | dataLinks), dataSearch);
    EXPECT_EQ(findRoute(0, 1), -1);
    EXPECT_EQ(nextRouteLink(0), noLink);
    EXPECT_EQ(nextRouteLink(1), noLink);
    loadNetworkData(0);
}

TEST_F(LoaderTest, AFailedPartKeepsThePartsBeforeIt) {
    writeNetwork(lineNodes(), {{0, 1, 1, 5}});
    // Parts load in the order links, search, nodes. Without "minmax.ra" only the nodes fail, and
    // the two parts before them stay loaded.
    std::filesystem::remove(path("minmax.ra"));
    EXPECT_EQ(loadCore(), -1);
    EXPECT_EQ(checkLoaded(dataLinks | dataSearch), 0);
    EXPECT_EQ(checkLoaded(dataNodes), -1);
    EXPECT_EQ(network.nodes, nullptr);

    loadNetworkData(0);
    // Without "params.ra" the search part fails, so the nodes after it are never tried and only
    // the links remain.
    std::filesystem::remove(path("params.ra"));
    EXPECT_EQ(loadCore(), -1);
    EXPECT_EQ(checkLoaded(dataLinks), 0);
    EXPECT_EQ(checkLoaded(dataSearch), -1);
    EXPECT_EQ(checkLoaded(dataNodes), -1);
    EXPECT_EQ(labels, nullptr);
    EXPECT_EQ(roadClassTable, nullptr);
}

TEST_F(LoaderTest, SearchStateWritesTheSettingsBackWithNewFactors) {
    writeNetwork(lineNodes(), {{0, 1, 1, 100}, {1, 2, 2, 50}});
    ASSERT_EQ(loadCore(), 0);
    // A fresh load has no search root, and its cost factors are marked stale until a route is
    // searched.
    EXPECT_EQ(searchRoot, noNode);
    EXPECT_TRUE(costFactorsStale);
    EXPECT_EQ(classSpeed(1), 50);
    EXPECT_EQ(classSpeed(16), -1);
    EXPECT_EQ(classSpeed(-1), -1);
    ASSERT_EQ(findRoute(0, 2), 0);
    uint16_t factor1 = roadClassTable[1].costFactor;
    // findRoute recomputes the stale factors. With equal speeds and weights the class 1 factor
    // becomes 65535 / 100 = 655.
    EXPECT_EQ(factor1, 655);  // 65535 / 100 at equal speeds and weights
    loadNetworkData(0);
    // Unloading writes the settings back. The file is 16 classes of 4 bytes (speed, weight, 16-bit
    // factor) plus three 16-bit values, 70 bytes. Class 1's factor sits at 4 + 2, and class 0's
    // stays at the 32 that was read.
    std::vector<uint8_t> params = readAll(path("params.ra"));
    ASSERT_EQ(params.size(), 70u);
    EXPECT_EQ(byteorder::getU16(&params[4 + 2]), factor1);
    EXPECT_EQ(byteorder::getU16(&params[2]), 32);  // class 0 as read
}

TEST_F(LoaderTest, NodeAndLinkCountsFromTheFile) {
    // With no network file, both counts report all ones.
    EXPECT_EQ(readNodeCount(), 0xFFFF);
    EXPECT_EQ(readLinkCount(), 0xFFFFFFFFu);
    writeNetwork(lineNodes(), {{0, 1, 1, 5}, {1, 2, 1, 5}});
    EXPECT_EQ(readNodeCount(), 3);
    EXPECT_EQ(readLinkCount(), 4u);
    // Three bytes hold a node count (3, 0 reads as 3) but not the 4-byte link count at offset 2.
    writeAll(path("zevdata.ra"), {3, 0, 4});
    EXPECT_EQ(readNodeCount(), 3);
    EXPECT_EQ(readLinkCount(), 0xFFFFFFFFu);
    EXPECT_STREQ(getDataDirectory(), dir.c_str());
}

// Damaged "zevdata.ra" files must be refused before anything is read or
// written outside the arrays.
TEST_F(LoaderTest, DamagedNetworkFilesDoNotLoad) {
    // Four nodes 0..3 in y order, roads 0-1, 1-2, 2-3: links 0 | 1 2 | 3 4 | 5.
    std::vector<WriterNode> nodes = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    writeNetwork(nodes, {{0, 1, 1, 5}, {1, 2, 1, 5}, {2, 3, 1, 5}});
    const std::vector<uint8_t> good = readAll(path("zevdata.ra"));
    // Layout for four nodes and six links: a 6-byte header (16-bit node count, 32-bit link count),
    // 4 bytes per node from offset 6, 4 bytes per link, a 16-bit low offset per node, then one
    // 32-bit base.
    const size_t nodesAt = 6, linksAt = 6 + 16, lowAt = linksAt + 6 * 4, baseAt = lowAt + 8;
    ASSERT_EQ(good.size(), baseAt + 4);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int16_t mask;
    };
    // Each case damages one field of a good copy. For example, node 2's low offset set to 0 falls
    // below node 1's, and node 3's set to 9 passes the six links. A base of 0xFFFFFFF0 would wrap
    // when offsets are added, and far node 4 equals the node count.
    const std::vector<Case> cases = {
        {"node count beyond the file", [](auto& b) { put16(b, 0, 5000); }, dataLinks},
        {"link count beyond the file", [](auto& b) { put32(b, 2, 0x40000000u); }, dataLinks},
        {"link count one too many", [](auto& b) { put32(b, 2, 7); }, dataLinks},
        {"file cut in the bases", [&](auto& b) { b.resize(baseAt + 2); }, dataLinks},
        {"file cut in the links", [&](auto& b) { b.resize(linksAt + 10); }, dataLinks},
        {"decreasing range", [&](auto& b) { put16(b, lowAt + 2 * 2, 0); }, dataLinks},
        {"range past L", [&](auto& b) { put16(b, lowAt + 2 * 3, 9); }, dataLinks},
        {"base past L", [&](auto& b) { put32(b, baseAt, 100); }, dataLinks},
        {"base near 2^32", [&](auto& b) { put32(b, baseAt, 0xFFFFFFF0u); }, dataLinks},
        {"far node equal to N", [&](auto& b) { put16(b, linksAt + 4 * 5, 4); }, dataLinks},
        {"far node 0xFFFF", [&](auto& b) { put16(b, linksAt, 0xFFFF); }, dataLinks},
        {"nodes not in ascending y", [&](auto& b) { put16(b, nodesAt + 4 * 2, 9); }, dataNodes},
        {"node count beyond the file for nodes", [](auto& b) { put16(b, 0, 5000); }, dataNodes},
        {"empty file", [](auto& b) { b.clear(); }, dataLinks},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        writeAll(path("zevdata.ra"), bytes);
        EXPECT_EQ(loadNetworkData(c.mask), -1) << c.what;
        // A refused part must leave nothing marked loaded and no array allocated.
        EXPECT_EQ(checkLoaded(c.mask), -1) << c.what;
        EXPECT_EQ(network.links, nullptr) << c.what;
        EXPECT_EQ(network.nodes, nullptr) << c.what;
        loadNetworkData(0);
    }
    // Restoring the good bytes shows that the refusals came from the damage alone.
    writeAll(path("zevdata.ra"), good);
    EXPECT_EQ(loadNetworkData(dataLinks | dataNodes), 0);
}

// The parsers take bytes in memory and leave the program's network alone;
// what they give is what the loader installs.
TEST_F(LoaderTest, ParsersReadBytesInMemoryAndTouchNoProgramState) {
    std::vector<WriterNode> nodes = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    writeNetwork(nodes, {{0, 1, 1, 5}, {1, 2, 1, 5}, {2, 3, 1, 5}});
    const std::vector<uint8_t> bytes = readAll(path("zevdata.ra"));
    const std::vector<uint8_t> scale = readAll(path("unicorn.ra"));
    const std::vector<uint8_t> extent = readAll(path("minmax.ra"));
    // Sentinel counts reveal whether the parsers write into the program's network.
    network.nodeCount = 77;
    network.linkCount = 88;

    ParsedLinks links;
    ASSERT_EQ(parseLinks(bytes.data(), bytes.size(), scale.data(), scale.size(), &links), 0);
    ParsedNodes parsedNodes;
    ASSERT_EQ(parseNodes(bytes.data(), bytes.size(), extent.data(), extent.size(), &parsedNodes), 0);
    EXPECT_EQ(network.nodeCount, 77);
    EXPECT_EQ(network.linkCount, 88u);
    EXPECT_EQ(network.links, nullptr);
    EXPECT_EQ(network.nodes, nullptr);
    EXPECT_EQ(checkLoaded(dataLinks | dataNodes), -1);

    ASSERT_EQ(loadNetworkData(dataLinks | dataNodes), 0);
    ASSERT_EQ(links.nodeCount, network.nodeCount);
    ASSERT_EQ(links.linkCount, network.linkCount);
    // The parsed links match the installed arrays byte for byte, including the sentinel entry of
    // firstLinkLow.
    EXPECT_EQ(std::memcmp(links.links.get(), network.links, sizeof(LinkRecord) * network.linkCount), 0);
    EXPECT_EQ(std::memcmp(links.firstLinkLow.get(), network.firstLinkLow, 2 * (network.nodeCount + 1u)), 0);
    EXPECT_EQ(links.firstLinkBase[0], network.firstLinkBase[0]);
    EXPECT_EQ(links.linksSymmetric, linksSymmetric());
    EXPECT_EQ(std::memcmp(parsedNodes.nodes.get(), network.nodes, sizeof(NodePosition) * network.nodeCount),
              0);
    EXPECT_EQ(parsedNodes.extent.xMax, network.extent.xMax);
    EXPECT_EQ(parsedNodes.extent.yMax, network.extent.yMax);

    // Without the scale or the extent the parts are refused, though the counts fitted.
    ParsedLinks noScale;
    // Without a scale buffer the links part fails after the counts were already checked, so
    // countsFit still reports success.
    EXPECT_EQ(parseLinks(bytes.data(), bytes.size(), nullptr, 0, &noScale), -1);
    EXPECT_TRUE(noScale.countsFit);
    ParsedNodes noExtent;
    // An extent cut to 7 bytes refuses the nodes and leaves no node array.
    EXPECT_EQ(parseNodes(bytes.data(), bytes.size(), extent.data(), 7, &noExtent), -1);
    EXPECT_TRUE(noExtent.countFits);
    EXPECT_EQ(noExtent.nodes, nullptr);
}

TEST_F(LoaderTest, AllPartsWithNamesAndRoadNamesOfLinks) {
    DataSet data;
    // Nodes carry x, y, a place name and alternative names; roads carry a road name as their last
    // field here.
    data.nodes = {{0, 0, "Arnhem", {}}, {10, 5, "", {}}, {20, 9, "Zwolle", {"Zwol"}}};
    data.roads = {{0, 1, 2, 30, "A12"}, {1, 2, 3, 40, "", true, false}};
    data.settings = defaultSettings();
    std::string error;
    ASSERT_EQ(writeDataSet(dir, data, &written, &error), 0) << error;
    // Mask 31 loads all five parts. A second identical call loads nothing new and returns 31.
    EXPECT_EQ(loadNetworkData(31), 0);
    EXPECT_EQ(network.loadedParts, 31);
    EXPECT_EQ(loadNetworkData(31), 31);
    EXPECT_EQ(network.loadedParts, 31);
    // Node 0 owns the record of road 0 first.
    ASSERT_EQ(written.roadOfLink[0], 0u);
    ASSERT_NE(roadNameOfLink(0), nullptr);
    EXPECT_STREQ(roadNameOfLink(0), "A12");
    EXPECT_EQ(roadNameOfLink(noLink), nullptr);
    // Road 1 has an empty name, so none of its records has a road name.
    for (LinkId k = 0; k < static_cast<LinkId>(network.linkCount); ++k) {
        if (written.roadOfLink[k] == 1) {
            EXPECT_EQ(roadNameOfLink(k), nullptr) << k;
        }
    }
    EXPECT_EQ(findRoute(0, 2), 0);
    // Road 1 runs one way from 1 to 2, so 0 to 2 succeeds and 2 to 0 has no route.
    EXPECT_EQ(findRoute(2, 0), -1);  // against the one-way road

    EXPECT_EQ(loadNetworkData(dataLinks | dataSearch), 31);
    EXPECT_EQ(network.loadedParts, dataLinks | dataSearch);
    // loadNetworkData(0) returning 3 shows that links and search together are mask 3, so
    // checkLoaded(3) holds while 29 asks for unloaded parts.
    EXPECT_EQ(checkLoaded(3), 0);
    EXPECT_EQ(checkLoaded(29), -1);
    EXPECT_EQ(network.nodes, nullptr);
    EXPECT_EQ(placeNames, nullptr);
    EXPECT_EQ(roadNames, nullptr);
    EXPECT_EQ(roadNameOfLink(0), nullptr);
    EXPECT_EQ(loadNetworkData(0), 3);
}

TEST_F(LoaderTest, WriterOrdersNodesByYThenXThenInput) {
    std::vector<WriterNode> nodes = {{5, 2}, {3, 2}, {3, 1}, {3, 2}, {0, 9}};
    writeNetwork(nodes, {{0, 4, 1, 1}});
    // Sorting by y, then x, then input index gives input 2 (3, 1) id 0, inputs 1 and 3 (3, 2) ids
    // 1 and 2, input 0 (5, 2) id 3, and input 4 id 4.
    EXPECT_EQ(written.nodeIdOf, (std::vector<uint16_t>{3, 1, 0, 2, 4}));
}

TEST_F(LoaderTest, WriterRefusesWhatTheFileCannotHold) {
    std::vector<WriterNode> two = {{0, 0}, {1, 1}};
    struct Case {
        const char* what;
        std::vector<WriterNode> nodes;
        std::vector<WriterRoad> roads;
    };
    // 4096 nodes in one block, all roads between the first two: 2 x 32768 records.
    std::vector<WriterNode> block(4096, WriterNode{0, 0});
    // 32768 roads between nodes 0 and 1 give each of them 32768 records. Node 2 would then start
    // at offset 65536, one past the 16-bit low offset.
    std::vector<WriterRoad> crowded(32768, WriterRoad{0, 1, 1, 1});
    const std::vector<Case> cases = {
        {"too many nodes", std::vector<WriterNode>(65536, WriterNode{0, 0}), {}},
        {"distance", two, {{0, 1, 1, 1024}}},
        {"loop", two, {{1, 1, 1, 5}}},
        {"end out of range", two, {{0, 2, 1, 5}}},
        {"class", two, {{0, 1, 16, 5}}},
        {"block offsets", block, crowded},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(writeNetworkFiles(dir, c.nodes, c.roads, 100, &written, &error), -1) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Offsets up to 65535 fit: node 4095 starts at offset 65535.
    crowded.pop_back();
    crowded.push_back({4094, 4095, 1, 1});
    std::string error;
    ASSERT_EQ(writeNetworkFiles(dir, block, crowded, 100, &written, &error), 0) << error;
    writeParams(dir, plainSettings());
    ASSERT_EQ(loadNetworkData(dataLinks), 0);
    EXPECT_EQ(firstLink(4095), 65535u);
    EXPECT_EQ(firstLink(4096), network.linkCount);
}

}  // namespace zwr
