// Text on its way to a terminal: what the escaping and the replacing make of
// control characters and invalid UTF-8, against byte strings written out by
// hand.
#include <gtest/gtest.h>

#include <string>

#include "platform/printable.h"

namespace zwr {

namespace {

// Each row pairs one input with the exact output expected from escapeForMessage, replaceControls
// and withoutControls.
struct Case {
    const char* what;
    std::string in;
    std::string escaped;   // escapeForMessage
    std::string replaced;  // replaceControls
    std::string dropped;   // withoutControls
};

// Controls and invalid UTF-8 are escaped as one backslash-x and two lowercase hex digits per byte,
// or replaced with one '?' per byte, but withoutControls drops only the controls: "a\xff" "b"
// keeps its invalid byte.
const Case cases[] = {
    {"plain ASCII", "Amsterdam", "Amsterdam", "Amsterdam", "Amsterdam"},
    {"accents stay", "Exlo\xc3\xabrmond", "Exlo\xc3\xabrmond", "Exlo\xc3\xabrmond", "Exlo\xc3\xabrmond"},
    {"escape sequence", "\x1b[2J", "\\x1b[2J", "?[2J", "[2J"},
    {"line feed and tab", "a\nb\tc", "a\\x0ab\\x09c", "a?b?c", "abc"},
    {"DEL", "a\x7f", "a\\x7f", "a?", "a"},
    {"C1 control (U+009B, CSI)", "a\xc2\x9b" "b", "a\\xc2\\x9bb", "a?b", "ab"},
    {"invalid byte", "a\xff" "b", "a\\xffb", "a?b", "a\xff" "b"},
    {"cut sequence at the end", "a\xc3", "a\\xc3", "a?", "a\xc3"},
    {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "??", "\xc0\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "???", "\xed\xa0\x80"},
    {"backslash", "a\\b", "a\\\\b", "a\\b", "a\\b"},
    {"four-byte character", "\xf0\x9f\x9a\x97", "\xf0\x9f\x9a\x97", "\xf0\x9f\x9a\x97", "\xf0\x9f\x9a\x97"},
    {"NUL", std::string("a\0b", 3), "a\\x00b", "a?b", "ab"},
    {"empty", "", "", "", ""},
};

}  // namespace

TEST(Printable, EscapesReplacesAndDropsWhatATerminalWouldActOn) {
    for (const Case& c : cases) {
        // Names the failing row, since every row runs through the same expectations.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(escapeForMessage(c.in), c.escaped);
        EXPECT_EQ(replaceControls(c.in), c.replaced);
        EXPECT_EQ(withoutControls(c.in), c.dropped);
        // Whatever the input, the escaped and replaced forms must count as printable.
        EXPECT_TRUE(isPrintableText(escapeForMessage(c.in)));
        EXPECT_TRUE(isPrintableText(replaceControls(c.in)));
        // An input is printable exactly when replacing changes nothing: "a\\b" is, "a\nb" is not.
        EXPECT_EQ(isPrintableText(c.in), c.in == c.replaced);
    }
}

TEST(Printable, KeptControlsStayInOutput) {
    // The third argument lists controls kept as they are, so "\n" survives while ESC becomes the
    // given '?'.
    EXPECT_EQ(replaceControls("one\ntwo\x1b\n", '?', "\n"), "one\ntwo?\n");
    EXPECT_EQ(replaceControls("a\tb", '_', "\n"), "a_b");
}

}  // namespace zwr
