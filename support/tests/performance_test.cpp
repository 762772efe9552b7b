/*
 * Checks the processor queries against the machine running the tests and against a record injected
 * through Vendrak_SetProcessorFacts. The injected record decides the answers until null is passed.
 */
#include "support/performance.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Puts the family at bit 8 of the signature. The memcpy copies 13 bytes so that the vendor string
// keeps its terminator.
VendrakProcessorFacts factsWith(uint32_t type, uint32_t family, uint32_t flags) {
  VendrakProcessorFacts facts;
  facts.processorType = type;
  std::memcpy(facts.vendor, "GenuineIntel", 13);
  facts.signature = family << 8;
  facts.featureFlags = flags;
  return facts;
}

TEST(ProcessorFacts, ThisProcessorHasMmx) {
  EXPECT_TRUE(Vendrak_IsPentiumClass());
  EXPECT_TRUE(Vendrak_HasMMX());
}

TEST(ProcessorFacts, InjectedRecordDecidesAndCanBeWithdrawn) {
  struct Case {
    uint32_t type;
    uint32_t family;
    uint32_t flags;
    bool pentium;
    bool mmx;
    int reportedFamily;
  };
  // Only type 586 counts as Pentium class, and MMX needs that plus the flag. Families 5 and 6 are
  // reported as given, while 3 and 15 are both reported as 4.
  const Case cases[] = {
      {486, 4, VENDRAK_FEATURE_MMX, false, false, 4},  // never asks a 486 about MMX
      {386, 3, 0, false, false, 4},
      {586, 5, 0, true, false, 5},
      {586, 5, VENDRAK_FEATURE_MMX, true, true, 5},
      {586, 6, VENDRAK_FEATURE_MMX, true, true, 6},
      {586, 15, VENDRAK_FEATURE_MMX, true, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.family);
    const VendrakProcessorFacts facts = factsWith(c.type, c.family, c.flags);
    Vendrak_SetProcessorFacts(&facts);
    EXPECT_EQ(Vendrak_IsPentiumClass(), c.pentium);
    EXPECT_EQ(Vendrak_HasMMX(), c.mmx);
    EXPECT_EQ(Vendrak_GetCpuFamily(), c.reportedFamily);
  }
  // With the record withdrawn, the real processor answers again.
  Vendrak_SetProcessorFacts(nullptr);
  EXPECT_TRUE(Vendrak_HasMMX());
}

TEST(Seconds, ReadingsDoNotGoBackwards) {
  const double first = Vendrak_GetSeconds();
  const double second = Vendrak_GetSeconds();
  EXPECT_GT(first, 0.0);
  EXPECT_GE(second, first);
}

}  // namespace
