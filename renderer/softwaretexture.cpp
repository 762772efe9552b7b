/*
 * Builds the software devices' textures and palettes. Direct-format texels are converted to 1555
 * and copied into the support heap, palettised ones are copied as raw indices, and in-place
 * textures borrow the caller's memory without owning it. For copied 16-bit textures it records
 * whether every texel has alpha or all texels are equal, and ZephDecimatedTexture later caches
 * subsampled copies inside the texture. ZephReleaseSoftwareTexture frees owned memory and every
 * cached copy with it.
 */
#include "renderer/softwaretexture.h"

#include <cstring>
#include <new>

#include "renderer/zephdevice.h"
#include "support/heap.h"

uint16_t ZephConvertTexel(int format, uint16_t p) {
  switch (format) {
    // 565 drops the lowest green bit: red and green move down one and blue stays, so 0xF800
    // becomes 0x7C00, with no alpha.
    case ZEPH_FORMAT_RGB565: return static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x1F));
    case ZEPH_FORMAT_ARGB4444:
      // The top alpha bit is kept, and each 4-bit channel becomes the top four bits of five, e.g.
      // 0xFF00 gives 0xF800.
      return static_cast<uint16_t>((p & 0x8000) | ((p & 0xF00) << 3) | ((p & 0xF0) << 2) |
                                   ((p & 0xF) << 1));
    case ZEPH_FORMAT_RGB332:
      // 332 always gets alpha, and each channel fills the top bits of its 5-bit field.
      return static_cast<uint16_t>(0x8000 | ((p & 0xE0) << 7) | ((p & 0x1C) << 5) | ((p & 3) << 3));
    default: return p;
  }
}

namespace {

bool isDirectFormat(int format) {
  return format >= ZEPH_FORMAT_RGB565 && format <= ZEPH_FORMAT_RGB332;
}

// Texel count in 64 bits; -1 for a negative side.
int64_t texelCount(int width, int height) {
  if (width < 0 || height < 0) return -1;
  return static_cast<int64_t>(width) * height;
}

// Notes what the rasterisers' short cuts need to know of a copied 16-bit texture.
void describeTexels(ZephSoftwareTexture& texture, int64_t count) {
  const uint16_t* texels = texture.pixels;
  uint16_t all = 0xFFFF;
  // An empty texture counts as neither solid nor all-alpha.
  bool same = count > 0;
  for (int64_t i = 0; i < count; ++i) {
    all &= texels[i];
    same = same && texels[i] == texels[0];
  }
  texture.alphaEverywhere = count > 0 && (all & 0x8000) != 0;
  texture.solid = same;
  texture.solidTexel = same ? texels[0] : 0;
}

ZephSoftwareTexture* newTexture(int format, int width, int height, const uint16_t* palette) {
  auto* texture = new (std::nothrow) ZephSoftwareTexture;
  if (texture == nullptr) return nullptr;
  texture->width = width;
  texture->height = height;
  texture->format = format;
  texture->palette = palette;
  return texture;
}

}  // namespace

ZephSoftwareTexture* ZephCreateSoftwareTexture(int format, int width, int height,
                                               const void* pixels, const uint16_t* palette) {
  // Coded rows are not width x height bytes long: a copy of that many would be
  // read past its end by the first sprite, so coded textures stay in place.
  if (format == ZEPH_FORMAT_SKIPRLE8 || format == ZEPH_FORMAT_RLE8) return nullptr;
  const int64_t count = texelCount(width, height);
  // The limit is half a block because each copied texel takes two bytes.
  if (count < 0 || (palette == nullptr && !isDirectFormat(format)) ||
      count > static_cast<int64_t>(VENDRAK_MAX_BLOCK_SIZE / 2))
    return nullptr;
  ZephSoftwareTexture* texture = newTexture(format, width, height, palette);
  if (texture == nullptr) return nullptr;
  texture->ownsPixels = 1;

  // Palettised texels are copied as raw indices without conversion. describeTexels does not run,
  // so alphaEverywhere and solid stay 0.
  if (palette != nullptr) {
    texture->indices = static_cast<uint8_t*>(Vendrak_MallocTagged("Texture", count));
    if (texture->indices != nullptr) std::memcpy(texture->indices, pixels, count);
  } else {
    texture->pixels = static_cast<uint16_t*>(Vendrak_MallocTagged("Texture", count * 2));
    if (texture->pixels != nullptr) {
      for (int64_t i = 0; i < count; ++i) {
        uint16_t p;
        if (format == ZEPH_FORMAT_RGB332) {
          // A 332 source has one byte per texel. The others are read two bytes at a time with
          // memcpy, so an unaligned source works.
          p = static_cast<const uint8_t*>(pixels)[i];
        } else {
          std::memcpy(&p, static_cast<const uint8_t*>(pixels) + 2 * i, 2);
        }
        texture->pixels[i] = ZephConvertTexel(format, p);
      }
      describeTexels(*texture, count);
    }
  }
  // A failed allocation leaves both pointers null, and the texture is deleted rather than returned
  // half-made.
  if (texture->indices == nullptr && texture->pixels == nullptr) {
    delete texture;
    return nullptr;
  }
  return texture;
}

ZephSoftwareTexture* ZephCreateSoftwareTextureInPlace(int format, int width, int height,
                                                      void* pixels, const uint16_t* palette) {
  // No size limit and no copy: ownsPixels stays 0, so release leaves the memory alone and the
  // short-cut flags stay 0.
  if (texelCount(width, height) < 0 || (palette == nullptr && !isDirectFormat(format)))
    return nullptr;
  ZephSoftwareTexture* texture = newTexture(format, width, height, palette);
  if (texture == nullptr) return nullptr;
  if (palette != nullptr)
    texture->indices = static_cast<uint8_t*>(pixels);
  else
    texture->pixels = static_cast<uint16_t*>(pixels);
  return texture;
}

void ZephReleaseSoftwareTexture(ZephSoftwareTexture* texture) {
  if (texture == nullptr) return;
  if (texture->ownsPixels) {
    Vendrak_Free(texture->pixels);
    Vendrak_Free(texture->indices);
  }
  // Cached copies are released with the texture. An in-place texture never gets any, because
  // ZephDecimatedTexture refuses non-owning textures.
  for (ZephSoftwareTexture* copy : texture->decimated) ZephReleaseSoftwareTexture(copy);
  delete texture;
}

const ZephSoftwareTexture* ZephDecimatedTexture(const ZephSoftwareTexture& texture, int step) {
  // Steps 2, 4 and 8 map to slots 0, 1 and 2; any other step gets null.
  const int level = step == 2 ? 0 : step == 4 ? 1 : step == 8 ? 2 : -1;
  if (level < 0 || !texture.ownsPixels || texture.pixels == nullptr) return nullptr;
  // The copy is a cache of texels that never change, so making it leaves the texture
  // as the caller sees it.
  ZephSoftwareTexture*& copy = const_cast<ZephSoftwareTexture&>(texture).decimated[level];
  if (copy != nullptr) return copy;
  // Rounded up: a width of 10 at step 4 gives 3 columns, taken from texels 0, 4 and 8, and rows
  // are taken the same way.
  const int32_t width = (texture.width + step - 1) / step;
  const int32_t height = (texture.height + step - 1) / step;
  ZephSoftwareTexture* made = newTexture(texture.format, width, height, nullptr);
  if (made == nullptr) return nullptr;
  made->ownsPixels = 1;
  // alphaEverywhere holds for any subset of texels; solid is not carried over and stays 0.
  made->alphaEverywhere = texture.alphaEverywhere;
  made->pixels = static_cast<uint16_t*>(
      Vendrak_MallocTagged("Texture", static_cast<size_t>(width) * height * 2));
  if (made->pixels == nullptr) {
    delete made;
    return nullptr;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint16_t* row = texture.pixels + static_cast<size_t>(y) * step * texture.width;
    uint16_t* to = made->pixels + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) to[x] = row[static_cast<size_t>(x) * step];
  }
  // The copy is stored in the cache slot, so later calls at the same step return it without
  // rebuilding.
  copy = made;
  return copy;
}
ZephSoftwarePalette* ZephCreateSoftwarePalette(const uint8_t* entries) {
  auto* palette = new (std::nothrow) ZephSoftwarePalette;
  if (palette == nullptr) return nullptr;
  for (int i = 0; i < 256; ++i) {
    const uint8_t r = entries[4 * i];
    const uint8_t g = entries[4 * i + 1];
    const uint8_t b = entries[4 * i + 2];
    // Each entry takes 4 bytes, and the fourth is ignored. The top five bits of each channel make
    // a 555 value with alpha clear, so r 255, g 128, b 0 gives 0x7E00.
    palette->colors[i] = static_cast<uint16_t>(((r >> 3) << 10) | ((g & 0xF8) << 2) | (b >> 3));
  }
  return palette;
}
