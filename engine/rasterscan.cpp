/*
 * Scan-converts a polygon into per-row records, then turns each record into a clipped pixel run.
 * buildSpans finds the top vertex and the rows to fill. walkChain follows the outline from that
 * vertex both ways, and walkEdge writes each downward edge's x and values into the rows it covers:
 * the decreasing-index chain gives the left ends and the increasing one the right ends. cutSpan
 * then turns each row's two ends into a run with per-pixel steps.
 */
#include "engine/rasterscan.h"

#include <algorithm>

namespace raster {

namespace {

// Multiplies and adds in 128 bits, so a large step times a large count cannot overflow before the
// result is narrowed.
int64_t stepAt(int64_t start, int64_t step, int64_t n) {
  return int64_t(__int128(start) + __int128(step) * n);
}

// Values reach the far end on the last row or pixel they cover, so a texture
// mapped onto a polygon of its own size lands texel for pixel.
int64_t valueStep(int64_t from, int64_t to, int64_t count) {
  // Dividing by count - 1 lands exactly on to at the last item. For example, 0 to 63 * 65536 over
  // 64 pixels steps 65536. A count of 1 divides by 1.
  return floorDiv(to - from, std::max<int64_t>(count - 1, 1));
}

// The edge from a down to b covers rows a.y to b.y - 1.
void walkEdge(const ScanVertex& a, const ScanVertex& b, bool leftSide, int64_t firstRow,
              std::vector<ScanSpan>& spans) {
  const int64_t count = b.y - a.y;
  // The added 65535 makes the later >> 16 round the edge position up. For example, x 0 to 3 over 2
  // rows steps 1.5 and gives columns 0 and 2.
  const int64_t startX = a.x * 65536 + 65535;
  const int64_t stepX = floorDiv((b.x - a.x) * 65536, count);
  int64_t steps[kScanValues];
  for (int k = 0; k < kScanValues; ++k) steps[k] = valueStep(a.values[k], b.values[k], count);
  const int64_t lastRow = firstRow + int64_t(spans.size()) - 1;
  for (int64_t y = std::max(a.y, firstRow); y <= std::min(b.y - 1, lastRow); ++y) {
    ScanSpan& span = spans[size_t(y - firstRow)];
    const int64_t rows = y - a.y;  // a clipped top skips these
    (leftSide ? span.left : span.right) = stepAt(startX, stepX, rows);
    (leftSide ? span.hasLeft : span.hasRight) = true;
    int64_t* values = leftSide ? span.leftValues : span.rightValues;
    for (int k = 0; k < kScanValues; ++k) values[k] = stepAt(a.values[k], steps[k], rows);
  }
}

void walkChain(const ScanVertex* v, int32_t n, int32_t top, int32_t direction, int64_t bottomY,
               int64_t firstRow, std::vector<ScanSpan>& spans) {
  int32_t i = top;
  for (int32_t walked = 0; walked < n && v[i].y < bottomY; ++walked) {
    const int32_t j = (i + direction + n) % n;
    // Flat and upward edges are skipped, and the walk stops at a vertex on the bottom row or after
    // n edges.
    if (v[j].y > v[i].y) walkEdge(v[i], v[j], direction < 0, firstRow, spans);
    i = j;
  }
}

}  // namespace

std::vector<ScanVertex>& scratchVertices(int32_t n) {
  thread_local std::vector<ScanVertex> vertices;
  vertices.assign(size_t(std::max(n, 0)), ScanVertex{});
  return vertices;
}

int64_t floorDiv(int64_t a, int64_t b) {
  if (a == 0)  // unused depth and shade values: skip the division
    return 0;
  const int64_t q = a / b;
  // Rounds toward minus infinity: -7 / 2 gives -3 with remainder -1, so the result is -4.
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool buildSpans(const ScanVertex* v, int32_t n, const Box& box, int64_t& firstRow,
                std::vector<ScanSpan>& spans) {
  if (!v || n < 3 || box.empty()) return false;
  int32_t top = 0;
  int64_t minX = v[0].x, maxX = v[0].x, maxY = v[0].y;
  for (int32_t i = 1; i < n; ++i) {
    if (v[i].y < v[top].y) top = i;
    minX = std::min(minX, v[i].x);
    maxX = std::max(maxX, v[i].x);
    maxY = std::max(maxY, v[i].y);
  }
  if (maxX < box.left || minX > box.right || maxY < box.top || v[top].y > box.bottom) return false;
  firstRow = std::max(v[top].y, box.top);
  const int64_t endRow = std::min(maxY, box.bottom + 1);
  if (firstRow >= endRow) return false;
  spans.assign(size_t(endRow - firstRow), ScanSpan{});
  walkChain(v, n, top, -1, maxY, firstRow, spans);
  walkChain(v, n, top, 1, maxY, firstRow, spans);
  return true;
}

bool cutSpan(const ScanSpan& span, int64_t y, const Box& box, ScanRun& out) {
  const int64_t left = span.left >> 16, right = span.right >> 16;
  const int64_t width = right - left;
  const int64_t from = std::max(left, box.left), to = std::min(right, box.right + 1);
  // Width <= 0 includes polygons wound the other way, whose right ends lie left of their left
  // ones.
  if (!span.hasLeft || !span.hasRight || width <= 0 || from >= to) return false;
  out.y = y;
  out.x = from;
  out.count = to - from;
  for (int k = 0; k < kScanValues; ++k) {
    out.steps[k] = valueStep(span.leftValues[k], span.rightValues[k], width);
    // Values start at the span's left end, advanced past the pixels the box cut off.
    out.values[k] = stepAt(span.leftValues[k], out.steps[k], from - left);
  }
  return true;
}

}  // namespace raster
