// The depth-tested frame copy and lenses: a lens frame keeps, per position, the
// offset to the background pixel it shows, and draws by grabbing the background
// under itself and looking each position up.
#include "engine/gafframe.h"
#include "engine/rastertarget.h"
#include "engine/surface.h"

#include <cmath>
#include <cstring>

namespace {

bool rawWithDepth(const GafFrame& frame) {
  return raster::frameTarget(frame).valid() && frame.depth;
}

// The offset from slot (c, r) to the pixel it shows, or kLensOutside when that
// pixel leaves the frame or the offset does not fit its 16-bit slot.
int16_t lensSlot(int64_t width, int64_t height, int64_t c, int64_t r, double strength) {
  const int64_t cx = width / 2, cy = height / 2;
  const double dx = double(c - cx), dy = double(r - cy);
  const double d = std::sqrt(dx * dx + dy * dy);
  if (int64_t(d) >= width / 4) return GafFrame::kLensOutside;
  const double f = (double(cx) - d) / strength;
  const double sx = std::trunc(dx / f), sy = std::trunc(dy / f);
  if (!std::isfinite(sx) || !std::isfinite(sy)) return GafFrame::kLensOutside;
  const double tx = double(cx) + sx, ty = double(cy) + sy;
  if (tx < 0 || ty < 0 || tx >= double(width) || ty >= double(height))
    return GafFrame::kLensOutside;
  const int64_t offset = (int64_t(ty) - r) * width + (int64_t(tx) - c);
  if (offset < INT16_MIN || offset > INT16_MAX || offset == GafFrame::kLensOutside)
    return GafFrame::kLensOutside;
  return int16_t(offset);
}

}  // namespace

void GafFrame::DrawDepth(const GafFrame& source, GafFrame& destination, int32_t x, int32_t y,
                         int32_t depthOffset) {
  if (!rawWithDepth(source) || !rawWithDepth(destination)) return;
  const int64_t left = int64_t(x) + destination.originX - source.originX;
  const int64_t top = int64_t(y) + destination.originY - source.originY;
  if (left < 0 || top < 0 || left + source.width > destination.width ||
      top + source.height > destination.height)
    return;
  for (int64_t r = 0; r < source.height; ++r) {
    const size_t from = size_t(r) * source.width;
    const size_t to = size_t(top + r) * destination.width + size_t(left);
    for (size_t c = 0; c < source.width; ++c) {
      const uint8_t s = source.data[from + c];
      const int64_t depth = int64_t(source.depth[from + c]) + depthOffset;
      if (s == source.transparentIndex || destination.depth[to + c] > depth) continue;
      destination.data[to + c] = s;
      destination.depth[to + c] = uint8_t(depth);
    }
  }
}

GafFrame* GafFrame::CreateLens(int32_t width, int32_t height, double strength) {
  // The first plane holds a 16-bit slot per position, so it is made twice as wide.
  if (width <= 0 || height <= 0 || int64_t(width) * 2 > 0xFFFF) return nullptr;
  GafFrame* lens = GafFrame::CreateWithDepth("LensFrame", 2 * width, height);
  if (!lens) return nullptr;
  lens->width = uint16_t(width);
  lens->originX = int16_t(width / 2);
  lens->originY = int16_t(height / 2);
  for (int64_t r = 0; r < height; ++r)
    for (int64_t c = 0; c < width; ++c) {
      const int16_t slot = lensSlot(width, height, c, r, strength);
      std::memcpy(lens->data + 2 * (r * width + c), &slot, sizeof slot);
    }
  return lens;
}

void GafFrame::GrabBackground(const Surface& surface, GafFrame& frame, int32_t x, int32_t y) {
  const raster::Target target = raster::surfaceTarget(surface);
  if (!raster::frameTarget(frame).valid() || !target.valid()) return;
  const int64_t left = int64_t(x) - frame.originX, top = int64_t(y) - frame.originY;
  const raster::Box area =
      raster::intersect({left, top, left + frame.width - 1, top + frame.height - 1}, target.full());
  if (area.empty()) return;
  Surface pixels;
  Surface::FromFrame(pixels, frame);
  const SurfaceRect from{int32_t(area.left), int32_t(area.top), int32_t(area.right),
                         int32_t(area.bottom)};
  const SurfaceRect to{int32_t(area.left - left), int32_t(area.top - top),
                       int32_t(area.right - left), int32_t(area.bottom - top)};
  Surface::BlitRect(pixels, surface, from, to);
}

void GafFrame::DrawLens(Surface& surface, GafFrame& lens, int32_t x, int32_t y) {
  const size_t area = size_t(lens.width) * lens.height;
  if (lens.compression != GafFrame::kRaw || !lens.data || !lens.depth || lens.dataSize < 2 * area ||
      area == 0)
    return;
  uint8_t* const slots = lens.data;
  const size_t slotBytes = lens.dataSize;
  uint8_t* const background = lens.depth;
  uint8_t* const result = lens.depth + area;

  // Where the lens leaves the Surface there is no background: those positions
  // show through.
  std::memset(background, lens.transparentIndex, area);
  lens.data = background;
  lens.dataSize = area;
  GrabBackground(surface, lens, x, y);
  for (size_t i = 0; i < area; ++i) {
    int16_t slot;
    std::memcpy(&slot, slots + 2 * i, sizeof slot);
    const int64_t at = int64_t(i) + slot;
    const bool shown = slot != kLensOutside && at >= 0 && at < int64_t(area);
    result[i] = shown ? background[at] : lens.transparentIndex;
  }
  lens.data = result;
  GafFrame::Draw(surface, lens, x, y, 1);
  lens.data = slots;
  lens.dataSize = slotBytes;
}
