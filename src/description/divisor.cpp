// The divisor of shown distances read from a command line's text.
#include "description/divisor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zwr {

namespace {

// The length of the decimal number at the start of `p` (after its sign), or 0
// where no digit comes before an exponent; an exponent without digits is not
// part of the number.
size_t decimalLength(const char* p) {
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9')
        ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p, ++digits;
    }
    if (digits == 0)
        return 0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9')
                ++e;
            p = e;
        }
    }
    return static_cast<size_t>(p - start);
}

// [+-] digits [. digits] [(e|E) [+-] digits], at least one digit before the
// exponent, and nothing else: no blanks, no "0x", no "inf" or "nan".
bool isDecimalNumber(const char* p) {
    const size_t length = decimalLength(p);
    return length > 0 && p[length] == '\0';
}

}  // namespace

DivisorArgument plannerDivisorOfArgument(const char* text) {
    DivisorArgument a;
    if (text == nullptr)
        return a;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    const size_t length = decimalLength(p);
    char number[128];
    if (length == 0 || length >= sizeof number)
        return a;  // no number (no divisor is written with that many characters)
    std::memcpy(number, p, length);
    number[length] = '\0';
    const double value = std::strtod(number, nullptr);
    a.whole = p[length] == '\0';
    // Zero (also "no number") leaves distances undivided. A value that is not
    // a finite positive number (inf, a negative divisor) cannot give a
    // distance to show either, so it is treated the same way.
    if (value == 0.0 || !std::isfinite(value) || value < 0.0)
        return a;
    a.value = value;
    a.usable = true;
    return a;
}

bool distanceDivisorOfText(const char* text, double* divisor) {
    if (text == nullptr || !isDecimalNumber(text))
        return false;
    // The syntax is checked above; strtod reads the value (the programs keep
    // the "C" locale, whose decimal point is ".").
    const double value = std::strtod(text, nullptr);
    if (!(value >= minimumDistanceDivisor && value <= maximumDistanceDivisor))
        return false;
    *divisor = value;
    return true;
}

}  // namespace zwr
