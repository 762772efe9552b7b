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

// Eight pixels at a time, for contiguous 16-bit texels whose pixels are either
// their conversion or the target left as it is (keyed out, or alpha 0 over it).
using Lanes = uint16_t __attribute__((vector_size(16)));

// Which pixels keep the target besides keyed-out ones.
enum class Keep { Keyed, Transparent, All };

template <PixelFormat T, PixelFormat D, bool Opaque, Keep K>
uint32_t runLanes(const SpanState& s, const uint8_t* first, uint16_t* out, int32_t blocks) {
  const uint16_t keyMask = static_cast<uint16_t>(s.keyMask);
  const uint16_t keyValue = static_cast<uint16_t>(s.keyValue);
  const uint16_t targetMask = D == PixelFormat::Xrgb1555 ? 0x7FFF : 0xFFFF;
  const uint32_t total = static_cast<uint32_t>(blocks) * 8;
  uint32_t keyedOut = 0;
  while (blocks > 0) {
    // Each lane counts its keyed-out texels; a chunk stays below 2^16 blocks.
    const int32_t chunk = std::min(blocks, 0xFFFF);
    Lanes keyedCount{};
    for (int32_t b = 0; b < chunk; ++b, first += 16, out += 8) {
      Lanes raw, dst;
      std::memcpy(&raw, first, 16);
      std::memcpy(&dst, out, 16);
      const Lanes keyed = reinterpret_cast<Lanes>((raw & keyMask) == keyValue);
      Lanes keep = keyed;
      if constexpr (K == Keep::Transparent) keep |= reinterpret_cast<Lanes>((raw & 0x8000) == 0);
      if constexpr (K == Keep::All) keep = ~Lanes{};
      // A keyed-out pixel stays exactly as it was; one under a clear texel is
      // written back through the target's format.
      const Lanes result =
          (keep & dst & (keyed | targetMask)) | (~keep & convertBits<T, D, Opaque>(raw));
      std::memcpy(out, &result, 16);
      keyedCount -= keyed;
    }
    for (int lane = 0; lane < 8; ++lane) keyedOut += keyedCount[lane];
    blocks -= chunk;
  }
  // Keyed-out texels are not drawn; clear ones over the target are.
  return total - keyedOut;
}

// The vector loop for what it can do of a run; the pixels it drew.
template <PixelFormat T, PixelFormat D, bool Blend>
uint32_t runVectors(const SpanState& s, const uint8_t* first, int32_t step, uint16_t* out,
                    int32_t count, int32_t* done) {
  *done = 0;
  if constexpr (kTexelBytes<T> == 2 && kBitwiseConversion<T, D>) {
    constexpr bool targetAlpha = D == PixelFormat::Argb1555 || D == PixelFormat::Argb4444;
    if (step != 1 || count < 8) return 0;
    const int32_t blocks = count / 8;
    *done = blocks * 8;
    if constexpr (!Blend) {
      if (s.alpha == 256 || !targetAlpha)
        return runLanes<T, D, false, Keep::Keyed>(s, first, out, blocks);
    } else {
      // Alpha over draws an opaque texel as itself and leaves the target under
      // a clear one.
      constexpr bool twoAlphas = T != PixelFormat::Argb4444;
      if (s.alpha == 256 && T == PixelFormat::Argb1555)
        return runLanes<T, D, true, Keep::Transparent>(s, first, out, blocks);
      if ((s.alpha == 256 && twoAlphas) || s.alpha == 255)
        return runLanes<T, D, true, Keep::Keyed>(s, first, out, blocks);
      if (s.alpha == 0) return runLanes<T, D, true, Keep::All>(s, first, out, blocks);
    }
    *done = 0;
  }
  return 0;
}

template <PixelFormat T, PixelFormat D, bool Blend>
uint32_t run(const SpanState& s, const uint8_t* first, int32_t step, uint16_t* out, int32_t count) {
  int32_t i = 0;
  uint32_t drawn = runVectors<T, D, Blend>(s, first, step, out, count, &i);
  const int64_t stride = static_cast<int64_t>(step) * kTexelBytes<T>;
  first += stride * i;
  for (; i < count; ++i, first += stride)
    drawn += texelOnto<T, D, Blend>(s, rawAt<T>(first), out + i) ? 1 : 0;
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

constexpr auto kEach = std::make_index_sequence<kCombinations>();
constexpr std::array<RunFn, kCombinations> kRuns[2] = {runTable<false>(kEach),
                                                       runTable<true>(kEach)};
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

SteppedFn steppedFor(const SpanState& s) {
  const int entry = entryOf(s);
  return entry < 0 ? nullptr : kStepped[s.blend ? 1 : 0][static_cast<size_t>(entry)];
}

}  // namespace raster3d::spans
