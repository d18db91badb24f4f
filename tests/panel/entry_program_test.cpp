// The entry field inside the real planner, on each display adapter: the field
// as typed, the completion list with its highlight in the layout's colours,
// and the list gone after Esc and after Enter.
#include <gtest/gtest.h>

#include <string>

#include "support/planner_run.h"

namespace zwr {

namespace {

std::string padded(const std::string& text, size_t width) {
    std::string s = text.substr(0, width);
    s.resize(width, ' ');
    return s;
}

struct Adapter {
    const char* name;
    uint8_t highlightBg, highlightFg;  // entry field and highlighted row
    uint8_t panelBg, panelFg;          // other list rows
};

class EntryProgram : public ::testing::TestWithParam<Adapter> {};

TEST_P(EntryProgram, TypedTextListHighlightAndClosing) {
    const Adapter& adapter = GetParam();
    test::TempDir dir(std::string("panel-program-") + adapter.name);
    ASSERT_TRUE(test::writeFixture(dir.path()));
    test::RunOptions options;
    options.adapter = adapter.name;
    // Type, move, cancel; type again and accept; Esc in the destination, end.
    options.keys =
        "x"
        "dorp1<snap typed><Down><snap moved><Esc><snap cancelled>"
        "dORP2<Enter><snap accepted><Esc>J";
    const test::RunResult run = test::runPlanner(dir.path(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.describe();

    const test::ScreenText typed = test::readScreenText(dir.path() / "typed.txt");
    ASSERT_TRUE(typed.ok());
    EXPECT_EQ(typed.text(8, 1, 29), padded("dorp1", 29)) << typed.dump();
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(typed.text(6, 7 + i, 28), " " + padded(test::fixture::villageName(10 + i), 26) + " ")
            << typed.dump();
    const test::CellColour field = typed.colour(8, 1);
    EXPECT_EQ(field.bg, adapter.highlightBg);
    EXPECT_EQ(field.fg, adapter.highlightFg);
    EXPECT_EQ(typed.colour(10, 7).bg, adapter.highlightBg);
    EXPECT_EQ(typed.colour(10, 7).fg, adapter.highlightFg);
    EXPECT_EQ(typed.colour(10, 8).bg, adapter.panelBg);
    EXPECT_EQ(typed.colour(10, 8).fg, adapter.panelFg);

    const test::ScreenText moved = test::readScreenText(dir.path() / "moved.txt");
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved.colour(10, 7).bg, adapter.panelBg);
    EXPECT_EQ(moved.colour(10, 8).bg, adapter.highlightBg);
    EXPECT_EQ(moved.text(7, 8, 6), "Dorp11");

    // Cancelled: the list is gone and the departure field starts afresh.
    const test::ScreenText cancelled = test::readScreenText(dir.path() / "cancelled.txt");
    ASSERT_TRUE(cancelled.ok());
    EXPECT_EQ(cancelled.text(8, 1, 29), std::string(29, ' ')) << cancelled.dump();
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(cancelled.row(7 + i).find("Dorp"), std::string::npos) << i;

    // Accepted: the first match of "DORP2" (folded to "Dorp2") is taken.
    const test::ScreenText accepted = test::readScreenText(dir.path() / "accepted.txt");
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(accepted.text(8, 1, 29), padded("Dorp20", 29)) << accepted.dump();
    EXPECT_EQ(accepted.colour(8, 1).bg, adapter.panelBg);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(accepted.row(7 + i).find("Dorp2"), std::string::npos) << i;
}

INSTANTIATE_TEST_SUITE_P(Adapters, EntryProgram,
                         ::testing::Values(Adapter{"vga", 15, 4, 8, 15}, Adapter{"ega", 15, 4, 8, 15},
                                           Adapter{"cga", 1, 0, 0, 1}),
                         [](const ::testing::TestParamInfo<Adapter>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace zwr
