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

// The planner's own reading of its command-line divisor: the decimal number
// at the start of the text (leading blanks, sign, digits, decimal point,
// exponent; no hexadecimal, "inf" or "nan"). No number, zero, or a value that
// is not a finite positive number leaves distances undivided (`value` 1.0,
// `usable` false). `whole` is false where text follows the number ("2.5km"
// reads as 2.5), so that the planner can say what it made of the text.
struct DivisorArgument {
    double value = 1.0;
    bool usable = false;
    bool whole = false;
};
DivisorArgument plannerDivisorOfArgument(const char* text);

}  // namespace zwr
