#include "platform/raster3d/spans.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <utility>

#include "platform/raster3d/pixelrules.h"

namespace raster3d::spans {

namespace {

using namespace rules;

template <PixelFormat T>
uint32_t rawAt(const uint8_t* p) {
  if constexpr (T == PixelFormat::Rgb332 || T == PixelFormat::Pal8) {
    return *p;
  } else {
    uint16_t raw;
    std::memcpy(&raw, p, 2);
    return raw;
  }
}

template <PixelFormat T>
constexpr int32_t kTexelBytes = T == PixelFormat::Rgb332 || T == PixelFormat::Pal8 ? 1 : 2;

template <PixelFormat T>
bool keyedOut(const SpanState& s, uint32_t raw) {
  if constexpr (kTexelBytes<T> == 1)
    return s.keyed[raw];
  else
    return (raw & s.keyMask) == s.keyValue;
}

// What a target pixel becomes when the source alpha is 0: the target read and
// written back through its format.
template <PixelFormat D>
uint16_t unchanged(uint16_t dst) {
  if constexpr (D == PixelFormat::Xrgb1555)
    return static_cast<uint16_t>(dst & 0x7FFF);
  else
    return dst;
}

// The pixel for one texel, or false when the colour key takes it out.
template <PixelFormat T, PixelFormat D, bool Blend>
inline bool texelOnto(const SpanState& s, uint32_t raw, uint16_t* out) {
  if (keyedOut<T>(s, raw)) return false;
  const uint32_t* palette = s.texels.palette;
  if constexpr (!Blend) {
    if (s.alpha == 256)
      *out = convertPixel<T, D, false>(raw, palette);
    else
      *out = packPixel(D, (expandPixel(T, raw, palette) & 0xFFFFFF) | (s.alpha << 24));
  } else {
    const uint32_t sa = s.alpha == 256 ? alphaOf<T>(raw) : s.alpha;
    if (sa == 255)
      *out = convertPixel<T, D, true>(raw, palette);
    else if (sa == 0)
      *out = unchanged<D>(*out);
    else
      *out = packPixel(D, alphaOver((expandPixel(T, raw, palette) & 0xFFFFFF) | (sa << 24),
                                    expandPixel(D, *out, nullptr)));
  }
  return true;
}

// Contiguous 16-bit texels whose pixels are either their conversion or the
// target left as it is (keyed out, or under a clear texel with alpha over),
// 8 or 16 at a time.
template <int N>
struct LanesOf;
template <>
struct LanesOf<8> {
  using Type = uint16_t __attribute__((vector_size(16)));
};
template <>
struct LanesOf<16> {
  using Type = uint16_t __attribute__((vector_size(32)));
};

// Draws blocks of N texels from first onto out, adding 1 to a lane of `keyed`
// for every texel keyed out there. Opaque: the conversion of an opaque texel
// (alpha over); Transparent: a texel with its alpha bit clear leaves the target;
// Key: the colour key is on.
template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent, bool Key, int N>
[[gnu::always_inline]] inline void lanes(const SpanState& s, const uint8_t* first, uint16_t* out,
                                         int32_t blocks, typename LanesOf<N>::Type* keyedCount) {
  using Lanes = typename LanesOf<N>::Type;
  const uint16_t keyMask = static_cast<uint16_t>(s.keyMask);
  const uint16_t keyValue = static_cast<uint16_t>(s.keyValue);
  const uint16_t targetMask = D == PixelFormat::Xrgb1555 ? 0x7FFF : 0xFFFF;
  for (int32_t b = 0; b < blocks; ++b, first += 2 * N, out += N) {
    Lanes raw, dst;
    std::memcpy(&raw, first, sizeof raw);
    std::memcpy(&dst, out, sizeof dst);
    Lanes converted;
    convertBits<T, D, Opaque>(raw, &converted);
    Lanes keyed{}, keep{};
    if constexpr (Key) keep = keyed = reinterpret_cast<Lanes>((raw & keyMask) == keyValue);
    if constexpr (Transparent) keep |= reinterpret_cast<Lanes>((raw & 0x8000) == 0);
    Lanes result = converted;
    if constexpr (Key || Transparent) {
      // A keyed-out pixel stays exactly as it was; one under a clear texel is
      // written back through the target's format.
      result = (keep & dst & (keyed | targetMask)) | (~keep & converted);
    }
    std::memcpy(out, &result, sizeof result);
    if constexpr (Key) *keyedCount -= keyed;
  }
}

// Empties a vector of counts into a total.
template <int N>
[[gnu::always_inline]] inline uint32_t takeCounts(typename LanesOf<N>::Type* counts) {
  uint32_t total = 0;
  for (int lane = 0; lane < N; ++lane) total += (*counts)[lane];
  *counts = typename LanesOf<N>::Type{};
  return total;
}

// A run's rows through the vector loops, 16 texels at a time when Wide, then 8,
// the rest one at a time. Returns the pixels drawn.
template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent, bool Key, bool Wide>
[[gnu::always_inline]] inline uint32_t rowsOfLanes(const SpanState& s, const Run& r) {
  typename LanesOf<16>::Type wideKeyed{};
  typename LanesOf<8>::Type narrowKeyed{};
  // Lanes count up to 2^16 - 1: they are emptied before they could pass that.
  const int32_t rowsPerCount = std::max(1, 0xFFFF / std::max(1, r.count / 8));
  int32_t rowsLeft = rowsPerCount;
  uint32_t drawn = 0, keyedOut = 0;
  const uint8_t* first = r.first;
  uint16_t* out = r.out;
  for (int32_t row = 0; row < r.rows; ++row, first += r.rowStride, out += r.outPitch) {
    int32_t i = 0;
    if constexpr (Wide) {
      lanes<T, D, Opaque, Transparent, Key, 16>(s, first, out, r.count / 16, &wideKeyed);
      i = r.count / 16 * 16;
    }
    const int32_t blocks = (r.count - i) / 8;
    lanes<T, D, Opaque, Transparent, Key, 8>(s, first + 2 * i, out + i, blocks, &narrowKeyed);
    i += blocks * 8;
    drawn += static_cast<uint32_t>(i);
    for (; i < r.count; ++i)
      drawn += texelOnto<T, D, Opaque>(s, rawAt<T>(first + 2 * i), out + i) ? 1 : 0;
    if (Key && --rowsLeft == 0) {
      keyedOut += takeCounts<16>(&wideKeyed) + takeCounts<8>(&narrowKeyed);
      rowsLeft = rowsPerCount;
    }
  }
  if constexpr (Key) keyedOut += takeCounts<16>(&wideKeyed) + takeCounts<8>(&narrowKeyed);
  // Keyed-out texels are not drawn; clear ones over the target are.
  return drawn - keyedOut;
}

template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent, bool Key>
uint32_t narrowRows(const SpanState& s, const Run& r) {
  return rowsOfLanes<T, D, Opaque, Transparent, Key, false>(s, r);
}

#if defined(__x86_64__)
// The same on processors with 256-bit integer vectors, chosen when the program
// starts on one: the same operations on twice the lanes, so the same pixels.
template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent, bool Key>
[[gnu::target("avx2")]] uint32_t wideRows(const SpanState& s, const Run& r) {
  return rowsOfLanes<T, D, Opaque, Transparent, Key, true>(s, r);
}

bool hasWideVectors() {
  static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return wide;
}
#endif

template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent>
uint32_t vectorRows(const SpanState& s, const Run& r) {
  const bool key = s.keyMask != 0;
#if defined(__x86_64__)
  if (hasWideVectors())
    return key ? wideRows<T, D, Opaque, Transparent, true>(s, r)
               : wideRows<T, D, Opaque, Transparent, false>(s, r);
#endif
  return key ? narrowRows<T, D, Opaque, Transparent, true>(s, r)
             : narrowRows<T, D, Opaque, Transparent, false>(s, r);
}

template <PixelFormat T, PixelFormat D, bool Blend>
uint32_t run(const SpanState& s, const Run& r) {
  // Contiguous 16-bit texels whose pixels are either their conversion or the
  // target as it was go through the vector loops.
  if constexpr (kTexelBytes<T> == 2 && kBitwiseConversion<T, D>) {
    constexpr bool targetAlpha = D == PixelFormat::Argb1555 || D == PixelFormat::Argb4444;
    if (r.step == 1) {
      if constexpr (!Blend) {
        if (s.alpha == 256 || !targetAlpha) return vectorRows<T, D, false, false>(s, r);
      } else {
        // Alpha over draws an opaque texel as itself and leaves the target
        // under a clear one.
        if (s.alpha == 256 && T == PixelFormat::Argb1555) return vectorRows<T, D, true, true>(s, r);
        if ((s.alpha == 256 && T != PixelFormat::Argb4444) || s.alpha == 255)
          return vectorRows<T, D, true, false>(s, r);
      }
    }
  }
  uint32_t drawn = 0;
  const int64_t stride = static_cast<int64_t>(r.step) * kTexelBytes<T>;
  const uint8_t* first = r.first;
  uint16_t* out = r.out;
  for (int32_t row = 0; row < r.rows; ++row, first += r.rowStride, out += r.outPitch) {
    const uint8_t* texel = first;
    for (int32_t i = 0; i < r.count; ++i, texel += stride)
      drawn += texelOnto<T, D, Blend>(s, rawAt<T>(texel), out + i) ? 1 : 0;
  }
  return drawn;
}

// One texel over `length` pixels: converted once, then filled, unless what it
// gives depends on each pixel under it.
template <PixelFormat T, PixelFormat D, bool Blend>
uint32_t texelOver(const SpanState& s, uint32_t raw, uint16_t* out, int32_t length) {
  if (keyedOut<T>(s, raw)) return 0;
  const uint32_t sa = !Blend ? 255 : s.alpha == 256 ? alphaOf<T>(raw) : s.alpha;
  if (!Blend || sa == 255) {
    uint16_t pixel;
    texelOnto<T, D, Blend>(s, raw, &pixel);
    std::fill(out, out + length, pixel);
  } else {
    for (int32_t i = 0; i < length; ++i) texelOnto<T, D, Blend>(s, raw, out + i);
  }
  return static_cast<uint32_t>(length);
}

template <PixelFormat T, PixelFormat D, bool Blend>
uint32_t texelRuns(const SpanState& s, const uint8_t* row, const int32_t* runs, int32_t count,
                   uint16_t* out, int32_t x0, void (*exact)(void* context, int32_t x),
                   void* context) {
  uint32_t drawn = 0;
  int32_t x = 0;
  for (int32_t i = 0; i < count; ++i, runs += 2) {
    if (runs[0] < 0)
      exact(context, x0 + x);
    else
      drawn += texelOver<T, D, Blend>(s, rawAt<T>(row + runs[0]), out + x, runs[1]);
    x += runs[1];
  }
  return drawn;
}

template <PixelFormat T, PixelFormat D, bool Blend>
uint32_t stepped(const SpanState& s, const Stepped& at, uint16_t* out, int32_t x, int32_t count) {
  const TexelSource& t = s.texels;
  uint32_t drawn = 0;
  int64_t u = at.u;
  int64_t v = at.v;
  for (int32_t i = 0; i < count; ++i, u += at.stepU, v += at.stepV) {
    if (!settled(u, at.marginU) || !settled(v, at.marginV)) {
      at.exact(at.context, x + i);
      continue;
    }
    int32_t tu = static_cast<int32_t>(u >> 32);
    int32_t tv = static_cast<int32_t>(v >> 32);
    if (static_cast<uint32_t>(tu) >= static_cast<uint32_t>(t.width))
      tu = wrapOrClamp(tu, t.width, t.clampU);
    if (static_cast<uint32_t>(tv) >= static_cast<uint32_t>(t.height))
      tv = wrapOrClamp(tv, t.height, t.clampV);
    const uint8_t* p =
        t.pixels + static_cast<int64_t>(tv) * t.pitch + static_cast<int64_t>(tu) * kTexelBytes<T>;
    drawn += texelOnto<T, D, Blend>(s, rawAt<T>(p), out + i) ? 1 : 0;
  }
  return drawn;
}

constexpr PixelFormat kTextures[] = {PixelFormat::Rgb565,   PixelFormat::Xrgb1555,
                                     PixelFormat::Argb1555, PixelFormat::Argb4444,
                                     PixelFormat::Rgb332,   PixelFormat::Pal8};
constexpr PixelFormat kTargets[] = {PixelFormat::Rgb565, PixelFormat::Xrgb1555,
                                    PixelFormat::Argb1555, PixelFormat::Argb4444};
constexpr int kTextureCount = sizeof(kTextures) / sizeof(kTextures[0]);
constexpr int kTargetCount = sizeof(kTargets) / sizeof(kTargets[0]);

constexpr int kCombinations = kTextureCount * kTargetCount;

// Entry texture * kTargetCount + target of each table.
template <bool Blend, size_t... I>
constexpr std::array<RunFn, kCombinations> runTable(std::index_sequence<I...>) {
  return {run<kTextures[I / kTargetCount], kTargets[I % kTargetCount], Blend>...};
}
template <bool Blend, size_t... I>
constexpr std::array<SteppedFn, kCombinations> steppedTable(std::index_sequence<I...>) {
  return {stepped<kTextures[I / kTargetCount], kTargets[I % kTargetCount], Blend>...};
}

template <bool Blend, size_t... I>
constexpr std::array<TexelRunsFn, kCombinations> texelRunsTable(std::index_sequence<I...>) {
  return {texelRuns<kTextures[I / kTargetCount], kTargets[I % kTargetCount], Blend>...};
}

constexpr auto kEach = std::make_index_sequence<kCombinations>();
constexpr std::array<RunFn, kCombinations> kRuns[2] = {runTable<false>(kEach),
                                                       runTable<true>(kEach)};
constexpr std::array<TexelRunsFn, kCombinations> kTexelRuns[2] = {texelRunsTable<false>(kEach),
                                                                  texelRunsTable<true>(kEach)};
constexpr std::array<SteppedFn, kCombinations> kStepped[2] = {steppedTable<false>(kEach),
                                                              steppedTable<true>(kEach)};

int indexOf(const PixelFormat* list, int count, PixelFormat f) {
  for (int i = 0; i < count; ++i)
    if (list[i] == f) return i;
  return -1;
}

// The table entry for the state's formats, -1 when there is none.
int entryOf(const SpanState& s) {
  const int t = indexOf(kTextures, kTextureCount, s.texels.format);
  const int d = indexOf(kTargets, kTargetCount, s.target);
  return t < 0 || d < 0 ? -1 : t * kTargetCount + d;
}

}  // namespace

RunFn runFor(const SpanState& s) {
  const int entry = entryOf(s);
  return entry < 0 ? nullptr : kRuns[s.blend ? 1 : 0][static_cast<size_t>(entry)];
}

TexelRunsFn texelRunsFor(const SpanState& s) {
  const int entry = entryOf(s);
  return entry < 0 ? nullptr : kTexelRuns[s.blend ? 1 : 0][static_cast<size_t>(entry)];
}

SteppedFn steppedFor(const SpanState& s) {
  const int entry = entryOf(s);
  return entry < 0 ? nullptr : kStepped[s.blend ? 1 : 0][static_cast<size_t>(entry)];
}

}  // namespace raster3d::spans
