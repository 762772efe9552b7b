// Placing a model's vertices: each node's rotations and offset applied to its own
// vertices and then those of every ancestor in turn (Transform), and the screen
// projection of the result (Project).
#include "engine/modelinstancerecord.h"

#include "engine/modeltree.h"
#include "engine/surface.h"
#include "support/heap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Turns the point (a, b) about the origin by the angle, keeping its distance:
// the rotation of a vertex in the plane across one axis. A point on the axis
// has no polar angle and stays.
void rotate(double& a, double& b, double angle) {
  if (angle == 0) return;
  const double r = std::sqrt(a * a + b * b);
  if (r == 0) return;
  const double polar = std::atan2(b, a) + angle;
  a = r * std::cos(polar);
  b = r * std::sin(polar);
}

// One node's transform of a vertex: rotations about z, x, y (y, x, z with the
// rotation-order flag), each in the plane (x, y), (y, z) or (z, x) counted from
// its first axis, then the node's offset.
void applyNodeTransform(const ModelNode& node, ModelTransformedVertex& v) {
  if (node.params.rotationOrder) {
    rotate(v.z, v.x, node.rotationY);
    rotate(v.y, v.z, node.rotationX);
    rotate(v.x, v.y, node.rotationZ);
  } else {
    rotate(v.x, v.y, node.rotationZ);
    rotate(v.y, v.z, node.rotationX);
    rotate(v.z, v.x, node.rotationY);
  }
  v.x += node.offsetX;
  v.y += node.offsetY;
  v.z += node.offsetZ;
}

// Copies every node's vertices into its transformed array, made on first use.
void resetTransformed(ModelNode* root) {
  modeltree::walk(root, [](const modeltree::Visit& visit) {
    ModelNode& node = *visit.node;
    if (node.vertexCount <= 0 || !node.vertices) return true;
    if (!node.transformed) {
      node.transformed = static_cast<ModelTransformedVertex*>(
          Vendrak_Calloc(size_t(node.vertexCount), sizeof(ModelTransformedVertex)));
      if (!node.transformed) return true;
    }
    for (int32_t i = 0; i < node.vertexCount; ++i) {
      node.transformed[i].x = node.vertices[i].x;
      node.transformed[i].y = node.vertices[i].y;
      node.transformed[i].z = node.vertices[i].z;
    }
    return true;
  });
}

// A whole number of pixels, kept within 2^30 of the origin so that differences
// and their products in the polygon tests fit in 64 bits; a value that is no
// number lands on the origin.
int32_t toPixels(double value) {
  constexpr double kLimit = double(1 << 30);
  if (std::isnan(value)) return 0;
  return int32_t(std::clamp(std::trunc(value), -kLimit, kLimit));
}

}  // namespace

namespace modelinstance {

void transformTree(ModelNode* root) {
  resetTransformed(root);
  if (!root) return;
  // Every node below the root, with the position of its parent in `placed`, so
  // that each vertex walks up its chain of ancestors, innermost first.
  struct Placed {
    ModelNode* node;
    int32_t parent;  // index into placed, -1 for the root
  };
  std::vector<Placed> placed;
  std::vector<Placed> pending{{root, -1}};
  while (!pending.empty()) {
    const Placed next = pending.back();
    pending.pop_back();
    ModelNode* node = next.node;
    const auto index = int32_t(placed.size());
    placed.push_back(next);
    if (node->transformed) {
      for (int32_t v = 0; v < node->vertexCount; ++v) {
        for (int32_t at = index; at >= 0; at = placed[size_t(at)].parent)
          applyNodeTransform(*placed[size_t(at)].node, node->transformed[v]);
      }
    }
    if (node->firstChild) pending.push_back({node->firstChild, index});
    if (node->nextSibling && node != root) pending.push_back({node->nextSibling, next.parent});
  }
}

}  // namespace modelinstance

void ModelNode::Project(ModelNode* root, const Surface& surface, const ModelView& view) {
  const double f = view.scale * view.zoom;
  const double cx = surface.width / 2, cy = surface.height / 2;
  const int32_t larger = std::max(surface.width, surface.height);
  modeltree::walk(root, [&](const modeltree::Visit& visit) {
    ModelNode& node = *visit.node;
    if (!node.transformed) return true;
    for (int32_t i = 0; i < node.vertexCount; ++i) {
      ModelTransformedVertex& v = node.transformed[i];
      if (view.perspective) {
        const double distance = view.perspectiveDistance + v.z;
        if (distance == 0) continue;
        v.screenX = toPixels(cx + std::trunc(250 * f * v.x / distance));
        v.screenY = toPixels(cy - std::trunc(250 * f * v.y / distance));
      } else {
        v.screenX = toPixels(cx + std::trunc(f * v.x));
        v.screenY = toPixels(cy - std::trunc(f * v.y));
      }
      if (view.depthMode) v.depth = larger > 0 ? toPixels(v.z * f * 256 / (2.0 * larger)) : 0;
    }
    return true;
  });
}
