// Textures and palettes of the Glide device.

#include <algorithm>
#include <cstring>
#include <new>

#include "renderer/glidedevice.h"
#include "renderer/zephlibrary.h"
#include "support/heap.h"

using namespace glide3;

namespace {

using MemRequiredFn = FxU32(FxU32, const GrTexInfo*);

// Any format not listed gives -1, and makeTexture refuses it.
int32_t glideFormat(int format) {
  switch (format) {
    case ZEPH_FORMAT_RGB565: return GR_TEXFMT_RGB_565;
    case ZEPH_FORMAT_ARGB1555: return GR_TEXFMT_ARGB_1555;
    case ZEPH_FORMAT_ARGB4444: return GR_TEXFMT_ARGB_4444;
    case ZEPH_FORMAT_RGB332: return GR_TEXFMT_RGB_332;
    case ZEPH_FORMAT_PAL8: return GR_TEXFMT_P_8;
    default: return -1;
  }
}

bool isPowerOfTwo(int32_t v) {
  return v > 0 && (v & (v - 1)) == 0;
}

// Gives the smallest log with 1 << log >= v, so 64 gives 6 and 1 gives 0; for the power-of-two
// sides makeTexture accepts, this is the exact log.
int32_t log2Of(int32_t v) {
  int32_t log = 0;
  while ((1 << log) < v) ++log;
  return log;
}

}  // namespace

// The pixels are always copied; mipmaps are built only when asked for, and never for palettized
// textures.
ZephTexture ZephGlideDevice::CreateTexture(int format, int width, int height, const void* pixels,
                                           int mipmap, ZephPalette palette) {
  return makeTexture(format, width, height, pixels, mipmap != 0 && format != ZEPH_FORMAT_PAL8, true,
                     static_cast<uint32_t*>(palette));
}

// The caller's pixels become the texture data without a copy or mipmaps, so they must stay valid
// while the texture exists.
ZephTexture ZephGlideDevice::CreateTextureInPlace(int format, int width, int height, void* pixels,
                                                  ZephPalette palette) {
  return makeTexture(format, width, height, pixels, false, false, static_cast<uint32_t*>(palette));
}

ZephGlideTexture* ZephGlideDevice::makeTexture(int format, int width, int height,
                                               const void* pixels, bool mipmap, bool copy,
                                               uint32_t* palette) {
  const int32_t texelFormat = glideFormat(format);
  // A null pixel pointer, an unbound library or a format with no Glide texel format gives a null
  // texture.
  if (!m_library || pixels == nullptr || texelFormat < 0) return nullptr;
  // The board takes only power-of-two sides within its largest side and aspect
  // ratio; any other size would make it read past the pixels given here.
  if (!isPowerOfTwo(width) || !isPowerOfTwo(height) || width > m_maxTextureSize ||
      height > m_maxTextureSize || std::max(width, height) / std::min(width, height) > m_maxAspect)
    return nullptr;
  auto* texture = new (std::nothrow) ZephGlideTexture{};
  if (texture == nullptr) return nullptr;
  texture->format = format;
  texture->width = width;
  texture->height = height;
  texture->palette = palette;
  // Glide describes the size by the log of the longer side and the log of the aspect, so 128x32
  // gives largeLod 7 and aspect 2; without mipmaps smallLod equals largeLod, so only one level is
  // described.
  const int32_t largeLod = std::max(log2Of(width), log2Of(height));
  texture->info.largeLodLog2 = largeLod;
  texture->info.smallLodLog2 = mipmap ? 0 : largeLod;
  texture->info.aspectRatioLog2 = log2Of(width) - log2Of(height);
  texture->info.format = texelFormat;
  texture->bytesPerTexel = format == ZEPH_FORMAT_RGB332 || format == ZEPH_FORMAT_PAL8 ? 1 : 2;
  texture->freeList = -1;
  // The scales give the longer side 256, so 64x128 gives sScale 128 and tScale 256.
  const float longer = static_cast<float>(std::max(width, height));
  texture->sScale = 256.0f * static_cast<float>(width) / longer;
  texture->tScale = 256.0f * static_cast<float>(height) / longer;
  // Glide reports the memory for all described levels; rounding it up with alignment 16 turns 4100
  // bytes into 4112.
  texture->memory =
      call<MemRequiredFn>(kGrTexTextureMemRequired)(GR_MIPMAPLEVELMASK_BOTH, &texture->info);
  const uint32_t align = static_cast<uint32_t>(m_textureAlign);
  texture->alignedMemory = (texture->memory + align - 1) / align * align;
  const size_t levelBytes = static_cast<size_t>(width) * height * texture->bytesPerTexel;
  if (!copy) {
    texture->info.data = const_cast<void*>(pixels);
    return texture;
  }
  // The block takes the larger of Glide's count and one level's bytes. Each mip level is
  // downsampled from the original pixels and stored behind the previous level, halving each side
  // down to 1x1; for 8x4 the levels after the first are 4x2, 2x1 and 1x1.
  auto* block = static_cast<uint8_t*>(
      Vendrak_MallocTagged("Texture", std::max<size_t>(texture->memory, levelBytes)));
  if (block == nullptr) {
    delete texture;
    return nullptr;
  }
  std::memcpy(block, pixels, levelBytes);
  size_t offset = levelBytes;
  for (int32_t w = width, h = height; mipmap && (w > 1 || h > 1);) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    ZephDownsample(format, width, height, pixels, w, h, w * texture->bytesPerTexel, block + offset);
    offset += static_cast<size_t>(w) * h * texture->bytesPerTexel;
  }
  texture->info.data = block;
  texture->ownsPixels = 1;
  return texture;
}

// Only a texture with a free list, and so resident on the board, is sent again, to the same unit
// and address.
void ZephGlideDevice::UpdateTexture(ZephTexture handle) {
  auto* texture = static_cast<ZephGlideTexture*>(handle);
  if (texture != nullptr && texture->freeList >= 0)
    download(texture, m_cache->freeLists()[static_cast<size_t>(texture->freeList)].tmu(),
             texture->address);
}

// Only the pointer changes. The palette reaches the board at the texture's next selection, when it
// differs from the last palette sent.
void ZephGlideDevice::SetTexturePalette(ZephTexture handle, ZephPalette palette) {
  if (handle != nullptr)
    static_cast<ZephGlideTexture*>(handle)->palette = static_cast<uint32_t*>(palette);
}

// The cache releases the texture first. If it is the current texture, it is dropped so that the
// next draw rebuilds the combine. Pixel memory is freed only when the texture made its own copy.
void ZephGlideDevice::ReleaseTexture(ZephTexture* handle) {
  if (handle == nullptr || *handle == nullptr) return;
  auto* texture = static_cast<ZephGlideTexture*>(*handle);
  if (m_cache != nullptr) m_cache->release(texture);
  if (m_texture == texture) {
    m_texture = nullptr;
    m_combineValid = 0;
  }
  if (texture->ownsPixels) Vendrak_Free(texture->info.data);
  delete texture;
  *handle = nullptr;
}

// Reads 256 entries of four bytes and packs the first three bytes of each into 0x00RRGGBB; the
// fourth byte is not used.
ZephPalette ZephGlideDevice::CreatePalette(const uint8_t* entries) {
  if (entries == nullptr) return nullptr;
  auto* palette = new (std::nothrow) uint32_t[256];
  if (palette == nullptr) return nullptr;
  for (int i = 0; i < 256; ++i)
    palette[i] =
        (uint32_t{entries[4 * i]} << 16) | (uint32_t{entries[4 * i + 1]} << 8) | entries[4 * i + 2];
  ++m_livePalettes;
  return palette;
}

void ZephGlideDevice::ReleasePalette(ZephPalette* handle) {
  if (handle == nullptr || *handle == nullptr) return;
  auto* palette = static_cast<uint32_t*>(*handle);
  // Clearing the last-sent palette makes the next selection download its palette, even if a new
  // palette gets the same address.
  if (palette == m_lastPalette) m_lastPalette = nullptr;
  --m_livePalettes;
  delete[] palette;
  *handle = nullptr;
}
