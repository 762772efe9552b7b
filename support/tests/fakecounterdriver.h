#pragma once
// The processor and its counters as tests want them.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "support/eventcounters.h"
#include "support/performance.h"

// Stands in for the counter hardware: records register writes and hands out
// counts that grow by a fixed step per reading.
class FakeCounterDriver : public VendrakCounterDriver {
 public:
  bool open() override { return true; }
  void close() override {}
  bool readMsr(uint32_t reg, uint64_t& value) override {
    value = reg == VENDRAK_MSR_P5_EVENT_SELECT ? p5Select : 0;
    return true;
  }
  bool writeMsr(uint32_t reg, uint64_t value) override {
    writes.emplace_back(reg, value);
    return true;
  }
  bool readCounters(uint64_t counts[2]) override {
    counts[0] = 100 + readings * 250;
    counts[1] = 1000 + readings * 1000;
    ++readings;
    return true;
  }

  std::vector<std::pair<uint32_t, uint64_t>> writes;
  uint64_t p5Select = 0xABCD1234;
  uint64_t readings = 0;
};

// Puts a processor of the family with the fake counters in place; tests undo
// it with Vendrak_SetCounterDriver(nullptr) and Vendrak_SetProcessorFacts(nullptr).
inline void useFakeProcessor(uint32_t family, const char* vendor, FakeCounterDriver& driver) {
  VendrakProcessorFacts facts;
  std::memcpy(facts.vendor, vendor, 13);
  facts.signature = family << 8;
  facts.featureFlags = VENDRAK_FEATURE_MMX;
  Vendrak_SetProcessorFacts(&facts);
  Vendrak_SetCounterDriver(&driver);
}
