// Day numbers by the Julian-day computation with the Gregorian century
// correction, moved so that day 0 is 11 December 1979, all in 32-bit
// integers. The selection pass computes one for every entry of every
// cycle. The years and months a packed stamp holds keep y and A positive,
// where truncating division is floor, 365.25 x y is 1461 x y / 4 exactly,
// and the month term, for months 3 to 15 counted from March, comes from
// its table.
#include "engine/day_number.h"

namespace kova {
namespace {

// floor(30.6001 x (m + 1)) for m counted from March, 3 to 15.
constexpr int32_t kMonthTerm[13] = {122, 153, 183, 214, 244, 275, 306, 336, 367, 397, 428, 459, 489};

constexpr uint32_t kSecondsPerDay = 86400;
// Day 0 of the count is 11 December 1979; the smallest day a stamp's fields
// reach is day -11 (month 0, day 0 of 1980).
constexpr int32_t kDaysBelowZero = 11;

}  // namespace

int32_t WholeDays(int32_t year, int32_t month, int32_t day) {
    int32_t y = year;
    int32_t m = month;
    if (month < 3) {
        m = month + 12;
        y = year - 1;
    }
    const int32_t d0 = (1461 * y) / 4 + kMonthTerm[m - 3] + day - 723224;
    const int32_t a = y / 100;
    const int32_t b = 2 - a + a / 4;
    return d0 + b;
}

uint32_t DayNumber(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t min, int32_t sec) {
    const auto days = static_cast<uint32_t>(WholeDays(year, month, day) + kDaysBelowZero);
    const auto seconds = static_cast<uint32_t>(hour * 3600 + min * 60 + sec);
    return days * kSecondsPerDay + seconds + 1;
}

uint32_t StampDayNumber(const FileStamp& st) {
    return DayNumber(st.Year, st.Month, st.Day, st.Hour, st.Min, st.Sec);
}

}  // namespace kova
