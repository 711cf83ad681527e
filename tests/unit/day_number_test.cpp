// Day numbers: the exact values at the calendar's edges and for fields
// outside the calendar, and the order of stamps over every day a packed
// stamp can hold.
#include <gtest/gtest.h>

#include "engine/day_number.h"
#include "platform/platform.h"

namespace {

double Day(int year, int month, int day, int hour = 0, int min = 0, int sec = 0) {
    return kova::DayNumber(static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day),
                           static_cast<int16_t>(hour), static_cast<int16_t>(min), static_cast<int16_t>(sec));
}

double Of(const kova::FileStamp& s) {
    return kova::DayNumber(static_cast<int16_t>(s.Year), static_cast<int16_t>(s.Month),
                           static_cast<int16_t>(s.Day), static_cast<int16_t>(s.Hour),
                           static_cast<int16_t>(s.Min), static_cast<int16_t>(s.Sec));
}

TEST(DayNumber, ExactValues) {
    const struct {
        int year, month, day, hour, min, sec;
        int whole;
        int seconds;  // of the day's fraction, over 86400
    } cases[] = {
        {1980, 1, 1, 0, 0, 0, 21, 0},
        {1980, 1, 1, 0, 0, 2, 21, 2},
        {1991, 8, 15, 0, 0, 0, 4265, 0},
        {1991, 8, 15, 9, 6, 6, 4265, 32766},
        {1991, 8, 15, 9, 6, 8, 4265, 32768},
        {1991, 8, 15, 10, 0, 0, 4265, 36000},
        {1991, 8, 15, 18, 12, 14, 4265, 65534},
        {1991, 8, 15, 18, 12, 16, 4265, 65536},
        {1991, 8, 15, 23, 59, 58, 4265, 86398},
        {1999, 12, 31, 23, 59, 58, 7325, 86398},
        {2000, 1, 1, 0, 0, 0, 7326, 0},
        {1980, 2, 29, 12, 0, 0, 80, 43200},
        {1980, 3, 1, 0, 0, 0, 81, 0},
        {2000, 2, 29, 0, 0, 0, 7385, 0},
        {2000, 3, 1, 0, 0, 0, 7386, 0},
        {2100, 2, 28, 0, 0, 0, 43909, 0},
        {2100, 3, 1, 0, 0, 0, 43910, 0},
        {2100, 2, 29, 0, 0, 0, 43910, 0},  // not a leap year: lands on 1 March
        {2107, 12, 31, 23, 59, 58, 46771, 86398},
        // Fields outside the calendar land on a neighbouring date.
        {1980, 13, 1, 0, 0, 0, 387, 0},
        {1981, 1, 1, 0, 0, 0, 387, 0},
        {1981, 0, 1, 0, 0, 0, 356, 0},
        {1980, 12, 1, 0, 0, 0, 356, 0},
        {1980, 15, 1, 0, 0, 0, 448, 0},
        {1981, 3, 3, 0, 0, 0, 448, 0},
        {1980, 1, 32, 0, 0, 0, 52, 0},
        {1980, 2, 1, 0, 0, 0, 52, 0},
        {1980, 0, 0, 0, 0, 0, -11, 0},
        {1980, 1, 1, 24, 0, 0, 22, 0},
        {1980, 1, 2, 0, 0, 0, 22, 0},
        {2107, 15, 31, 31, 63, 62, 46863, 115442},  // the largest over all fields
    };
    for (const auto& c : cases) {
        const double expected = static_cast<double>(c.whole) + static_cast<double>(c.seconds) / 86400.0;
        EXPECT_EQ(Day(c.year, c.month, c.day, c.hour, c.min, c.sec), expected)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.min << ":" << c.sec;
    }
    EXPECT_EQ(Day(1980, 1, 1, 0, 0, 2), 21.0 + 1.0 / 43200.0);
}

bool IsLeap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Every calendar day of 1980 to 2107, through the packed form: the whole
// part counts the days from 11 December 1979, and the stamps of a day at
// these times, followed by the next midnight, come out strictly growing;
// pairs 2 seconds apart (the smallest step a stamp can take) stay apart.
TEST(DayNumber, GrowsWithEveryTwoSecondsOverAllYears) {
    const int times[][3] = {{0, 0, 0}, {0, 0, 2}, {9, 6, 6}, {9, 6, 8}, {12, 0, 0}, {23, 59, 56}, {23, 59, 58}};
    double previous = -1.0;
    int dayCount = 21;  // 1 January 1980
    for (int year = 1980; year <= 2107; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= DaysIn(year, month); ++day, ++dayCount) {
                for (const auto& t : times) {
                    kova::FileStamp s;
                    s.Year = static_cast<uint16_t>(year);
                    s.Month = static_cast<uint16_t>(month);
                    s.Day = static_cast<uint16_t>(day);
                    s.Hour = static_cast<uint16_t>(t[0]);
                    s.Min = static_cast<uint16_t>(t[1]);
                    s.Sec = static_cast<uint16_t>(t[2]);
                    const kova::FileStamp unpacked = kova::UnpackStamp(kova::PackStamp(s));
                    const double n = Of(unpacked);
                    ASSERT_GT(n, previous) << year << "-" << month << "-" << day << " " << t[0] << ":" << t[1]
                                           << ":" << t[2];
                    ASSERT_EQ(n, Of(unpacked)) << "equal stamps, equal day numbers";
                    if (t[0] == 0 && t[1] == 0 && t[2] == 0) {
                        ASSERT_EQ(n, static_cast<double>(dayCount)) << year << "-" << month << "-" << day;
                    }
                    previous = n;
                }
            }
        }
    }
    EXPECT_EQ(dayCount, 21 + 46751) << "1 January 2108 is 46751 days after 1 January 1980";
}

}  // namespace
