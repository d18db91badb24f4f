// A recording stand-in for the graphics operations, linked into the map logic
// tests instead of the real ones: every call is kept in order, and the video
// configuration is whatever the test sets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "screen/graphics.h"

namespace zwr {

namespace fakegfx {

enum class Op { setMode, color, move, line, pixel, rect, fillRect, polygon, viewport, origin };

struct Call {
    Op op;
    int a, b, c, d;
    bool operator==(const Call&) const = default;
};

extern std::vector<Call> calls;
extern VideoConfig config;  // what getVideoConfig reports
extern bool modeSetFails;

void reset();                              // clears the calls
void useAdapter(const std::string& name);  // "vga", "ega", "cga", or "text" (mode 3)

std::vector<Call> only(Op op);  // the calls of one kind, in order
int count(Op op);
std::string describe(const std::vector<Call>& list);

inline Call move(int x, int y) {
    return {Op::move, x, y, 0, 0};
}
inline Call line(int x, int y) {
    return {Op::line, x, y, 0, 0};
}
inline Call color(int c) {
    return {Op::color, c, 0, 0, 0};
}
inline Call pixel(int x, int y) {
    return {Op::pixel, x, y, 0, 0};
}

}  // namespace fakegfx

}  // namespace zwr
