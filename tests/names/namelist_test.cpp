// The compressed name-list reader against files made by the writer: round
// trips, the find and by-ordinal contracts, the block and decode counts, and
// damaged files.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "names/namelist.h"
#include "names_support.h"
#include "rawriters/rawriters.h"

namespace zwr {

using namespace namestest;

namespace {

// The codes handed to recordError, in order; cleared at the start of each test and of each case.
std::vector<int16_t> reported;

int recordError(int16_t code) {
    reported.push_back(code);
    return 0;
}

// Lists opened through open() are closed in TearDown even when an assertion ends a test early.
// close() is for a test that closes a list itself and checks for the result 1.
class NameListTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        reported.clear();
    }
    void TearDown() override {
        for (NameList* list : opened)
            nameListClose(list);
        std::filesystem::remove_all(dir);
    }

    std::string write(const std::vector<std::string>& names, NameListWriterOptions options = {},
                      const std::string& leaf = "list.ra") {
        // Writes the names with the given options and fails the test, with the writer's message,
        // if writing is refused.
        std::string path = (dir / leaf).string();
        std::string error;
        EXPECT_EQ(writeNameListFile(path, names, options, &error), 0) << error;
        return path;
    }
    NameList* open(const std::string& path) {
        NameList* list = nameListOpen(path.c_str(), 0, recordError);
        if (list != nullptr)
            opened.push_back(list);
        return list;
    }
    void close(NameList* list) {
        opened.erase(std::find(opened.begin(), opened.end(), list));
        EXPECT_EQ(nameListClose(list), 1);
    }

    std::filesystem::path dir;
    std::vector<NameList*> opened;
};

// Ordinal of the first name that begins with key, or -1.
int32_t expectedFind(const std::vector<std::string>& names, const std::string& key) {
    // lower_bound gives the first name not below the key; since the names are sorted, that name
    // begins with the key if any name does. With Ede, Emmen, Epe and the key "Em", it stops at
    // Emmen, ordinal 1.
    auto it = std::lower_bound(names.begin(), names.end(), key);
    if (it == names.end() || it->compare(0, key.size(), key) != 0)
        return -1;
    return static_cast<int32_t>(it - names.begin());
}

// Everything the reader offers, checked against the names the file was made of.
void expectRoundTrip(const std::string& path, const std::vector<std::string>& names, bool everyPrefix) {
    NameList* list = nameListOpen(path.c_str(), 0, recordError);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(nameListCount(list), static_cast<int32_t>(names.size()));

    // Ascending ordinals read every block once and decode every name once.
    for (size_t i = 0; i < names.size(); ++i) {
        const char* name = nameListByOrdinal(list, static_cast<Ordinal>(i));
        ASSERT_NE(name, nullptr) << "ordinal " << i;
        ASSERT_EQ(names[i], name) << "ordinal " << i;
        // After each read, the list stands on the name just read.
        ASSERT_EQ(nameListOrdinal(list), static_cast<Ordinal>(i));
    }
    // An empty list has no block to read.
    EXPECT_EQ(list->blockReads, static_cast<uint32_t>(names.empty() ? 0 : list->blockCount));
    EXPECT_EQ(list->namesDecoded, static_cast<uint32_t>(names.size()));

    // Random order.
    std::mt19937 random(7);
    // Up to 500 random ordinals, the same sequence on every run from seed 7.
    for (size_t n = 0; n < std::min<size_t>(names.size(), 500); ++n) {
        size_t i = random() % names.size();
        const char* name = nameListByOrdinal(list, static_cast<Ordinal>(i));
        ASSERT_NE(name, nullptr);
        ASSERT_EQ(names[i], name);
    }

    // Finds: every name, its prefixes, and keys just past it.
    std::vector<std::string> keys;
    for (const std::string& name : names) {
        keys.push_back(name);
        // Appending a byte makes a key that only longer names sharing the whole name could match;
        // expectedFind decides whether any does.
        keys.push_back(name + "\x01");
        keys.push_back(name + "\xff");
        if (everyPrefix) {
            for (size_t length = 1; length < name.size(); ++length)
                keys.push_back(name.substr(0, length));
        } else if (name.size() > 3) {
            keys.push_back(name.substr(0, 3));
        }
    }
    // The empty key matches the first name, while "\xff\xff" and "\x01" test the two ends of the
    // byte order.
    keys.push_back("");
    keys.push_back("\xff\xff");
    keys.push_back("\x01");
    for (const std::string& key : keys) {
        // Keys as long as the name buffer or longer find nothing, a rule tested on its own below,
        // so they are not compared with expectedFind.
        if (key.size() >= list->maxNameLength)
            continue;
        int32_t expected = expectedFind(names, key);
        const char* found = nameListFind(list, key.c_str());
        if (expected < 0) {
            ASSERT_EQ(found, nullptr) << "key \"" << key << "\"";
        } else {
            ASSERT_NE(found, nullptr) << "key \"" << key << "\"";
            ASSERT_EQ(names[expected], found);
            ASSERT_EQ(nameListOrdinal(list), expected) << "key \"" << key << "\"";
        }
    }
    // No read or find may report an error; a single -4 is tolerated only for an empty list.
    EXPECT_TRUE(reported.empty() || (reported.size() == 1 && reported[0] == -4 && names.empty()));
    EXPECT_EQ(nameListClose(list), 1);
}

std::vector<std::string> longNames() {
    // Names longer than 15 characters that share long beginnings.
    std::vector<std::string> names;
    for (int i = 0; i < 120; ++i) {
        // Two families of 120 names each; within a family, the names agree far beyond the 15
        // characters a prefix can keep.
        names.push_back("~Knooppunt Hoogeveen-Noordoost " + std::to_string(1000 + i * 7));
        names.push_back("~Knooppunt Hoevelaken " + std::to_string(100 + i) + " afrit");
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(NameListTest, RealisticListRoundTripsAndIsSmallerThanThePlainNames) {
    std::vector<std::string> names = dutchPlaceNames();
    std::string path = write(names);
    size_t plain = 0;
    for (const std::string& name : names)
        plain += name.size() + 1;
    size_t size = std::filesystem::file_size(path);
    // The compressed file must be less than half the size of the names stored with one terminator
    // each.
    EXPECT_LT(size * 2, plain) << "file " << size << " bytes, plain names " << plain;
    expectRoundTrip(path, names, true);

    ParsedHeader header = parseHeader(readAll(path));
    // For this list the header holds 256 fragments, all distinct and non-empty.
    EXPECT_EQ(header.fragments.size(), 256u);
    EXPECT_EQ(std::set<std::string>(header.fragments.begin(), header.fragments.end()).size(), 256u);
    for (const std::string& fragment : header.fragments)
        EXPECT_FALSE(fragment.empty());
    EXPECT_GT(header.blockCount, 1);
}

TEST_F(NameListTest, WriterOptionsAndOddListsRoundTrip) {
    std::vector<std::string> realistic = dutchPlaceNames(400);
    // Sorted by unsigned byte value, with duplicates and empty names; bytes from 0x80 up sort
    // after all ASCII.
    std::vector<std::string> withHighBytes = {"",     "",     "A",         "A",    "AB",   "Ab",          "a",
                                              "\x7f", "\x80", "\x82t\x89", "\xfe", "\xff", "\xff\xff\xff"};
    std::vector<std::string> sameBeginning;
    for (int length = 1; length <= 40; ++length)
        sameBeginning.push_back(std::string(length, 'x'));
    struct Case {
        const char* what;
        std::vector<std::string> names;
        NameListWriterOptions options;
    };
    // The first option bounds a block's bytes and the second its names; 10 names per block gives
    // the block layout the later tests rely on.
    std::vector<Case> cases = {
        {"realistic, tiny blocks", realistic, {24, 0}},
        {"realistic, small blocks", realistic, {64, 0}},
        {"realistic, one name per block", realistic, {0, 1}},
        {"realistic, seven names per block", realistic, {0, 7}},
        {"long names, small blocks", longNames(), {48, 0}},
        {"long names, default", longNames(), {0, 0}},
        {"empty list", {}, {0, 0}},
        {"one name", {"Zwolle"}, {0, 0}},
        {"one empty name", {""}, {0, 0}},
        {"duplicates, empty names and high bytes", withHighBytes, {16, 0}},
        {"growing run of one letter", sameBeginning, {32, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        std::string path = write(c.names, c.options);
        expectRoundTrip(path, c.names, true);
    }
}

TEST_F(NameListTest, WriterRefusesWhatItCannotWrite) {
    std::string error;
    std::string path = (dir / "bad.ra").string();
    // Names out of order, and names holding a newline or a NUL, are refused.
    EXPECT_EQ(writeNameListFile(path, {"B", "A"}, {}, &error), -1);
    EXPECT_EQ(writeNameListFile(path, {"A\nB"}, {}, &error), -1);
    EXPECT_EQ(writeNameListFile(path, {std::string("A\0B", 3)}, {}, &error), -1);
    // A block too small for one name.
    std::string noRepeats;
    // A name of 40 distinct letters does not fit an 8-byte block but does fit a 40-byte one.
    for (char c = 'A'; c < 'A' + 40; ++c)
        noRepeats += c;
    EXPECT_EQ(writeNameListFile(path, {noRepeats}, {8, 0}, &error), -1);
    EXPECT_EQ(writeNameListFile(path, {noRepeats}, {40, 0}, &error), 0) << error;
}

TEST_F(NameListTest, PrefixLengthFifteenKeepsFifteenCharacters) {
    // Names that agree in 17 to 19 characters, more than a prefix can keep.
    std::vector<std::string> names = {"Abcdefghijklmnopq", "Abcdefghijklmnopqrs", "Abcdefghijklmnopqrt",
                                      "Abcdefghijklmnopqrtu"};
    std::string path = write(names, {0, 10});
    std::string bytes = readAll(path);
    ParsedHeader header = parseHeader(bytes);
    ASSERT_EQ(header.blockCount, 1);
    // Name 0 keeps 15 of its first name, names 1 to 3 15 of their predecessor.
    EXPECT_EQ(static_cast<uint8_t>(bytes[header.blockAt(0)]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[header.blockAt(0) + 1]), 0xFF);
    expectRoundTrip(path, names, true);
}

TEST_F(NameListTest, BlockStartingInsideThePreviousBlocksLastFragment) {
    std::vector<std::string> names = longNames();
    std::string path = write(names, {48, 0});
    ParsedHeader header = parseHeader(readAll(path));
    int inside = -1;
    // Looks for a block whose startSkip is non-zero, meaning its text begins inside the previous
    // block's last fragment.
    for (int b = 1; b < header.blockCount && inside < 0; ++b) {
        if (header.startSkip[b] > 0)
            inside = b;
    }
    ASSERT_GT(inside, 0) << "the writer never started a block inside a fragment";
    // A fresh list decodes that block's name 0 from the skipped position.
    NameList* list = open(path);
    ASSERT_NE(list, nullptr);
    int32_t first = header.firstOrdinal(inside);
    const char* name = nameListByOrdinal(list, first);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(names[first], name);
    // Reading that block's first name needs only that block: one read and one decode.
    EXPECT_EQ(list->blockReads, 1u);
    EXPECT_EQ(list->namesDecoded, 1u);
    // And the previous block still ends right.
    name = nameListByOrdinal(list, first - 1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(names[first - 1], name);
    EXPECT_TRUE(reported.empty());
}

TEST_F(NameListTest, ShortLastBlockAtTheEndOfTheFile) {
    std::vector<std::string> names = dutchPlaceNames(400);
    std::string path = write(names, {128, 0});
    ParsedHeader header = parseHeader(readAll(path));
    // The file ends before the point where a full-sized last block would end.
    EXPECT_LT(std::filesystem::file_size(path), header.blockAt(header.blockCount));
    NameList* list = open(path);
    ASSERT_NE(list, nullptr);
    const char* last = nameListByOrdinal(list, nameListCount(list) - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(names.back(), last);
    EXPECT_TRUE(reported.empty());
}

TEST_F(NameListTest, FindAtBlockBoundaries) {
    std::vector<std::string> names;
    // Ten names per block: B00..B09, C10..C19 and C20x..C29x, whose first names B00, C10 and C20x
    // pick the block that is scanned.
    for (int i = 0; i < 10; ++i)
        names.push_back("B0" + std::to_string(i));
    for (int i = 10; i < 20; ++i)
        names.push_back("C" + std::to_string(i));
    for (int i = 20; i < 30; ++i)
        names.push_back("C" + std::to_string(i) + "x");
    NameList* list = open(write(names, {0, 10}));
    ASSERT_NE(list, nullptr);

    // No key and the empty key give the first name.
    for (const char* key : {static_cast<const char*>(nullptr), ""}) {
        const char* found = nameListFind(list, key);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found, "B00");
        EXPECT_EQ(nameListOrdinal(list), 0);
    }
    // The first name of block 2 as key: block 2 is scanned first, its name 0 is the result.
    list->blockReads = 0;
    const char* found = nameListFind(list, "C20x");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "C20x");
    EXPECT_EQ(nameListOrdinal(list), 20);
    EXPECT_EQ(list->blockReads, 1u);
    // "C" begins no name of block 0 (the block found) but block 1's name 0.
    list->blockReads = 0;
    found = nameListFind(list, "C");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "C10");
    EXPECT_EQ(nameListOrdinal(list), 10);
    EXPECT_EQ(list->blockReads, 2u);
    // No name begins with these; the list then stands on no name.
    EXPECT_EQ(nameListFind(list, "B1"), nullptr);
    EXPECT_EQ(nameListFind(list, "D"), nullptr);
    EXPECT_EQ(nameListFind(list, "A"), nullptr);
    EXPECT_TRUE(reported.empty());
}

TEST_F(NameListTest, KeyOfMaxNameLengthCharactersFindsNothingSilently) {
    std::vector<std::string> names = {"Alkmaar", "Amsterdam-Zuidoost"};
    NameList* list = open(write(names));
    ASSERT_NE(list, nullptr);
    // maxNameLength counts the terminating NUL: the 18 characters of the longest name plus one.
    ASSERT_EQ(list->maxNameLength, names[1].size() + 1);
    // The longest name itself is one character shorter than the buffer.
    const char* found = nameListFind(list, names[1].c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(names[1], found);
    std::string tooLong = names[1] + "x";
    ASSERT_EQ(tooLong.size(), list->maxNameLength);
    // A key that leaves no room for the NUL finds nothing, and nothing is reported.
    EXPECT_EQ(nameListFind(list, tooLong.c_str()), nullptr);
    EXPECT_EQ(nameListFind(list, (tooLong + "yz").c_str()), nullptr);
    EXPECT_TRUE(reported.empty());
}

TEST_F(NameListTest, OrdinalWithoutCurrentNameReportsFour) {
    std::vector<std::string> names = {"Ede", "Emmen", "Epe"};
    NameList* list = open(write(names));
    ASSERT_NE(list, nullptr);
    // A freshly opened list stands on no name, so the result is -1 with a -4 report.
    EXPECT_EQ(nameListOrdinal(list), -1);
    ASSERT_EQ(reported, std::vector<int16_t>{-4});
    EXPECT_EQ(list->lastError, -4);
    ASSERT_NE(nameListFind(list, "Em"), nullptr);
    EXPECT_EQ(nameListOrdinal(list), 1);
    // After a failed find the list stands past the names of its block.
    EXPECT_EQ(nameListFind(list, "Ez"), nullptr);
    EXPECT_EQ(nameListOrdinal(list), -1);
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(NameListTest, ByOrdinalLimitsAndInvalidHandles) {
    std::vector<std::string> names = dutchPlaceNames(200);
    NameList* list = open(write(names, {64, 0}));
    ASSERT_NE(list, nullptr);
    int32_t count = nameListCount(list);
    ASSERT_EQ(count, 200);
    const char* last = nameListByOrdinal(list, count - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(names.back(), last);
    // count is one past the last ordinal.
    EXPECT_EQ(nameListByOrdinal(list, count), nullptr);
    EXPECT_EQ(nameListByOrdinal(list, -1), nullptr);
    EXPECT_EQ(nameListByOrdinal(list, INT32_MIN), nullptr);
    EXPECT_TRUE(reported.empty());

    // A zero-filled list is not an open one: close returns 0 and the look-ups fail, none of them
    // reporting anything.
    NameList invalid{};
    EXPECT_EQ(nameListClose(nullptr), 0);
    EXPECT_EQ(nameListClose(&invalid), 0);
    EXPECT_EQ(nameListCount(&invalid), -1);
    EXPECT_EQ(nameListOrdinal(nullptr), -1);
    EXPECT_EQ(nameListFind(&invalid, "A"), nullptr);
    EXPECT_EQ(nameListByOrdinal(nullptr, 0), nullptr);
    EXPECT_TRUE(reported.empty());
    // A missing file gives null silently, unlike a damaged one, which reports -2.
    EXPECT_EQ(nameListOpen((dir / "missing.ra").string().c_str(), 0, recordError), nullptr);
    EXPECT_TRUE(reported.empty());
}

TEST_F(NameListTest, DecodingContinuesRepeatsAndRewindsWithoutReading) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("Plaats " + std::to_string(100 + i));
    // Blocks are large enough that the limit of 10 names per block decides what each holds.
    NameList* list = open(write(names, {4096, 10}));
    ASSERT_NE(list, nullptr);
    // Block 1 holds ordinals 10 to 19; index 5 of it is ordinal 15.
    ASSERT_NE(nameListByOrdinal(list, 15), nullptr);
    uint32_t reads = list->blockReads;
    uint32_t decoded = list->namesDecoded;
    for (int ordinal : {16, 17}) {
        const char* name = nameListByOrdinal(list, ordinal);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(names[ordinal], name);
        // Each next ordinal decodes one more name, going on from where the last one stopped.
        EXPECT_EQ(list->namesDecoded, ++decoded);
    }
    ASSERT_NE(nameListByOrdinal(list, 17), nullptr);
    // Asking again for the current name decodes nothing.
    EXPECT_EQ(list->namesDecoded, decoded);
    const char* name = nameListByOrdinal(list, 13);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(names[13], name);
    // Going back within the block decodes again from its first name: 10, 11, 12 and 13, four
    // decodes and no read.
    EXPECT_EQ(list->namesDecoded, decoded + 4);
    EXPECT_EQ(list->blockReads, reads);
    // Another block is read once.
    ASSERT_NE(nameListByOrdinal(list, 25), nullptr);
    EXPECT_EQ(list->blockReads, reads + 1);
}

TEST_F(NameListTest, DamagedHeadersAreRefusedWithTwo) {
    std::vector<std::string> names = dutchPlaceNames(300);
    std::string good = readAll(write(names, {64, 0}));
    ParsedHeader h = parseHeader(good);
    ASSERT_GT(h.blockCount, 2);
    // Fragments are stored as NUL-ended strings, and this is the last of those NULs.
    size_t lastFragmentNul = h.fragmentTextAt + h.fragmentBytes - 1;
    // Each block has a first name stored in the header, ended by a newline, and this is the last
    // newline.
    size_t lastFirstNameNewline = h.firstNamesAt + h.firstNameBytes - 1;
    size_t longestFirstName = 0;
    for (const std::string& first : h.firstNames)
        longestFirstName = std::max(longestFirstName, first.size());

    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
    };
    // The header words written here are the magic at 0, the block count at 4, the block size at 6
    // and the name buffer length at 8; the later offsets come from parseHeader.
    std::vector<Damage> damages = {
        {"bad magic",
         [](std::string& b) {
             putWord(b, 0, 4091);
         }},
        {"empty file",
         [](std::string& b) {
             b.clear();
         }},
        {"cut in the magic",
         [](std::string& b) {
             b.resize(1);
         }},
        {"cut after the magic",
         [](std::string& b) {
             b.resize(2);
         }},
        {"cut in the counts",
         [](std::string& b) {
             b.resize(11);
         }},
        {"cut in the fragments",
         [&](std::string& b) {
             b.resize(h.fragmentTextAt + 100);
         }},
        {"cut in names per block",
         [&](std::string& b) {
             b.resize(h.namesPerBlockAt + 1);
         }},
        {"cut in the count offsets",
         [&](std::string& b) {
             b.resize(h.countOffsetsAt + 3);
         }},
        {"cut in start skips",
         [&](std::string& b) {
             b.resize(h.startSkipAt + 1);
         }},
        {"cut in the first names",
         [&](std::string& b) {
             b.resize(lastFirstNameNewline);
         }},
        {"no blocks",
         [](std::string& b) {
             putWord(b, 4, 0);
         }},
        {"negative block count",
         [](std::string& b) {
             putWord(b, 4, 0x8000);
         }},
        {"block size 0",
         [](std::string& b) {
             putWord(b, 6, 0);
         }},
        {"negative block size",
         [](std::string& b) {
             putWord(b, 6, 0xFFFF);
         }},
        {"name length 0",
         [](std::string& b) {
             putWord(b, 8, 0);
         }},
        {"first names longer than the name buffer",
         [&](std::string& b) {
             // A buffer exactly as long as the longest first name leaves no room for its NUL.
             putWord(b, 8, static_cast<uint16_t>(longestFirstName));
         }},
        {"fragments without 256 NULs",
         [&](std::string& b) {
             b[lastFragmentNul] = 'x';
         }},
        {"first names without a newline per block",
         [&](std::string& b) {
             b[lastFirstNameNewline] = 'x';
         }},
        {"names per block 0",
         [&](std::string& b) {
             putWord(b, h.namesPerBlockAt, 0);
         }},
        {"negative names per block",
         [&](std::string& b) {
             putWord(b, h.namesPerBlockAt, 0xFFF0);
         }},
        {"negative count in block 0",
         [&](std::string& b) {
             putWord(b, h.countOffsetsAt, 0xFFFD);
         }},
        {"count falling between blocks",
         [&](std::string& b) {
             putWord(b, h.countOffsetsAt + 2, static_cast<uint16_t>(-h.namesPerBlock - 1));
         }},
        {"more names than a block can hold",
         [&](std::string& b) {
             putWord(b, h.countOffsetsAt, 0x7FFF);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string bytes = good;
        damage.apply(bytes);
        std::filesystem::path path = dir / "damaged.ra";
        writeAll(path, bytes);
        reported.clear();
        EXPECT_EQ(nameListOpen(path.string().c_str(), 0, recordError), nullptr);
        // Each refusal reports -2 exactly once, and opening the same bytes in memory does the
        // same.
        EXPECT_EQ(reported, std::vector<int16_t>{-2});
        reported.clear();
        EXPECT_EQ(
            nameListOpenBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, recordError),
            nullptr);
        EXPECT_EQ(reported, std::vector<int16_t>{-2});
    }
}

// Damaged blocks: the look-ups concerned fail with -100, the others go on.
TEST_F(NameListTest, DamagedBlocksReportHundredAndStayInsideTheirBuffers) {
    std::vector<std::string> names = dutchPlaceNames(300);
    std::string good = readAll(write(names, {64, 0}));
    ParsedHeader h = parseHeader(good);
    ASSERT_GT(h.blockCount, 3);
    // A block in the middle whose first name is shorter than 15 characters.
    int b = 2;
    while (b + 1 < h.blockCount && h.firstNames[b].size() >= 15)
        ++b;
    ASSERT_LT(b + 1, h.blockCount);
    size_t blockStart = h.blockAt(b);
    // The block's text starts after the prefix lengths, which take one 4-bit value per name, (n +
    // 1) / 2 bytes.
    size_t textStart = blockStart + (h.namesIn(b) + 1) / 2;
    // A fragment without '\n'.
    int plain = 0;
    while (h.fragments[plain].find('\n') != std::string::npos)
        ++plain;
    size_t longestFirstName = 0;
    for (const std::string& first : h.firstNames)
        longestFirstName = std::max(longestFirstName, first.size());
    size_t longestName = 0;
    for (const std::string& name : names)
        longestName = std::max(longestName, name.size());
    ASSERT_GT(longestName, longestFirstName);

    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
    };
    std::vector<Damage> damages = {
        {"names longer than the name buffer",
         [&](std::string& bytes) {
             // One more than the longest first name passes the header check, but the longer names
             // inside the blocks no longer fit.
             putWord(bytes, 8, static_cast<uint16_t>(longestFirstName + 1));
         }},
        {"prefix longer than the previous name",
         [&](std::string& bytes) {
             // Sets the high 4 bits of the block's first byte to 15, a prefix longer than the
             // first name it would be taken from.
             bytes[blockStart] = static_cast<char>(0xF0 | (bytes[blockStart] & 0x0F));
         }},
        {"fragment numbers run past the block",
         [&](std::string& bytes) {
             for (size_t i = textStart; i < blockStart + h.blockSize; ++i)
                 bytes[i] = static_cast<char>(plain);
         }},
        {"start skip past its fragment",
         [&](std::string& bytes) {
             // Asks to skip 250 characters into a fragment that is shorter than that.
             bytes[h.startSkipAt + b] = static_cast<char>(250);
         }},
        {"file cut inside the last block",
         [&](std::string& bytes) {
             bytes.resize(h.blockAt(h.blockCount - 1) + 3);
         }},
        {"file cut before the last block",
         [&](std::string& bytes) {
             bytes.resize(h.blockAt(h.blockCount - 1));
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string bytes = good;
        damage.apply(bytes);
        std::filesystem::path path = dir / "damaged.ra";
        writeAll(path, bytes);
        reported.clear();
        NameList* list = nameListOpen(path.string().c_str(), 0, recordError);
        ASSERT_NE(list, nullptr);
        int failed = 0;
        // Every ordinal is tried: failures are counted, and every name returned must fit the
        // buffer.
        for (int32_t i = 0; i < nameListCount(list); ++i) {
            const char* name = nameListByOrdinal(list, i);
            if (name == nullptr) {
                ++failed;
                continue;
            }
            EXPECT_LT(std::strlen(name), list->maxNameLength);
        }
        for (const std::string& name : names) {
            const char* found = nameListFind(list, name.substr(0, 4).c_str());
            if (found != nullptr) {
                EXPECT_LT(std::strlen(found), list->maxNameLength);
            }
        }
        // Some look-ups fail, and both the last error and one of the reports are -100.
        EXPECT_GT(failed, 0);
        EXPECT_EQ(list->lastError, -100);
        EXPECT_NE(std::find(reported.begin(), reported.end(), -100), reported.end());
        // Names of an undamaged block are still found.
        if (std::string(damage.what).find("cut") == std::string::npos) {
            const char* first = nameListByOrdinal(list, 0);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(names[0], first);
        }
        nameListClose(list);
    }
}

// Random damage anywhere: whatever the reader makes of it, it stays inside
// its buffers (the sanitizer build checks) and its names fit their buffer.
TEST_F(NameListTest, RandomlyDamagedFilesNeverBreakTheReader) {
    std::vector<std::string> names = dutchPlaceNames(150);
    std::string good = readAll(write(names, {48, 0}));
    std::mt19937 random(12345);
    std::filesystem::path path = dir / "damaged.ra";
    for (int round = 0; round < 200; ++round) {
        std::string bytes = good;
        // Changes one to four random bytes, and every tenth round also cuts the file at a random
        // length.
        int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        if (round % 10 == 0)
            bytes.resize(random() % bytes.size());
        writeAll(path, bytes);
        NameList* list = nameListOpen(path.string().c_str(), 0, recordError);
        // Refusal is an allowed outcome; only lists that open are exercised.
        if (list == nullptr)
            continue;
        int32_t count = nameListCount(list);
        for (int32_t i = 0; i < std::min(count, 400); ++i) {
            const char* name = nameListByOrdinal(list, i);
            if (name != nullptr) {
                ASSERT_LT(std::strlen(name), list->maxNameLength);
            }
        }
        for (size_t i = 0; i < names.size(); i += 7) {
            const char* found = nameListFind(list, names[i].c_str());
            if (found != nullptr) {
                ASSERT_LT(std::strlen(found), list->maxNameLength);
            }
            // Called to run it on the damaged list; the result is not checked.
            nameListOrdinal(list);
        }
        nameListClose(list);
    }
}

// A list opened on bytes in memory reads as the same bytes in a file: the
// same names, finds, ordinals and reported errors, also for damaged bytes
// (random damage as above, and cuts).
TEST_F(NameListTest, BytesInMemoryReadAsTheSameFile) {
    std::vector<std::string> names = dutchPlaceNames(150);
    const std::string good = readAll(write(names, {48, 0}));
    std::mt19937 random(4242);
    std::filesystem::path path = dir / "same.ra";
    // What a list gives for every look-up, and what it reported on the way.
    auto transcript = [&](NameList* list) {
        std::vector<std::string> out;
        auto text = [](const char* name) {
            return name != nullptr ? std::string(name) : std::string("<none>");
        };
        int32_t count = nameListCount(list);
        out.push_back(std::to_string(count));
        // Reads from -1 to one past the last ordinal, capped at 400, each read followed by the
        // ordinal the list then stands on.
        for (int32_t i = -1; i <= std::min(count, 400); ++i) {
            out.push_back(text(nameListByOrdinal(list, i)));
            out.push_back(std::to_string(nameListOrdinal(list)));
        }
        for (size_t i = 0; i < names.size(); i += 5) {
            // Keys of 1 to 6 characters, taken from every fifth name.
            out.push_back(text(nameListFind(list, names[i].substr(0, 1 + i % 6).c_str())));
            out.push_back(std::to_string(nameListOrdinal(list)));
        }
        return out;
    };
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes = good;
        // Round 0 keeps the bytes whole; the other rounds damage them as in the random test, with
        // a cut every fifth round.
        if (round > 0) {
            int changes = 1 + static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c)
                bytes[random() % bytes.size()] = static_cast<char>(random());
            if (round % 5 == 0)
                bytes.resize(random() % bytes.size());
        }
        writeAll(path, bytes);
        reported.clear();
        NameList* fromFile = nameListOpen(path.string().c_str(), 0, recordError);
        std::vector<int16_t> fileErrors = reported;
        reported.clear();
        NameList* inMemory =
            nameListOpenBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, recordError);
        EXPECT_EQ(reported, fileErrors);
        // Both open or both refuse, after the same reports.
        ASSERT_EQ(inMemory == nullptr, fromFile == nullptr);
        if (fromFile == nullptr)
            continue;
        reported.clear();
        std::vector<std::string> fileSays = transcript(fromFile);
        fileErrors = reported;
        reported.clear();
        EXPECT_EQ(transcript(inMemory), fileSays);
        EXPECT_EQ(reported, fileErrors);
        // Block reads are counted the same way in both.
        EXPECT_EQ(inMemory->blockReads, fromFile->blockReads);
        nameListClose(fromFile);
        nameListClose(inMemory);
    }
}

TEST_F(NameListTest, ListAtABaseOffsetInsideALargerFile) {
    std::vector<std::string> names = dutchPlaceNames(300);
    std::string list = readAll(write(names, {64, 0}));
    std::filesystem::path path = dir / "embedded.ra";
    // 1000 filler bytes come before the list, which is then opened with 1000 as its base offset.
    writeAll(path, std::string(1000, '\x55') + list);
    NameList* embedded = nameListOpen(path.string().c_str(), 1000, recordError);
    ASSERT_NE(embedded, nullptr);
    for (int32_t i = 0; i < nameListCount(embedded); i += 17) {
        const char* name = nameListByOrdinal(embedded, i);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(names[i], name);
    }
    const char* found = nameListFind(embedded, names[123].c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(names[123], found);
    EXPECT_EQ(nameListClose(embedded), 1);
    // The same bytes in memory, at the same offset.
    const std::string bytes = readAll(path);
    NameList* inMemory =
        nameListOpenBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1000, recordError);
    ASSERT_NE(inMemory, nullptr);
    for (int32_t i = 0; i < nameListCount(inMemory); i += 17)
        EXPECT_EQ(names[i], nameListByOrdinal(inMemory, i));
    EXPECT_EQ(nameListClose(inMemory), 1);
    // The same file from its start is no name list.
    EXPECT_EQ(nameListOpen(path.string().c_str(), 0, recordError), nullptr);
    EXPECT_EQ(reported, std::vector<int16_t>{-2});
}

}  // namespace zwr
