// Local time of a stamp (see local_time.h).
#include "platform/linux/files/local_time.h"

#include <ctime>
#include <limits>

namespace kova::host {
namespace {

bool Shows(int64_t seconds, struct tm& tm) {
    const time_t t = static_cast<time_t>(seconds);
    return localtime_r(&t, &tm) != nullptr;
}

}  // namespace

FileStamp LocalFields(int64_t seconds) {
    struct tm tm {};
    if (!Shows(seconds, tm)) {
        // Times near 0 always show: the edge lies between good and bad,
        // which keep the sign of the time, so their distance never
        // overflows.
        int64_t good = 0, bad = seconds;
        while (bad - good > 1 || bad - good < -1) {
            const int64_t mid = good + (bad - good) / 2;
            (Shows(mid, tm) ? good : bad) = mid;
        }
        Shows(good, tm);
    }
    constexpr long long kLargestYear = std::numeric_limits<YearNumber>::max();
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    FileStamp s;
    s.Year = static_cast<YearNumber>(year > kLargestYear ? kLargestYear : year);
    s.Month = static_cast<uint16_t>(tm.tm_mon + 1);
    s.Day = static_cast<uint16_t>(tm.tm_mday);
    s.Hour = static_cast<uint16_t>(tm.tm_hour);
    s.Min = static_cast<uint16_t>(tm.tm_min);
    s.Sec = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    return s;
}

}  // namespace kova::host
