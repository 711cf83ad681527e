// The fields of a file's time stamp as the listing shows them: the local
// time (TZ) of whole seconds since the epoch, whatever the year.
#ifndef KOVA_PLATFORM_HOST_FILES_LOCAL_TIME_H
#define KOVA_PLATFORM_HOST_FILES_LOCAL_TIME_H

#include <cstdint>

#include "platform/platform.h"

namespace kova::host {

// localtime_r(3) of the seconds. A time it cannot show (a year past the
// range of int) shows as the nearest time it can; a leap second as :59.
FileStamp LocalFields(int64_t seconds);

}  // namespace kova::host

#endif
