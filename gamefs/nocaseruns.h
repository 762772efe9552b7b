#pragma once
// Ordering by names compared without regard to case (A-Z as a-z, then unsigned
// bytes), as the file system's listings and TDF sections keep them.
#include "platform/os/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

// Sorts the positions 0 .. count - 1 by keyOf(position) without regard to case,
// equal keys keeping their position order, and calls visitRun(first, last) for every
// run of equal keys, first to last pointing at its positions in that order. One
// sort, so large inputs stay far from quadratic; order is the caller's scratch
// space, so callers with many small lists allocate nothing per list.
template <typename KeyOf, typename VisitRun>
void forEachNoCaseRun(size_t count, KeyOf keyOf, VisitRun visitRun, std::vector<uint32_t>& order) {
  order.resize(count);
  std::iota(order.begin(), order.end(), uint32_t(0));
  const auto compare = [&](uint32_t a, uint32_t b) {
    return os::compareNoCase(std::string_view(keyOf(a)), std::string_view(keyOf(b)));
  };
  const auto less = [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; };
  // A dozen keys, as a section usually holds, sort faster by insertion than
  // through the buffer a stable sort sets up.
  constexpr size_t kInsertionLimit = 32;
  if (count <= kInsertionLimit) {
    for (size_t i = 1; i < count; ++i) {
      const uint32_t moving = order[i];
      size_t j = i;
      for (; j > 0 && less(moving, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = moving;
    }
  } else {
    std::stable_sort(order.begin(), order.end(), less);
  }
  for (size_t i = 0; i < count;) {
    size_t j = i + 1;
    while (j < count && compare(order[j], order[i]) == 0) ++j;
    visitRun(order.data() + i, order.data() + j);
    i = j;
  }
}
