#pragma once
// Pieces the model readers and tree utilities share: node arrays from the heap
// and a walk over a tree that knows each node's summed ancestor offsets.
#include "engine/model.h"

#include <cstdint>
#include <vector>

namespace modeltree {

// Allocates a node's vertex and polygon arrays (zeroed); false when the heap
// refuses, leaving whatever was allocated for Model::Free.
bool allocateArrays(ModelNode& node, int32_t vertexCount, int32_t polygonCount);

struct Visit {
  ModelNode* node;
  double ancestorX;  // offsets of all ancestors added up
  double ancestorY;
  double ancestorZ;
};

// Calls fn(visit) for every node: siblings share the parent's sums, children add
// the node's offset. Iterative, so long sibling chains cost no stack. A walk that
// returns false from fn stops.
template <typename Fn>
void walk(ModelNode* root, Fn&& fn) {
  std::vector<Visit> pending;
  if (root) pending.push_back({root, 0, 0, 0});
  while (!pending.empty()) {
    const Visit visit = pending.back();
    pending.pop_back();
    if (!fn(visit)) return;
    ModelNode* node = visit.node;
    if (node->firstChild)
      pending.push_back({node->firstChild, visit.ancestorX + node->offsetX,
                         visit.ancestorY + node->offsetY, visit.ancestorZ + node->offsetZ});
    if (node->nextSibling)
      pending.push_back({node->nextSibling, visit.ancestorX, visit.ancestorY, visit.ancestorZ});
  }
}

}  // namespace modeltree
