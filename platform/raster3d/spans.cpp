#include "platform/raster3d/spans.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/raster3d/pixelrules.h"
#include "platform/raster3d/vectorwidth.h"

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
// 8, 16 or 32 at a time.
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
template <>
struct LanesOf<32> {
  using Type = uint16_t __attribute__((vector_size(64)));
};

// One block's arithmetic with its constants at hand: Opaque: the conversion of an
// opaque texel (alpha over); Transparent: a texel with its alpha bit clear leaves
// the target; Key: the colour key is on.
template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent, bool Key, int N>
struct LaneBlock {
  using Lanes = typename LanesOf<N>::Type;
  static constexpr uint16_t kTargetMask = D == PixelFormat::Xrgb1555 ? 0x7FFF : 0xFFFF;
  uint16_t keyMask;
  uint16_t keyValue;

  // Draws N texels from `texels` onto `out`; the lanes from `from` on count the
  // texels keyed out (1 each, in `keyedCount`), the ones before were drawn
  // already (drawing a block twice gives the same pixels).
  [[gnu::always_inline]] void draw(const uint8_t* texels, uint16_t* out, Lanes* keyedCount,
                                   const Lanes& counted) const {
    Lanes raw, dst;
    std::memcpy(&raw, texels, sizeof raw);
    std::memcpy(&dst, out, sizeof dst);
    Lanes converted;
    convertBits<T, D, Opaque>(raw, &converted);
    Lanes result = converted;
    if constexpr (Key || Transparent) {
      Lanes keyed{}, keep{};
      if constexpr (Key) keep = keyed = reinterpret_cast<Lanes>((raw & keyMask) == keyValue);
      if constexpr (Transparent) keep |= reinterpret_cast<Lanes>((raw & 0x8000) == 0);
      // A keyed-out pixel stays exactly as it was; one under a clear texel is
      // written back through the target's format.
      result = (keep & dst & (keyed | kTargetMask)) | (~keep & converted);
      if constexpr (Key) *keyedCount -= keyed & counted;
    }
    std::memcpy(out, &result, sizeof result);
  }
};

constexpr int lanesOf(VectorWidth width) {
  return width == VectorWidth::Bits512 ? 32 : width == VectorWidth::Bits256 ? 16 : 8;
}
constexpr VectorWidth widthOf(int lanes) {
  return lanes == 32   ? VectorWidth::Bits512
         : lanes == 16 ? VectorWidth::Bits256
                       : VectorWidth::Bits128;
}

// Empties a vector of counts into a total.
template <int N>
[[gnu::always_inline]] inline uint32_t takeCounts(typename LanesOf<N>::Type* counts) {
  uint32_t total = 0;
  for (int lane = 0; lane < N; ++lane) total += (*counts)[lane];
  *counts = typename LanesOf<N>::Type{};
  return total;
}

// A run's rows through the vector loops in blocks of N texels, the last block of
// a row overlapping the one before it when the row is not a whole number of
// blocks; a run narrower than N goes to narrower blocks and, below 8 texels, a
// texel at a time. Returns the pixels drawn and the width of the blocks that drew.
template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent, bool Key, int N>
[[gnu::always_inline]] inline RunDrawn rowsOfLanes(const SpanState& s, const Run& r) {
  using Lanes = typename LanesOf<N>::Type;
  const int32_t count = r.count, rows = r.rows;
  const int64_t rowStride = r.rowStride, outPitch = r.outPitch;
  const uint8_t* first = r.first;
  uint16_t* out = r.out;
  if (count < N) {
    if constexpr (N > 8) {
      return rowsOfLanes<T, D, Opaque, Transparent, Key, N / 2>(s, r);
    } else {
      uint32_t drawn = 0;
      for (int32_t row = 0; row < rows; ++row, first += rowStride, out += outPitch)
        for (int32_t i = 0; i < count; ++i)
          drawn += texelOnto<T, D, Opaque>(s, rawAt<T>(first + 2 * i), out + i) ? 1 : 0;
      return {drawn, std::nullopt};
    }
  }
  const LaneBlock<T, D, Opaque, Transparent, Key, N> block{static_cast<uint16_t>(s.keyMask),
                                                           static_cast<uint16_t>(s.keyValue)};
  const int32_t whole = count / N;
  const int32_t tail = count - whole * N;
  // The overlapping last block counts only the lanes not drawn before it.
  Lanes all, fresh;
  for (int lane = 0; lane < N; ++lane) {
    all[lane] = 0xFFFF;
    fresh[lane] = lane >= N - tail ? 0xFFFF : 0;
  }
  Lanes keyed{};
  // Lanes count up to 2^16 - 1: they are emptied before they could pass that.
  const int32_t rowsPerCount = 0xFFFF / (whole + 1);
  int32_t rowsLeft = rowsPerCount;
  uint32_t keyedOut = 0;
  for (int32_t row = 0; row < rows; ++row, first += rowStride, out += outPitch) {
    for (int32_t b = 0; b < whole; ++b) block.draw(first + 2 * N * b, out + N * b, &keyed, all);
    if (tail != 0) block.draw(first + 2 * (count - N), out + count - N, &keyed, fresh);
    if (Key && --rowsLeft == 0) {
      keyedOut += takeCounts<N>(&keyed);
      rowsLeft = rowsPerCount;
    }
  }
  if constexpr (Key) keyedOut += takeCounts<N>(&keyed);
  // Keyed-out texels are not drawn; clear ones over the target are.
  return {static_cast<uint32_t>(count) * static_cast<uint32_t>(rows) - keyedOut, widthOf(N)};
}

template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent, bool Key>
RunDrawn narrowRows(const SpanState& s, const Run& r) {
  return rowsOfLanes<T, D, Opaque, Transparent, Key, 8>(s, r);
}

#if defined(__x86_64__)
// The same on processors with 256-bit and 512-bit integer vectors: the same
// operations on more lanes, so the same pixels.
template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent, bool Key>
[[gnu::target("avx2")]] RunDrawn wideRows(const SpanState& s, const Run& r) {
  return rowsOfLanes<T, D, Opaque, Transparent, Key, 16>(s, r);
}

template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent, bool Key>
[[gnu::target("avx512f,avx512bw,avx512vl")]] RunDrawn widestRows(const SpanState& s, const Run& r) {
  return rowsOfLanes<T, D, Opaque, Transparent, Key, 32>(s, r);
}
#endif

// The lanes of the widest blocks this processor executes, found once: the
// program draws with these unless a test holds another width.
int widestLanes() {
#if defined(__x86_64__)
  static const int lanes = [] {
    __builtin_cpu_init();
    // Every extension the 512-bit loops are compiled for.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
      return 32;
    return __builtin_cpu_supports("avx2") ? 16 : 8;
  }();
  return lanes;
#else
  return 8;
#endif
}

// The lanes a test holds the span loops to (ScopedVectorWidth); 0 when none is held.
std::atomic<int> g_heldLanes{0};

int lanesInUse() {
  const int held = g_heldLanes.load(std::memory_order_relaxed);
  return held != 0 ? held : widestLanes();
}

template <PixelFormat T, PixelFormat D, bool Opaque, bool Transparent>
RunDrawn vectorRows(const SpanState& s, const Run& r) {
  const bool key = s.keyMask != 0;
#if defined(__x86_64__)
  switch (lanesInUse()) {
    case 32:
      return key ? widestRows<T, D, Opaque, Transparent, true>(s, r)
                 : widestRows<T, D, Opaque, Transparent, false>(s, r);
    case 16:
      return key ? wideRows<T, D, Opaque, Transparent, true>(s, r)
                 : wideRows<T, D, Opaque, Transparent, false>(s, r);
    default: break;
  }
#endif
  return key ? narrowRows<T, D, Opaque, Transparent, true>(s, r)
             : narrowRows<T, D, Opaque, Transparent, false>(s, r);
}

template <PixelFormat T, PixelFormat D, bool Blend>
RunDrawn run(const SpanState& s, const Run& r) {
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
  return {drawn, std::nullopt};
}

// One texel over `length` pixels: converted once, then filled, unless what it
// gives depends on each pixel under it. Clears `alone` unless the pixels
// depend on the texel alone.
template <PixelFormat T, PixelFormat D, bool Blend>
uint32_t texelOver(const SpanState& s, uint32_t raw, uint16_t* out, int32_t length, bool* alone) {
  if (keyedOut<T>(s, raw)) {
    *alone = false;
    return 0;
  }
  const uint32_t sa = !Blend ? 255 : s.alpha == 256 ? alphaOf<T>(raw) : s.alpha;
  if (!Blend || sa == 255) {
    uint16_t pixel;
    texelOnto<T, D, Blend>(s, raw, &pixel);
    std::fill(out, out + length, pixel);
  } else {
    *alone = false;
    for (int32_t i = 0; i < length; ++i) texelOnto<T, D, Blend>(s, raw, out + i);
  }
  return static_cast<uint32_t>(length);
}

template <PixelFormat T, PixelFormat D, bool Blend>
uint32_t texelRuns(const SpanState& s, const uint8_t* row, const TexelRun* runs, int32_t count,
                   uint16_t* out, int32_t x0, void (*exact)(void* context, int32_t x),
                   void* context, bool* alone) {
  uint32_t drawn = 0;
  int32_t x = 0;
  *alone = true;
  for (const TexelRun* end = runs + count; runs != end; ++runs) {
    const uint32_t raw = rawAt<T>(row + runs->offset);
    if (runs->other >= 0 && rawAt<T>(row + runs->other) != raw) {
      exact(context, x0 + x);
      *alone = false;
    } else {
      drawn += texelOver<T, D, Blend>(s, raw, out + x, runs->pixels, alone);
    }
    x += runs->pixels;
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

bool canExecute(VectorWidth width) {
  return lanesOf(width) <= widestLanes();
}

ScopedVectorWidth::ScopedVectorWidth(VectorWidth width) {
  if (!canExecute(width)) return;
  m_held = true;
  m_previousLanes = g_heldLanes.exchange(lanesOf(width));
}

ScopedVectorWidth::~ScopedVectorWidth() {
  if (m_held) g_heldLanes.store(m_previousLanes);
}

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
