#include "update/zipman/dostime.h"

int64_t dosTimeToSeconds(uint16_t dosDate, uint16_t dosTime) {
  static constexpr int64_t kDaysBeforeMonth[12] = {0,   31,  59,  90,  120, 151,
                                                   181, 212, 243, 273, 304, 334};
  const int64_t year = dosDate >> 9;  // since 1980
  const int64_t month = (dosDate >> 5) & 0x0F;
  const int64_t day = dosDate & 0x1F;
  const int64_t hour = dosTime >> 11;
  const int64_t minute = (dosTime >> 5) & 0x3F;
  const int64_t halfSeconds = dosTime & 0x1F;

  // A damaged month field must not index outside the table.
  const int64_t monthDays = (month >= 1 && month <= 12) ? kDaysBeforeMonth[month - 1] : 0;
  // Leap days of 1980 .. year-1 (1980 is one), and of this year after February.
  // 1980-01-01 is day 3652 of the count that starts at 1970-01-01.
  int64_t days = monthDays + day + 365 * year + (year + 3) / 4 + 3651;
  if (month > 2 && (year % 4) == 0) ++days;
  return ((days * 24 + hour) * 60 + minute) * 60 + 2 * halfSeconds;
}
