// Whole texts between code page 437 and UTF-8: the decoding against the C
// library's own IBM437 table, the round trip, and the transliteration of the
// characters CP437 lacks.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/cp437.h"

namespace zwr {

namespace {

// The C library's conversion of CP437 bytes into UTF-8, an implementation of
// the code page independent of ours.
std::string iconvIbm437ToUtf8(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    if (cd == (iconv_t)-1)
        return "(no IBM437 in iconv)";
    std::string in = bytes, out(bytes.size() * 4 + 4, '\0');
    char* inp = in.data();
    char* outp = out.data();
    size_t inLeft = in.size(), outLeft = out.size();
    const size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (done == (size_t)-1)
        return "(iconv failed)";
    out.resize(out.size() - outLeft);
    return out;
}

std::string allBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b)
        s.push_back(static_cast<char>(b));
    return s;
}

bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        uint32_t cp;
        const int used = utf8Decode(s.data() + i, static_cast<int>(s.size() - i), &cp);
        if (cp == 0xFFFD)
            return false;
        i += static_cast<size_t>(used);
    }
    return true;
}

}  // namespace

TEST(Cp437Text, DecodesEveryByteAsTheCLibraryDoes) {
    const std::string bytes = allBytes();
    const std::string utf8 = cp437ToUtf8(bytes);
    EXPECT_TRUE(validUtf8(utf8));
    // Byte by byte, so that a difference names its byte.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp437ToUtf8(one), iconvIbm437ToUtf8(one)) << "byte " << b;
    }
    EXPECT_EQ(utf8, iconvIbm437ToUtf8(bytes));
}

TEST(Cp437Text, EveryByteSurvivesTheRoundTrip) {
    const std::string bytes = allBytes();
    EXPECT_EQ(utf8ToCp437(cp437ToUtf8(bytes)), bytes);
    EXPECT_EQ(utf8ToCp437(cp437ToUtf8("Tweede Exlo\x89rmond")), "Tweede Exlo\x89rmond");
    EXPECT_EQ(cp437ToUtf8("Tweede Exlo\x89rmond"), "Tweede Exlo\xC3\xABrmond");
}

TEST(Cp437Text, ScreenSymbolsForTheLowBytes) {
    // The status line's arrows (24, 25), a blank cell (0), the house (127).
    EXPECT_EQ(cp437ToUtf8(std::string("\x18\x19", 2), Cp437Controls::symbols), "\xE2\x86\x91\xE2\x86\x93");
    EXPECT_EQ(cp437ToUtf8(std::string("a\0b", 3), Cp437Controls::symbols), "a b");
    EXPECT_EQ(cp437ToUtf8("\x7F", Cp437Controls::symbols), "\xE2\x8C\x82");
    EXPECT_EQ(cp437ToUtf8("\r\n\f", Cp437Controls::keep), "\r\n\f");
    const std::string screen = cp437ToUtf8(allBytes(), Cp437Controls::symbols);
    EXPECT_TRUE(validUtf8(screen));
    EXPECT_EQ(screen.find_first_of(std::string("\0\r\n\f", 4)), std::string::npos);
}

TEST(Cp437Text, TransliteratesWhatTheCodePageLacks) {
    const struct {
        const char* utf8;
        const char* cp437;
    } cases[] = {
        {"\xC3\x88ze", "Eze"},                   // E-grave, as an import stores it
        {"Exlo\xC3\xABrmond", "Exlo\x89rmond"},  // e-diaeresis has its byte
        {"\xC3\x89\xC3\xA9\xC3\xBC\xC3\xAF\xC3\xB6", "\x90\x82\x81\x8B\x94"},  // E-acute e-acute u i o
        {"\xC5\x92uvre", "OEuvre"},                                            // one character, two letters
        {"\xC3\x9E\xC3\xB8rn", "Thorn"},                                       // thorn, o-stroke
        {"\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x93 y", "\"x\" - y"},             // quotes and a dash
        {"\xE2\x98\xBA", "?"},                                                 // a screen symbol is no letter
        {"\xF0\x9F\x9A\x97", "?"},                                             // outside the Basic Plane
        {"\xED\xA0\x80", "???"},                                               // a surrogate is malformed
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToCp437(c.utf8), c.cp437) << c.utf8;

    std::string out;
    appendCp437(0x0132, &out);  // IJ
    appendCp437('a', &out);
    appendCp437(0x00E9, &out);
    EXPECT_EQ(out, "IJa\x82");
}

TEST(Cp437Text, MatchingKeyDropsCaseAndAccents) {
    // Each accented letter of CP437 against its name's base letter as Unicode
    // gives it (LATIN SMALL/CAPITAL LETTER X WITH ...).
    const struct {
        const char* cp437;
        const char* key;
    } cases[] = {
        {"Zo\x89terwoude", "zoeterwoude"},
        {"\x90\x82\x8A\x88\x89", "eeeee"},
        {"\x80\x87", "cc"},
        {"\x8E\x84\x83\x85\x86\x8F\xA0", "aaaaaaa"},
        {"\x99\x94\x93\x95\xA2", "ooooo"},
        {"\x9A\x81\x96\x97\xA3", "uuuuu"},
        {"\x8B\x8C\x8D\xA1", "iiii"},
        {"\xA5\xA4\x98", "nny"},
        {"\x92\x91 Stra\xE1"
         "e",
         "aeae strasse"},
        {"'s-Gravenhage", "'s-gravenhage"},
        {"+Abc \xC4\x9C", "+abc \xC4\x9C"},  // signs stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp437MatchingKey(c.cp437), c.key) << c.cp437;
}

// Typed text as the keyboard's bytes: each byte of CP437's upper half from
// the C library's UTF-8 of it, letters CP437 lacks as the data sets store
// them, and malformed UTF-8 typing nothing.
TEST(Cp437Keys, TypedTextGivesTheNamesBytes) {
    for (int b = 0x80; b < 0x100; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(utf8ToCp437Keys(iconvIbm437ToUtf8(one)), one) << "byte " << b;
    }
    const struct {
        const char* utf8;
        const char* keys;
    } cases[] = {
        {"Amsterdam 's-Hertogenbosch", "Amsterdam 's-Hertogenbosch"},          // ASCII as it is
        {"\t\x1B\x7F", "\t\x1B\x7F"},                                          // control codes too
        {"Tweede Exlo\xC3\xABrmond", "Tweede Exlo\x89rmond"},                  // e-diaeresis
        {"\xC3\xA9\xC3\xBC\xC3\xAF\xC3\xB6\xC3\xA2", "\x82\x81\x8B\x94\x83"},  // e-acute u i o a-circumflex
        {"\xC3\x88ze", "Eze"},                                                 // E-grave: CP437 lacks it
        {"\xC4\xB2sselstein", "IJsselstein"},                                  // one key, two letters
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "L\xA2\x64z"},  // L-stroke, o-acute, d, z-acute
        {"\xE2\x82\xAC", "?"},                           // no letter for the euro sign
        {"\xEF\xBF\xBD", "?"},                           // the replacement character typed
        {"a\xC3", "a"},                                  // cut short
        {"a\xFF\x62\x80\x63", "abc"},                    // bytes no UTF-8 has between a, b and c
        {"\xC0\x80", ""},                                // overlong NUL
        {"\xED\xA0\x80x", "x"},                          // a surrogate
        {"\xF4\x90\x80\x80", ""},                        // beyond U+10FFFF
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToCp437Keys(c.utf8), c.keys) << c.utf8;

    std::string out;
    appendCp437Key(0xEB, &out);
    appendCp437Key(0xD800, &out);    // a surrogate is no character
    appendCp437Key(0x110000, &out);  // nor is this
    appendCp437Key(0x0153, &out);
    EXPECT_EQ(out, "\x89oe");
}

}  // namespace zwr
