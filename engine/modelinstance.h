#pragma once
// Drawable instances of model trees. An instance is a handle into a process-wide
// table whose record holds the tree's polygons flattened into one list and the
// scratch state of drawing: a draw rotates and offsets the vertices of every node
// (Transform), projects them into a Surface (ModelNode::Project), drops back faces
// and orders the rest farther first (SortPolygons), then fills, textures and
// outlines each polygon (Render). The caller keeps owning the tree, which must
// outlive its instance. Every call ignores a handle that names no instance.
#include "engine/model.h"

#include <cstdint>

class Surface;

// The caller's view of a draw.
struct ModelView {
  double scale;
  double zoom;
  int32_t perspective;
  int32_t drawSelection;  // 0: each node's selection polygon is left out entirely
  int32_t depthMode;      // fill into a depth plane, shade by the light, no outlines
  int32_t selectionColour;
  int32_t logoFrame;  // frame shown on polygons with the logo flag
  int32_t perspectiveDistance;
  float lightX;
  float lightY;
  float lightZ;
};

// One polygon of a visible node, as the table holds it.
struct ModelDrawItem {
  static constexpr int32_t kMaxLinks = 16;

  ModelNode* node;
  int32_t polygonIndex;  // within the node
  ModelPolygon* polygon;
  int32_t linkCount;
  int32_t links[kMaxLinks];  // items that are drawn before this one
  uint32_t visited;
};

class ModelInstance {
 public:
  // A handle from 1 up; 0 for a null tree or when the heap refuses. Polygons
  // that name vertices their node lacks, or more than a polygon holds, are left
  // out of the instance.
  static int32_t Create(ModelNode* root);
  // Flattens the given tree again, after nodes were hidden or shown.
  static void Rebuild(int32_t handle, ModelNode* root);
  // Freeing the last instance frees the table itself.
  static void Free(int32_t handle);
  // Copies the switches into every node of the tree.
  static void SetNodeParams(int32_t handle, const ModelNodeParams& params);
  // Recomputes the transformed vertices of every node: needed after every change
  // of rotations, offsets or vertices.
  static void Transform(int32_t handle);
  // Project, SortPolygons and Render in one.
  static void Draw(int32_t handle, Surface& surface, const ModelView& view);
  // 1 with a copy of the last drawn polygon that contains the point (only
  // selection polygons with selectionOnly set), else 0.
  static int32_t Pick(int32_t handle, int32_t x, int32_t y, ModelDrawItem* item,
                      int32_t selectionOnly);

  // The steps of Draw.
  static void SortPolygons(int32_t handle, int32_t depthMode);
  static void Render(int32_t handle, Surface& surface, const ModelView& view);
};
