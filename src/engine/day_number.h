// Day numbers: one count per time stamp that grows with time, counted from
// 11 December 1979. Only their order is used. A DOS-sized build keeps the
// day number counted in seconds, an unsigned 32-bit integer, so it needs no
// floating point (and no coprocessor); a hosted build orders its stamps in
// seconds since the epoch instead (OrderOf).
#ifndef KOVA_ENGINE_DAY_NUMBER_H
#define KOVA_ENGINE_DAY_NUMBER_H

#include <cstdint>

#include "platform/platform.h"

namespace kova {

// The whole days from 11 December 1979 to a date, for a year and a month
// as a packed stamp holds them (1980 to 2107, 0 to 15) and a day of 0 to
// 31: -11 to 46863. Fields outside the calendar are not refused: they land
// on a neighbouring date by the same formula.
int32_t WholeDays(int32_t year, int32_t month, int32_t day);

// The day number of a stamp in seconds: its whole days times 86400 plus
// the seconds of its time of day, moved up by 11 days and one second, so
// that every field a packed stamp can hold gives 1 to 4,050,029,043 and 0
// lies below every stamp. The seconds of the time of day go on past 86399
// for an hour of 24 to 31 or a minute of 60 to 63, so such a stamp equals
// the one it rolls over to, exactly (a real day number with a fraction
// does not always keep them equal).
uint32_t DayNumber(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t min, int32_t sec);

// The day number of an unpacked stamp.
uint32_t StampDayNumber(const FileStamp& st);

// The order of a stamp as the build keeps it (platform/config.h): the day
// number of a packed DOS stamp, or the seconds themselves. Only one of the
// two is ever called in a build.
inline uint32_t OrderOf(uint32_t packed) { return StampDayNumber(UnpackStamp(packed)); }
inline int64_t OrderOf(int64_t seconds) { return seconds; }

}  // namespace kova

#endif
