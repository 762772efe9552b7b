#pragma once
// The working-set part of the memory status window: how much of the process is
// resident (in all, private, shared, page tables; from /proc/self/smaps_rollup
// and /proc/self/status) and how much address space is mapped with access
// (and of it code; from /proc/self/maps). Measuring is slow, so the figures are
// taken on the first call and then on every tenth.

#include <cstdint>
#include <string>
#include <string_view>

namespace vendrak {

struct WorkingSetFigures {
  bool haveWorkingSet = false;  // the resident figures could be read
  uint64_t workingSet = 0;      // bytes, like every figure here
  uint64_t maxWorkingSet = 0;
  uint64_t privateBytes = 0;
  uint64_t sharedBytes = 0;
  uint64_t pageTableBytes = 0;
  uint64_t mapped = 0;
  uint64_t maxMapped = 0;
  uint64_t code = 0;
};

// Readers of the three files' texts into the figures (the maxima not raised).
void readSmapsRollup(std::string_view text, WorkingSetFigures& figures);
void readProcessStatus(std::string_view text, WorkingSetFigures& figures);
void readMappings(std::string_view text, WorkingSetFigures& figures);

// "\r\nMapped memory: ..." and the resident lines, or the code line when the
// resident figures are missing.
std::string workingSetText(const WorkingSetFigures& figures);

}  // namespace vendrak

// Appends the working-set text, measuring again on the first and every tenth call.
void Vendrak_GetWorkingSetText(std::string& text);
