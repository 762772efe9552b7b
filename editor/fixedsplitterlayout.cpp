#include "editor/fixedsplitterlayout.h"

#include <algorithm>
#include <climits>

void DivideEqually(std::span<CRowColInfo> info, int total, int gap) {
  const int n = static_cast<int>(info.size());
  if (n < 1) return;
  const int space = total - gap * (n - 1);
  const int share = space / n;
  const int remainder = space % n;
  for (int i = 0; i < n; ++i) {
    const int size = share + (i < remainder ? 1 : 0);
    info[i].nIdealSize = size;
    info[i].nCurSize = size;
  }
}

void DivideAnchored(std::span<CRowColInfo> info, int total, int gap, int border) {
  const int n = static_cast<int>(info.size());
  if (n < 1) return;
  int left = std::max(total, 0);
  info[0].nIdealSize = INT_MAX;  // the first entry takes whatever is left
  for (int i = n - 1; i >= 0; --i) {
    CRowColInfo& entry = info[i];
    const bool last = i == n - 1;
    if (left == 0) {
      entry.nIdealSize = entry.nCurSize = 0;
      continue;
    }
    if (left < entry.nMinSize && !last) {
      entry.nIdealSize = entry.nCurSize = 0;
      // Only the neighbour's current size grows: its ideal size is what the
      // user chose and comes back when the window grows again.
      info[i + 1].nCurSize += left + border;
      left = 0;
    } else if (entry.nIdealSize == 0) {
      if (!last) entry.nCurSize = 0;
    } else if (left < entry.nIdealSize) {
      entry.nIdealSize = entry.nCurSize = left;
      left = 0;
    } else {
      left -= entry.nIdealSize;
    }
    if (i == 0) continue;
    if (left > gap) {
      left -= gap;  // room for the bar
    } else {
      entry.nIdealSize += left;
      entry.nCurSize += left;
      if (entry.nCurSize > gap - border) {
        entry.nIdealSize -= gap - border;
        entry.nCurSize -= gap - border;
      }
      left = 0;
    }
  }
}
