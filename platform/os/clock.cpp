/*
 * Derives every reading from CLOCK_MONOTONIC nanoseconds.
 */
#include "platform/os/clock.h"

#include <time.h>

#include <cerrno>

namespace os {

namespace {

uint64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint32_t tickCountMs() {
  return static_cast<uint32_t>(monotonicMs());
}

uint64_t monotonicMs() {
  return monotonicNs() / 1000000u;
}

uint64_t highResolutionCounter() {
  return monotonicNs();
}

uint64_t highResolutionFrequency() {
  return 1000000000u;
}

double monotonicSeconds() {
  return static_cast<double>(monotonicNs()) / 1e9;
}

void sleepMs(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep leaves the time still to sleep in ts, so after a signal only the remainder is slept.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

}  // namespace os
