// The place-name entry field and its completion list, driven in-process with
// key scripts on the headless display over a small data set of place names.
//
// A script that runs out stops the field where it stands (the keyboard's quit
// handler throws), so a test can look at the screen and the list mid-edit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "names/nameindex.h"
#include "network/network.h"
#include "panel/entryfield.h"
#include "panel/textout.h"
#include "panel_screen.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "rawriters/rawriters.h"
#include "support/planner_run.h"

namespace zwr {

using namespace paneltest;

namespace {

struct KeysEnded {};

// A name longer than the field, the result buffer and the edit buffer.
const std::string longName =
    "Kapelle-op-den-Bosch aan de Maas en Waal bij de Grote Rivieren in het Land van Heusden en Altena";

// The place names of the data set, in list order; "~" names come last and
// are never offered. Two further names live in the extra-name file.
const std::vector<std::string> names = {
    "Aalsmeer",  "Aalst",     "Aalten", "Abcoude",   "Alkmaar",    "Almere",   "Amersfoort", "Amstelveen",
    "Amsterdam", "Apeldoorn", "Arnhem", "Assen",     "Breda",      "Delft",    "Den Haag",   "Den Helder",
    "Deventer",  "Dordrecht", "Ede",    "Eindhoven", "Emmen",      "Enschede", "Gouda",      "Groningen",
    "Haarlem",   "Hengelo",   longName, "Leiden",    "Maastricht", "Nijmegen", "Oss",        "Tilburg",
    "Utrecht",   "Venlo",     "Zwolle", "~Depot",    "~Werf"};
const std::vector<std::string> extraNames = {"'s-Gravenhage", "'s-Hertogenbosch"};

Ordinal ord(const std::string& name) {
    auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end())
        return static_cast<Ordinal>(it - names.begin());
    auto x = std::find(extraNames.begin(), extraNames.end(), name);
    return static_cast<Ordinal>(names.size() + (x - extraNames.begin()));
}
const Ordinal lastOffered = 34;  // "Zwolle"

// The list row i as it shows on screen: the name cut or padded to 26 columns.
std::string listLine(const std::string& name) {
    std::string text = name.substr(0, 26);
    text.resize(26, ' ');
    return text;
}

class EntryField : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        writeAndLoad(names, [](DataSet& data) {
            data.nodes[ord("Den Haag")].extraNames = {"'s-Gravenhage"};
            data.nodes[ord("Breda")].extraNames = {"'s-Hertogenbosch"};
        });
    }
    // Writes a data set of the places (in list order, on a chain of roads),
    // changed by `extra`, and loads its names.
    static void writeAndLoad(const std::vector<std::string>& places, void (*extra)(DataSet&)) {
        setUpScreen();
        dir_ = std::make_unique<test::TempDir>("panel-entry");
        DataSet data;
        data.settings = defaultSettings();
        for (size_t i = 0; i < places.size(); i++) {
            DataSetNode node;
            node.x = static_cast<uint16_t>(1000 + 100 * i);
            node.y = static_cast<uint16_t>(2000 + 50 * i);
            node.name = places[i];
            data.nodes.push_back(node);
        }
        if (extra != nullptr)
            extra(data);
        for (uint32_t i = 0; i + 1 < places.size(); i++)
            data.roads.push_back(DataSetRoad{i, i + 1, 1, 10, "A1"});
        std::string error;
        ASSERT_EQ(writeDataSet(dir_->path().string(), data, nullptr, &error), 0) << error;
        std::filesystem::current_path(dir_->path());
        ASSERT_EQ(loadPlaceNames(), 0);
        ASSERT_EQ(placeNameCount(), static_cast<int32_t>(places.size()));
        setInputEndedHandler([](int) { throw KeysEnded{}; });
    }
    static void TearDownTestSuite() {
        unloadPlaceNames();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        dir_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(placeNames != nullptr);
        // Every edit starts with the list closed and no first match listed.
        listOpen = false;
        lastListedOrdinal = -1;
        listCursor = 0;
        selectedRow = 0;
        clearListRows();
        clearScreen(screenLayout.backgroundColor);
        currentAttr = 7;
    }

    // The keys the next reads get.
    void keys(const std::string& script) {
        const std::string path = dir_->file("keys-" + std::to_string(scriptCount_++) + ".txt");
        std::ofstream(path) << script;
        setenv("ZWR_KEYS", path.c_str(), 1);
        keyboardResetScript();
    }

    // Runs the departure field with the keys; result and code when it returned,
    // code -1 when the keys ran out first.
    int16_t runField(const std::string& script, char* text, int16_t width = 29, int16_t column = 8) {
        keys(script);
        try {
            return editPlaceName(column, 1, width, text, text);
        } catch (const KeysEnded&) {
            return -1;
        }
    }

    // One completion step over `buffer`; -1 when the keys ran out.
    int16_t step(char* buffer, const std::string& script) {
        keys(script);
        try {
            return completionStep(buffer);
        } catch (const KeysEnded&) {
            return -1;
        }
    }

    std::vector<Ordinal> rows() const { return std::vector<Ordinal>(listRows, listRows + 10); }
    static std::vector<Ordinal> run(Ordinal first, int count) {
        std::vector<Ordinal> v(10, -1);
        for (int i = 0; i < count; i++)
            v[i] = first + i;
        return v;
    }
    // The text of list row i on screen (columns 7 to 32).
    static std::string shownRow(int i) { return rowText(7 + i, 7, 32); }
    static bool highlighted(int i) {
        const TextCell cell = displayTextCell(10, static_cast<int16_t>(7 + i));
        return cell.bg == (screenLayout.highlightAttr >> 4) && cell.fg == (screenLayout.highlightAttr & 15);
    }
    static bool plain(int i) {
        const TextCell cell = displayTextCell(10, static_cast<int16_t>(7 + i));
        return cell.bg == (screenLayout.panelAttr >> 4) && cell.fg == (screenLayout.panelAttr & 15);
    }

    static std::unique_ptr<test::TempDir> dir_;
    static int scriptCount_;
};
std::unique_ptr<test::TempDir> EntryField::dir_;
int EntryField::scriptCount_ = 0;

TEST_F(EntryField, ReadKeyGivesPlainAndExtendedCodes) {
    keys("a<Enter><Tab><Esc><Backspace><F7><Up><PgUp><Down><PgDn>\xC3\xA9");
    const int16_t expected[] = {'a', 13, 9, 27, 8, 321, 328, 329, 336, 337, 130};
    for (int16_t code : expected)
        EXPECT_EQ(readKey(), code);
}

// Four lower-case letters: the field shows them as typed, the list starts at
// the first name that begins with the text with its first letter upper-cased,
// and the first row is highlighted.
TEST_F(EntryField, TypingOpensTheListAtTheFirstMatch) {
    char text[entryResultSize] = "Utrecht";
    ASSERT_EQ(runField("amst", text), -1);
    EXPECT_EQ(rowText(1, 8, 36), "amst" + std::string(25, ' '));
    EXPECT_EQ(displayTextCell(8, 1).bg, screenLayout.entryAttr >> 4);
    EXPECT_EQ(displayTextCell(8, 1).fg, screenLayout.entryAttr & 15);
    EXPECT_TRUE(listOpen);
    EXPECT_EQ(lastListedOrdinal, ord("Amstelveen"));
    EXPECT_EQ(rows(), run(ord("Amstelveen"), 10));
    // Each step looks the text up into the cursor; the fill was at "Ams".
    EXPECT_EQ(listCursor, ord("Amstelveen"));
    EXPECT_EQ(lastOrdinal, lastOffered);
    EXPECT_EQ(shownRow(0), listLine("Amstelveen"));
    EXPECT_EQ(shownRow(1), listLine("Amsterdam"));
    EXPECT_EQ(shownRow(9), listLine("Deventer"));
    EXPECT_EQ(selectedRow, 0);
    EXPECT_TRUE(highlighted(0));
    for (int i = 1; i < 10; i++)
        EXPECT_TRUE(plain(i)) << i;
    // The frame around the list's inside, in the frame colour.
    EXPECT_EQ(displayPixel(static_cast<int16_t>(listRect[0] - 1), static_cast<int16_t>(listRect[1] + 5)),
              screenLayout.frameColor);
    EXPECT_EQ(displayPixel(listRect[2], static_cast<int16_t>(listRect[3] - 5)), screenLayout.frameColor);
    EXPECT_EQ(listRect[0], 6 * screenLayout.cellWidth);
    EXPECT_EQ(listRect[3], 17 * screenLayout.cellHeight);
}

TEST_F(EntryField, CompletionStepUpperCasesTheFirstLetterInTheBuffer) {
    char buffer[editBufferSize] = "den";
    EXPECT_EQ(step(buffer, "x"), 'x');
    EXPECT_STREQ(buffer, "Den");
    EXPECT_EQ(listRows[0], ord("Den Haag"));
}

// A letter after which nothing matches: the folded letter stays when the
// text then matches, else the letter vanishes.
TEST_F(EntryField, UnmatchedLetterIsFoldedOrRefused) {
    char buffer[editBufferSize] = "Den h";
    EXPECT_EQ(step(buffer, "x"), 'x');
    EXPECT_STREQ(buffer, "Den H");
    EXPECT_EQ(listRows[0], ord("Den Haag"));

    std::strcpy(buffer, "Den Hq");
    EXPECT_EQ(step(buffer, ""), keyBackspace);
    EXPECT_STREQ(buffer, "Den HQ");
    EXPECT_EQ(listCursor, -1);

    // In the field: the folded H stays, so "a" after it still matches; the
    // "x" after "den ha" vanishes from the screen.
    char text[entryResultSize] = "";
    ASSERT_EQ(runField("den hax", text), -1);
    EXPECT_EQ(rowText(1, 8, 36), "den ha" + std::string(23, ' '));
    EXPECT_EQ(listRows[0], ord("Den Haag"));
}

TEST_F(EntryField, EnterTakesTheHighlightedNameAndClosesTheList) {
    char text[entryResultSize] = "Utrecht";
    const int16_t saved = currentAttr = 0x3A;
    EXPECT_EQ(runField("amst<Down><Enter>", text), keyEnter);
    EXPECT_STREQ(text, "Amsterdam");
    EXPECT_FALSE(listOpen);
    EXPECT_EQ(lastListedOrdinal, -1);
    EXPECT_EQ(currentAttr, saved);
    // The list with its frame is gone: background colour only.
    EXPECT_EQ(cellColours(20, 10), std::set<int>{screenLayout.backgroundColor});
    EXPECT_EQ(displayPixel(static_cast<int16_t>(listRect[0] - 1), static_cast<int16_t>(listRect[1] + 5)),
              screenLayout.backgroundColor);
}

TEST_F(EntryField, EscAfterTypingGivesZeroAndThePreviousText) {
    char text[entryResultSize] = "Utrecht";
    EXPECT_EQ(runField("gr<Backspace><Esc>", text), 0);
    EXPECT_STREQ(text, "Utrecht");
    EXPECT_FALSE(listOpen);
    EXPECT_EQ(lastListedOrdinal, -1);
    // The initial text is copied into a separate result buffer too.
    char initial[] = "Breda";
    char result[entryResultSize] = "other";
    keys("z<Esc>");
    EXPECT_EQ(editPlaceName(8, 2, 29, initial, result), 0);
    EXPECT_STREQ(result, "Breda");
}

// The first key decides: handed back, Enter on the old text, a character
// replacing it, Backspace shortening it.
TEST_F(EntryField, FirstKeyRules) {
    struct Case {
        const char* initial;
        const char* script;
        int16_t code;
        const char* result;
    };
    const Case cases[] = {
        {"Utrecht", "<Esc>", keyEsc, "Utrecht"},
        {"Utrecht", "<Tab>", keyTab, "Utrecht"},
        {"Utrecht", "<F7>", keyF7, "Utrecht"},
        {"Utrecht", "<Up>", keyUp, "Utrecht"},
        {"Utrecht", "<Down>", keyDown, "Utrecht"},
        {"Utrecht", "<PgDn>", keyPageDown, "Utrecht"},
        {"Utrecht", "\x7E", 126, "Utrecht"},  // the tilde is not typed
        {"Utrecht", "\x7F", 127, "Utrecht"},  // nor is 127
        {"", "<Enter>", keyEnter, ""},
        {"", "<Backspace>", keyBackspace, ""},
        // Enter on the old text: a unique prefix is completed, else left.
        {"Den Haag", "<Enter>", keyEnter, "Den Haag"},
        {"Den", "<Enter>", keyEnter, "Den"},
        {"Zwo", "<Enter>", keyEnter, "Zwolle"},
        {"Aalst", "<Enter>", keyEnter, "Aalst"},
        {"Xyz", "<Enter>", keyEnter, "Xyz"},
        {"'s-H", "<Enter>", keyEnter, "'s-Hertogenbosch"},
        // A typed character replaces the old text; Backspace shortens it.
        {"Utrecht", "g<Enter>", keyEnter, "Gouda"},
        {"Delft", "<Backspace><Backspace><Enter>", keyEnter, "Delft"},
        {"Den Helder", "<Backspace><Backspace><Backspace><Backspace><Backspace><Down><Enter>", keyEnter,
         "Den Helder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.initial) + " / " + c.script);
        SetUp();
        char text[entryResultSize];
        std::snprintf(text, sizeof text, "%s", c.initial);
        const int16_t saved = currentAttr = 0x5C;
        EXPECT_EQ(runField(c.script, text), c.code);
        EXPECT_STREQ(text, c.result);
        EXPECT_EQ(currentAttr, saved);
        EXPECT_FALSE(listOpen);
    }
}

TEST_F(EntryField, FieldShowsTheTextAsEdited) {
    char text[entryResultSize] = "Utrecht";
    // Backspace as the first key blanks the removed character's cell.
    ASSERT_EQ(runField("<Backspace><Backspace>", text), -1);
    EXPECT_EQ(rowText(1, 8, 36), "Utrec" + std::string(24, ' '));
    EXPECT_EQ(listRows[0], ord("Utrecht"));
    SetUp();
    // A typed first character replaces the whole text on screen.
    ASSERT_EQ(runField("e", text), -1);
    EXPECT_EQ(rowText(1, 8, 36), "e" + std::string(28, ' '));
    EXPECT_EQ(listRows[0], ord("Ede"));
}

// The 30th character of a 29-column field is dropped and the list stays; the
// accepted name is cut to the result buffer.
TEST_F(EntryField, FullFieldDropsCharactersAndResultIsBounded) {
    char text[entryResultSize] = "";
    ASSERT_EQ(runField(longName.substr(0, 30), text), -1);
    EXPECT_EQ(rowText(1, 8, 37), longName.substr(0, 29) + " ");
    EXPECT_EQ(listRows[0], ord(longName));
    EXPECT_EQ(shownRow(0), listLine(longName));

    SetUp();
    std::snprintf(text, sizeof text, "%s", "");
    EXPECT_EQ(runField(longName.substr(0, 31) + "<Enter>", text), keyEnter);
    EXPECT_EQ(std::string(text), longName.substr(0, entryResultSize - 1));
    // Enter on a unique prefix as the first key is bounded the same way.
    std::snprintf(text, sizeof text, "%s", "Kapelle");
    EXPECT_EQ(runField("<Enter>", text), keyEnter);
    EXPECT_EQ(std::string(text), longName.substr(0, entryResultSize - 1));
}

// A field wider than the edit buffer takes no more than 81 characters.
TEST_F(EntryField, EditBufferHoldsAtMost81Characters) {
    char text[entryResultSize] = "";
    ASSERT_EQ(runField(longName.substr(0, 90), text, 100, 0), -1);
    // Echoes run from column 0 of row 1; the 81st wraps to row 2, column 0.
    EXPECT_EQ(rowText(1), longName.substr(0, 80));
    EXPECT_EQ(rowText(2, 0, 1), longName.substr(80, 1) + " ") << rowText(2) << "\n" << rowText(1);
    EXPECT_EQ(listRows[0], ord(longName));
}

TEST_F(EntryField, TabAndF7DoNothingWhileTheListIsOpen) {
    char buffer[editBufferSize] = "Gr";
    EXPECT_EQ(step(buffer, "<Tab><F7><Down><Tab><F7>q"), 'q');
    EXPECT_EQ(rows(), run(ord("Groningen"), 10));
    EXPECT_EQ(selectedRow, 1);
    char text[entryResultSize] = "Utrecht";
    EXPECT_EQ(runField("a<Tab><F7><Esc>", text), 0);
    EXPECT_STREQ(text, "Utrecht");
}

// Cursor and page keys over the list, to both of its ends.
TEST_F(EntryField, CursorAndPageKeysToTheEnds) {
    char buffer[editBufferSize] = "A";
    // At ordinal 0, up and page up do nothing.
    EXPECT_EQ(step(buffer, "<Up><PgUp>x"), 'x');
    EXPECT_EQ(rows(), run(0, 10));
    EXPECT_EQ(selectedRow, 0);
    EXPECT_TRUE(highlighted(0));

    // Moving the highlight; an unchanged first match does not refill.
    EXPECT_EQ(step(buffer, "<Down><Down><Down><Up>x"), 'x');
    EXPECT_EQ(selectedRow, 2);
    EXPECT_TRUE(highlighted(2));
    EXPECT_TRUE(plain(1));
    EXPECT_TRUE(plain(3));
    EXPECT_EQ(rows(), run(0, 10));

    // Page down: the next ten names, the highlight stays on its row.
    EXPECT_EQ(step(buffer, "<PgDn>x"), 'x');
    EXPECT_EQ(rows(), run(10, 10));
    EXPECT_EQ(selectedRow, 2);
    EXPECT_TRUE(highlighted(2));
    EXPECT_EQ(listCursor, 20);
    EXPECT_EQ(shownRow(0), listLine(names[10]));

    // Page up back to the top.
    EXPECT_EQ(step(buffer, "<PgUp>x"), 'x');
    EXPECT_EQ(rows(), run(0, 10));
    EXPECT_EQ(listCursor, 0);
    EXPECT_EQ(step(buffer, "<PgUp>x"), 'x');
    EXPECT_EQ(rows(), run(0, 10));
    EXPECT_EQ(listCursor, -1);

    // Near the end a page down fills fewer rows and the highlight moves up to
    // the last filled row; the "~" names are not offered.
    EXPECT_EQ(step(buffer, "<PgDn><PgDn><Down><Down><Down><Down><Down><Down><PgDn>x"), 'x');
    EXPECT_EQ(rows(), run(30, lastOffered - 30 + 1));
    EXPECT_EQ(selectedRow, lastOffered - 30);
    EXPECT_TRUE(highlighted(selectedRow));
    EXPECT_EQ(listCursor, lastOffered);
    EXPECT_EQ(shownRow(lastOffered - 30 + 1), std::string(26, ' '));
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(shownRow(i).find('~'), std::string::npos);
    // Nothing further down.
    EXPECT_EQ(step(buffer, "<Down><PgDn>x"), 'x');
    EXPECT_EQ(rows(), run(30, lastOffered - 30 + 1));
    EXPECT_EQ(selectedRow, lastOffered - 30);

    // Page up from there fills upward from the row before the first.
    EXPECT_EQ(step(buffer, "<PgUp>x"), 'x');
    EXPECT_EQ(rows(), run(20, 10));
    EXPECT_EQ(listCursor, 19);
    EXPECT_EQ(selectedRow, lastOffered - 30);
}

TEST_F(EntryField, PageUpNearTheStartMovesTheHighlightDown) {
    char buffer[editBufferSize] = "Aal";
    EXPECT_EQ(step(buffer, "x"), 'x');
    ASSERT_EQ(rows(), run(0, 10));
    listRows[0] = 3;  // as if the list stood three names further
    for (int i = 1; i < 10; i++)
        listRows[i] = 3 + i;
    EXPECT_EQ(step(buffer, "<PgUp>x"), 'x');
    // Ordinals 2, 1, 0 fill rows 9, 8, 7; the highlight moves to row 7.
    std::vector<Ordinal> expected(10, -1);
    expected[7] = 0;
    expected[8] = 1;
    expected[9] = 2;
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(selectedRow, 7);
    EXPECT_TRUE(highlighted(7));
    EXPECT_EQ(listCursor, 0);
}

// Cursor down at row 9 scrolls the list by one name: the text window moves
// and only two rows are drawn; at the last offered name it stops.
TEST_F(EntryField, ScrollingByOneMovesTheWindowAndRedrawsTwoRows) {
    char buffer[editBufferSize] = "Gouda";
    EXPECT_EQ(step(buffer, "<Down><Down><Down><Down><Down><Down><Down><Down><Down>x"), 'x');
    ASSERT_EQ(selectedRow, 9);
    const Ordinal first = ord("Gouda");

    // A mark inside list row 3 that only the scroll service would move.
    const int16_t mx = static_cast<int16_t>(20 * screenLayout.cellWidth + 3);
    const int16_t my = static_cast<int16_t>((7 + 3) * screenLayout.cellHeight + 2);
    setColor(13);
    setPixel(mx, my);

    EXPECT_EQ(step(buffer, "<Down>x"), 'x');
    EXPECT_EQ(rows(), run(first + 1, 10));
    EXPECT_EQ(displayPixel(mx, static_cast<int16_t>(my - screenLayout.cellHeight)), 13);
    EXPECT_NE(displayPixel(mx, my), 13);
    EXPECT_EQ(shownRow(8), listLine(names[first + 9]));
    EXPECT_EQ(shownRow(9), listLine(names[first + 10]));
    EXPECT_TRUE(plain(8));
    EXPECT_TRUE(highlighted(9));
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(shownRow(i), listLine(names[first + 1 + i])) << i;

    // Two more reach the last offered name on row 9; a further one does nothing.
    EXPECT_EQ(step(buffer, "<Down><Down><Down><Down>x"), 'x');
    EXPECT_EQ(rows(), run(lastOffered - 9, 10));
    EXPECT_EQ(shownRow(9), listLine(names[lastOffered]));

    // Back up: row 0 scrolls back one name at a time, the mark moving down.
    EXPECT_EQ(step(buffer, "<Up><Up><Up><Up><Up><Up><Up><Up><Up>x"), 'x');
    ASSERT_EQ(selectedRow, 0);
    const int16_t my2 = static_cast<int16_t>((7 + 4) * screenLayout.cellHeight + 2);
    setColor(13);
    setPixel(mx, my2);
    EXPECT_EQ(step(buffer, "<Up>x"), 'x');
    EXPECT_EQ(rows(), run(lastOffered - 10, 10));
    EXPECT_EQ(displayPixel(mx, static_cast<int16_t>(my2 + screenLayout.cellHeight)), 13);
    EXPECT_TRUE(highlighted(0));
    EXPECT_TRUE(plain(1));
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(shownRow(i), listLine(names[lastOffered - 10 + i])) << i;
}

// Typing on within the same first match costs no drawing.
TEST_F(EntryField, UnchangedFirstMatchDoesNotRedraw) {
    char buffer[editBufferSize] = "Ams";
    EXPECT_EQ(step(buffer, "x"), 'x');
    const int16_t mx = static_cast<int16_t>(20 * screenLayout.cellWidth + 3);
    const int16_t my = static_cast<int16_t>(8 * screenLayout.cellHeight + 2);
    setColor(13);
    setPixel(mx, my);
    std::strcpy(buffer, "Amst");
    EXPECT_EQ(step(buffer, "x"), 'x');
    EXPECT_EQ(displayPixel(mx, my), 13);
    // A new first match repositions the list.
    std::strcpy(buffer, "Amster");
    EXPECT_EQ(step(buffer, "x"), 'x');
    EXPECT_NE(displayPixel(mx, my), 13);
    EXPECT_EQ(listRows[0], ord("Amsterdam"));
}

// A text that begins only extra names lists those and ends the list there.
TEST_F(EntryField, ExtraNamesEndTheList) {
    char buffer[editBufferSize] = "'s";
    EXPECT_EQ(step(buffer, "<PgDn><Down><Down><Down>x"), 'x');
    std::vector<Ordinal> expected(10, -1);
    expected[0] = ord("'s-Gravenhage");
    expected[1] = ord("'s-Hertogenbosch");
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(selectedRow, 1);
    EXPECT_EQ(shownRow(1), listLine("'s-Hertogenbosch"));
    EXPECT_EQ(shownRow(2), std::string(26, ' '));
    char text[entryResultSize] = "";
    EXPECT_EQ(runField("'s<Down><Down><Enter>", text), keyEnter);
    EXPECT_STREQ(text, "'s-Hertogenbosch");
}

// With an empty text the list is placed where the fills left it; a list
// that was never opened opens, and a place before the first name is the top.
TEST_F(EntryField, EmptyTextListsFromTheCursor) {
    char text[entryResultSize] = "";
    // Nothing begins with "q": the letter vanishes and the list opens at the top.
    EXPECT_EQ(runField("q<Down><Enter>", text), keyEnter);
    EXPECT_STREQ(text, "Aalst");
    SetUp();
    // Page up at the top leaves the cursor before ordinal 0.
    text[0] = '\0';
    EXPECT_EQ(runField("a<PgUp><Backspace><Enter>", text), keyEnter);
    EXPECT_STREQ(text, "Aalsmeer");
    SetUp();
    // Backspace over the only character: the list stays where the last fill left it.
    listCursor = 20;
    std::snprintf(text, sizeof text, "%s", "E");
    ASSERT_EQ(runField("<Backspace>", text), -1);
    EXPECT_EQ(rows(), run(20, 10));
    EXPECT_EQ(rowText(1, 8, 10), "   ");
}

// Enter on a row that holds no name takes nothing.
TEST_F(EntryField, EnterOnAnEmptyRowIsIgnored) {
    char buffer[editBufferSize] = "";
    listCursor = static_cast<Ordinal>(names.size() + extraNames.size() + 5);
    EXPECT_EQ(step(buffer, "<Enter><Down><PgDn>x"), 'x');
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(listRows[1], -1);
}

// Backspace on a text longer than the field leaves the map side alone.
TEST_F(EntryField, BackspaceBeyondTheFieldDrawsNothingOutsideIt) {
    char text[entryResultSize];
    std::snprintf(text, sizeof text, "%s", longName.c_str());
    setColor(2);
    rectangle(true, static_cast<int16_t>(37 * screenLayout.cellWidth), screenLayout.cellHeight,
              static_cast<int16_t>(80 * screenLayout.cellWidth - 1),
              static_cast<int16_t>(2 * screenLayout.cellHeight - 1));
    ASSERT_EQ(runField("<Backspace><Backspace>", text), -1);
    for (int column = 37; column < 80; column++)
        EXPECT_EQ(cellColours(column, 1), std::set<int>{2}) << column;
    EXPECT_EQ(listRows[0], ord(longName));
}

// Names with CP437's accented letters, typed as UTF-8 key scripts: the bytes
// from 128 up are typed characters like the ASCII ones (ë is 0x89), matched
// byte for byte by the planner's rule; a letter CP437 lacks is typed as the
// letter a data set stores for it (È as E).
const std::vector<std::string> accentedNames = {
    "Aalst",          "Eze",        "Feanw\x83lden", "Tweede Exloo", "Tweede Exlo\x89rmond",
    "Zo\x89terwoude", "~Knooppunt", "\x90pinal"};  // E-acute sorts after every ASCII name, the "~" names too

class AccentedEntryField : public EntryField {
protected:
    static void SetUpTestSuite() { writeAndLoad(accentedNames, nullptr); }
    static Ordinal at(const std::string& name) {
        return static_cast<Ordinal>(std::find(accentedNames.begin(), accentedNames.end(), name) -
                                    accentedNames.begin());
    }
};

TEST_F(AccentedEntryField, AccentedLettersAreTypedAndMatched) {
    const struct {
        const char* script;
        const char* result;
    } cases[] = {
        // Lower case: the first letter and the folded E are upper-cased, the
        // e-diaeresis is a letter of its own that picks the name.
        {"tweede exlo\xC3\xAB<Enter>", "Tweede Exlo\x89rmond"},
        {"Feanw\xC3\xA2<Enter>", "Feanw\x83lden"},
        {"Zo\xC3\xABterwoude<Enter>", "Zo\x89terwoude"},
        // E-grave is no CP437 letter: typed, it is the E the name is stored with.
        {"\xC3\x88ze<Enter>", "Eze"},
        // Without its accent the text matches no name: the e is refused and
        // Enter takes the first match of "Tweede Exlo".
        {"Tweede Exloe<Enter>", "Tweede Exloo"},
        // A name that begins with E-acute lies beyond the "~" names and is
        // still found by typing it.
        {"\xC3\x89<Enter>", "\x90pinal"},
        // e-grave is a CP437 letter no name holds: refused, and so is a sign
        // of the code page's upper half; the text before it stays.
        {"Tweede \xC3\xA8\xE2\x95\x90<Enter>", "Tweede Exloo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        char text[entryResultSize] = "Aalst";
        EXPECT_EQ(runField(c.script, text), keyEnter);
        EXPECT_STREQ(text, c.result);
        EXPECT_FALSE(listOpen);
    }
}

// While typing: the field echoes the accented letter in its cell and the list
// stands on the name that has it, highlighted.
TEST_F(AccentedEntryField, FieldEchoesTheLetterAndListsItsName) {
    char text[entryResultSize] = "";
    ASSERT_EQ(runField("tweede exlo\xC3\xAB", text), -1);
    EXPECT_EQ(rowText(1, 8, 19), "tweede exlo\x89");
    EXPECT_EQ(displayTextCell(19, 1).ch, 0x89);
    EXPECT_EQ(listRows[0], at("Tweede Exlo\x89rmond"));
    EXPECT_EQ(shownRow(0), listLine("Tweede Exlo\x89rmond"));
    EXPECT_TRUE(highlighted(0));
    // Backspace takes the accented letter away as one character.
    ASSERT_EQ(runField("Tweede Exlo\xC3\xAB<Backspace>", text), -1);
    EXPECT_EQ(rowText(1, 8, 19), "Tweede Exlo ");
    EXPECT_EQ(listRows[0], at("Tweede Exloo"));
}

}  // namespace

}  // namespace zwr
