// Place and road name look-ups over a small data directory: the name lists,
// the index files, the extra place names, loading and the data-file paths.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/byteorder.h"
#include "names/nameindex.h"
#include "names/namelist.h"
#include "names_support.h"
#include "network/network.h"
#include "rawriters/rawriters.h"

namespace zwr {

using namespace namestest;

namespace {

// Node i has the place name of placeOfNode[i] (index into placeNamesSorted)
// or none (-1); nodes 7 and 8 have only extra names.
const std::vector<std::string> placeNamesSorted = {"'s-Hertogenbosch", "*Schiphol", "+Amersfoort", "Almere",
                                                   "Amsterdam",        "Arnhem",    "Zwolle"};
// Extra names take the ordinals after the seven list names: Amstelveen 7, Den Bosch 8, Hoofddorp
// 9.
const std::vector<std::string> extraNames = {"Amstelveen", "Den Bosch", "Hoofddorp"};
// Road names keep their separators and brackets; the road look-up test checks that they come back
// whole.
const std::vector<std::string> roadNamesSorted = {"A1", "A28;E232", "A6(Flevoland)", "N302,Harderwijk"};
// Written into zevdata.ra as a 16-bit node count and a 32-bit link count; loading takes the
// network's counts from there.
constexpr uint16_t nodeCount = 10;
constexpr uint32_t linkCount = 6;

// Each test gets its own temporary data directory, holding a full set of name files and pointed to
// by dataDirectory; the directory is removed afterwards.
class NameIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        // Keeps the directory well inside the path buffer that dataFilePath fills, so the file
        // names still fit after it.
        ASSERT_LT(dir.string().size(), 200u);
        std::snprintf(dataDirectory, sizeof dataDirectory, "%s", dir.string().c_str());
        // A fresh network, with no loaded parts and no counts left by an earlier test.
        network = RoadNetwork{};
        writeData();
    }
    // Names are unloaded before the directory is removed, and dataDirectory goes back to "." for
    // the next test.
    void TearDown() override {
        unloadRoadNames();
        unloadPlaceNames();
        std::snprintf(dataDirectory, sizeof dataDirectory, ".");
        std::filesystem::remove_all(dir);
    }

    // The failure tests call this again in every case, so each case starts from undamaged files.
    void writeData() {
        std::string error;
        std::string zevdata;
        byteorder::appendU16(zevdata, static_cast<uint16_t>(nodeCount));
        byteorder::appendU32(zevdata, static_cast<uint32_t>(linkCount));
        writeAll(dir / "zevdata.ra", zevdata);
        ASSERT_EQ(writeNameListFile((dir / "ndname.ra").string(), placeNamesSorted, {}, &error), 0) << error;
        ASSERT_EQ(writeExtraNamesFile((dir / "ndxnames.ra").string(), extraNames, &error), 0) << error;
        // Ordinals: node 0 -> 4 (Amsterdam), 1 -> none, 2 -> 0, 3 -> 1, 4 -> 2, 5 -> 3, 6 -> 5, 9 -> 6,
        // extra names: 7 -> Amstelveen (7), 8 -> Den Bosch (8); Hoofddorp (9) -> node 0.
        std::vector<int32_t> ordinalOfNode = {4, -1, 0, 1, 2, 3, 5, 7, 8, 6};
        // The reverse table, by ordinal, with one entry for each of the 10 list and extra
        // ordinals; entries 4 and 9 both lead to node 0.
        std::vector<uint16_t> nodeOfOrdinal = {2, 3, 4, 5, 0, 6, 9, 7, 8, 0};
        ASSERT_EQ(writePlaceIndexFile((dir / "ndind.ra").string(), ordinalOfNode, nodeOfOrdinal, &error), 0);
        ASSERT_EQ(writeNameListFile((dir / "rdname.ra").string(), roadNamesSorted, {}, &error), 0) << error;
        // The road ordinal of each link: links 0 and 1 share A1, and link 2 has no road name.
        ASSERT_EQ(writeRoadIndexFile((dir / "rdind.ra").string(), {0, 0, -1, 1, 2, 3}, &error), 0);
    }

    std::filesystem::path dir;
};

std::string text(const char* name) {
    return name != nullptr ? std::string(name) : std::string("<none>");
}

}  // namespace

TEST_F(NameIndexTest, LoadingSetsFlagsCountsAndIsIdempotent) {
    // Stale counts that the load must replace with the ones in zevdata.ra.
    network.nodeCount = 3;
    network.linkCount = 1;
    ASSERT_EQ(loadPlaceNames(), 0);
    EXPECT_EQ(network.loadedParts, dataPlaceNames);
    EXPECT_EQ(network.nodeCount, nodeCount);
    // placeNameTotal counts only the seven names of the list file, not the extra names.
    EXPECT_EQ(placeNameTotal, 7);
    NameList* list = placeNames;
    // A second load returns 0 and keeps the same list object.
    ASSERT_EQ(loadPlaceNames(), 0);
    EXPECT_EQ(placeNames, list);

    ASSERT_EQ(loadRoadNames(), 0);
    EXPECT_EQ(network.loadedParts, dataPlaceNames | dataRoadNames);
    EXPECT_EQ(network.linkCount, linkCount);

    unloadRoadNames();
    unloadPlaceNames();
    EXPECT_EQ(network.loadedParts, 0);
    EXPECT_EQ(placeNames, nullptr);
    EXPECT_EQ(placeIndex, nullptr);
    EXPECT_EQ(roadNames, nullptr);
    EXPECT_EQ(roadIndex, nullptr);
    // Unloading what is not loaded changes nothing.
    unloadPlaceNames();
    unloadRoadNames();
    EXPECT_EQ(network.loadedParts, 0);
}

TEST_F(NameIndexTest, CountIsTheSameLoadedOrNot) {
    // Without loading, the count is read from the file; once that file is gone the result is -1.
    EXPECT_EQ(placeNameCount(), 7);
    ASSERT_EQ(loadPlaceNames(), 0);
    EXPECT_EQ(placeNameCount(), 7);
    unloadPlaceNames();
    std::filesystem::remove(dir / "ndname.ra");
    EXPECT_EQ(placeNameCount(), -1);
}

TEST_F(NameIndexTest, FailedLoadsLeaveNothingOpen) {
    struct Case {
        const char* what;
        const char* remove;
        const char* damage;
    };
    for (const Case& c :
         {Case{"no place index", "ndind.ra", nullptr}, Case{"no place names", "ndname.ra", nullptr},
          Case{"place names not a list", nullptr, "ndname.ra"}, Case{"no road index", "rdind.ra", nullptr},
          Case{"no road names", "rdname.ra", nullptr}, Case{"road names not a list", nullptr, "rdname.ra"}}) {
        SCOPED_TRACE(c.what);
        writeData();
        if (c.remove != nullptr)
            std::filesystem::remove(dir / c.remove);
        if (c.damage != nullptr)
            writeAll(dir / c.damage, "not a name list");
        // Each case starts with nothing loaded.
        network.loadedParts = 0;
        // Cases whose description mentions places go to loadPlaceNames, and the rest to
        // loadRoadNames.
        bool places = std::string(c.what).find("place") != std::string::npos;
        EXPECT_EQ(places ? loadPlaceNames() : loadRoadNames(), -1);
        EXPECT_EQ(network.loadedParts, 0);
        EXPECT_EQ(placeNames, nullptr);
        EXPECT_EQ(placeIndex, nullptr);
        EXPECT_EQ(roadNames, nullptr);
        EXPECT_EQ(roadIndex, nullptr);
    }
}

// Index files too short for their tables and name lists cut short load like
// missing files: -1, nothing left open. A list with its blocks whole and an
// index longer than needed still load.
TEST_F(NameIndexTest, ShortIndexesAndCutListsAreRefused) {
    // 4 bytes per node (40), plus a 2-byte node number for each of the 7 list ordinals (14), gives
    // 54 bytes. The entries for the extra names come after these and may be missing.
    const uintmax_t placeIndexBytes = 4 * nodeCount + 2 * 7;  // node table, ordinals of "ndname.ra"
    struct Case {
        const char* what;
        const char* file;
        std::function<void(const std::filesystem::path&)> damage;
        int result;
    };
    // resize sets an absolute size; shorten cuts bytes off the file's current size.
    auto resize = [](uintmax_t size) {
        return [size](const std::filesystem::path& p) {
            std::filesystem::resize_file(p, size);
        };
    };
    auto shorten = [](uintmax_t by) {
        return [by](const std::filesystem::path& p) {
            std::filesystem::resize_file(p, std::filesystem::file_size(p) - by);
        };
    };
    // Blocks placed past the end of the file: headerBlocks (offset 2) made huge.
    auto blocksPastTheEnd = [](const std::filesystem::path& p) {
        std::string bytes = readAll(p);
        // Setting both bytes to 0x7F makes the word at offset 2 large, so the blocks would lie
        // beyond the file's end.
        bytes[2] = '\x7F';
        bytes[3] = '\x7F';
        writeAll(p, bytes);
    };
    // A directory in place of an index opens but cannot be read.
    auto unreadable = [](const std::filesystem::path& p) {
        std::filesystem::remove(p);
        std::filesystem::create_directory(p);
    };
    for (const Case& c :
         {Case{"empty place index", "ndind.ra", resize(0), -1},
          Case{"unreadable place index", "ndind.ra", unreadable, -1},
          Case{"unreadable road index", "rdind.ra", unreadable, -1},
          Case{"place index without its last node entry", "ndind.ra", resize(4 * nodeCount - 1), -1},
          Case{"place index without the last list ordinal", "ndind.ra", resize(placeIndexBytes - 1), -1},
          Case{"place index without the extra-name entries", "ndind.ra", resize(placeIndexBytes), 0},
          Case{"place names cut in the last name", "ndname.ra", shorten(1), -1},
          Case{"place names without blocks", "ndname.ra", blocksPastTheEnd, -1},
          Case{"empty road index", "rdind.ra", resize(0), -1},
          Case{"road index without its last link", "rdind.ra", resize(4 * linkCount - 1), -1},
          Case{"road index longer than the links", "rdind.ra",
               [](const std::filesystem::path& p) { writeAll(p, readAll(p) + std::string(8, '\xFF')); }, 0},
          Case{"road names cut in the last name", "rdname.ra", shorten(1), -1},
          Case{"road names without blocks", "rdname.ra", blocksPastTheEnd, -1}}) {
        SCOPED_TRACE(c.what);
        writeData();
        c.damage(dir / c.file);
        network.loadedParts = 0;
        // A refused load changes none of the counts.
        network.nodeCount = 3;
        network.linkCount = 1;
        // Sentinel values that show whether a refused load touched the counts.
        placeNameTotal = -7;
        // Files starting with "nd" belong to places, and those starting with "rd" to roads.
        bool places = std::string(c.file).rfind("nd", 0) == 0;
        EXPECT_EQ(places ? loadPlaceNames() : loadRoadNames(), c.result);
        if (c.result != 0) {
            EXPECT_EQ(network.nodeCount, 3);
            EXPECT_EQ(network.linkCount, 1u);
            EXPECT_EQ(placeNameTotal, -7);
        }
        if (c.result == 0) {
            EXPECT_EQ(network.loadedParts, places ? dataPlaceNames : dataRoadNames);
            // The loaded list stands on no name, as after opening it.
            NameList* list = places ? placeNames : roadNames;
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->currentBlock, -1);
            unloadRoadNames();
            unloadPlaceNames();
        }
        EXPECT_EQ(network.loadedParts, 0);
        EXPECT_EQ(placeNames, nullptr);
        EXPECT_EQ(placeIndex, nullptr);
        EXPECT_EQ(roadNames, nullptr);
        EXPECT_EQ(roadIndex, nullptr);
        // Also removes the directory that an unreadable case made, so that writeData can write a
        // file there again.
        std::filesystem::remove_all(dir / c.file);  // a directory made by the case
    }
}

TEST_F(NameIndexTest, NodeAndOrdinalLookUps) {
    ASSERT_EQ(loadPlaceNames(), 0);
    // noNode, a node whose entry is -1 and a node past the index table all give null rather than a
    // name.
    EXPECT_EQ(placeNameOfNode(noNode), nullptr);
    EXPECT_EQ(placeNameOfNode(1), nullptr);               // -1 in the index
    EXPECT_EQ(placeNameOfNode(nodeCount + 40), nullptr);  // past the index
    EXPECT_EQ(text(placeNameOfNode(0)), "Amsterdam");
    EXPECT_EQ(text(placeNameOfNode(3)), "*Schiphol");  // markers are returned whole
    EXPECT_EQ(text(placeNameOfNode(4)), "+Amersfoort");
    EXPECT_EQ(text(placeNameOfNode(7)), "Amstelveen");  // an extra name
    EXPECT_EQ(text(placeNameOfNode(8)), "Den Bosch");

    EXPECT_EQ(placeNameByOrdinal(-1), nullptr);
    EXPECT_EQ(text(placeNameByOrdinal(0)), "'s-Hertogenbosch");
    EXPECT_EQ(text(placeNameByOrdinal(6)), "Zwolle");      // last of "ndname.ra"
    EXPECT_EQ(text(placeNameByOrdinal(7)), "Amstelveen");  // first extra record
    EXPECT_EQ(text(placeNameByOrdinal(9)), "Hoofddorp");
    EXPECT_EQ(placeNameByOrdinal(10), nullptr);  // total + E
    EXPECT_EQ(placeNameByOrdinal(-2), nullptr);
    EXPECT_EQ(placeNameByOrdinal(INT32_MIN), nullptr);

    EXPECT_EQ(placeOrdinalOfNode(2), 0);
    EXPECT_EQ(placeOrdinalOfNode(1), -1);
    // The reverse direction, from ordinal to node: 4 is Amsterdam at node 0, and 8 is an extra
    // name at node 8.
    EXPECT_EQ(nodeOfPlaceOrdinal(4), 0);
    EXPECT_EQ(nodeOfPlaceOrdinal(8), 8);
    EXPECT_EQ(nodeOfPlaceOrdinal(10), noNode);
    EXPECT_EQ(nodeOfPlaceOrdinal(-1), noNode);
    EXPECT_EQ(nodeOfPlaceOrdinal(INT32_MAX), noNode);
}

TEST_F(NameIndexTest, TextLookUpsRunOnIntoTheExtraNames) {
    ASSERT_EQ(loadPlaceNames(), 0);
    struct Case {
        const char* text;
        Ordinal ordinal;
        NodeId node;
    };
    // Each text gives the first name that begins with it. The list names are searched first and,
    // when none matches, the extra names in file order. "Amstel" begins no list name, because
    // Amsterdam differs at the sixth letter, so it finds Amstelveen at 7. "H" finds Hoofddorp at
    // 9, whose node is 0. "A" passes the marked names that sort before letters and finds Almere at
    // 3.
    for (const Case& c : {Case{"", 0, 2}, Case{"A", 3, 5}, Case{"Am", 4, 0}, Case{"Amst", 4, 0},
                          Case{"Amste", 4, 0}, Case{"Amstel", 7, 7}, Case{"Den", 8, 8}, Case{"H", 9, 0},
                          Case{"Zwolle", 6, 9}, Case{"Zwollen", -1, noNode}, Case{"B", -1, noNode},
                          Case{"+", 2, 4}, Case{"'s-H", 0, 2}, Case{"Hoofddorp-Noord", -1, noNode}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(placeOrdinalOfText(c.text), c.ordinal);
        EXPECT_EQ(nodeOfPlaceText(c.text), c.node);
    }
    EXPECT_EQ(placeOrdinalOfText(nullptr), -1);
    EXPECT_EQ(nodeOfPlaceText(nullptr), noNode);
    // A 300-character text finds nothing.
    std::string longText(300, 'A');
    EXPECT_EQ(placeOrdinalOfText(longText.c_str()), -1);
    // The completion list: ascending ordinals after a typed text.
    Ordinal first = placeOrdinalOfText("A");
    std::vector<std::string> rows;
    // Reading on by ordinal from the first match passes from the last list name, Zwolle at 6,
    // straight into the extra names, and gives null past ordinal 9.
    for (Ordinal j = first; j < first + 10; ++j)
        rows.push_back(text(placeNameByOrdinal(j)));
    EXPECT_EQ(rows, (std::vector<std::string>{"Almere", "Amsterdam", "Arnhem", "Zwolle", "Amstelveen",
                                              "Den Bosch", "Hoofddorp", "<none>", "<none>", "<none>"}));
}

TEST_F(NameIndexTest, ExtraNameFileMissingOrShort) {
    ASSERT_EQ(loadPlaceNames(), 0);
    // Removed after loading: the extra names then disappear from every look-up, so they are read
    // from the file at each look-up.
    std::filesystem::remove(dir / "ndxnames.ra");
    EXPECT_EQ(placeNameByOrdinal(7), nullptr);
    EXPECT_EQ(placeOrdinalOfText("Den"), -1);
    EXPECT_EQ(extraPlaceOrdinal(""), -1);
    EXPECT_EQ(text(placeNameByOrdinal(6)), "Zwolle");

    // E says 3 but only two records and a half are there.
    std::string error;
    ASSERT_EQ(writeExtraNamesFile((dir / "ndxnames.ra").string(), extraNames, &error), 0);
    // The file is a 4-byte count followed by 50 bytes per record, so this size keeps two whole
    // records and 20 bytes of the third.
    std::filesystem::resize_file(dir / "ndxnames.ra", 4 + 2 * 50 + 20);
    EXPECT_EQ(text(placeNameByOrdinal(8)), "Den Bosch");
    EXPECT_EQ(placeNameByOrdinal(9), nullptr);
    EXPECT_EQ(placeOrdinalOfText("Hoofd"), -1);
    EXPECT_EQ(placeOrdinalOfText("Den"), 8);
    // A count cut short is no count.
    writeAll(dir / "ndxnames.ra", std::string("\x03\x00", 2));
    EXPECT_EQ(placeNameByOrdinal(7), nullptr);
    EXPECT_EQ(placeOrdinalOfText("Amstel"), -1);
}

TEST_F(NameIndexTest, ExtraRecordWithoutTerminatorIsCut) {
    ASSERT_EQ(loadPlaceNames(), 0);
    // A count of 1 and a single 50-byte record without a NUL; the name read back keeps 49 of the
    // 50 characters.
    std::string bytes("\x01\x00\x00\x00", 4);
    bytes += std::string(50, 'Q');
    writeAll(dir / "ndxnames.ra", bytes);
    const char* name = placeNameByOrdinal(7);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), std::string(49, 'Q'));
    EXPECT_EQ(placeOrdinalOfText("QQQ"), 7);
}

TEST_F(NameIndexTest, RoadOrdinalsAndWholeRoadNames) {
    ASSERT_EQ(loadRoadNames(), 0);
    // A negative link, a link without a road name, the link count itself and a far-off link all
    // give -1.
    EXPECT_EQ(roadOrdinalOfLink(-1), -1);
    EXPECT_EQ(roadOrdinalOfLink(2), -1);
    EXPECT_EQ(roadOrdinalOfLink(static_cast<LinkId>(linkCount)), -1);
    EXPECT_EQ(roadOrdinalOfLink(INT32_MAX), -1);
    std::vector<std::string> got;
    for (LinkId k : {0, 3, 4, 5})
        got.push_back(text(nameListByOrdinal(roadNames, roadOrdinalOfLink(k))));
    EXPECT_EQ(got, (std::vector<std::string>{"A1", "A28;E232", "A6(Flevoland)", "N302,Harderwijk"}));
}

TEST_F(NameIndexTest, UnloadedLookUpsFail) {
    // Every look-up fails before loading, and fails again after an unload.
    EXPECT_EQ(placeNameOfNode(0), nullptr);
    EXPECT_EQ(placeNameByOrdinal(0), nullptr);
    EXPECT_EQ(placeOrdinalOfText("A"), -1);
    EXPECT_EQ(nodeOfPlaceText("A"), noNode);
    EXPECT_EQ(placeOrdinalOfNode(0), -1);
    EXPECT_EQ(nodeOfPlaceOrdinal(0), noNode);
    EXPECT_EQ(roadOrdinalOfLink(0), -1);
    ASSERT_EQ(loadPlaceNames(), 0);
    unloadPlaceNames();
    EXPECT_EQ(placeNameOfNode(0), nullptr);
    EXPECT_EQ(placeOrdinalOfText(""), -1);
}

TEST_F(NameIndexTest, DataFilePaths) {
    std::string expected = dir.string() + "/params.ra";
    // The path joins dataDirectory and the file name with "/".
    EXPECT_EQ(std::string(dataFilePath("params.ra")), expected);
    std::FILE* file = openDataFile("ndind.ra", "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(openDataFile("absent.ra", "rb"), nullptr);
    // A path that does not fit the 260-byte buffer is refused, not cut.
    std::string longName(300, 'n');
    EXPECT_STREQ(dataFilePath(longName.c_str()), "");
    EXPECT_EQ(openDataFile(longName.c_str(), "rb"), nullptr);
    // With "." as the directory, the path is relative.
    std::snprintf(dataDirectory, sizeof dataDirectory, ".");
    EXPECT_STREQ(dataFilePath("zevdata.ra"), "./zevdata.ra");
}

TEST_F(NameIndexTest, IgnoredErrorsShowOnlyInResults) {
    // The handler ignores any code, -100 included, and returns 0.
    EXPECT_EQ(ignoreNameListError(-100), 0);
    ASSERT_EQ(loadPlaceNames(), 0);
    EXPECT_EQ(placeNames->onError, &ignoreNameListError);
    // The list stands on no name: nameListOrdinal reports -4 to the ignoring handler.
    EXPECT_EQ(nameListOrdinal(placeNames), -1);
    // The code still lands in lastError, the only place an ignored error shows.
    EXPECT_EQ(placeNames->lastError, -4);
}

// An extra-name file of many records, read across the stream's buffer
// boundaries: every name is found at its own ordinal, prefixes at the first
// name they begin, and a cut file ends the scan at the cut.
TEST_F(NameIndexTest, ManyExtraNamesAreScannedInOrder) {
    // Every seventh name (0, 7, 14, ...) carries " aan de Maas", so the names differ in length
    // within their fixed-size records.
    ASSERT_EQ(loadPlaceNames(), 0);
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "Extra %03d%s", i, i % 7 == 0 ? " aan de Maas" : "");
        many.push_back(name);
    }
    std::string error;
    ASSERT_EQ(writeExtraNamesFile((dir / "ndxnames.ra").string(), many, &error), 0) << error;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(many[i]);
        ASSERT_EQ(placeOrdinalOfText(many[i].c_str()), 7 + i);
    }
    // "Extra 1" begins no name before "Extra 100", and "Extra 28" first begins "Extra 280".
    EXPECT_EQ(placeOrdinalOfText("Extra 1"), 7 + 100);
    EXPECT_EQ(placeOrdinalOfText("Extra 28"), 7 + 280);
    // 299 is not a multiple of 7, so that name has no suffix, and a trailing space matches
    // nothing.
    EXPECT_EQ(placeOrdinalOfText("Extra 299 "), -1);
    EXPECT_EQ(placeOrdinalOfText("Extrb"), -1);
    EXPECT_EQ(text(placeNameByOrdinal(7 + 299)), "Extra 299");

    // 150 whole records and 10 bytes of the 151st remain. From "Extra 150" on, no name is found
    // any more, including every name starting "Extra 2".
    std::filesystem::resize_file(dir / "ndxnames.ra", 4 + 150 * 50 + 10);
    EXPECT_EQ(placeOrdinalOfText("Extra 149"), 7 + 149);
    EXPECT_EQ(placeOrdinalOfText("Extra 150"), -1);
    EXPECT_EQ(placeOrdinalOfText("Extra 2"), -1);
}

}  // namespace zwr
