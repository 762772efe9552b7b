#pragma once
// The software devices' texture and palette objects. The map editor reads a
// texture's width and 16-bit pixel pointer directly when it builds its minimap.

#include <cstdint>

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

ZephTextureClass ZephClassOf(const ZephSoftwareTexture& texture);

// Texture and palette creation shared by both software devices. Null on an
// unknown format, a negative size or a failed allocation; the coded formats are
// only taken in place.
ZephSoftwareTexture* ZephCreateSoftwareTexture(int format, int width, int height,
                                               const void* pixels, const uint16_t* palette);
ZephSoftwareTexture* ZephCreateSoftwareTextureInPlace(int format, int width, int height,
                                                      void* pixels, const uint16_t* palette);
void ZephReleaseSoftwareTexture(ZephSoftwareTexture* texture);
ZephSoftwarePalette* ZephCreateSoftwarePalette(const uint8_t* entries);

// One texel of formats 1 to 4 as a 1555 value.
uint16_t ZephConvertTexel(int format, uint16_t p);
