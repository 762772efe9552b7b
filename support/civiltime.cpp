/*
 * Turns a count of seconds since the 1970 epoch into calendar fields and the fixed-width date
 * line. civilTime first splits the count into whole days and the time of day, then converts days
 * to year, month and day arithmetically; formatDateText formats its result.
 */
#include "support/civiltime.h"

#include <cstdio>

namespace vendrak {

// Division truncates toward zero, so a negative remainder is moved into range by borrowing a day.
// Example: -1 gives days 0 and rest -1, corrected to rest 86399 and days -1, so 23:59:59 with
// weekday ((-1 % 7) + 11) % 7 = 3.
CivilTime civilTime(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CivilTime t;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // Days to year, month and day in the proleptic Gregorian calendar, counted in
  // 400-year eras that start on 1 March.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  t.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  t.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  t.year = static_cast<int>(yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

// Both name tables are packed three letters per entry and indexed by 3 * field, so weekday must be
// 0..6 and month 1..12.
void formatDateText(char* out, size_t size, int64_t seconds) {
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const CivilTime t = civilTime(seconds);
  snprintf(out, size, "%.3s %.3s %2d %02d:%02d:%02d %d\n", kDays + 3 * t.weekday,
           kMonths + 3 * (t.month - 1), t.day, t.hour, t.minute, t.second, t.year);
}

}  // namespace vendrak
