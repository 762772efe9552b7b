#pragma once
// Where a frame effect may write: a rectangle of the given size placed at left,
// top in a Surface, cut to the Surface's clip rectangle (itself cut to the
// Surface). All in 64 bits, so no position near the ends of the 32-bit range
// wraps while it is moved.
#include "engine/rastertarget.h"

namespace frameeffects {

// Fills the visible destination and the matching source part (source pixel
// 0, 0 at left, top); false when nothing is visible.
inline bool placeRect(const Surface& surface, int64_t left, int64_t top, int64_t width,
                      int64_t height, raster::Box& source, raster::Box& destination) {
  if (!raster::surfaceTarget(surface).valid() || width <= 0 || height <= 0) return false;
  destination =
      raster::intersect({left, top, left + width - 1, top + height - 1}, raster::clipBox(surface));
  if (destination.empty()) return false;
  source = {destination.left - left, destination.top - top, destination.right - left,
            destination.bottom - top};
  return true;
}

}  // namespace frameeffects
