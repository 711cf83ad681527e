// Day numbers by the Julian-day computation with the Gregorian century
// correction, moved so that day 0 is 11 December 1979. Every intermediate
// value is small, so floor is done on 32-bit integers (no maths library).
#include "engine/day_number.h"

namespace kova {
namespace {

int32_t Floor(double x) {
    int32_t i = static_cast<int32_t>(x);  // truncates toward zero
    if (static_cast<double>(i) > x) --i;
    return i;
}

}  // namespace

double DayNumber(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t min,
                 int16_t sec) {
    const int32_t seconds = static_cast<int32_t>(hour) * 3600 + static_cast<int32_t>(min) * 60 + sec;
    const double fraction = static_cast<double>(seconds) / 86400.0;
    int32_t y = year;
    int32_t m = month;
    if (month < 3) {
        m = month + 12;
        y = year - 1;
    }
    const int32_t d0 = Floor(365.25 * y) + Floor(30.6001 * (m + 1)) + day - 723224;
    const int32_t a = Floor(static_cast<double>(y) / 100.0);
    const int32_t b = 2 - a + Floor(static_cast<double>(a) / 4.0);
    return static_cast<double>(d0 + b) + fraction;
}

}  // namespace kova
