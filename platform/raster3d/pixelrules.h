#pragma once
// The arithmetic every pixel of the rasteriser follows, shared by the general
// pixel pipeline and the specialised span loops so that both give the same
// pixels: channel packing, the rounded 8-bit scale, texel addressing, combine,
// depth compare and blend factors, and the rounding of interpolated values.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/raster3d/raster3d.h"

namespace raster3d::rules {

inline uint32_t channel(uint32_t argb, int shift) {
  return (argb >> shift) & 0xFF;
}

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// x * f / 255, rounded, for x and f in 0..255.
inline uint32_t scale(uint32_t x, uint32_t f) {
  return (x * f + 127) / 255;
}

// floor() without a library call, for values well inside 64 bits.
inline int64_t floorToInt(double v) {
  const auto i = static_cast<int64_t>(v);
  return i - (v < static_cast<double>(i) ? 1 : 0);
}

// A value clamped to 0..255 and rounded to nearest (halves up).
inline uint32_t roundChannel(double v) {
  return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint32_t>(v + 0.5);
}

inline int32_t wrapOrClamp(int32_t i, int32_t size, bool clamp) {
  if (clamp) return std::clamp(i, 0, size - 1);
  const int32_t m = i % size;
  return m < 0 ? m + size : m;
}

inline uint32_t readRaw(const Texture& t, int32_t x, int32_t y) {
  const uint8_t* row = t.pixels + static_cast<int64_t>(y) * t.pitch;
  if (bytesPerPixel(t.format) == 1) return row[x];
  return static_cast<uint32_t>(row[2 * x]) | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
}

inline uint32_t widen5(uint32_t v) {
  return (v << 3) | (v >> 2);
}
inline uint32_t widen6(uint32_t v) {
  return (v << 2) | (v >> 4);
}

inline uint32_t expandPixel(PixelFormat format, uint32_t p, const uint32_t* palette) {
  switch (format) {
    case PixelFormat::Rgb565:
      return argb(0xFF, widen5((p >> 11) & 31), widen6((p >> 5) & 63), widen5(p & 31));
    case PixelFormat::Xrgb1555:
    case PixelFormat::Argb1555: {
      const uint32_t a = format == PixelFormat::Xrgb1555 || (p & 0x8000) ? 0xFF : 0;
      return argb(a, widen5((p >> 10) & 31), widen5((p >> 5) & 31), widen5(p & 31));
    }
    case PixelFormat::Argb4444:
      return argb(((p >> 12) & 15) * 17, ((p >> 8) & 15) * 17, ((p >> 4) & 15) * 17, (p & 15) * 17);
    case PixelFormat::Rgb332: {
      const uint32_t r = (p >> 5) & 7;
      const uint32_t g = (p >> 2) & 7;
      return argb(0xFF, (r << 5) | (r << 2) | (r >> 1), (g << 5) | (g << 2) | (g >> 1),
                  (p & 3) * 85);
    }
    case PixelFormat::Pal8:
      return 0xFF000000 | (palette != nullptr ? palette[p & 0xFF] & 0xFFFFFF : 0);
  }
  return 0;
}

inline uint16_t packPixel(PixelFormat format, uint32_t c) {
  const uint32_t a = channel(c, 24);
  const uint32_t r = channel(c, 16);
  const uint32_t g = channel(c, 8);
  const uint32_t b = channel(c, 0);
  switch (format) {
    case PixelFormat::Rgb565:
      return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    case PixelFormat::Xrgb1555:
    case PixelFormat::Argb1555:
      return static_cast<uint16_t>((format == PixelFormat::Argb1555 && a >= 0x80 ? 0x8000 : 0) |
                                   ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    case PixelFormat::Argb4444:
      return static_cast<uint16_t>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
    default: return 0;
  }
}

// A texel's alpha without expanding the rest of it.
template <PixelFormat T>
uint32_t alphaOf(uint32_t raw) {
  if constexpr (T == PixelFormat::Argb1555)
    return (raw & 0x8000) != 0 ? 255 : 0;
  else if constexpr (T == PixelFormat::Argb4444)
    return ((raw >> 12) & 15) * 17;
  else
    return 255;
}

// Whether a texel of format T becomes a pixel of format D by shifts and masks
// alone (the same on one pixel or on a vector of them).
template <PixelFormat T, PixelFormat D>
constexpr bool kBitwiseConversion = D != PixelFormat::Rgb332&& D != PixelFormat::Pal8 &&
                                    (T == PixelFormat::Xrgb1555 || T == PixelFormat::Argb1555 ||
                                     (T == PixelFormat::Rgb565 && D != PixelFormat::Argb4444) ||
                                     (T == PixelFormat::Argb4444 && D == PixelFormat::Argb4444)) &&
                                    !((T == PixelFormat::Xrgb1555 || T == PixelFormat::Argb1555) &&
                                      D == PixelFormat::Argb4444);

// packPixel(D, expandPixel(T, raw)), with the alpha taken as 255 when Opaque, for
// the pairs of kBitwiseConversion; W is one pixel or a vector of pixels (given
// and taken by reference, so wide vectors never pass by value).
template <PixelFormat T, PixelFormat D, bool Opaque, class W>
[[gnu::always_inline]] inline void convertBits(const W& raw, W* out) {
  static_assert(kBitwiseConversion<T, D>);
  constexpr bool fromRgb555 = T == PixelFormat::Xrgb1555 || T == PixelFormat::Argb1555;
  // The alpha bit a 1555 target gets from an opaque texel.
  constexpr uint16_t alphaBit = D == PixelFormat::Argb1555 ? 0x8000 : 0;
  if constexpr (fromRgb555 && D != PixelFormat::Rgb565) {
    if constexpr (Opaque || T == PixelFormat::Xrgb1555)
      *out = (raw & 0x7FFF) | alphaBit;
    else
      *out = (raw & 0x7FFF) | (raw & alphaBit);
  } else if constexpr (fromRgb555) {
    *out = ((raw & 0x7FE0) << 1) | ((raw >> 4) & 0x20) | (raw & 0x1F);
  } else if constexpr (T == PixelFormat::Rgb565 && D == PixelFormat::Rgb565) {
    *out = raw;
  } else if constexpr (T == PixelFormat::Rgb565) {
    *out = ((raw >> 1) & 0x7FE0) | (raw & 0x1F) | alphaBit;
  } else {
    *out = Opaque ? raw | 0xF000 : raw;
  }
}

// packPixel(D, expandPixel(T, raw)) with the alpha replaced by 255 when Opaque,
// in the few operations the pair of formats needs.
template <PixelFormat T, PixelFormat D, bool Opaque>
uint16_t convertPixel(uint32_t raw, const uint32_t* palette) {
  if constexpr (kBitwiseConversion<T, D>) {
    uint32_t out;
    convertBits<T, D, Opaque>(raw, &out);
    return static_cast<uint16_t>(out);
  } else {
    const uint32_t c = expandPixel(T, raw, palette);
    return packPixel(D, Opaque ? c | 0xFF000000 : c);
  }
}

inline uint32_t lerpChannels(uint32_t c0, uint32_t c1, uint32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= ((channel(c0, shift) * (256 - w) + channel(c1, shift) * w) >> 8) << shift;
  return out;
}

inline bool passes(Compare compare, uint32_t incoming, uint32_t stored) {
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

inline uint32_t blendFactor(Factor f, uint32_t src, uint32_t dst, uint32_t sa, uint32_t da,
                            bool alpha) {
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
  return 255;
}

// One channel (shift 0, 8, 16 or 24) of a combine over the iterated, texture and
// constant colours.
inline uint32_t combineChannel(const Combine& c, int shift, uint32_t iterated, uint32_t texel,
                               uint32_t constant) {
  const auto source = [&](CombineSource which) {
    switch (which) {
      case CombineSource::Iterated: return iterated;
      case CombineSource::Texture: return texel;
      case CombineSource::Constant: return constant;
    }
    return iterated;
  };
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
}

// Source over destination with SrcAlpha / InvSrcAlpha for colour and alpha: the
// blend translucent sprites use, and what the general blend gives for it.
inline uint32_t alphaOver(uint32_t src, uint32_t dst) {
  const uint32_t sa = channel(src, 24);
  const uint32_t keep = 255 - sa;
  const auto mix = [&](int shift) {
    return std::min<uint32_t>(255,
                              scale(channel(src, shift), sa) + scale(channel(dst, shift), keep));
  };
  const uint32_t a = std::min<uint32_t>(255, scale(sa, sa) + scale(channel(dst, 24), keep));
  return argb(a, mix(16), mix(8), mix(0));
}

inline bool hasTexels(const Texture* t) {
  return t != nullptr && t->pixels != nullptr && t->width > 0 && t->height > 0;
}

// Interpolated values at one pixel centre, as the double-precision rules give them.
struct Sample {
  double z = 0;
  double u = 0;
  double v = 0;
  uint32_t color = 0;
};

// What the pixel pipeline takes from the interpolated values: the integers their
// roundings give. A sample becomes these through fragmentOf; the triangle loops
// step them in fixed point wherever that is sure to round the same way.
struct Fragment {
  int32_t texelU = 0;  // floor(u * width), before wrapping
  int32_t texelV = 0;
  int32_t filterU = 0;  // left texel of the bilinear footprint: floor(u * width - 0.5)
  int32_t filterV = 0;
  uint32_t weightU = 0;  // bilinear weight of the right texel, 0..255
  uint32_t weightV = 0;
  uint32_t color = 0;
  int64_t depth = 0;  // round(clamp(z) * 65535), before the bias
};

// `depth`: whether the pipeline reads the depth (a depth buffer and a test or write).
inline Fragment fragmentOf(const Sample& s, const State& st, bool depth) {
  Fragment f;
  f.color = s.color;
  if (hasTexels(st.texture)) {
    const Texture& t = *st.texture;
    const double fu = s.u * t.width;
    const double fv = s.v * t.height;
    f.texelU = static_cast<int32_t>(floorToInt(fu));
    f.texelV = static_cast<int32_t>(floorToInt(fv));
    if (st.bilinear) {
      const double bu = fu - 0.5;
      const double bv = fv - 0.5;
      const double x0 = static_cast<double>(floorToInt(bu));
      const double y0 = static_cast<double>(floorToInt(bv));
      f.weightU = static_cast<uint32_t>((bu - x0) * 256);
      f.weightV = static_cast<uint32_t>((bv - y0) * 256);
      f.filterU = static_cast<int32_t>(x0);
      f.filterV = static_cast<int32_t>(y0);
    }
  }
  if (depth) f.depth = static_cast<int64_t>(std::clamp(s.z, 0.0, 1.0) * 65535.0 + 0.5);
  return f;
}

}  // namespace raster3d::rules
