// The divisor of shown distances read from a command line's text.
#include "description/divisor.h"

#include <cstdlib>

namespace zwr {

namespace {

// [+-] digits [. digits] [(e|E) [+-] digits], at least one digit before the
// exponent, and nothing else: no blanks, no "0x", no "inf" or "nan".
bool isDecimalNumber(const char* p) {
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
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!(*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    return *p == '\0';
}

}  // namespace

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
