// The divisor of shown distances, as the planner's and zwr-route's command
// lines give it.
#pragma once

namespace zwr {

// The divisor of shown distances as a command line gives it: a decimal number
// (digits with an optional point, sign and exponent; nothing before or after)
// from minimumDistanceDivisor to maximumDistanceDivisor. Distances are 16-bit
// hectometres shown as 16-bit tenths of a kilometre, so a divisor below 1
// could show a long route capped at 6553.5, and one above 65535 shows every
// distance as 0.0. False for any other text.
constexpr double minimumDistanceDivisor = 1.0;
constexpr double maximumDistanceDivisor = 65535.0;
bool distanceDivisorOfText(const char* text, double* divisor);

}  // namespace zwr
