#pragma once

#include <cstdint>

// Seconds since 1970 of a zip entry's DOS date and time, with no time zone
// applied (the fields are taken as they are). A month outside 1 to 12 counts no
// days before it. 64-bit because DOS dates reach 2107.
int64_t dosTimeToSeconds(uint16_t dosDate, uint16_t dosTime);
