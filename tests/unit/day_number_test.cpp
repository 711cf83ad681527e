// Day numbers: the exact values at the calendar's edges and for fields
// outside the calendar, the value of every field combination against the
// day-number rules worked out in exact integer arithmetic, stamps that
// roll over equal to the stamp they land on, and the order of stamps over
// every day a packed stamp can hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/day_number.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kDay = 86400;

uint32_t Key(int year, int month, int day, int hour = 0, int min = 0, int sec = 0) {
    return kova::DayNumber(year, month, day, hour, min, sec);
}

// The key a day number of whole days and seconds of the day (over 86400)
// must give: counted in seconds, 11 days and one second up.
uint32_t KeyOf(int64_t whole, int64_t seconds) {
    return static_cast<uint32_t>((whole + 11) * kDay + seconds + 1);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// The rules as written, in exact rationals held as integers: the day
// number D0 + B + s / 86400 times 86400, with 365.25 as 36525 / 100 and
// 30.6001 as 306001 / 10000 (no table, no shortcut of the code).
int64_t ExactTimes86400(int year, int month, int day, int hour, int min, int sec) {
    const int64_t s = int64_t{hour} * 3600 + min * 60 + sec;
    int64_t y = year, m = month;
    if (month < 3) {
        m = month + 12;
        y = year - 1;
    }
    const int64_t d0 = FloorDiv(36525 * y, 100) + FloorDiv(306001 * (m + 1), 10000) + day - 723224;
    const int64_t a = FloorDiv(y, 100);
    const int64_t b = 2 - a + FloorDiv(a, 4);
    return (d0 + b) * kDay + s;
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
        {1980, 0, 0, 0, 0, 0, -11, 0},  // the smallest over all fields: key 1
        {1980, 1, 1, 24, 0, 0, 22, 0},
        {1980, 1, 2, 0, 0, 0, 22, 0},
        {2107, 15, 31, 31, 63, 62, 46863, 115442},  // the largest over all fields
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Key(c.year, c.month, c.day, c.hour, c.min, c.sec), KeyOf(c.whole, c.seconds))
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.min << ":" << c.sec;
    }
    EXPECT_EQ(Key(1980, 0, 0), 1u) << "0 lies below every stamp";
    EXPECT_LT(Key(2107, 15, 31, 31, 63, 62), UINT32_MAX) << "the largest 32-bit count lies above every stamp";
}

// The first stamp whose key is not the exact day number in seconds moved
// by the same amount, as text; empty when every one is.
struct FirstWrong {
    std::string text;
    void Check(int year, int month, int day, int hour, int min, int sec) {
        const int64_t exact = ExactTimes86400(year, month, day, hour, min, sec);
        if (!text.empty() || Key(year, month, day, hour, min, sec) == static_cast<uint32_t>(exact + 11 * kDay + 1))
            return;
        text = std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) + " " +
               std::to_string(hour) + ":" + std::to_string(min) + ":" + std::to_string(sec);
    }
};

// Every field over its whole range, the invalid values included: each
// date with the extremes of every time field, and each time of day with
// dates at the ends of the years and months, come out as the exact day
// number in seconds, moved by the same amount. The key is then in the
// exact order of the day numbers for every pair of these stamps.
TEST(DayNumber, EveryFieldOverItsWholeRangeGivesTheExactValue) {
    FirstWrong wrong;
    for (int year = 1980; year <= 2107; ++year)
        for (int month = 0; month <= 15; ++month)
            for (int day = 0; day <= 31; ++day)
                for (int hour = 0; hour <= 31; ++hour)
                    for (const int min : {0, 59, 60, 63})
                        for (const int sec : {0, 58, 62}) wrong.Check(year, month, day, hour, min, sec);
    for (const int year : {1980, 1981, 1999, 2000, 2099, 2100, 2101, 2107})
        for (int month = 0; month <= 15; ++month)
            for (const int day : {0, 1, 28, 29, 31})
                for (int hour = 0; hour <= 31; ++hour)
                    for (int min = 0; min <= 63; ++min)
                        for (int sec = 0; sec <= 62; sec += 2) wrong.Check(year, month, day, hour, min, sec);
    EXPECT_EQ(wrong.text, "");
}

// A stamp whose hour is 24 to 31 or whose minute is 60 to 63 is, by the
// rules, the very stamp it rolls over to, so the two share one order (a
// real day number of whole days plus a rounded fraction splits many such
// pairs). Over every day and every time field that rolls.
TEST(DayNumber, StampsThatRollOverEqualTheStampTheyLandOn) {
    for (int year = 1980; year <= 2107; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 0; day <= 30; ++day) {
                for (int hour = 24; hour <= 31; ++hour) {
                    for (const int min : {0, 17, 59, 63}) {
                        for (const int sec : {0, 2, 34, 62}) {
                            ASSERT_EQ(Key(year, month, day, hour, min, sec), Key(year, month, day + 1, hour - 24, min, sec))
                                << year << "-" << month << "-" << day << " " << hour << ":" << min << ":" << sec;
                        }
                    }
                }
            }
        }
    }
    for (int hour = 0; hour <= 30; ++hour) {
        for (int min = 60; min <= 63; ++min) {
            for (int sec = 0; sec <= 62; sec += 2) {
                ASSERT_EQ(Key(1991, 8, 15, hour, min, sec), Key(1991, 8, 15, hour + 1, min - 60, sec));
            }
        }
    }
    EXPECT_EQ(Key(1991, 8, 15, 23, 59, 60), Key(1991, 8, 16));
    EXPECT_EQ(Key(1991, 8, 15, 23, 59, 62), Key(1991, 8, 16, 0, 0, 2));
    EXPECT_LT(Key(1991, 8, 15, 23, 59, 62), Key(1991, 8, 16, 0, 0, 4));
}

bool IsLeap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Every calendar day of 1980 to 2107, through the packed form: the whole
// days count from 11 December 1979, and the stamps of a day at these
// times, followed by the next midnight, come out strictly growing; pairs 2
// seconds apart (the smallest step a stamp can take) stay apart.
TEST(DayNumber, GrowsWithEveryTwoSecondsOverAllYears) {
    const int times[][3] = {{0, 0, 0}, {0, 0, 2}, {9, 6, 6}, {9, 6, 8}, {12, 0, 0}, {23, 59, 56}, {23, 59, 58}};
    int64_t previous = -1;
    int dayCount = 21;  // 1 January 1980
    for (int year = 1980; year <= 2107; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= DaysIn(year, month); ++day, ++dayCount) {
                ASSERT_EQ(kova::WholeDays(year, month, day), dayCount) << year << "-" << month << "-" << day;
                for (const auto& t : times) {
                    kova::FileStamp s;
                    s.Year = static_cast<uint16_t>(year);
                    s.Month = static_cast<uint16_t>(month);
                    s.Day = static_cast<uint16_t>(day);
                    s.Hour = static_cast<uint16_t>(t[0]);
                    s.Min = static_cast<uint16_t>(t[1]);
                    s.Sec = static_cast<uint16_t>(t[2]);
                    const uint32_t packed = kova::PackStamp(s);
                    const uint32_t n = kova::OrderOf(packed);
                    ASSERT_GT(int64_t{n}, previous) << year << "-" << month << "-" << day << " " << t[0] << ":"
                                                     << t[1] << ":" << t[2];
                    ASSERT_EQ(n, KeyOf(dayCount, t[0] * 3600 + t[1] * 60 + t[2]));
                    previous = n;
                }
            }
        }
    }
    EXPECT_EQ(dayCount, 21 + 46751) << "1 January 2108 is 46751 days after 1 January 1980";
}

}  // namespace
