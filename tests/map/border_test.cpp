// The border outline from "bound.ra", through the clipper.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_graphics.h"
#include "map/border.h"
#include "map/mapdraw.h"
#include "map/mapview.h"
#include "map_fixture.h"

namespace zwr {

using namespace fakegfx;

namespace {

class Border : public ::testing::Test {
protected:
    void SetUp() override {
        dir = maptest::makeTempDir("border");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);  // the data directory is "."
        // Window (100, 100)-(200, 200) on screen (0, 0)-(100, 100).
        int32_t w[4] = {100, 100, 200, 200};
        for (int i = 0; i < 4; ++i)
            mapView.window[i] = w[i];
        setScreenRect(0, 0, 100, 100);
        setWorldWindow(100, 100, 200, 200);
        reset();
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    void write(const std::vector<WriterSegment>& segments, const std::string& tail = "") {
        std::string error;
        ASSERT_EQ(writeBorderFile("bound.ra", segments, &error), 0) << error;
        if (!tail.empty())
            std::ofstream("bound.ra", std::ios::binary | std::ios::app) << tail;
    }
    std::filesystem::path dir, previous;
};

TEST_F(Border, MissingFileDrawsNothing) {
    EXPECT_EQ(drawBorder(), -1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Border, SegmentsAreClippedSkippedAndChained) {
    write(
        {
            {150, 150, 160, 90},    // ends below the window: skipped though it starts inside
            {10, 120, 90, 180},     // wholly left: clipper draws nothing
            {120, 120, 150, 150},   // inside
            {150, 150, 250, 150},   // continues where the last ended, runs out to the right edge
            {-500, 300, -400, 99},  // far off, ends below: skipped
        },
        "abc");  // a trailing part of a record is ignored
    EXPECT_EQ(drawBorder(), 0);
    EXPECT_EQ(calls, (std::vector<Call>{color(15), move(20, 80), line(50, 50), line(100, 50)}))
        << describe(calls);
}

TEST_F(Border, FirstSegmentAlwaysMovesThePen) {
    // The network's last line ended at (120, 120), and something else has used
    // the screen pen since: the outline must not continue from there.
    clipMoveTo(110, 110);
    clipLineTo(120, 120);
    reset();
    write({{120, 120, 150, 150}});
    EXPECT_EQ(drawBorder(), 0);
    EXPECT_EQ(calls, (std::vector<Call>{color(15), move(20, 80), line(50, 50)})) << describe(calls);
}

TEST_F(Border, NegativeCoordinatesKeepTheirSign) {
    int32_t w[4] = {-200, -200, -100, -100};
    for (int i = 0; i < 4; ++i)
        mapView.window[i] = w[i];
    setWorldWindow(-200, -200, -100, -100);
    write({{-150, -150, -120, -120}});
    EXPECT_EQ(drawBorder(), 0);
    EXPECT_EQ(calls, (std::vector<Call>{color(15), move(50, 50), line(80, 20)})) << describe(calls);
}

// The parser on bytes in memory: little-endian, signed, every whole record,
// and the same drawing as from the file.
TEST_F(Border, ParsedBytesDrawAsTheFile) {
    const uint8_t bytes[] = {0x78, 0x00, 0x78, 0x00, 0x96, 0x00, 0x96, 0x00,  // (120, 120)-(150, 150)
                             0x6A, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF,  // (-150, -32768)-(32767, -1)
                             0x01, 0x02, 0x03};                               // a trailing part
    std::vector<BorderSegment> segments = parseBorder(bytes, sizeof bytes);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].x1, -150);
    EXPECT_EQ(segments[1].y1, -32768);
    EXPECT_EQ(segments[1].x2, 32767);
    EXPECT_EQ(segments[1].y2, -1);
    EXPECT_TRUE(parseBorder(bytes, 7).empty());
    EXPECT_TRUE(parseBorder(nullptr, 8).empty());

    drawBorderSegments(segments);
    std::vector<Call> fromMemory = calls;
    reset();
    std::ofstream("bound.ra", std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    ASSERT_EQ(drawBorder(), 0);
    EXPECT_EQ(calls, fromMemory) << describe(calls);
    EXPECT_EQ(calls, (std::vector<Call>{color(15), move(20, 80), line(50, 50)})) << describe(calls);
}

}  // namespace

}  // namespace zwr
