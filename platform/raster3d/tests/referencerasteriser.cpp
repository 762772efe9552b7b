// Today's pixel rules written plainly, one pixel at a time: edges in 28.4 fixed
// point tested at every pixel centre of the bounding box, attributes interpolated
// in double precision from barycentric weights, every state looked at per pixel.
// The fast rasteriser must give exactly these pixels.

#include "platform/raster3d/tests/referencerasteriser.h"

#include <algorithm>
#include <cmath>

namespace raster3d {

namespace {

// Vertex positions beyond this many pixels are cut so edge products fit in 64 bits.
constexpr float kMaxCoordinate = 1 << 20;
constexpr int32_t kSubpixel = 16;  // 28.4 fixed point

// The 8-bit channel at shift: 24 alpha, 16 red, 8 green, 0 blue, matching argb() below.
uint32_t channel(uint32_t argb, int shift) {
  return (argb >> shift) & 0xFF;
}

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// x * f / 255, rounded, for x and f in 0..255.
uint32_t scale(uint32_t x, uint32_t f) {
  // Worked: scale(255, 128) = (32640 + 127) / 255 = 128.
  return (x * f + 127) / 255;
}

// floor() without a library call, for values well inside 64 bits.
int64_t floorToInt(double v) {
  const auto i = static_cast<int64_t>(v);
  // The cast truncates toward zero, so a negative value with a fraction steps one lower: -1.5
  // casts to -1, then becomes -2.
  return i - (v < static_cast<double>(i) ? 1 : 0);
}

// A value clamped to 0..255 and rounded to nearest (halves up).
uint32_t roundChannel(double v) {
  // v is positive on the last branch, so adding 0.5 and truncating rounds halves up.
  return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint32_t>(v + 0.5);
}

// num / den rounded to nearest (halves up) for den > 0; 0 when den is 0.
int64_t roundedQuotient(int64_t num, int64_t den) {
  if (den == 0) return 0;
  // Rounds by flooring (2 num + den) / (2 den). Worked: 15 / 7 gives 37 / 14 = 2. For -15 / 7, -23
  // / 14 truncates to -1; the remainder is nonzero and negative, so the result is -2.
  const int64_t twice = 2 * num + den;
  const int64_t q = twice / (2 * den);
  return (twice % (2 * den) != 0 && twice < 0) ? q - 1 : q;
}

int32_t wrapOrClamp(int32_t i, int32_t size, bool clamp) {
  // Clamping pins indices to the edge texels; wrapping repeats the texture.
  if (clamp) return std::clamp(i, 0, size - 1);
  const int32_t m = i % size;
  // C++ % keeps the sign of i, so -1 % 4 is -1, which is lifted to 3.
  return m < 0 ? m + size : m;
}

// One-byte formats read a byte. All others read two bytes low byte first, whatever the host order.
uint32_t readRaw(const Texture& t, int32_t x, int32_t y) {
  const uint8_t* row = t.pixels + static_cast<int64_t>(y) * t.pitch;
  if (bytesPerPixel(t.format) == 1) return row[x];
  return static_cast<uint32_t>(row[2 * x]) | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
}

// w, the weight of c1, runs 0..256 and each channel result truncates. With w = 0 the result is
// exactly c0; with w = 128 between 0 and 255 it is 127.
uint32_t lerpChannels(uint32_t c0, uint32_t c1, uint32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= ((channel(c0, shift) * (256 - w) + channel(c1, shift) * w) >> 8) << shift;
  return out;
}

// incoming is the fragment's depth, stored the buffer's.
bool passes(Compare compare, uint32_t incoming, uint32_t stored) {
  switch (compare) {
    case Compare::Never: return false;
    case Compare::Less: return incoming < stored;
    case Compare::Equal: return incoming == stored;
    case Compare::LessEqual: return incoming <= stored;
    case Compare::Greater: return incoming > stored;
    case Compare::NotEqual: return incoming != stored;
    case Compare::GreaterEqual: return incoming >= stored;
    case Compare::Always: return true;
  }
  return true;
}

// Factors run 0..255. SrcAlphaSaturate is 255 for the alpha channel, and min(sa, 255 - da) for
// colour channels.
uint32_t blendFactor(Factor f, uint32_t src, uint32_t dst, uint32_t sa, uint32_t da, bool alpha) {
  switch (f) {
    case Factor::Zero: return 0;
    case Factor::One: return 255;
    case Factor::SrcColor: return src;
    case Factor::InvSrcColor: return 255 - src;
    case Factor::SrcAlpha: return sa;
    case Factor::InvSrcAlpha: return 255 - sa;
    case Factor::DstAlpha: return da;
    case Factor::InvDstAlpha: return 255 - da;
    case Factor::DstColor: return dst;
    case Factor::InvDstColor: return 255 - dst;
    case Factor::SrcAlphaSaturate: return alpha ? 255 : std::min(sa, 255 - da);
  }
  // Reached only for a value outside the enum.
  return 255;
}

}  // namespace

// Interpolated values at one pixel centre.
struct ReferenceRasteriser::Sample {
  // Depth before clamping and scaling to 16 bits.
  double z = 0;
  // u and v are in texture widths and heights, not texels.
  double u = 0;
  double v = 0;
  uint32_t color = 0;
};

// The clip cut to the target, right and bottom exclusive.
Rect ReferenceRasteriser::bounds() const {
  return Rect{std::max(m_clip.left, 0), std::max(m_clip.top, 0),
              std::min(m_clip.right, m_target.width), std::min(m_clip.bottom, m_target.height)};
}

// Order per pixel: texel fetch and key, colour and alpha combine, depth test and write, blend,
// pack. A keyed or depth-failed pixel returns early, writes nothing after that point and is not
// counted.
void ReferenceRasteriser::shade(int32_t x, int32_t y, const Sample& s) {
  const State& st = m_state;
  // Without a usable texture the texel is opaque white, so a Texture source acts as full
  // intensity.
  uint32_t texel = 0xFFFFFFFF;
  if (st.texture != nullptr && st.texture->pixels != nullptr && st.texture->width > 0 &&
      st.texture->height > 0) {
    const Texture& t = *st.texture;
    const double fu = s.u * t.width;
    const double fv = s.v * t.height;
    const int32_t nx = wrapOrClamp(static_cast<int32_t>(floorToInt(fu)), t.width, st.clampU);
    const int32_t ny = wrapOrClamp(static_cast<int32_t>(floorToInt(fv)), t.height, st.clampV);
    const uint32_t raw = readRaw(t, nx, ny);
    // Keys are tested on the point-sampled texel even when bilinear filtering is on, so a keyed
    // texel removes the pixel regardless of its neighbours.
    if (st.keyMode == KeyMode::RawTexel && raw == st.key) return;
    if (st.keyMode == KeyMode::Color &&
        (expand(t.format, raw, t.palette) & 0xFFFFFF) == (st.key & 0xFFFFFF))
      return;
    if (st.bilinear) {
      // Texel centres sit at half-texel offsets. Worked: fu = 1.75 gives bu = 1.25, x0 = 1, wx =
      // 64, blending columns 1 and 2 a quarter toward 2.
      const double bu = fu - 0.5;
      const double bv = fv - 0.5;
      const double x0 = static_cast<double>(floorToInt(bu));
      const double y0 = static_cast<double>(floorToInt(bv));
      const uint32_t wx = static_cast<uint32_t>((bu - x0) * 256);
      const uint32_t wy = static_cast<uint32_t>((bv - y0) * 256);
      const int32_t xa = wrapOrClamp(static_cast<int32_t>(x0), t.width, st.clampU);
      const int32_t xb = wrapOrClamp(static_cast<int32_t>(x0) + 1, t.width, st.clampU);
      const int32_t ya = wrapOrClamp(static_cast<int32_t>(y0), t.height, st.clampV);
      const int32_t yb = wrapOrClamp(static_cast<int32_t>(y0) + 1, t.height, st.clampV);
      const auto at = [&](int32_t tx, int32_t ty) {
        return expand(t.format, readRaw(t, tx, ty), t.palette);
      };
      texel = lerpChannels(lerpChannels(at(xa, ya), at(xb, ya), wx),
                           lerpChannels(at(xa, yb), at(xb, yb), wx), wy);
    } else {
      texel = expand(t.format, raw, t.palette);
    }
  }

  const auto source = [&](CombineSource which) {
    switch (which) {
      case CombineSource::Iterated: return s.color;
      case CombineSource::Texture: return texel;
      case CombineSource::Constant: return st.constantColor;
    }
    return s.color;
  };
  // Computes one channel. The other source is scaled by the chosen factor; the function then picks
  // local, other or their saturated sum or difference; invert flips the result.
  const auto combine = [&](const Combine& c, int shift) {
    const uint32_t local = source(c.local);
    const uint32_t other = source(c.other);
    uint32_t f = 255;
    switch (c.factor) {
      case CombineFactor::Zero: f = 0; break;
      case CombineFactor::One: f = 255; break;
      case CombineFactor::Local: f = channel(local, shift); break;
      case CombineFactor::LocalAlpha: f = channel(local, 24); break;
      case CombineFactor::OtherAlpha: f = channel(other, 24); break;
      case CombineFactor::TextureAlpha: f = channel(texel, 24); break;
    }
    const uint32_t l = channel(local, shift);
    const uint32_t o = scale(channel(other, shift), f);
    uint32_t out = 0;
    switch (c.function) {
      case CombineFunction::Zero: out = 0; break;
      case CombineFunction::Local: out = l; break;
      case CombineFunction::LocalAlpha: out = channel(local, 24); break;
      case CombineFunction::ScaleOther: out = o; break;
      case CombineFunction::ScaleOtherAddLocal: out = std::min<uint32_t>(255, o + l); break;
      case CombineFunction::ScaleOtherSubLocal: out = o > l ? o - l : 0; break;
    }
    return c.invert ? 255 - out : out;
  };
  // Colour channels use the colour Combine; alpha has its own.
  uint32_t sr = combine(st.color, 16);
  uint32_t sg = combine(st.color, 8);
  uint32_t sb = combine(st.color, 0);
  const uint32_t sa = combine(st.alpha, 24);

  // Depth is touched only when the target has a buffer and testing or writing is on.
  if (m_target.depth != nullptr && (st.depthTest || st.depthWrite)) {
    // Worked: z = 0.25 gives 16384.25 + 0.5, truncated to 16384; the bias is then added and the
    // sum clamped to 0..65535.
    const int64_t scaled =
        static_cast<int64_t>(std::clamp(s.z, 0.0, 1.0) * 65535.0 + 0.5) + st.depthBias;
    const uint32_t z = static_cast<uint32_t>(std::clamp<int64_t>(scaled, 0, 65535));
    // The depth buffer has its own pitch, in bytes.
    uint16_t* depth = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(m_target.depth) +
                                                  static_cast<int64_t>(y) * m_target.depthPitch) +
                      x;
    // The test precedes the write, so a failing fragment leaves depth unchanged.
    if (st.depthTest && !passes(st.depthCompare, z, *depth)) return;
    if (st.depthWrite) *depth = static_cast<uint16_t>(z);
  }

  // Target pixels are addressed as 16-bit units.
  uint16_t* pixel =
      reinterpret_cast<uint16_t*>(m_target.pixels + static_cast<int64_t>(y) * m_target.pitch) + x;
  uint32_t outA = sa;
  if (st.blend) {
    // Blending reads the stored pixel back through expand, so the destination carries only the
    // target format's precision.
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
    // The alpha channel blends with its own factors, always in alpha mode.
    const uint32_t fs = blendFactor(st.srcAlpha, sa, da, sa, da, true);
    const uint32_t fd = blendFactor(st.dstAlpha, sa, da, sa, da, true);
    outA = std::min<uint32_t>(255, scale(sa, fs) + scale(da, fd));
  }
  *pixel = pack(m_target.format, argb(outA, sr, sg, sb));
  ++m_stats.pixels;
}

// Statistics are counted before any check, so non-finite, flat or culled triangles still count.
void ReferenceRasteriser::triangle(const Vertex& a, const Vertex& b, const Vertex& c) {
  ++m_stats.triangles;
  m_stats.vertices += 3;
  const Vertex* v[3] = {&a, &b, &c};
  int64_t X[3];
  int64_t Y[3];
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y)) return;
    // Coordinates are clamped to 2^20 pixels, then rounded to the nearest sixteenth of a pixel.
    X[i] = std::lrint(std::clamp(v[i]->x, -kMaxCoordinate, kMaxCoordinate) * kSubpixel);
    Y[i] = std::lrint(std::clamp(v[i]->y, -kMaxCoordinate, kMaxCoordinate) * kSubpixel);
  }
  // Twice the signed area in 1/256 pixel² units. Worked: (0,0), (8,0), (8,8) snaps to X = 0, 128,
  // 128, Y = 0, 0, 128, giving 128 · 128 = 16384.
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  if ((area > 0 && m_state.cull == Cull::Clockwise) ||
      (area < 0 && m_state.cull == Cull::CounterClockwise))
    return;
  // After the swap the area is positive, so every edge function is non-negative inside.
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  // Edge i runs from vertex i+1 to i+2 and weighs vertex i. Pixels exactly on an
  // edge belong to the triangle only on its top and left edges, so neighbours
  // sharing an edge never draw a pixel twice.
  int64_t dx[3], dy[3], bias[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    dx[i] = X[k] - X[j];
    dy[i] = Y[k] - Y[j];
    const bool topLeft = dy[i] < 0 || (dy[i] == 0 && dx[i] > 0);
    // Edge values are integers, so a bias of -1 turns a value of exactly 0 into a miss on edges
    // that are not top or left.
    bias[i] = topLeft ? 0 : -1;
  }
  const Rect box = bounds();
  // Truncating division plus a pixel of slack each side covers negative coordinates; the box is
  // then cut to the bounds.
  const int64_t minX = std::max<int64_t>(box.left, std::min({X[0], X[1], X[2]}) / kSubpixel - 1);
  const int64_t maxX =
      std::min<int64_t>(box.right - 1, std::max({X[0], X[1], X[2]}) / kSubpixel + 1);
  const int64_t minY = std::max<int64_t>(box.top, std::min({Y[0], Y[1], Y[2]}) / kSubpixel - 1);
  const int64_t maxY =
      std::min<int64_t>(box.bottom - 1, std::max({Y[0], Y[1], Y[2]}) / kSubpixel + 1);
  // Each weight is an edge value over the area, and the three sum to 1.
  const double inverseArea = 1.0 / static_cast<double>(area);
  const bool flat = v[0]->color == v[1]->color && v[1]->color == v[2]->color;
  for (int64_t py = minY; py <= maxY; ++py) {
    // Pixel centres sit at half a pixel: px * 16 + 8.
    const int64_t sy = py * kSubpixel + kSubpixel / 2;
    bool spanCounted = false;
    for (int64_t px = minX; px <= maxX; ++px) {
      const int64_t sx = px * kSubpixel + kSubpixel / 2;
      int64_t e[3];
      bool inside = true;
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        e[i] = dx[i] * (sy - Y[j]) - dy[i] * (sx - X[j]);
        if (e[i] + bias[i] < 0) inside = false;
      }
      if (!inside) continue;
      // One span per row with any covered pixel.
      if (!spanCounted) {
        ++m_stats.spans;
        spanCounted = true;
      }
      const double w0 = static_cast<double>(e[0]) * inverseArea;
      const double w1 = static_cast<double>(e[1]) * inverseArea;
      const double w2 = static_cast<double>(e[2]) * inverseArea;
      Sample s;
      s.z = w0 * v[0]->z + w1 * v[1]->z + w2 * v[2]->z;
      const double q = w0 * v[0]->q + w1 * v[1]->q + w2 * v[2]->q;
      // With positive interpolated q, u and v are perspective-divided; otherwise they interpolate
      // linearly.
      if (q > 0) {
        s.u = (w0 * v[0]->u * v[0]->q + w1 * v[1]->u * v[1]->q + w2 * v[2]->u * v[2]->q) / q;
        s.v = (w0 * v[0]->v * v[0]->q + w1 * v[1]->v * v[1]->q + w2 * v[2]->v * v[2]->q) / q;
      } else {
        s.u = w0 * v[0]->u + w1 * v[1]->u + w2 * v[2]->u;
        s.v = w0 * v[0]->v + w1 * v[1]->v + w2 * v[2]->v;
      }
      if (flat) {
        // A flat colour is copied exactly, with no per-channel rounding.
        s.color = v[0]->color;
      } else {
        // s.color starts at 0, so OR-ing each rounded channel builds it.
        for (int shift = 0; shift < 32; shift += 8)
          s.color |=
              roundChannel(w0 * channel(v[0]->color, shift) + w1 * channel(v[1]->color, shift) +
                           w2 * channel(v[2]->color, shift))
              << shift;
      }
      shade(static_cast<int32_t>(px), static_cast<int32_t>(py), s);
    }
  }
}

// Endpoints are floored to whole pixels and stepped along the longer axis, with both ends drawn.
// Worked: (0,0) to (7,3) takes 7 steps and y = round(3i / 7).
void ReferenceRasteriser::line(const Vertex& a, const Vertex& b) {
  ++m_stats.lines;
  m_stats.vertices += 2;
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
    return;
  const auto pixel = [](float f) {
    return static_cast<int64_t>(std::floor(std::clamp(f, -kMaxCoordinate, kMaxCoordinate)));
  };
  const int64_t x0 = pixel(a.x), y0 = pixel(a.y), x1 = pixel(b.x), y1 = pixel(b.y);
  const int64_t steps = std::max(std::llabs(x1 - x0), std::llabs(y1 - y0));
  const Rect box = bounds();
  for (int64_t i = 0; i <= steps; ++i) {
    // A zero-length line draws its single pixel with t = 0.
    const double t = steps == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(steps);
    const int64_t x = x0 + roundedQuotient((x1 - x0) * i, steps);
    const int64_t y = y0 + roundedQuotient((y1 - y0) * i, steps);
    // Pixels outside the bounds are skipped, but the step still advances.
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) continue;
    Sample s;
    // Attributes interpolate linearly in t, with no perspective divide by q.
    s.z = a.z + (b.z - a.z) * t;
    s.u = a.u + (b.u - a.u) * t;
    s.v = a.v + (b.v - a.v) * t;
    for (int shift = 0; shift < 32; shift += 8) {
      const double ch =
          channel(a.color, shift) +
          (static_cast<double>(channel(b.color, shift)) - channel(a.color, shift)) * t;
      s.color |= roundChannel(ch) << shift;
    }
    shade(static_cast<int32_t>(x), static_cast<int32_t>(y), s);
  }
}

void ReferenceRasteriser::point(const Vertex& a) {
  ++m_stats.points;
  ++m_stats.vertices;
  // Statistics were already counted, so a non-finite or out-of-bounds point still counts.
  if (!std::isfinite(a.x) || !std::isfinite(a.y)) return;
  const double x = std::floor(a.x);
  const double y = std::floor(a.y);
  const Rect box = bounds();
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return;
  Sample s;
  s.z = a.z;
  s.u = a.u;
  s.v = a.v;
  s.color = a.color;
  shade(static_cast<int32_t>(x), static_cast<int32_t>(y), s);
}

}  // namespace raster3d
