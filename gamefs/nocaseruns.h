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
// sort, so large inputs stay far from quadratic.
template <typename KeyOf, typename VisitRun>
void forEachNoCaseRun(size_t count, KeyOf keyOf, VisitRun visitRun) {
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), uint32_t(0));
  const auto compare = [&](uint32_t a, uint32_t b) {
    return os::compareNoCase(std::string_view(keyOf(a)), std::string_view(keyOf(b)));
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
  for (size_t i = 0; i < count;) {
    size_t j = i + 1;
    while (j < count && compare(order[j], order[i]) == 0) ++j;
    visitRun(order.data() + i, order.data() + j);
    i = j;
  }
}
