#pragma once
// Processor facts of the test's choosing, for code that takes another path on a
// processor with the multimedia instructions.

#include <cstring>

#include "support/performance.h"

namespace testsupport {

// Makes Vendrak_HasMMX answer as asked for the life of the object.
class ScopedMmx {
 public:
  explicit ScopedMmx(bool hasMmx) {
    VendrakProcessorFacts facts;
    facts.processorType = 586;
    std::memcpy(facts.vendor, "GenuineTest\0", 12);
    facts.signature = 6 << 8;
    facts.featureFlags = hasMmx ? VENDRAK_FEATURE_MMX : 0;
    Vendrak_SetProcessorFacts(&facts);
  }
  ~ScopedMmx() { Vendrak_SetProcessorFacts(nullptr); }
  ScopedMmx(const ScopedMmx&) = delete;
  ScopedMmx& operator=(const ScopedMmx&) = delete;
};

}  // namespace testsupport
