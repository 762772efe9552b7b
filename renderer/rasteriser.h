#pragma once
// Sprite set-up and the table of span rasterisers the software devices draw with.
// The table is indexed by blend, colour key, texture class and scaling, so the
// inner loops never test any of them.

#include <cstddef>
#include <cstdint>

#include "renderer/softwaretexture.h"
#include "renderer/zephdevice.h"

enum ZephBlend : int32_t {
  ZEPH_BLEND_OPAQUE = 0,
  ZEPH_BLEND_TRANSLUCENT = 1,
  ZEPH_BLEND_VERTEX = 2,
};

// What DrawSprite hands to a rasteriser. The destination rectangle is clipped;
// right and bottom are exclusive. du and dv are 16.16 texel steps per pixel and
// per row.
struct ZephSpan {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t u0t = 0;
  int32_t v0t = 0;
  int32_t u1t = 0;
  int32_t v1t = 0;
  int32_t du = 0;
  int32_t dv = 0;
  uint16_t* dest = nullptr;
  int32_t destPitch = 0;  // in pixels
  uint8_t colorKeyOn = 0;
  uint16_t colorKey = 0;
  const ZephSoftwareTexture* texture = nullptr;
  int32_t blend = ZEPH_BLEND_OPAQUE;
  uint8_t alpha[4] = {};
};

using ZephSpanRoutine = void (*)(const ZephSpan& span);

constexpr int ZEPH_RASTER_ROWS = 6;
constexpr int ZEPH_RASTER_COLUMNS = 8;
constexpr int ZEPH_RASTER_ENTRIES = ZEPH_RASTER_ROWS * ZEPH_RASTER_COLUMNS;

struct ZephRasterTable {
  ZephSpanRoutine entries[ZEPH_RASTER_ENTRIES];
};

// The 48 routines: row = 2 x blend + colour key, column = 2 x class + scaled.
const ZephRasterTable& ZephDefaultRasterTable();
int ZephRasterIndex(int blend, bool colorKey, ZephTextureClass textureClass, bool scaled);

// Names of the table positions, in the program's own words ("opaque colorkey 16 bit
// scaled"), for diagnostics and test names.
const char* ZephBlendName(int blend);
const char* ZephKeyName(bool colorKey);
const char* ZephClassName(ZephTextureClass textureClass);
const char* ZephScaleName(bool scaled);

struct ZephSpriteState {
  ZephRect viewport{};
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  uint16_t* dest = nullptr;
  bool translucent = false;
  bool vertexAlpha = false;
  bool colorKeyOn = false;
  uint8_t colorKey8 = 0;
  uint16_t colorKey16 = 0;
};

// Truncation toward zero of a screen or texel coordinate. Values beyond 2^28 either
// way are held there: clipping rejects them, and the difference of two such
// values still fits in 32 bits.
inline int32_t ZephTruncate(float value) {
  constexpr float bound = 1 << 28;
  if (!(value > -bound)) return -(1 << 28);
  if (!(value < bound)) return 1 << 28;
  return static_cast<int32_t>(value);
}

// Builds the span of a sprite; false when nothing is to be drawn (outside the
// viewport, empty, or a palettised texture without a palette).
bool ZephSetupSprite(const ZephSpriteState& state, const ZephSoftwareTexture& texture,
                     const ZephVertex* vertices, ZephSpan* span, int* tableIndex);

// Fills count pixels with one value at the speed of memory: a byte fill when the
// pixel's two bytes are equal (black among them), else the C library's wide-character
// fill, which stores two pixels per character with the widest stores the processor has.
void ZephFillPixels(uint16_t* pixels, size_t count, uint16_t pixel);

// The pixel blends on packed 555 pixels.
inline uint16_t ZephBlendTranslucent(uint16_t s, uint16_t d) {
  return static_cast<uint16_t>(((s & 0x7BDF) + (d & 0x7BDF)) >> 1);
}

inline uint16_t ZephBlendWeighted(uint16_t s, uint16_t d, uint32_t w) {
  const uint32_t rb = (((s & 0x7C1Fu) * w + (d & 0x7C1Fu) * (32 - w)) >> 5) & 0x7C1F;
  const uint32_t g = (((s & 0x3E0u) * w + (d & 0x3E0u) * (32 - w)) >> 5) & 0x3E0;
  return static_cast<uint16_t>(rb | g);
}
