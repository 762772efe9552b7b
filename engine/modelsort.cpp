// Ordering an instance's polygons for drawing without a depth plane: back faces
// leave the list, and of every two polygons whose transformed extents overlap the
// one farther away (larger average z) is drawn first. The pairwise tests are
// quadratic in the visible polygons, as a painter's order of arbitrary polygons
// is; each polygon keeps at most 16 links.
#include "engine/modelinstancerecord.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

using modelinstance::ItemBounds;
using modelinstance::PathStep;
using modelinstance::Record;
using modelinstance::vertexOf;

namespace {

// Clockwise on the screen (y down) by its first three points; polygons of fewer
// points have no facing. A node that was never transformed has nothing to draw.
bool isFrontFacing(const ModelDrawItem& item) {
  if (!item.node->transformed) return false;
  if (item.polygon->vertexCount < 3) return true;
  const ModelTransformedVertex &p0 = vertexOf(item, 0), &p1 = vertexOf(item, 1),
                               &p2 = vertexOf(item, 2);
  // Screen points lie within 2^30 of the origin: these products fit.
  return (int64_t(p1.screenY) - p0.screenY) * (int64_t(p2.screenX) - p0.screenX) <
         (int64_t(p2.screenY) - p0.screenY) * (int64_t(p1.screenX) - p0.screenX);
}

// Moves the back faces behind the front faces by exchanging the first back face
// from the front with the last front face from the back, as often as there are
// such pairs; returns the number of front faces.
int32_t partitionFrontFacing(ModelDrawItem* items, int32_t count) {
  int32_t front = 0, back = count - 1;
  for (;;) {
    while (front <= back && isFrontFacing(items[front])) ++front;
    while (back > front && !isFrontFacing(items[back])) --back;
    if (front >= back) return front;
    std::swap(items[front], items[back]);
    ++front;
    --back;
  }
}

ItemBounds measure(const ModelDrawItem& item) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  ItemBounds bounds{kInfinity, -kInfinity, kInfinity, -kInfinity, 0};
  const int32_t count = item.polygon->vertexCount;
  if (count == 0) return bounds;
  double z = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ModelTransformedVertex& v = vertexOf(item, i);
    bounds.minX = std::min(bounds.minX, v.x);
    bounds.maxX = std::max(bounds.maxX, v.x);
    bounds.minY = std::min(bounds.minY, v.y);
    bounds.maxY = std::max(bounds.maxY, v.y);
    z += v.z;
  }
  bounds.averageZ = z / count;
  return bounds;
}

// 0 when the x or the y ranges are apart (touching ranges overlap); otherwise the
// sign of the whole part of the z difference in 1/4096.
int32_t compare(const ItemBounds& a, const ItemBounds& b) {
  // One test of all four, without a branch each: most pairs are apart, but which
  // of the four tests says so is beyond prediction.
  const bool apart = (a.maxX < b.minX) | (b.maxX < a.minX) | (a.maxY < b.minY) | (b.maxY < a.minY);
  if (apart) return 0;
  const double difference = (a.averageZ - b.averageZ) * 4096;
  return difference <= -1 ? -1 : difference >= 1 ? 1 : 0;
}

void addLink(ModelDrawItem& item, int32_t other) {
  if (item.linkCount < ModelDrawItem::kMaxLinks) item.links[item.linkCount++] = other;
}

void linkOverlappingItems(Record& record) {
  const int32_t count = record.visibleCount;
  for (int32_t i = 0; i < count; ++i) {
    ModelDrawItem& item = record.items[i];
    item.linkCount = 0;
    item.visited = 0;
    record.bounds[i] = measure(item);
  }
  for (int32_t j = 0; j < count; ++j) {
    const ItemBounds& bj = record.bounds[j];
    for (int32_t k = j + 1; k < count; ++k) {
      const int32_t result = compare(bj, record.bounds[k]);
      if (result < 0)
        addLink(record.items[j], k);
      else if (result > 0)
        addLink(record.items[k], j);
    }
  }
}

// Depth first from each item in list order: an item follows every item it links
// to. The walk keeps its own path, so long chains of links cost no stack.
void orderItems(Record& record) {
  ModelDrawItem* items = record.items;
  PathStep* path = record.path;
  int32_t length = 0;
  for (int32_t start = 0; start < record.visibleCount; ++start) {
    if (items[start].visited) continue;
    items[start].visited = 1;
    int32_t depth = 0;
    path[depth++] = {start, 0};
    while (depth > 0) {
      PathStep& step = path[depth - 1];
      const ModelDrawItem& item = items[step.item];
      if (step.nextLink < item.linkCount) {
        const int32_t link = item.links[step.nextLink++];
        if (!items[link].visited) {
          items[link].visited = 1;
          path[depth++] = {link, 0};
        }
      } else {
        record.order[length++] = step.item;
        --depth;
      }
    }
  }
  record.orderLength = length;
}

}  // namespace

namespace modelinstance {

void sortItems(Record& record, bool depthMode) {
  // The depth plane sorts pixels: every polygon is drawn, in list order.
  if (depthMode) {
    record.visibleCount = record.itemCount;
    return;
  }
  record.visibleCount = partitionFrontFacing(record.items, record.itemCount);
  if (record.visibleCount == 0) {
    record.orderLength = 0;
    return;
  }
  linkOverlappingItems(record);
  orderItems(record);
  const size_t visible = size_t(record.visibleCount);
  std::memcpy(record.scratch, record.items, visible * sizeof(ModelDrawItem));
  for (size_t i = 0; i < visible; ++i) record.items[i] = record.scratch[record.order[i]];
}

}  // namespace modelinstance
