// Helpers of the name tests: temporary directories, a generated list of
// Dutch-looking place names, and a parser of the name-list header.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "format/byteorder.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace namestest {

// A fresh directory per test (tests run in parallel).
inline std::filesystem::path makeTempDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite name, test name and process id together keep tests and parallel test processes apart;
    // suite "S", test "T" in process 42 gives "names-S-T-42".
    std::string leaf = std::string("names-") + info->test_suite_name() + "-" + info->name() + "-" +
                       std::to_string(::getpid());
    // Parameterized test names contain '/', which would make a nested path, so each '/' becomes
    // '_'.
    for (char& c : leaf) {
        if (c == '/')
            c = '_';
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / leaf;
    // Clearing first keeps leftovers of an earlier run with the same name out of this test.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    // trunc drops old content, so the file then holds exactly the given bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The generated list of Dutch-looking place names (see rawriters.h).
inline std::vector<std::string> dutchPlaceNames(size_t wanted = 3000) {
    return generatedPlaceNames(wanted);
}

// The header of a name-list file, as stored.
struct ParsedHeader {
    uint16_t headerBlocks = 0;
    int16_t blockCount = 0;
    int16_t blockSize = 0;
    uint16_t maxNameLength = 0;
    uint16_t fragmentBytes = 0;
    uint16_t firstNameBytes = 0;
    std::vector<std::string> fragments;
    int16_t namesPerBlock = 0;
    std::vector<int16_t> countOffsets;
    std::vector<uint8_t> startSkip;
    std::vector<std::string> firstNames;
    // Positions in the file of some fields, for tests that damage them.
    size_t fragmentTextAt = 0;
    size_t namesPerBlockAt = 0;
    size_t countOffsetsAt = 0;
    size_t startSkipAt = 0;
    size_t firstNamesAt = 0;

    // Data blocks are counted after the header blocks: with headerBlocks 2 and blockSize 512,
    // block 0 starts at byte 1024.
    size_t blockAt(int b) const { return (static_cast<size_t>(b) + headerBlocks) * blockSize; }
    // Block 0 starts at ordinal 0; with namesPerBlock 100 and countOffsets[1] 7, block 2 starts at
    // ordinal 107.
    int32_t firstOrdinal(int a) const { return a == 0 ? 0 : (a - 1) * namesPerBlock + countOffsets[a - 1]; }
    // The gap between consecutive first ordinals, so a must stay below blockCount for
    // countOffsets[a] to exist.
    int32_t namesIn(int a) const { return firstOrdinal(a + 1) - firstOrdinal(a); }
};

inline uint16_t word(const std::string& bytes, size_t at) {
    return byteorder::getU16(bytes.data() + at);
}

// Uses the same byteorder helpers as word, so a field changed here reads back through word as
// stored.
inline void putWord(std::string& bytes, size_t at, uint16_t value) {
    byteorder::putU16(bytes.data() + at, value);
}

inline ParsedHeader parseHeader(const std::string& bytes) {
    ParsedHeader h;
    // Six 16-bit words fill bytes 2 to 13; bytes 0 and 1 are not read.
    h.headerBlocks = word(bytes, 2);
    h.blockCount = static_cast<int16_t>(word(bytes, 4));
    h.blockSize = static_cast<int16_t>(word(bytes, 6));
    h.maxNameLength = word(bytes, 8);
    h.fragmentBytes = word(bytes, 10);
    h.firstNameBytes = word(bytes, 12);
    size_t at = 14;
    h.fragmentTextAt = at;
    std::string text = bytes.substr(at, h.fragmentBytes);
    // Fragments end in NUL: "ab\0c\0" gives "ab" and "c".
    for (size_t start = 0; start < text.size();) {
        size_t nul = text.find('\0', start);
        h.fragments.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
    // Then come namesPerBlock, blockCount 16-bit count offsets, blockCount one-byte skips and the
    // first-name text; each *At field keeps where its part begins.
    at += h.fragmentBytes;
    h.namesPerBlockAt = at;
    h.namesPerBlock = static_cast<int16_t>(word(bytes, at));
    at += 2;
    h.countOffsetsAt = at;
    for (int a = 0; a < h.blockCount; ++a, at += 2)
        h.countOffsets.push_back(static_cast<int16_t>(word(bytes, at)));
    h.startSkipAt = at;
    for (int a = 0; a < h.blockCount; ++a, ++at)
        h.startSkip.push_back(static_cast<uint8_t>(bytes[at]));
    h.firstNamesAt = at;
    std::string first = bytes.substr(at, h.firstNameBytes);
    // First names end in newlines: "Aa\nBb\n" gives "Aa" and "Bb".
    for (size_t start = 0; start < first.size();) {
        size_t newline = first.find('\n', start);
        h.firstNames.push_back(first.substr(start, newline - start));
        start = newline + 1;
    }
    return h;
}

}  // namespace namestest

}  // namespace zwr
