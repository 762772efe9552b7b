#pragma once
// Calendar dates from seconds, without the C library's time-zone machinery, which
// takes locks and may allocate: a fault report must be able to date itself.

#include <cstddef>
#include <cstdint>

namespace vendrak {

struct CivilTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 = Sunday
};

// The calendar time of `seconds` since 1970-01-01 00:00:00 (already shifted to
// the wanted zone).
CivilTime civilTime(int64_t seconds);

// The standard 24-character date text with its line end, "Thu Jan  1 00:00:00 1970\n".
void formatDateText(char* out, size_t size, int64_t seconds);

}  // namespace vendrak
