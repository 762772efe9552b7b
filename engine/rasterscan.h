#pragma once
// Polygon scan conversion shared by every polygon fill: edges walked from the top
// vertex (decreasing indices give the left ends of the rows, increasing ones the
// right ends), values interpolated in 16.16 fixed point. Positions and values are
// held in 64 bits and stepped with 128-bit products, so no coordinate in the
// 32-bit range overflows, and rows and spans are cut to the box before any write.
#include "engine/rastertarget.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace raster {

constexpr int kScanValues = 4;  // u, v, depth, shade

struct ScanVertex {
  int64_t x = 0;
  int64_t y = 0;
  int64_t values[kScanValues] = {};  // 16.16
};

// One run of pixels of one row, already cut to the box: count pixels from column
// x, values at the first pixel and their steps per pixel.
struct ScanRun {
  int64_t y = 0;
  int64_t x = 0;
  int64_t count = 0;
  int64_t values[kScanValues] = {};
  int64_t steps[kScanValues] = {};
};

// Calls run(const ScanRun&) for every non-empty run of the polygon inside the box.
// Fewer than three vertices, or a polygon wound the other way, draws nothing.
template <class RunFn>
void scanPolygon(const ScanVertex* vertices, int32_t n, const Box& box, RunFn run);

// n zeroed vertices in a buffer of the calling thread, reused from call to call.
std::vector<ScanVertex>& scratchVertices(int32_t n);

// The floor of a / b for b > 0.
int64_t floorDiv(int64_t a, int64_t b);

struct ScanSpan {
  int64_t left = 0;  // 16.16
  int64_t right = 0;
  int64_t leftValues[kScanValues] = {};
  int64_t rightValues[kScanValues] = {};
  bool hasLeft = false;  // a row reached by one chain only draws nothing
  bool hasRight = false;
};

// Fills spans with one record per row from firstRow; false when nothing is drawn.
bool buildSpans(const ScanVertex* vertices, int32_t n, const Box& box, int64_t& firstRow,
                std::vector<ScanSpan>& spans);
// The part of a span inside the box; false when empty.
bool cutSpan(const ScanSpan& span, int64_t y, const Box& box, ScanRun& out);

template <class RunFn>
void scanPolygon(const ScanVertex* vertices, int32_t n, const Box& box, RunFn run) {
  // One table per thread: drawing threads other than the one holding the editor's
  // drawing mutex (previews, tests) must not share it.
  thread_local std::vector<ScanSpan> spans;
  int64_t firstRow = 0;
  if (!buildSpans(vertices, n, box, firstRow, spans)) return;
  ScanRun piece;
  for (size_t i = 0; i < spans.size(); ++i)
    if (cutSpan(spans[i], firstRow + int64_t(i), box, piece)) run(piece);
}

}  // namespace raster
