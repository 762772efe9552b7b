// Textures and palettes of the Direct3D device: managed texture surfaces, with
// 8-bit palettised textures stored as 1555 through their palette where the
// driver has no palettised format.

#include <cstring>
#include <new>

#include "renderer/d3ddevice.h"
#include "renderer/zephlibrary.h"

namespace {

bool isPowerOfTwo(int v) {
  return v > 0 && (v & (v - 1)) == 0;
}

// The surface pixel format of each texture format.
bool surfaceFormat(int format, dx6::PixelFormat* out) {
  switch (format) {
    case ZEPH_FORMAT_RGB565: *out = {dx6::DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0}; return true;
    case ZEPH_FORMAT_ARGB1555: *out = {0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}; return true;
    case ZEPH_FORMAT_ARGB4444: *out = {0x41, 16, 0xF00, 0xF0, 0xF, 0xF000}; return true;
    case ZEPH_FORMAT_RGB332: *out = {dx6::DDPF_RGB, 8, 0xE0, 0x1C, 0x3, 0}; return true;
    case ZEPH_FORMAT_PAL8: *out = {0x60, 8, 0, 0, 0, 0}; return true;
    default: return false;
  }
}

}  // namespace

ZephTexture ZephD3DDevice::CreateTexture(int format, int width, int height, const void* pixels,
                                         int mipmap, ZephPalette palette) {
  // The pixels are copied into the surface and not kept, so UpdateTexture does nothing for such a
  // texture.
  return makeTexture(format, width, height, pixels, mipmap != 0, false,
                     static_cast<ZephD3DPalette*>(palette));
}

ZephTexture ZephD3DDevice::CreateTextureInPlace(int format, int width, int height, void* pixels,
                                                ZephPalette palette) {
  // The caller's buffer is kept and must outlive the texture, because UpdateTexture copies from it
  // again; such a texture gets no mip levels.
  return makeTexture(format, width, height, pixels, false, true,
                     static_cast<ZephD3DPalette*>(palette));
}

ZephD3DTexture* ZephD3DDevice::makeTexture(int format, int width, int height, const void* pixels,
                                           bool mipmap, bool inPlace, ZephD3DPalette* palette) {
  dx6::PixelFormat pixelFormat;
  // The checks run in order: an open device, pixels and a known format; then a palette for PAL8;
  // then the device's size limits, and power-of-two and square sizes when the device demands them.
  if (m_directDraw == nullptr || pixels == nullptr || !surfaceFormat(format, &pixelFormat))
    return nullptr;
  if (format == ZEPH_FORMAT_PAL8 && palette == nullptr) return nullptr;
  if (width < m_minTextureWidth || width > m_maxTextureWidth || height < m_minTextureHeight ||
      height > m_maxTextureHeight)
    return nullptr;
  if (m_powerOfTwo && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) return nullptr;
  if (m_squareOnly && width != height) return nullptr;
  auto* texture = new (std::nothrow) ZephD3DTexture{};
  if (texture == nullptr) return nullptr;
  texture->directDraw = m_directDraw;
  texture->palette = palette;
  texture->pixels = inPlace ? pixels : nullptr;
  texture->width = width;
  texture->height = height;
  // 16-bit formats give 2, RGB332 and PAL8 give 1, and an emulated PAL8 texture keeps 1 because
  // its source holds one index byte per texel.
  texture->bytesPerPixel = static_cast<int32_t>(pixelFormat.bitCount / 8);
  // The palettised, keyed and colorKey values are taken from the device at creation, and later
  // changes to the device don't reach existing textures.
  texture->palettised = m_palettised;
  texture->keyed = m_colorKeyOn;
  texture->colorKey = m_colorKey;
  // Mip levels are built only when asked for, not in place and not PAL8. On failure ReleaseTexture
  // frees whatever surface and texture interface loadTexture already made.
  if (!loadTexture(texture, format, pixels, mipmap && !inPlace && format != ZEPH_FORMAT_PAL8)) {
    ZephTexture handle = texture;
    ReleaseTexture(&handle);
    return nullptr;
  }
  return texture;
}

// Zeroes the key's entry of an emulated texture's own palette, so keyed texels
// come out with alpha 0. Keys of 256 and above name no palette entry.
void ZephD3DDevice::keyEmulatedPalette(ZephD3DTexture* texture) {
  std::memcpy(texture->emulatedPalette, texture->palette->argb1555,
              sizeof texture->emulatedPalette);
  if (texture->keyed && texture->colorKey.high < 256)
    texture->emulatedPalette[texture->colorKey.high] = 0;
}

// Returning false leaves any surface or texture interface made so far in texture for the caller to
// release.
bool ZephD3DDevice::loadTexture(ZephD3DTexture* texture, int format, const void* pixels,
                                bool mipmap) {
  dx6::PixelFormat pixelFormat;
  surfaceFormat(format, &pixelFormat);
  if (format == ZEPH_FORMAT_PAL8 && !m_palettised) {
    texture->emulated = 1;
    surfaceFormat(ZEPH_FORMAT_ARGB1555, &pixelFormat);
    // The emulated palette must be ready before fillTexture, which maps every index through it.
    keyEmulatedPalette(texture);
  }
  texture->mipmapped = mipmap ? 1 : 0;
  dx6::SurfaceDesc4 desc;
  desc.flags = dx6::DDSD_CAPS | dx6::DDSD_WIDTH | dx6::DDSD_HEIGHT | dx6::DDSD_PIXELFORMAT;
  desc.width = texture->width;
  desc.height = texture->height;
  desc.caps = dx6::DDSCAPS_TEXTURE | (mipmap ? 0x401008u : 0u);
  desc.caps2 = dx6::DDSCAPS2_TEXTUREMANAGE;
  desc.pixelFormat = pixelFormat;
  if (m_directDraw->CreateSurface(desc, &texture->surface) != dx6::DD_OK) return false;
  // Only a true palettised surface holds the DirectDraw palette, as an emulated one has its
  // colours written into the texels.
  if (format == ZEPH_FORMAT_PAL8 && !texture->emulated)
    texture->surface->SetPalette(texture->palette->palette);
  if (dx6::QueryTexture2(texture->surface, &texture->texture) != dx6::DD_OK) return false;
  if (!fillTexture(texture, pixels)) return false;
  if (texture->keyed) texture->surface->SetColorKey(dx6::DDCKEY_SRCBLT, &texture->colorKey);
  // Each smaller level is filtered down from the level-0 pixels given here.
  dx6::DirectDrawSurface4* level = texture->surface;
  // The extra reference lets the loop release each level the same way: GetAttachedSurface gives
  // next its own reference, the previous level is dropped, and the final Release balances the
  // last.
  level->AddRef();
  // The loop ends when no further level is attached or a lock fails; the levels already filled
  // stay, and true is still returned.
  while (mipmap) {
    dx6::DirectDrawSurface4* next = nullptr;
    if (level->GetAttachedSurface(dx6::DDSCAPS_TEXTURE | dx6::DDSCAPS_MIPMAP, &next) != dx6::DD_OK)
      break;
    level->Release();
    level = next;
    dx6::SurfaceDesc4 locked;
    if (level->Lock(nullptr, &locked, 0x820) != dx6::DD_OK) break;
    // The source is always level 0, so the ratio doubles per level: for a 256-wide texture, level
    // 2 is 64 wide and each of its texels averages a 4 x 4 block.
    ZephDownsample(format, texture->width, texture->height, pixels, locked.width, locked.height,
                   locked.pitch, locked.surface);
    level->Unlock();
  }
  level->Release();
  return true;
}

// The source rows are tightly packed at width times bytes per texel, while surface rows start
// every locked.pitch bytes, which can be more.
bool ZephD3DDevice::fillTexture(ZephD3DTexture* texture, const void* pixels) {
  dx6::SurfaceDesc4 locked;
  if (texture->surface->Lock(nullptr, &locked, 0x820) != dx6::DD_OK) return false;
  auto* out = static_cast<uint8_t*>(locked.surface);
  const auto* in = static_cast<const uint8_t*>(pixels);
  for (int32_t y = 0; y < texture->height; ++y) {
    uint8_t* row = out + static_cast<size_t>(y) * locked.pitch;
    if (texture->emulated) {
      for (int32_t x = 0; x < texture->width; ++x) {
        // Each index byte becomes a 2-byte texel from the emulated palette; with width 4, texel
        // (2, 1) reads in[6].
        const uint16_t p =
            texture->emulatedPalette[in[static_cast<size_t>(y) * texture->width + x]];
        std::memcpy(row + 2 * x, &p, 2);
      }
    } else {
      const size_t bytes = static_cast<size_t>(texture->width) * texture->bytesPerPixel;
      std::memcpy(row, in + static_cast<size_t>(y) * bytes, bytes);
    }
  }
  texture->surface->Unlock();
  return true;
}

void ZephD3DDevice::UpdateTexture(ZephTexture handle) {
  auto* texture = static_cast<ZephD3DTexture*>(handle);
  if (texture == nullptr || texture->pixels == nullptr) return;
  // Copying the palette again first makes a palette set by SetTexturePalette, or changed colours,
  // show in the new texels. fillTexture's result is ignored.
  if (texture->emulated) keyEmulatedPalette(texture);
  fillTexture(texture, texture->pixels);
}

void ZephD3DDevice::SetTexturePalette(ZephTexture handle, ZephPalette palette) {
  auto* texture = static_cast<ZephD3DTexture*>(handle);
  auto* newPalette = static_cast<ZephD3DPalette*>(palette);
  if (texture == nullptr || newPalette == nullptr || texture->palette == newPalette) return;
  // Only palettised textures have one; the emulated ones pick it up at their
  // next update.
  if (texture->palette == nullptr) return;
  texture->palette = newPalette;
  if (!texture->emulated) texture->surface->SetPalette(newPalette->palette);
}

void ZephD3DDevice::ReleaseTexture(ZephTexture* handle) {
  if (handle == nullptr || *handle == nullptr) return;
  auto* texture = static_cast<ZephD3DTexture*>(*handle);
  if (texture->texture != nullptr) texture->texture->Release();
  if (texture->surface != nullptr) texture->surface->Release();
  // A texture bound as current is unbound from stage 0 so the device keeps no pointer to a surface
  // about to be deleted.
  if (m_currentTexture == reinterpret_cast<ZephRenderValue>(texture)) {
    if (m_device != nullptr) m_device->SetTexture(0, nullptr);
    m_currentTexture = 0;
  }
  delete texture;
  *handle = nullptr;
}

ZephPalette ZephD3DDevice::CreatePalette(const uint8_t* entries) {
  if (m_directDraw == nullptr || entries == nullptr) return nullptr;
  auto* palette = new (std::nothrow) ZephD3DPalette{};
  if (palette == nullptr) return nullptr;
  // entries holds 256 four-byte records of r, g, b and a fourth byte that goes into the DirectDraw
  // entry, and the whole block is also kept in the palette.
  std::memcpy(palette->entries, entries, sizeof palette->entries);
  dx6::PaletteEntry ddEntries[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t r = entries[4 * i], g = entries[4 * i + 1], b = entries[4 * i + 2];
    ddEntries[i] = dx6::PaletteEntry{r, g, b, entries[4 * i + 3]};
    // Each channel keeps its top 5 bits, and the top bit is always set, so every entry is opaque
    // until keyEmulatedPalette zeroes one; (255, 128, 0) gives 0x8000 | 0x7C00 | 0x200 = 0xFE00.
    palette->argb1555[i] =
        static_cast<uint16_t>(0x8000 | ((r >> 3) << 10) | ((g & 0xF8) << 2) | (b >> 3));
  }
  if (m_directDraw->CreatePalette(dx6::DDPCAPS_8BIT, ddEntries, &palette->palette) != dx6::DD_OK) {
    delete palette;
    return nullptr;
  }
  return palette;
}

void ZephD3DDevice::ReleasePalette(ZephPalette* handle) {
  if (handle == nullptr || *handle == nullptr) return;
  auto* palette = static_cast<ZephD3DPalette*>(*handle);
  if (palette->palette != nullptr) palette->palette->Release();
  delete palette;
  *handle = nullptr;
}
