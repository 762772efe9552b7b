#pragma once
// Monotonic time. Only differences between readings mean anything.

#include <cstdint>

namespace os {

// Milliseconds since an arbitrary start, as 32 bits that wrap (callers keep tick
// counts in 32-bit fields and subtract them, which stays right across the wrap).
uint32_t tickCountMs();
// Milliseconds since an arbitrary start, 64 bits, never wrapping.
uint64_t monotonicMs();
// The high-resolution counter and its frequency in counts per second.
uint64_t highResolutionCounter();
uint64_t highResolutionFrequency();
// Seconds from the high-resolution counter.
double monotonicSeconds();

void sleepMs(uint32_t ms);

}  // namespace os
