/*
 * Reads processor identification once and caches it behind a mutex, and the processor queries and
 * the seconds clock answer from that cache. Vendrak_SetProcessorFacts swaps or drops the cache
 * under the same lock, so later queries see the replacement or read the processor again.
 */
#include "support/performance.h"

#include <cpuid.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/os/clock.h"

namespace {

std::mutex g_factsLock;
bool g_factsKnown = false;
VendrakProcessorFacts g_facts;

VendrakProcessorFacts facts() {
  std::lock_guard guard(g_factsLock);
  if (!g_factsKnown) {
    g_facts = Vendrak_ReadProcessorFacts();
    g_factsKnown = true;
  }
  return g_facts;
}

}  // namespace

// Leaves the struct defaults when function 0 fails. processorType is never set here, so it keeps
// its default. The vendor bytes go into the first twelve characters in the order EBX, EDX, ECX.
VendrakProcessorFacts Vendrak_ReadProcessorFacts() {
  VendrakProcessorFacts read;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return read;
  std::memcpy(read.vendor, &ebx, 4);
  std::memcpy(read.vendor + 4, &edx, 4);
  std::memcpy(read.vendor + 8, &ecx, 4);
  if (eax >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
    read.signature = eax;
    read.featureFlags = edx;
  }
  return read;
}

void Vendrak_SetProcessorFacts(const VendrakProcessorFacts* replacement) {
  std::lock_guard guard(g_factsLock);
  // Null clears the flag, so the next facts() call reads the processor again.
  g_factsKnown = replacement != nullptr;
  if (replacement != nullptr) g_facts = *replacement;
}

VendrakProcessorFacts Vendrak_GetProcessorFacts() {
  return facts();
}

bool Vendrak_IsPentiumClass() {
  const uint32_t type = facts().processorType;
  return type != 386 && type != 486;
}

bool Vendrak_HasMMX() {
  // Asking the processor on a 386 or 486 would fault, so the type comes first.
  const VendrakProcessorFacts known = facts();
  return Vendrak_IsPentiumClass() && (known.featureFlags & VENDRAK_FEATURE_MMX) != 0;
}

int Vendrak_GetCpuFamily() {
  // Signature 0x306A9 gives (0x306A9 >> 8) & 0xF = 6, and a zero signature gives family 0, which
  // is reported as 4.
  const uint32_t family = (facts().signature >> 8) & 0xF;
  return family == 5 || family == 6 ? static_cast<int>(family) : 4;
}

double Vendrak_GetSeconds() {
  const uint64_t frequency = os::highResolutionFrequency();
  const uint64_t counter = os::highResolutionCounter();
  if (frequency != 0 && counter != 0) {
    return static_cast<double>(counter) / static_cast<double>(frequency);
  }
  // The system time as a file time (100-ns steps since 1601), in seconds.
  constexpr int64_t kFileTimeEpochOffset = 116444736000000000;
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // Integer division drops the part below 100 ns before the offset is added.
  return static_cast<double>(since1970.count() / 100 + kFileTimeEpochOffset) * 1e-7;
}
