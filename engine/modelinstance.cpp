// The process-wide instance table and its entry points. The editor draws models
// only while it holds "ZP3D_MUTEX", which serialises these calls already; the
// table's own lock keeps its records whole for any caller that comes without it.
// The lock is held for a whole call, so a record never moves (the table grows by
// reallocation) while a draw works on it.
#include "engine/modelinstance.h"

#include "engine/modelinstancerecord.h"
#include "engine/modeltree.h"
#include "support/heap.h"

#include <cstring>
#include <limits>
#include <mutex>

using modelinstance::Record;

namespace {

struct Table {
  std::mutex lock;
  Record* records = nullptr;
  int32_t size = 0;
  int32_t inUse = 0;
};

Table& table() {
  static Table state;
  return state;
}

// The record a handle names, or null for a handle outside the table or of a
// free record. The caller holds the table's lock.
Record* findRecord(int32_t handle) {
  Table& t = table();
  if (handle < 1 || handle > t.size) return nullptr;
  Record& record = t.records[handle - 1];
  return record.inUse ? &record : nullptr;
}

// Polygons whose vertices the node has: others cannot be projected or filled.
bool isDrawable(const ModelNode& node, const ModelPolygon& polygon) {
  if (polygon.vertexCount < 0 || polygon.vertexCount > ModelPolygon::kMaxVertices) return false;
  for (int32_t i = 0; i < polygon.vertexCount; ++i) {
    if (polygon.vertices[i] < 0 || polygon.vertices[i] >= node.vertexCount || !node.vertices)
      return false;
  }
  return true;
}

// Calls fn(node, polygon index) for every drawable polygon of every node that is
// not hidden, in the order items are listed: a node, then its next-sibling chain
// with their subtrees, then its first child.
template <typename Fn>
void forEachDrawnPolygon(ModelNode* root, Fn&& fn) {
  modeltree::walk(root, [&](const modeltree::Visit& visit) {
    ModelNode& node = *visit.node;
    if (node.hidden || !node.polygons) return true;
    for (int32_t p = 0; p < node.polygonCount; ++p) {
      if (isDrawable(node, node.polygons[p])) fn(node, p);
    }
    return true;
  });
}

template <typename T>
T* allocateArray(size_t count) {
  return static_cast<T*>(Vendrak_Calloc(count, sizeof(T)));
}

void freeItems(Record& record) {
  Vendrak_Free(record.items);
  Vendrak_Free(record.scratch);
  Vendrak_Free(record.order);
  Vendrak_Free(record.bounds);
  Vendrak_Free(record.path);
  record.items = record.scratch = nullptr;
  record.order = nullptr;
  record.bounds = nullptr;
  record.path = nullptr;
  record.itemCount = record.visibleCount = record.orderLength = 0;
}

// Lists the tree's polygons as draw items, with the arrays every draw reuses.
// False when the heap refuses; the record then holds no items.
bool flatten(Record& record, ModelNode* root) {
  freeItems(record);
  record.root = root;
  size_t count = 0;
  forEachDrawnPolygon(root, [&](ModelNode&, int32_t) { ++count; });
  if (count == 0) return true;
  if (count > size_t(std::numeric_limits<int32_t>::max())) return false;
  record.items = allocateArray<ModelDrawItem>(count);
  record.scratch = allocateArray<ModelDrawItem>(count);
  record.order = allocateArray<int32_t>(count);
  record.bounds = allocateArray<modelinstance::ItemBounds>(count);
  record.path = allocateArray<modelinstance::PathStep>(count);
  if (!record.items || !record.scratch || !record.order || !record.bounds || !record.path) {
    freeItems(record);
    return false;
  }
  size_t next = 0;
  forEachDrawnPolygon(root, [&](ModelNode& node, int32_t p) {
    ModelDrawItem& item = record.items[next++];
    item.node = &node;
    item.polygonIndex = p;
    item.polygon = &node.polygons[p];
  });
  record.itemCount = record.visibleCount = int32_t(count);
  return true;
}

void releaseRecord(Record& record) {
  freeItems(record);
  Vendrak_Free(record.depthPlane);
  record = Record{};
}

// With no record in use the table itself goes, so the next Create starts at 1.
void freeTableWhenEmpty() {
  Table& t = table();
  if (t.inUse > 0) return;
  Vendrak_Free(t.records);
  t.records = nullptr;
  t.size = 0;
}

// The index of the first free record, growing the table by one when every record
// is in use; -1 when the heap refuses.
int32_t takeFreeRecord() {
  Table& t = table();
  for (int32_t i = 0; i < t.size; ++i) {
    if (!t.records[i].inUse) return i;
  }
  if (t.size == std::numeric_limits<int32_t>::max()) return -1;
  void* grown = Vendrak_Realloc(t.records, (size_t(t.size) + 1) * sizeof(Record));
  if (!grown) return -1;
  t.records = static_cast<Record*>(grown);
  t.records[t.size] = Record{};
  return t.size++;
}

}  // namespace

int32_t ModelInstance::Create(ModelNode* root) {
  if (!root) return 0;
  Table& t = table();
  std::lock_guard lock(t.lock);
  const int32_t index = takeFreeRecord();
  if (index < 0) return 0;
  Record& record = t.records[index];
  if (!flatten(record, root)) {
    releaseRecord(record);
    freeTableWhenEmpty();
    return 0;
  }
  record.inUse = 1;
  ++t.inUse;
  return index + 1;
}

void ModelInstance::Rebuild(int32_t handle, ModelNode* root) {
  std::lock_guard lock(table().lock);
  if (Record* record = findRecord(handle)) flatten(*record, root);
}

void ModelInstance::Free(int32_t handle) {
  Table& t = table();
  std::lock_guard lock(t.lock);
  Record* record = findRecord(handle);
  if (!record) return;
  releaseRecord(*record);
  --t.inUse;
  freeTableWhenEmpty();
}

void ModelInstance::SetNodeParams(int32_t handle, const ModelNodeParams& params) {
  std::lock_guard lock(table().lock);
  Record* record = findRecord(handle);
  if (!record) return;
  modeltree::walk(record->root, [&](const modeltree::Visit& visit) {
    visit.node->params = params;
    return true;
  });
}

void ModelInstance::Transform(int32_t handle) {
  std::lock_guard lock(table().lock);
  if (Record* record = findRecord(handle)) modelinstance::transformTree(record->root);
}

void ModelInstance::Draw(int32_t handle, Surface& surface, const ModelView& view) {
  std::lock_guard lock(table().lock);
  Record* record = findRecord(handle);
  if (!record) return;
  ModelNode::Project(record->root, surface, view);
  modelinstance::sortItems(*record, view.depthMode != 0);
  modelinstance::renderItems(*record, surface, view);
}

int32_t ModelInstance::Pick(int32_t handle, int32_t x, int32_t y, ModelDrawItem* item,
                            int32_t selectionOnly) {
  std::lock_guard lock(table().lock);
  const Record* record = findRecord(handle);
  return record && modelinstance::pickItem(*record, x, y, item, selectionOnly != 0) ? 1 : 0;
}

void ModelInstance::SortPolygons(int32_t handle, int32_t depthMode) {
  std::lock_guard lock(table().lock);
  if (Record* record = findRecord(handle)) modelinstance::sortItems(*record, depthMode != 0);
}

void ModelInstance::Render(int32_t handle, Surface& surface, const ModelView& view) {
  std::lock_guard lock(table().lock);
  if (Record* record = findRecord(handle)) modelinstance::renderItems(*record, surface, view);
}
