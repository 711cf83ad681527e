// Day numbers: one real per time stamp that grows with time, counted from
// 11 December 1979. Only their order is used; a hosted build orders its
// stamps in seconds instead (OrderOf).
#ifndef KOVA_ENGINE_DAY_NUMBER_H
#define KOVA_ENGINE_DAY_NUMBER_H

#include <cstdint>

#include "platform/platform.h"

namespace kova {

// Whole days plus the fraction of the day, for a year and a month as a
// packed stamp holds them (1980 to 2107, 0 to 15): every stamp a search
// gives, through StampDayNumber. Fields outside the calendar are not
// refused: they land on a neighbouring date by the same formula, as does a
// day, hour, minute or second past its range.
double DayNumber(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t min,
                 int16_t sec);

// The day number of an unpacked stamp.
double StampDayNumber(const FileStamp& st);

// The order of a stamp as the build keeps it (platform/config.h): the day
// number of a packed DOS stamp, or the seconds themselves. Only one of the
// two is ever called in a build.
inline double OrderOf(uint32_t packed) { return StampDayNumber(UnpackStamp(packed)); }
inline int64_t OrderOf(int64_t seconds) { return seconds; }

}  // namespace kova

#endif
