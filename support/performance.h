#pragma once
// Processor facts and the seconds clock. The facts come from the processor
// identification instruction once and are kept; tests (and anything that needs
// to behave as on another processor) can put a record of their own in place.

#include <cstdint>

struct VendrakProcessorFacts {
  // The system's processor type: 386, 486, 586 or later (586 on every x86-64).
  uint32_t processorType = 586;
  // Vendor text of identification function 0, terminated ("GenuineIntel").
  char vendor[13] = {};
  // Function 1: the signature (family in bits 8-11) and the feature flags (EDX).
  uint32_t signature = 0;
  uint32_t featureFlags = 0;
};

// Feature bit of MMX in the feature flags.
inline constexpr uint32_t VENDRAK_FEATURE_MMX = 1u << 23;

// The facts of the processor we run on.
VendrakProcessorFacts Vendrak_ReadProcessorFacts();
// Puts a record in place of the processor's own (null returns to the processor)
// and forgets every answer derived from the old one.
void Vendrak_SetProcessorFacts(const VendrakProcessorFacts* facts);

// The record in use: the processor's own or the one put in place.
VendrakProcessorFacts Vendrak_GetProcessorFacts();

bool Vendrak_IsPentiumClass();
bool Vendrak_HasMMX();
// 5 or 6 as the processor reports it; any other family counts as 4.
int Vendrak_GetCpuFamily();

// Seconds from the high-resolution counter; the system time when that fails.
// Only differences are meaningful.
double Vendrak_GetSeconds();
