#pragma once
// Copying rectangles between the row-major grids of the map model (cells, tiles, the
// land-lasso copy and pasted sections), clipped to the grid they land on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// Columns [left, right) and rows [top, bottom) of a grid. 64-bit, so placements
// computed from block numbers cannot overflow before they are clipped.
struct GridArea {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;

  bool Empty() const { return left >= right || top >= bottom; }
};

// A row-major grid of width x height elements over storage that holds at least that
// many.
template <typename T>
struct GridSpan {
  T* elements = nullptr;
  int32_t width = 0;
  int32_t height = 0;

  GridArea Whole() const { return {0, 0, width, height}; }
};

// Copies `area` of `from` (clipped to `from`) so that its element (c, r) lands on
// element (c + dx, r + dz) of `to`, passing each through `convert`. Whatever would
// land outside `to` is left out.
template <typename From, typename To, typename Convert>
void CopyGridArea(GridSpan<From> from, GridArea area, GridSpan<To> to, int64_t dx, int64_t dz,
                  Convert convert) {
  area.left = std::max({area.left, int64_t(0), -dx});
  area.top = std::max({area.top, int64_t(0), -dz});
  area.right = std::min({area.right, int64_t(from.width), int64_t(to.width) - dx});
  area.bottom = std::min({area.bottom, int64_t(from.height), int64_t(to.height) - dz});
  if (area.Empty()) return;
  const size_t columns = size_t(area.right - area.left);
  for (int64_t r = area.top; r < area.bottom; ++r) {
    const From* source = from.elements + size_t(r) * size_t(from.width) + size_t(area.left);
    To* target = to.elements + size_t(r + dz) * size_t(to.width) + size_t(area.left + dx);
    std::transform(source, source + columns, target, convert);
  }
}

template <typename From, typename To>
void CopyGridArea(GridSpan<From> from, GridArea area, GridSpan<To> to, int64_t dx, int64_t dz) {
  CopyGridArea(from, area, to, dx, dz, [](const To& element) { return element; });
}
