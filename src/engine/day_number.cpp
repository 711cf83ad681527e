// Day numbers by the Julian-day computation with the Gregorian century
// correction, moved so that day 0 is 11 December 1979. The selection pass
// computes one for every entry of every cycle, so the whole-day part is
// done in 32-bit integers: the years and months a packed stamp holds keep
// y and A positive, where truncating division is floor, 365.25 x y is
// 1461 x y / 4 exactly, and the month term, for months 3 to 15 counted
// from March, comes from its table. Only the fraction of the day is a
// real division.
#include "engine/day_number.h"

namespace kova {
namespace {

// floor(30.6001 x (m + 1)) for m counted from March, 3 to 15.
constexpr int32_t kMonthTerm[13] = {122, 153, 183, 214, 244, 275, 306, 336, 367, 397, 428, 459, 489};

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
    const int32_t d0 = (1461 * y) / 4 + kMonthTerm[m - 3] + day - 723224;
    const int32_t a = y / 100;
    const int32_t b = 2 - a + a / 4;
    return static_cast<double>(d0 + b) + fraction;
}

double StampDayNumber(const FileStamp& st) {
    return DayNumber(static_cast<int16_t>(st.Year), static_cast<int16_t>(st.Month), static_cast<int16_t>(st.Day),
                     static_cast<int16_t>(st.Hour), static_cast<int16_t>(st.Min), static_cast<int16_t>(st.Sec));
}

}  // namespace kova
