/*
 * Replaces the graphics calls with ones that append a Call record to the shared calls vector, so
 * tests can check what was drawn and in what order. getVideoConfig answers from the shared config,
 * and setVideoMode can be made to fail through modeSetFails. reset empties only the record and
 * leaves config and modeSetFails as they are, so a test that changes those must set them back
 * itself. only, count and describe filter and print the record for assertions and failure
 * messages.
 */
#include "fake_graphics.h"

#include <sstream>

namespace zwr {

namespace fakegfx {

std::vector<Call> calls;
// Starts with the same values that useAdapter("vga") sets.
VideoConfig config = {640, 480, 80, 30, 16, 18};
bool modeSetFails = false;

void reset() {
    calls.clear();
}

void useAdapter(const std::string& name) {
    // Any name other than these three, "text" included, falls to the last set of values.
    if (name == "vga")
        config = {640, 480, 80, 30, 16, 18};
    else if (name == "ega")
        config = {640, 350, 80, 25, 16, 16};
    else if (name == "cga")
        config = {640, 200, 80, 25, 2, 6};
    else
        config = {0, 0, 80, 25, 16, 3};
}

std::vector<Call> only(Op op) {
    std::vector<Call> result;
    for (const Call& c : calls)
        if (c.op == op)
            result.push_back(c);
    return result;
}

int count(Op op) {
    return static_cast<int>(only(op).size());
}

std::string describe(const std::vector<Call>& list) {
    // Indexed by the Op value, so this list must follow the enum's order: "fill" stands for
    // fillRect and "poly" for polygon.
    static const char* names[] = {"mode", "color", "move", "line", "pixel",
                                  "rect", "fill",  "poly", "view", "origin"};
    std::ostringstream out;
    for (const Call& c : list)
        out << names[static_cast<int>(c.op)] << "(" << c.a << "," << c.b << "," << c.c << "," << c.d << ") ";
    return out.str();
}

}  // namespace fakegfx

using namespace fakegfx;

int16_t setVideoMode(int16_t mode) {
    calls.push_back({Op::setMode, mode, 0, 0, 0});
    if (modeSetFails)
        return 0;
    // Only the highest graphics mode switches the reported config, and it switches it to VGA. A
    // failed set returns before this, so config is left unchanged; other modes are recorded
    // without touching it.
    if (mode == modeHighestGraphics)
        useAdapter("vga");
    return 1;
}
void getVideoConfig(VideoConfig* c) {
    *c = config;
}
void setColor(int16_t colour) {
    calls.push_back({Op::color, colour, 0, 0, 0});
}
void moveTo(int16_t x, int16_t y) {
    calls.push_back({Op::move, x, y, 0, 0});
}
void lineTo(int16_t x, int16_t y) {
    calls.push_back({Op::line, x, y, 0, 0});
}
void setPixel(int16_t x, int16_t y) {
    calls.push_back({Op::pixel, x, y, 0, 0});
}
void rectangle(bool filled, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    calls.push_back({filled ? Op::fillRect : Op::rect, x1, y1, x2, y2});
}
// Only the vertex count is recorded; the points and the filled flag are dropped.
void polygon(bool, const ScreenPoint*, int16_t count) {
    calls.push_back({Op::polygon, count, 0, 0, 0});
}
void setViewport(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    calls.push_back({Op::viewport, x1, y1, x2, y2});
}
void setViewOrigin(int16_t x, int16_t y) {
    calls.push_back({Op::origin, x, y, 0, 0});
}

}  // namespace zwr
