#pragma once
// The record an instance handle names, and the drawing steps that work on one.
// Callers of these steps hold the instance table's lock.
#include "engine/modelinstance.h"

#include <cstddef>
#include <cstdint>

namespace modelinstance {

// Ranges of a polygon's transformed vertices, for the pairwise overlap tests.
struct ItemBounds {
  double minX;
  double maxX;
  double minY;
  double maxY;
  double averageZ;
};

// One step of the depth-first walk that orders the items.
struct PathStep {
  int32_t item;
  int32_t nextLink;
};

struct Record {
  int32_t inUse;
  ModelNode* root;  // owned by the caller
  int32_t itemCount;
  int32_t visibleCount;  // front-facing items, at the start of items
  ModelDrawItem* items;
  ModelDrawItem* scratch;
  int32_t orderLength;
  int32_t* order;
  uint8_t* depthPlane;  // made by depth-mode draws; grows, never shrinks
  size_t depthPlaneSize;
  ItemBounds* bounds;
  PathStep* path;
};

// Vertex i of an item's polygon after Transform; the node must have been
// transformed.
inline ModelTransformedVertex& vertexOf(const ModelDrawItem& item, int32_t i) {
  return item.node->transformed[item.polygon->vertices[i]];
}

// Rotations and offsets of every node below and including the root; the root's
// own sibling chain keeps its vertices as stored.
void transformTree(ModelNode* root);
void sortItems(Record& record, bool depthMode);
void renderItems(Record& record, Surface& surface, const ModelView& view);
bool pickItem(const Record& record, int32_t x, int32_t y, ModelDrawItem* item, bool selectionOnly);

}  // namespace modelinstance
