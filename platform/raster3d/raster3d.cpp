/*
 * Implements the general per-pixel pipeline and the simpler primitives. Lines and points turn
 * vertices into samples, fragmentOf turns each sample into a fragment, and shade runs that
 * fragment through texture lookup, colour key, combine, depth and blend before packing it into the
 * target. The fills write raw 16-bit values over a rectangle cut to the target size, not to the
 * clip. The draw cache is created on first use.
 */
#include "platform/raster3d/raster3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/raster3d/drawcache.h"
#include "platform/raster3d/pixelrules.h"

namespace raster3d {

namespace {

using namespace rules;

// Vertex positions beyond this many pixels are cut so edge products fit in 64 bits.
constexpr float kMaxCoordinate = 1 << 20;

// Fills count 16-bit values: a byte fill when both bytes of the value are equal,
// else 64 bytes a store.
void fillRow(uint16_t* out, int64_t count, uint16_t value) {
  // Equal bytes allow a plain byte fill: 0x1212 becomes memset with 0x12.
  if ((value & 0xFF) == (value >> 8)) {
    std::memset(out, value & 0xFF, static_cast<size_t>(count) * 2);
    return;
  }
  using Block = uint16_t __attribute__((vector_size(64)));
  Block block;
  for (int lane = 0; lane < 32; ++lane) block[lane] = value;
  // With count 70, two 64-byte blocks store 64 values and the last loop writes the remaining 6 one
  // at a time.
  int64_t i = 0;
  for (; i + 32 <= count; i += 32) std::memcpy(out + i, &block, sizeof block);
  for (; i < count; ++i) out[i] = value;
}

// num / den rounded to nearest (halves up) for den > 0; 0 when den is 0.
int64_t roundedQuotient(int64_t num, int64_t den) {
  if (den == 0) return 0;
  // Adding den rounds halves up. Division truncates toward zero, so an inexact negative result is
  // moved down to the floor. For num -3 and den 4, twice is -2 and q is 0; the remainder is
  // nonzero and negative, so the result is -1.
  const int64_t twice = 2 * num + den;
  const int64_t q = twice / (2 * den);
  return (twice % (2 * den) != 0 && twice < 0) ? q - 1 : q;
}

}  // namespace

int bytesPerPixel(PixelFormat format) {
  return format == PixelFormat::Rgb332 || format == PixelFormat::Pal8 ? 1 : 2;
}

uint32_t expand(PixelFormat format, uint32_t raw, const uint32_t* palette) {
  return expandPixel(format, raw, palette);
}

uint16_t pack(PixelFormat format, uint32_t argb) {
  return packPixel(format, argb);
}

Rasteriser::Rasteriser() = default;
Rasteriser::~Rasteriser() = default;
Rasteriser::Rasteriser(Rasteriser&&) noexcept = default;
Rasteriser& Rasteriser::operator=(Rasteriser&&) noexcept = default;

DrawCache& Rasteriser::cache() {
  if (m_cache == nullptr) m_cache = std::make_unique<DrawCache>();
  return *m_cache;
}

void Rasteriser::setTarget(const Target& target) {
  m_target = target;
  // Setting a target resets the clip to the whole target, so any clip set earlier is lost.
  m_clip = Rect{0, 0, target.width, target.height};
}

void Rasteriser::shade(int32_t x, int32_t y, const Fragment& f) {
  const State& st = m_state;
  // With no texture, the texel is opaque white for the combine stage.
  uint32_t texel = 0xFFFFFFFF;
  if (hasTexels(st.texture)) {
    const Texture& t = *st.texture;
    const int32_t nx = wrapOrClamp(f.texelU, t.width, st.clampU);
    const int32_t ny = wrapOrClamp(f.texelV, t.height, st.clampV);
    const uint32_t raw = readRaw(t, nx, ny);
    // The colour key tests the nearest texel's raw value before any filtering. A keyed texel drops
    // the pixel with no depth write and no pixel count.
    if (st.keyMode == KeyMode::RawTexel && raw == st.key) return;
    if (st.keyMode == KeyMode::Color &&
        (expand(t.format, raw, t.palette) & 0xFFFFFF) == (st.key & 0xFFFFFF))
      return;
    if (st.bilinear) {
      const int32_t xa = wrapOrClamp(f.filterU, t.width, st.clampU);
      const int32_t xb = wrapOrClamp(f.filterU + 1, t.width, st.clampU);
      const int32_t ya = wrapOrClamp(f.filterV, t.height, st.clampV);
      const int32_t yb = wrapOrClamp(f.filterV + 1, t.height, st.clampV);
      const auto at = [&](int32_t tx, int32_t ty) {
        return expand(t.format, readRaw(t, tx, ty), t.palette);
      };
      // The two rows are mixed by weightU first, and the results by weightV.
      texel = lerpChannels(lerpChannels(at(xa, ya), at(xb, ya), f.weightU),
                           lerpChannels(at(xa, yb), at(xb, yb), f.weightU), f.weightV);
    } else {
      texel = expand(t.format, raw, t.palette);
    }
  }

  uint32_t sr = combineChannel(st.color, 16, f.color, texel, st.constantColor);
  uint32_t sg = combineChannel(st.color, 8, f.color, texel, st.constantColor);
  uint32_t sb = combineChannel(st.color, 0, f.color, texel, st.constantColor);
  const uint32_t sa = combineChannel(st.alpha, 24, f.color, texel, st.constantColor);

  if (usesDepth()) {
    const int64_t scaled = f.depth + st.depthBias;
    // The bias is added before the clamp, so a result outside 0..65535 saturates instead of
    // wrapping.
    const uint32_t z = static_cast<uint32_t>(std::clamp<int64_t>(scaled, 0, 65535));
    uint16_t* depth = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(m_target.depth) +
                                                  static_cast<int64_t>(y) * m_target.depthPitch) +
                      x;
    // A failed test returns before both the depth write and the colour write.
    if (st.depthTest && !passes(st.depthCompare, z, *depth)) return;
    if (st.depthWrite) *depth = static_cast<uint16_t>(z);
  }

  uint16_t* pixel =
      reinterpret_cast<uint16_t*>(m_target.pixels + static_cast<int64_t>(y) * m_target.pitch) + x;
  uint32_t outA = sa;
  if (st.blend) {
    // Target formats are 16-bit, so no palette is needed to widen the destination.
    const uint32_t dst = expand(m_target.format, *pixel, nullptr);
    const uint32_t dr = channel(dst, 16), dg = channel(dst, 8), db = channel(dst, 0);
    const uint32_t da = channel(dst, 24);
    const auto mix = [&](uint32_t s, uint32_t d, bool alpha) {
      const uint32_t fs = blendFactor(st.srcColor, s, d, sa, da, alpha);
      const uint32_t fd = blendFactor(st.dstColor, s, d, sa, da, alpha);
      return std::min<uint32_t>(255, scale(s, fs) + scale(d, fd));
    };
    sr = mix(sr, dr, false);
    sg = mix(sg, dg, false);
    sb = mix(sb, db, false);
    // Alpha uses its own factor pair, with source and destination alpha standing in as the
    // colours.
    const uint32_t fs = blendFactor(st.srcAlpha, sa, da, sa, da, true);
    const uint32_t fd = blendFactor(st.dstAlpha, sa, da, sa, da, true);
    outA = std::min<uint32_t>(255, scale(sa, fs) + scale(da, fd));
  }
  *pixel = pack(m_target.format, argb(outA, sr, sg, sb));
  // Only pixels actually written are counted.
  ++m_stats.pixels;
}

void Rasteriser::line(const Vertex& a, const Vertex& b) {
  ++m_stats.lines;
  m_stats.vertices += 2;
  // Non-finite endpoints are still counted in the statistics, but nothing is drawn.
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
    return;
  const auto pixel = [](float f) {
    return static_cast<int64_t>(std::floor(std::clamp(f, -kMaxCoordinate, kMaxCoordinate)));
  };
  const int64_t x0 = pixel(a.x), y0 = pixel(a.y), x1 = pixel(b.x), y1 = pixel(b.y);
  // One pixel is drawn per step along the longer axis. From (0,0) to (4,2), steps is 4 and y runs
  // 0, 1, 1, 2, 2: at i = 1, 2/4 rounds half up to 1, and at i = 3, 6/4 rounds to 2.
  const int64_t steps = std::max(std::llabs(x1 - x0), std::llabs(y1 - y0));
  const Rect box = bounds();
  for (int64_t i = 0; i <= steps; ++i) {
    const double t = steps == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(steps);
    const int64_t x = x0 + roundedQuotient((x1 - x0) * i, steps);
    const int64_t y = y0 + roundedQuotient((y1 - y0) * i, steps);
    // Pixels outside the clip are skipped, but t still advances, so the pixels inside keep the
    // same attributes.
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) continue;
    Sample s;
    s.z = a.z + (b.z - a.z) * t;
    s.u = a.u + (b.u - a.u) * t;
    s.v = a.v + (b.v - a.v) * t;
    // Each of the four channels is interpolated in double precision and rounded on its own.
    for (int shift = 0; shift < 32; shift += 8) {
      const double ch =
          channel(a.color, shift) +
          (static_cast<double>(channel(b.color, shift)) - channel(a.color, shift)) * t;
      s.color |= roundChannel(ch) << shift;
    }
    shade(static_cast<int32_t>(x), static_cast<int32_t>(y), fragmentOf(s, m_state, usesDepth()));
  }
}

void Rasteriser::point(const Vertex& a) {
  ++m_stats.points;
  ++m_stats.vertices;
  if (!std::isfinite(a.x) || !std::isfinite(a.y)) return;
  const double x = std::floor(a.x);
  const double y = std::floor(a.y);
  const Rect box = bounds();
  // The floored position is compared in double, so a value far outside int32 range is rejected
  // before the cast.
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return;
  Sample s;
  s.z = a.z;
  s.u = a.u;
  s.v = a.v;
  s.color = a.color;
  shade(static_cast<int32_t>(x), static_cast<int32_t>(y), fragmentOf(s, m_state, usesDepth()));
}

void Rasteriser::fillColor(const Rect& rect, uint16_t raw) {
  fillPixels(m_target.pixels, m_target.pitch, rect, raw);
}

void Rasteriser::fillDepth(const Rect& rect, uint16_t depth) {
  fillPixels(reinterpret_cast<uint8_t*>(m_target.depth), m_target.depthPitch, rect, depth);
}

void Rasteriser::fillPixels(uint8_t* pixels, int32_t pitch, const Rect& rect, uint16_t value) {
  // This cuts only to the target; the clip rectangle is not applied to fills.
  const int32_t left = std::max(rect.left, 0), right = std::min(rect.right, m_target.width);
  const int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, m_target.height);
  if (pixels == nullptr || left >= right || top >= bottom) return;
  int64_t width = right - left;
  int32_t rows = bottom - top;
  // Whole rows that follow one another fill as one.
  if (left == 0 && right == m_target.width && static_cast<int64_t>(pitch) == 2 * width) {
    width *= rows;
    rows = 1;
  }
  // The start address is found by moving top rows by pitch bytes, then left pixels by 2 bytes
  // each.
  uint8_t* first = pixels + static_cast<int64_t>(top) * pitch + 2 * static_cast<int64_t>(left);
  for (int32_t row = 0; row < rows; ++row, first += pitch)
    fillRow(reinterpret_cast<uint16_t*>(first), width, value);
}

}  // namespace raster3d
