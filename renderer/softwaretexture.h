#pragma once
// The software devices' texture and palette objects. The map editor reads a
// texture's width and 16-bit pixel pointer directly when it builds its minimap.

#include <cstdint>

#include "renderer/zephdevice.h"

struct ZephSoftwareTexture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;
  // width x height 555/1555 values; null for palettised textures.
  uint16_t* pixels = nullptr;
  // width x height palette indices (format 6) or the coded rows of formats 7 and
  // 8; null for 16-bit textures.
  uint8_t* indices = nullptr;
  // 1 when the pixel memory is a copy in the support heap, freed with the texture.
  uint8_t ownsPixels = 0;
  // 256 555 values (a palette object of the device); null for 16-bit textures.
  const uint16_t* palette = nullptr;
  // What the rasterisers may rely on in a 16-bit texture whose texels are its own
  // copy (a caller may still change an in-place texture's memory, so those stay 0):
  // every texel has its alpha bit set, so no colour key (a 555 value) matches one;
  uint8_t alphaEverywhere = 0;
  // every texel is solidTexel, so a sprite of it is a fill whatever its scale.
  uint8_t solid = 0;
  uint16_t solidTexel = 0;
  // Every 2nd, 4th and 8th texel of every 2nd, 4th and 8th row of a copied 16-bit
  // texture, each a texture of its own, made when a sprite first samples the texture
  // at that step (see ZephDecimatedTexture); released with the texture.
  ZephSoftwareTexture* decimated[3] = {};
};

// The palette object: 256 555 values.
struct ZephSoftwarePalette {
  uint16_t colors[256];
};

// Texture classes as the rasteriser table orders them.
enum ZephTextureClass : int32_t {
  ZEPH_CLASS_PAL8 = 0,
  ZEPH_CLASS_DIRECT16 = 1,
  ZEPH_CLASS_RLE = 2,
  ZEPH_CLASS_SKIPRLE = 3,
};

inline ZephTextureClass ZephClassOf(const ZephSoftwareTexture& texture) {
  if (texture.palette == nullptr && texture.indices == nullptr) return ZEPH_CLASS_DIRECT16;
  if (texture.format == ZEPH_FORMAT_RLE8) return ZEPH_CLASS_RLE;
  if (texture.format == ZEPH_FORMAT_SKIPRLE8) return ZEPH_CLASS_SKIPRLE;
  return ZEPH_CLASS_PAL8;
}

// Texture and palette creation shared by both software devices. Null on an
// unknown format, a negative size or a failed allocation; the coded formats are
// only taken in place.
ZephSoftwareTexture* ZephCreateSoftwareTexture(int format, int width, int height,
                                               const void* pixels, const uint16_t* palette);
ZephSoftwareTexture* ZephCreateSoftwareTextureInPlace(int format, int width, int height,
                                                      void* pixels, const uint16_t* palette);
void ZephReleaseSoftwareTexture(ZephSoftwareTexture* texture);
ZephSoftwarePalette* ZephCreateSoftwarePalette(const uint8_t* entries);

// A sprite that samples a texture at every step-th texel and row (step 2, 4 or 8),
// starting on a multiple of it, reads the same texels from the texture's decimated
// copy one texel per pixel, where they lie close together. The copy, as a texture of
// its own, or null when the texture is not a copied 16-bit one or the copy cannot be
// made.
const ZephSoftwareTexture* ZephDecimatedTexture(const ZephSoftwareTexture& texture, int step);

// One texel of formats 1 to 4 as a 1555 value.
uint16_t ZephConvertTexel(int format, uint16_t p);
