#include "renderer/rasteriser.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(sizeof(wchar_t) == 4, "two pixels are filled as one wide character");

namespace {

// Per-row blending state. Each blend is its own type so every routine is
// instantiated per blend and the pixel loops carry no blend test.
struct OpaqueBlend {
  void startRow(const ZephSpan&, int32_t) const {}
  uint16_t mix(uint16_t s, uint16_t) const { return s; }
  void step() const {}
};

struct TranslucentBlend {
  void startRow(const ZephSpan&, int32_t) const {}
  uint16_t mix(uint16_t s, uint16_t d) const { return ZephBlendTranslucent(s, d); }
  void step() const {}
};

// The vertex alphas are interpolated down the left and right edges of the clipped
// rectangle and across each row in 16.16 steps.
struct VertexBlend {
  int32_t running = 0;
  int32_t increment = 0;

  void startRow(const ZephSpan& span, int32_t row) {
    const int32_t height = span.y1 - span.y0;
    const int32_t left =
        ((row - span.y0) * span.alpha[3] + (span.y1 - row) * span.alpha[0]) / height;
    const int32_t right =
        ((span.y1 - row) * span.alpha[1] + (row - span.y0) * span.alpha[2]) / height;
    increment =
        static_cast<int32_t>((static_cast<int64_t>(right - left) * 65536) / (span.x1 - span.x0));
    running = left * 65536;
  }
  uint16_t mix(uint16_t s, uint16_t d) const {
    return ZephBlendWeighted(s, d, static_cast<uint32_t>(running >> 19) & 31);
  }
  void step() { running += increment; }
};

// Texel sources of the exact and scaled rasterisers.
struct Palettised {
  const uint8_t* indices;
  const uint16_t* palette;
  int32_t width;

  explicit Palettised(const ZephSoftwareTexture& t)
      : indices(t.indices), palette(t.palette), width(t.width) {}
  const uint8_t* row(int32_t v) const { return indices + static_cast<intptr_t>(v) * width; }
  static uint32_t keyOf(const uint8_t* row, int32_t u) { return row[u]; }
  uint16_t color(const uint8_t* row, int32_t u) const { return palette[row[u]]; }
};

struct Direct16 {
  const uint16_t* pixels;
  int32_t width;

  explicit Direct16(const ZephSoftwareTexture& t) : pixels(t.pixels), width(t.width) {}
  const uint16_t* row(int32_t v) const { return pixels + static_cast<intptr_t>(v) * width; }
  static uint32_t keyOf(const uint16_t* row, int32_t u) { return row[u]; }
  static uint16_t color(const uint16_t* row, int32_t u) { return row[u]; }
};

// Opaque 16-bit rows are plain copies; keyed ones merge eight texels per step
// under the mask of those equal to the key.
void copyRow(const uint16_t* texels, uint16_t* dest, int32_t count) {
  // The rows of far zoomed-out tiles and their runs are short: moved inline, 16 bytes
  // a step, without a call into the C library.
  if (count <= 64) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) std::memcpy(dest + i, texels + i, 16);
    for (; i + 4 <= count; i += 4) std::memcpy(dest + i, texels + i, 8);
    for (; i < count; ++i) dest[i] = texels[i];
    return;
  }
  std::memcpy(dest, texels, static_cast<size_t>(count) * 2);
}

void copyKeyedRow(const uint16_t* texels, uint16_t* dest, int32_t count, uint16_t key) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i keys = _mm_set1_epi16(static_cast<short>(key));
  for (; i + 8 <= count; i += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + i));
    const __m128i keep = _mm_cmpeq_epi16(s, keys);
    const __m128i merged = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), merged);
  }
#endif
  for (; i < count; ++i) {
    if (texels[i] != key) dest[i] = texels[i];
  }
}

template <class Blend>
constexpr bool kIsVertex = std::is_same_v<Blend, VertexBlend>;

// A sprite of a texture whose texels are all one value covers its rectangle with that
// value, whatever its scale: rows of wide stores when opaque, one blend per pixel
// when translucent. A keyed texel leaves the whole rectangle as it was.
template <class Blend, bool Key>
void drawSolid(const ZephSpan& span, uint16_t texel, int32_t count) {
  static_assert(!kIsVertex<Blend>, "vertex alpha varies over the rectangle");
  if (Key && texel == span.colorKey) return;
  Blend blend;
  for (int32_t y = span.y0; y < span.y1; ++y) {
    uint16_t* dest = span.dest + static_cast<intptr_t>(y) * span.destPitch + span.x0;
    if constexpr (std::is_same_v<Blend, OpaqueBlend>) {
      ZephFillPixels(dest, static_cast<size_t>(count), texel);
    } else {
      for (int32_t i = 0; i < count; ++i) dest[i] = blend.mix(texel, dest[i]);
    }
  }
}

// Short cuts for copied 16-bit textures (see ZephSoftwareTexture): a solid one is a
// fill, and a key can never match a texture whose texels all carry the alpha bit.
// True when the sprite was drawn here.
template <class Blend, bool Key, class Source, void (*Unkeyed)(const ZephSpan&)>
bool drawShortCut(const ZephSpan& span, int32_t count) {
  if constexpr (std::is_same_v<Source, Direct16> && !kIsVertex<Blend>) {
    const ZephSoftwareTexture& texture = *span.texture;
    if (texture.solid) {
      drawSolid<Blend, Key>(span, texture.solidTexel, count);
      return true;
    }
    if (Key && texture.alphaEverywhere) {
      Unkeyed(span);
      return true;
    }
  }
  return false;
}

template <class Blend, bool Key, class Source>
void drawExact(const ZephSpan& span) {
  const int32_t count = std::min(span.u1t - span.u0t, span.x1 - span.x0);
  if (drawShortCut<Blend, Key, Source, drawExact<Blend, false, Source>>(span, count)) return;
  const Source source(*span.texture);
  Blend blend;
  for (int32_t y = span.y0; y < span.y1; ++y) {
    const auto* texels = source.row(span.v0t + (y - span.y0));
    uint16_t* dest = span.dest + static_cast<intptr_t>(y) * span.destPitch + span.x0;
    if constexpr (std::is_same_v<Blend, OpaqueBlend> && std::is_same_v<Source, Direct16>) {
      if constexpr (Key)
        copyKeyedRow(texels + span.u0t, dest, count, span.colorKey);
      else
        copyRow(texels + span.u0t, dest, count);
    } else {
      blend.startRow(span, y);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t u = span.u0t + i;
        if (!Key || source.keyOf(texels, u) != span.colorKey)
          dest[i] = blend.mix(source.color(texels, u), dest[i]);
        blend.step();
      }
    }
  }
}

// A 16-bit sprite that samples every step-th texel and row, from a multiple of the
// step on, is drawn exactly from the texture's decimated copy: the same texels, read
// where they lie close together. True when the sprite was drawn here.
template <class Blend, bool Key>
bool drawDecimated(const ZephSpan& span) {
  const int32_t step = span.du >> 16;
  if (span.du != span.dv || (span.du & 0xFFFF) != 0 || step < 2 || span.u0t % step != 0 ||
      span.v0t % step != 0)
    return false;
  const ZephSoftwareTexture* copy = ZephDecimatedTexture(*span.texture, step);
  if (copy == nullptr) return false;
  ZephSpan exact = span;
  exact.texture = copy;
  exact.u0t = span.u0t / step;
  exact.v0t = span.v0t / step;
  exact.u1t = exact.u0t + (span.x1 - span.x0);
  exact.v1t = exact.v0t + (span.y1 - span.y0);
  exact.du = 0x10000;
  exact.dv = 0x10000;
  drawExact<Blend, Key, Direct16>(exact);
  return true;
}

// Vertex alpha changes along every row, so its scaled sprites step pixel by pixel.
template <class Source, bool Key>
void drawScaledVertex(const ZephSpan& span) {
  const Source source(*span.texture);
  VertexBlend blend;
  int32_t v = span.v0t * 65536;
  for (int32_t y = span.y0; y < span.y1; ++y, v += span.dv) {
    const auto* texels = source.row(v >> 16);
    uint16_t* dest = span.dest + static_cast<intptr_t>(y) * span.destPitch;
    blend.startRow(span, y);
    int32_t u = span.u0t * 65536;
    for (int32_t x = span.x0; x < span.x1; ++x, u += span.du) {
      if (!Key || source.keyOf(texels, u >> 16) != span.colorKey)
        dest[x] = blend.mix(source.color(texels, u >> 16), dest[x]);
      blend.step();
    }
  }
}

// Every row of a scaled sprite samples the same texel columns, so they are worked out
// once for a stretch of columns and each row only looks them up: the pixel loops
// carry neither a step nor a branch. An opaque row that samples the same texel row as
// the one above it is a copy of that row.
template <class Blend, bool Key, class Source>
void drawScaled(const ZephSpan& span) {
  if constexpr (kIsVertex<Blend>) {
    drawScaledVertex<Source, Key>(span);
  } else {
    if (drawShortCut<Blend, Key, Source, drawScaled<Blend, false, Source>>(span, span.x1 - span.x0))
      return;
    if constexpr (std::is_same_v<Source, Direct16>) {
      if (drawDecimated<Blend, Key>(span)) return;
    }
    constexpr bool kCopiesRepeatedRows = std::is_same_v<Blend, OpaqueBlend> && !Key;
    constexpr int32_t kStretch = 256;
    int32_t columns[kStretch];
    const Source source(*span.texture);
    const Blend blend;
    const int64_t u0 = int64_t{span.u0t} * 65536;
    for (int32_t first = span.x0; first < span.x1; first += kStretch) {
      const int32_t count = std::min(kStretch, span.x1 - first);
      const int64_t u = u0 + int64_t{first - span.x0} * span.du;
      for (int32_t i = 0; i < count; ++i)
        columns[i] = static_cast<int32_t>((u + int64_t{i} * span.du) >> 16);
      int32_t v = span.v0t * 65536;
      int32_t previousRow = -1;
      for (int32_t y = span.y0; y < span.y1; ++y, v += span.dv) {
        uint16_t* dest = span.dest + static_cast<intptr_t>(y) * span.destPitch + first;
        if (kCopiesRepeatedRows && (v >> 16) == previousRow) {
          std::memcpy(dest, dest - span.destPitch, static_cast<size_t>(count) * 2);
          continue;
        }
        previousRow = v >> 16;
        const auto* texels = source.row(v >> 16);
        for (int32_t i = 0; i < count; ++i) {
          const uint16_t s = source.color(texels, columns[i]);
          if constexpr (Key) {
            const bool keyed = source.keyOf(texels, columns[i]) == span.colorKey;
            dest[i] = keyed ? dest[i] : blend.mix(s, dest[i]);
          } else {
            dest[i] = blend.mix(s, dest[i]);
          }
        }
      }
    }
  }
}

// The most common sprite of all: exact, opaque, unkeyed, palettised.
void drawFastPalettised(const ZephSpan& span) {
  const ZephSoftwareTexture& t = *span.texture;
  const int32_t count = std::min(span.u1t - span.u0t, span.x1 - span.x0);
  for (int32_t y = span.y0; y < span.y1; ++y) {
    const uint8_t* src =
        t.indices + static_cast<intptr_t>(span.v0t + (y - span.y0)) * t.width + span.u0t;
    uint16_t* dest = span.dest + static_cast<intptr_t>(y) * span.destPitch + span.x0;
    for (int32_t i = 0; i < count; ++i) dest[i] = t.palette[src[i]];
  }
}

void drawNothing(const ZephSpan&) {}

// Walks the runs of one coded row: the first u0t pixels are stepped over (a run
// cut by the clip is entered part-way), then runs are drawn until the visible
// width is covered.
template <class Blend>
struct RunWriter {
  const uint16_t* palette;
  uint16_t* dest;
  int32_t toSkip;
  int32_t toDraw;
  Blend& blend;

  bool done() const { return toDraw <= 0; }

  // Clips a run of n pixels against what is left to skip and to draw; returns
  // how many of it are visible and how many were skipped in front.
  int32_t clip(int32_t n, int32_t* skipped) {
    *skipped = std::min(toSkip, n);
    toSkip -= *skipped;
    const int32_t visible = std::min(n - *skipped, toDraw);
    toDraw -= visible;
    return visible;
  }

  void transparent(int32_t n) {
    int32_t skipped;
    const int32_t visible = clip(n, &skipped);
    for (int32_t i = 0; i < visible; ++i) blend.step();
    dest += visible;
  }

  void solid(int32_t n, uint8_t index) {
    int32_t skipped;
    const int32_t visible = clip(n, &skipped);
    const uint16_t s = palette[index];
    for (int32_t i = 0; i < visible; ++i, blend.step()) dest[i] = blend.mix(s, dest[i]);
    dest += visible;
  }

  void literal(int32_t n, const uint8_t* indices) {
    int32_t skipped;
    const int32_t visible = clip(n, &skipped);
    indices += skipped;
    for (int32_t i = 0; i < visible; ++i, blend.step())
      dest[i] = blend.mix(palette[indices[i]], dest[i]);
    dest += visible;
  }
};

template <class Blend>
RunWriter<Blend> startRow(const ZephSpan& span, int32_t y, Blend& blend) {
  blend.startRow(span, y);
  return RunWriter<Blend>{span.texture->palette,
                          span.dest + static_cast<intptr_t>(y) * span.destPitch + span.x0, span.u0t,
                          span.u1t - span.u0t, blend};
}

// RLE rows: a 16-bit little-endian byte length, then runs. Parsing never leaves
// the row's own bytes, whatever they hold.
const uint8_t* rleNextRow(const uint8_t* row, const uint8_t** runs, const uint8_t** end) {
  const uint32_t length = row[0] | (static_cast<uint32_t>(row[1]) << 8);
  *runs = row + 2;
  *end = *runs + length;
  return *end;
}

template <class Blend>
void drawRleRow(RunWriter<Blend>& writer, const uint8_t* p, const uint8_t* end) {
  while (!writer.done() && p < end) {
    const uint8_t t = *p++;
    if (t & 1) {
      writer.transparent(t >> 1);
    } else if ((t & 3) == 2) {
      if (p >= end) return;
      writer.solid((t >> 2) + 1, *p++);
    } else {
      const int32_t n = std::min<int32_t>((t >> 2) + 1, static_cast<int32_t>(end - p));
      writer.literal(n, p);
      p += n;
    }
  }
}

// Skip-RLE rows: a length of one byte below 128, else two bytes (15 bits,
// high byte first), then alternating skip and literal counts.
const uint8_t* skipRleNextRow(const uint8_t* row, const uint8_t** counts, const uint8_t** end) {
  uint32_t length = row[0];
  const uint8_t* p = row + 1;
  if (length & 0x80) length = ((length & 0x7F) << 8) | *p++;
  *counts = p;
  *end = p + length;
  return *end;
}

template <class Blend>
void drawSkipRleRow(RunWriter<Blend>& writer, const uint8_t* p, const uint8_t* end) {
  while (!writer.done() && p < end) {
    writer.transparent(*p++);
    if (writer.done() || p >= end) return;
    const int32_t count = *p++;
    const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(end - p));
    writer.literal(n, p);
    p += n;
  }
}

// Both coded formats: rows before v0t are stepped over by their lengths, then
// each visible row is drawn from its own bytes.
using CodedRowStep = const uint8_t* (*)(const uint8_t* row, const uint8_t** body,
                                        const uint8_t** end);

template <class Blend, CodedRowStep NextRow,
          void (*DrawRow)(RunWriter<Blend>&, const uint8_t*, const uint8_t*)>
void drawCoded(const ZephSpan& span) {
  const uint8_t* row = span.texture->indices;
  const uint8_t* body;
  const uint8_t* end;
  for (int32_t v = 0; v < span.v0t; ++v) row = NextRow(row, &body, &end);
  Blend blend;
  for (int32_t y = span.y0; y < span.y1 && y - span.y0 < span.v1t - span.v0t; ++y) {
    row = NextRow(row, &body, &end);
    RunWriter<Blend> writer = startRow(span, y, blend);
    DrawRow(writer, body, end);
  }
}

template <class Blend, bool Key>
void fillRow(ZephRasterTable& table, int row) {
  ZephSpanRoutine* entry = table.entries + row * ZEPH_RASTER_COLUMNS;
  entry[0] = drawExact<Blend, Key, Palettised>;
  entry[1] = drawScaled<Blend, Key, Palettised>;
  entry[2] = drawExact<Blend, Key, Direct16>;
  entry[3] = drawScaled<Blend, Key, Direct16>;
  entry[4] = drawCoded<Blend, rleNextRow, drawRleRow<Blend>>;
  entry[5] = drawNothing;
  entry[6] = drawCoded<Blend, skipRleNextRow, drawSkipRleRow<Blend>>;
  entry[7] = drawNothing;
}

ZephRasterTable buildTable() {
  ZephRasterTable table{};
  fillRow<OpaqueBlend, false>(table, 0);
  fillRow<OpaqueBlend, true>(table, 1);
  fillRow<TranslucentBlend, false>(table, 2);
  fillRow<TranslucentBlend, true>(table, 3);
  fillRow<VertexBlend, false>(table, 4);
  fillRow<VertexBlend, true>(table, 5);
  table.entries[0] = drawFastPalettised;
  return table;
}

}  // namespace

void ZephFillPixels(uint16_t* pixels, size_t count, uint16_t pixel) {
  if ((pixel & 0xFF) == (pixel >> 8)) {
    std::memset(pixels, pixel & 0xFF, count * 2);
    return;
  }
  if (count > 0 && reinterpret_cast<uintptr_t>(pixels) % alignof(wchar_t) != 0) {
    *pixels++ = pixel;
    --count;
  }
  const uint32_t pair = uint32_t{pixel} * 0x00010001u;
  std::wmemset(reinterpret_cast<wchar_t*>(pixels), static_cast<wchar_t>(pair), count / 2);
  if (count % 2 != 0) pixels[count - 1] = pixel;
}

const ZephRasterTable& ZephDefaultRasterTable() {
  static const ZephRasterTable table = buildTable();
  return table;
}

int ZephRasterIndex(int blend, bool colorKey, ZephTextureClass textureClass, bool scaled) {
  return (2 * blend + (colorKey ? 1 : 0)) * ZEPH_RASTER_COLUMNS + 2 * textureClass +
         (scaled ? 1 : 0);
}

const char* ZephBlendName(int blend) {
  static const char* const names[] = {"opaque", "translucent", "vertex"};
  return names[blend];
}

const char* ZephKeyName(bool colorKey) {
  return colorKey ? "colorkey" : "no colorkey";
}

const char* ZephClassName(ZephTextureClass textureClass) {
  static const char* const names[] = {"8 bit", "16 bit", "rle", "skiprle"};
  return names[textureClass];
}

const char* ZephScaleName(bool scaled) {
  return scaled ? "scaled" : "exact";
}
