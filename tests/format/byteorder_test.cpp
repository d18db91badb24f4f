// The byte order of the data files, checked against the bytes written out by
// hand and, on a little-endian host, against the host's own representation.
#include "format/byteorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zwr {

namespace {

// Each case lists the bytes least significant first, so {0x78, 0x56, 0x34, 0x12} stands for
// 0x12345678; narrower reads of the same bytes must give the value's low bytes.
TEST(ByteOrder, NumbersInMemory) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0},          {{0x34, 0x12, 0x00, 0x00}, 0x1234},
        {{0xFF, 0xFF, 0x00, 0x00}, 0xFFFF},     {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF}, {{0x01, 0x80, 0x7F, 0x80}, 0x807F8001},
    };
    for (const Case& c : cases) {
        const uint8_t* p = c.bytes.data();
        EXPECT_EQ(byteorder::getU32(p), c.value);
        // getU16 reads only the first two bytes: for 0x807F8001 that is 0x8001.
        EXPECT_EQ(byteorder::getU16(p), c.value & 0xFFFF);
        // Three bytes of {0x78, 0x56, 0x34, 0x12} give 0x345678.
        EXPECT_EQ(byteorder::getUnsigned(p, 3), c.value & 0xFFFFFF);
        EXPECT_EQ(byteorder::getUnsigned(p, 1), c.value & 0xFF);
        // The same through signed characters, which sign-extend if mishandled.
        std::string s(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(byteorder::getU32(s.data()), c.value);
        EXPECT_EQ(byteorder::getU16(s.data()), c.value & 0xFFFF);

        uint8_t out[4] = {};
        byteorder::putU32(out, c.value);
        // putU32 writes the least significant byte first, so the result equals the case's bytes.
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), c.bytes);
        std::string appended;
        byteorder::appendU32(appended, c.value);
        EXPECT_EQ(appended, s);
        std::vector<uint8_t> appended16;
        byteorder::appendU16(appended16, static_cast<uint16_t>(c.value));
        EXPECT_EQ(appended16, std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + 2));
        // Only on a little-endian host does copying the bytes into a uint32_t give the same value;
        // elsewhere this check is compiled out.
        if constexpr (std::endian::native == std::endian::little) {
            uint32_t host;
            std::memcpy(&host, p, 4);
            EXPECT_EQ(host, c.value);
        }
    }
    const char negative[2] = {'\xFE', '\xFF'};
    // 0xFE, 0xFF read as 0xFFFE, which as a signed 16-bit value is -2.
    EXPECT_EQ(byteorder::getI16(negative), -2);
    // The static_assert requires getU16 to work in a constant expression.
    static_assert(byteorder::getU16("\x01\x02") == 0x0201);
}

// Seven bytes are written: a word, a 32-bit number and one stray byte.
TEST(ByteOrder, StreamsReadWholeNumbersOrNothing) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(byteorder::writeU16(f, 0xBEEF));
    std::fputc(0x78, f);
    std::fputc(0x56, f);
    std::fputc(0x34, f);
    std::fputc(0x12, f);
    std::fputc(0x99, f);  // one byte short of a word
    std::rewind(f);
    uint16_t word = 0;
    uint32_t number = 0;
    EXPECT_TRUE(byteorder::readU16(f, &word));
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_TRUE(byteorder::readU32(f, &number));
    EXPECT_EQ(number, 0x12345678u);
    word = 7;
    // With only the stray byte left, the read fails and leaves its output untouched.
    EXPECT_FALSE(byteorder::readU16(f, &word));
    EXPECT_EQ(word, 7);  // left as it was
    EXPECT_FALSE(byteorder::readU32(f, &number));
    std::fclose(f);
}

}  // namespace

}  // namespace zwr
