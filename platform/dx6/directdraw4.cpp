/*
 * Implements DirectDraw 4 over plain memory. DirectDraw4 checks each request against its
 * AdapterConfig (listed modes, memory size, and failures switched on through fails()) and builds
 * DirectDrawSurface4 objects whose pixels live in a std::vector. Each surface holds a reference on
 * its owner and on every surface in its m_attached list, so releasing the top of a flip or mipmap
 * chain releases the chain below it. A process-wide set of live surfaces lets loseAllSurfaces mark
 * every surface lost; Lock, Blt and Flip then fail until Restore. The 3D device reaches surface
 * pixels through rasterTarget and rasterTexture.
 */
#include "platform/dx6/directdraw4.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/dx6/direct3d.h"

namespace dx6 {

namespace {

// Every live surface, so a test can mark them all lost at once.
std::mutex g_surfacesMutex;
// The set is a function-local static, so it is built on first use whatever the static
// initialisation order. The constructor, the destructor and loseAllSurfaces all reach it under
// g_surfacesMutex.
std::set<DirectDrawSurface4*>& liveSurfaces() {
  static std::set<DirectDrawSurface4*> surfaces;
  return surfaces;
}

// The adapter's 16-bit RGB layout. It is 5-6-5 when rgb565 is set, with red in the top five bits
// (0xF800). Otherwise it is 5-5-5 with the top bit unused (red 0x7C00, green 0x3E0).
PixelFormat rgbFormat(bool rgb565) {
  PixelFormat format;
  format.flags = DDPF_RGB;
  format.bitCount = 16;
  format.redMask = rgb565 ? 0xF800 : 0x7C00;
  format.greenMask = rgb565 ? 0x7E0 : 0x3E0;
  format.blueMask = 0x1F;
  return format;
}

// Clips r in place to 0..width by 0..height and reports whether anything is left. Example: {-5, 2,
// 30, 10} on a 20 x 8 surface becomes {0, 2, 20, 8} and returns true. A rectangle wholly off the
// surface comes out with left >= right or top >= bottom and returns false.
bool intersect(SurfaceRect* r, int32_t width, int32_t height) {
  r->left = std::max(r->left, 0);
  r->top = std::max(r->top, 0);
  r->right = std::min(r->right, width);
  r->bottom = std::min(r->bottom, height);
  return r->left < r->right && r->top < r->bottom;
}

}  // namespace

// Deletion goes through the virtual destructor when the count reaches zero, so the object must not
// be touched after a call that returned 0.
uint32_t ComObject::Release() {
  const uint32_t left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// The test is written as count > 256 - first so that first + count cannot wrap. First 250 with
// count 10 fails because 10 > 6, while first 256 with count 0 is accepted as an empty copy.
HResult DirectDrawPalette::GetEntries(uint32_t first, uint32_t count, PaletteEntry* out) const {
  if (first > 256 || count > 256 - first) return DDERR_INVALIDPARAMS;
  std::copy(m_entries + first, m_entries + first + count, out);
  return DD_OK;
}

// Keeps the caller's entries and also a packed copy for colors(), so the rasteriser gets a ready
// table. For example, red 0x12, green 0x34, blue 0x56 packs to 0x00123456. The flags byte is
// stored but not packed.
HResult DirectDrawPalette::SetEntries(uint32_t first, uint32_t count, const PaletteEntry* entries) {
  if (first > 256 || count > 256 - first) return DDERR_INVALIDPARAMS;
  for (uint32_t i = 0; i < count; ++i) {
    const PaletteEntry& e = entries[i];
    m_entries[first + i] = e;
    m_colors[first + i] = (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
  }
  return DD_OK;
}

// The flags argument is ignored. A null window is stored as given, and Blt then shows nothing for
// primary blits.
HResult DirectDrawClipper::SetHWnd(uint32_t, Window* window) {
  m_window = window;
  return DD_OK;
}

// *out is cleared first, so the caller sees null on every failure. kFailCreate makes creation fail
// even after the GUID lookup has succeeded.
HResult DirectDrawCreate4(const Guid* guid, DirectDraw4** out) {
  *out = nullptr;
  AdapterConfig adapter;
  if (!findAdapter(guid, &adapter)) return DDERR_INVALIDDIRECTDRAWGUID;
  if (adapter.failures & kFailCreate) return DDERR_NODIRECTDRAWHW;
  *out = new DirectDraw4(adapter);
  return DD_OK;
}

// A set mode with 8 bits per pixel reports palette-indexed 8-bit. The desktop (width 0) and every
// other set mode report the adapter's 16-bit RGB layout, whatever the mode's bitsPerPixel.
PixelFormat DirectDraw4::displayFormat() const {
  if (m_mode.width != 0 && m_mode.bitsPerPixel == 8) {
    PixelFormat format;
    format.flags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    format.bitCount = 8;
    return format;
  }
  return rgbFormat(m_adapter.rgb565);
}

// DDSCL_SETFOCUSWINDOW only records the focus window and leaves the exclusive flag alone.
// Otherwise EXCLUSIVE and FULLSCREEN must be given together or not at all. EXCLUSIVE alone is
// rejected, and a call with neither, such as NORMAL, drops exclusive mode.
HResult DirectDraw4::SetCooperativeLevel(Window* window, uint32_t flags) {
  if (flags & DDSCL_SETFOCUSWINDOW) {
    m_focus = window;
    return DD_OK;
  }
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
  if (exclusive && fails(kFailCooperativeLevel)) return DDERR_NOEXCLUSIVEMODE;
  m_exclusive = exclusive;
  return DD_OK;
}

// Reports the adapter's modes in their configured order, and the callback returns false to stop
// early. Flags are ignored, so the refresh rate is always filled in. Only the bit count and the
// palette flag of the pixel format are set; the masks stay zero.
HResult DirectDraw4::EnumDisplayModes(uint32_t, EnumModesCallback callback, void* context) {
  if (fails(kFailEnumModes)) return DDERR_GENERIC;
  for (const AdapterMode& mode : m_adapter.modes) {
    SurfaceDesc4 desc;
    desc.flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.width = mode.width;
    desc.height = mode.height;
    desc.refreshRate = mode.refreshRate;
    desc.pixelFormat.bitCount = static_cast<uint32_t>(mode.bitsPerPixel);
    desc.pixelFormat.flags = mode.bitsPerPixel == 8 ? DDPF_PALETTEINDEXED8 | DDPF_RGB : DDPF_RGB;
    if (!callback(desc, context)) break;
  }
  return DD_OK;
}

// Requires exclusive mode from SetCooperativeLevel first. A refresh rate of 0 takes the first
// listed mode with that size and depth. For example, 640x480x16 at rate 0 picks 640x480x16@75 if
// that entry comes before @60 in the list.
HResult DirectDraw4::SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel,
                                    int32_t refreshRate, uint32_t) {
  if (!m_exclusive) return DDERR_NOEXCLUSIVEMODE;
  if (fails(kFailDisplayMode)) return DDERR_UNSUPPORTED;
  for (const AdapterMode& mode : m_adapter.modes) {
    if (mode.width == width && mode.height == height && mode.bitsPerPixel == bitsPerPixel &&
        (refreshRate == 0 || refreshRate == mode.refreshRate)) {
      m_mode = mode;
      return DD_OK;
    }
  }
  return DDERR_INVALIDMODE;
}

// Going back to the zero mode makes GetDisplayMode report the desktop size and makes displayFormat
// report the 16-bit layout.
HResult DirectDraw4::RestoreDisplayMode() {
  m_mode = AdapterMode{0, 0, 0, 0};
  return DD_OK;
}

// Width 0 in m_mode stands for the desktop, whose refresh rate is always reported as 60.
HResult DirectDraw4::GetDisplayMode(SurfaceDesc4* out) {
  *out = SurfaceDesc4{};
  out->flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  out->width = m_mode.width != 0 ? m_mode.width : m_adapter.desktopWidth;
  out->height = m_mode.width != 0 ? m_mode.height : m_adapter.desktopHeight;
  out->refreshRate = m_mode.width != 0 ? m_mode.refreshRate : 60;
  out->pixelFormat = displayFormat();
  return DD_OK;
}

// Primary surfaces take the current display size whatever the request says. Other surfaces need an
// explicit width and height, each from 1 to 16384. The pixel format is the display's unless the
// request gives one. A flip chain is the primary plus backBufferCount back buffers, each attached
// to the one before it. Every failure returns before anything is allocated, so *out stays null.
HResult DirectDraw4::CreateSurface(const SurfaceDesc4& desc, DirectDrawSurface4** out) {
  *out = nullptr;
  const uint32_t caps = desc.caps;
  SurfaceDesc4 made = desc;
  PixelFormat format = displayFormat();
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    if (fails(kFailPrimarySurface)) return DDERR_OUTOFVIDEOMEMORY;
    SurfaceDesc4 mode;
    GetDisplayMode(&mode);
    made.width = mode.width;
    made.height = mode.height;
    // A flip chain on the primary needs exclusive mode and at least one back buffer.
    if ((caps & DDSCAPS_FLIP) && (!m_exclusive || desc.backBufferCount == 0))
      return DDERR_INVALIDPARAMS;
  } else {
    if ((desc.flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
        desc.width <= 0 || desc.height <= 0 || desc.width > 16384 || desc.height > 16384)
      return DDERR_INVALIDPARAMS;
    if (desc.flags & DDSD_PIXELFORMAT) format = desc.pixelFormat;
    // Each branch has its own injectable failure, so a test can fail depth, texture or plain
    // off-screen creation on its own. For depth buffers, the flags and bit count of whatever
    // format was chosen are overwritten.
    if (caps & DDSCAPS_ZBUFFER) {
      if (fails(kFailDepthBuffer)) return DDERR_OUTOFVIDEOMEMORY;
      format.flags = DDPF_ZBUFFER;
      format.bitCount = 16;  // every depth format is kept in 16 bits
    } else if (caps & DDSCAPS_TEXTURE) {
      if (fails(kFailTextureSurface)) return DDERR_OUTOFVIDEOMEMORY;
      // With kFailLargestTexture set, only textures at least as large as the adapter maximum in
      // both sides fail. With a 256x256 maximum, 256x256 fails but 256x128 still succeeds.
      if (fails(kFailLargestTexture) && desc.width >= m_adapter.maxTextureWidth &&
          desc.height >= m_adapter.maxTextureHeight)
        return DDERR_OUTOFVIDEOMEMORY;
    } else if (fails(kFailBackBuffer)) {
      return DDERR_OUTOFVIDEOMEMORY;
    }
  }
  // Accepted formats are any depth buffer, any 16-bit format, and 8-bit only when it is
  // palette-indexed or has red mask 0xE0. A 24- or 32-bit colour format fails here.
  const bool paletted = (format.flags & DDPF_PALETTEINDEXED8) != 0;
  const bool known = (format.flags & DDPF_ZBUFFER) || format.bitCount == 16 ||
                     (format.bitCount == 8 && (paletted || format.redMask == 0xE0));
  if (!known) return DDERR_INVALIDPIXELFORMAT;

  // Bytes for one surface, computed in 64 bits so that 16384 x 16384 x 2 cannot overflow. A
  // texture-managed surface is not counted as video memory even when VIDEOMEMORY is set. For a
  // flip chain the check covers the primary and every back buffer. Example: 640x480 at 16 bits
  // with two back buffers needs 614400 x 3 = 1843200 bytes.
  const uint64_t bytes = static_cast<uint64_t>(made.width) * made.height * (format.bitCount / 8);
  const bool video = (caps & DDSCAPS_VIDEOMEMORY) && !(desc.caps2 & DDSCAPS2_TEXTUREMANAGE);
  const int chainLength = (caps & DDSCAPS_FLIP) ? 1 + static_cast<int>(desc.backBufferCount) : 1;
  if (video && m_videoBytes + bytes * chainLength > m_adapter.textureMemory)
    return DDERR_OUTOFVIDEOMEMORY;

  auto* surface = new DirectDrawSurface4(this, made, format);
  if (video) surface->m_videoBytes = bytes;
  if (caps & DDSCAPS_FLIP) {
    // The chain's back buffers hang one after another off the primary.
    DirectDrawSurface4* previous = surface;
    for (uint32_t i = 0; i < desc.backBufferCount; ++i) {
      SurfaceDesc4 back = made;
      // Back buffers lose PRIMARYSURFACE and FLIP and gain BACKBUFFER.
      // GetAttachedSurface(DDSCAPS_BACKBUFFER) therefore finds the first back buffer, and Flip
      // called on a back buffer is refused.
      back.caps = (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP)) | DDSCAPS_BACKBUFFER;
      auto* buffer = new DirectDrawSurface4(this, back, format);
      if (video) buffer->m_videoBytes = bytes;
      previous->m_attached.push_back(buffer);
      previous = buffer;
    }
  }
  if ((caps & DDSCAPS_MIPMAP) && (caps & DDSCAPS_COMPLEX)) {
    DirectDrawSurface4* previous = surface;
    int32_t w = made.width, h = made.height;
    uint32_t levels = (desc.flags & DDSD_MIPMAPCOUNT) ? desc.mipMapCount : 32;
    // The pre-decrement means mipMapCount includes the top level. A count of 3 on 64x16 adds 32x8
    // and then 16x4, and a count of 1 adds nothing. A count of 0 wraps to the largest unsigned
    // value, so levels stop only at 1 x 1. Mip levels are never charged as video bytes.
    while (--levels > 0 && (w > 1 || h > 1)) {
      w = std::max(1, w / 2);
      h = std::max(1, h / 2);
      SurfaceDesc4 level = made;
      level.width = w;
      level.height = h;
      auto* next = new DirectDrawSurface4(this, level, format);
      previous->m_attached.push_back(next);
      previous = next;
    }
  }
  *out = surface;
  return DD_OK;
}

// Flags are ignored; kFailClipper simulates running out of memory.
HResult DirectDraw4::CreateClipper(uint32_t, DirectDrawClipper** out) {
  *out = nullptr;
  if (fails(kFailClipper)) return DDERR_OUTOFMEMORY;
  *out = new DirectDrawClipper;
  return DD_OK;
}

// Only 8-bit palettes with a full initial table are made. entries must point at 256 entries, all
// of which SetEntries copies.
HResult DirectDraw4::CreatePalette(uint32_t flags, const PaletteEntry* entries,
                                   DirectDrawPalette** out) {
  *out = nullptr;
  if ((flags & DDPCAPS_8BIT) == 0 || entries == nullptr) return DDERR_INVALIDPARAMS;
  if (fails(kFailPalette)) return DDERR_OUTOFMEMORY;
  auto* palette = new DirectDrawPalette;
  palette->SetEntries(0, 256, entries);
  *out = palette;
  return DD_OK;
}

// Either pointer may be null. Emulation caps are always reported as none.
HResult DirectDraw4::GetCaps(DriverCaps* driver, DriverCaps* emulation) {
  if (driver != nullptr) driver->caps2 = m_adapter.driverCaps;
  if (emulation != nullptr) emulation->caps2 = 0;
  return DD_OK;
}

// Free memory is clamped at zero instead of wrapping when m_videoBytes is larger than
// textureMemory.
HResult DirectDraw4::GetAvailableVidMem(uint32_t, uint32_t* total, uint32_t* free) {
  if (fails(kFailVideoMemory)) return DDERR_GENERIC;
  if (total != nullptr) *total = m_adapter.textureMemory;
  if (free != nullptr)
    *free = static_cast<uint32_t>(
        m_videoBytes >= m_adapter.textureMemory ? 0 : m_adapter.textureMemory - m_videoBytes);
  return DD_OK;
}

// When identifierReadable is false the call fails and out is left untouched.
HResult DirectDraw4::GetDeviceIdentifier(DeviceIdentifier* out, uint32_t) {
  if (!m_adapter.identifierReadable) return DDERR_GENERIC;
  out->driver = m_adapter.name;
  out->description = m_adapter.description;
  out->vendorId = m_adapter.vendorId;
  out->deviceId = m_adapter.deviceId;
  return DD_OK;
}

HResult DirectDraw4::FlipToGDISurface() {
  return DD_OK;
}

// kFailDirect3D makes the query fail with E_NOINTERFACE and leaves *out null.
HResult DirectDraw4::QueryDirect3D3(Direct3D3** out) {
  *out = nullptr;
  if (fails(kFailDirect3D)) return E_NOINTERFACE;
  *out = new Direct3D3(this);
  return DD_OK;
}

// Pitch is width times bytes per pixel, with no row padding and at least one byte per pixel, and
// the memory starts zeroed. Each surface takes a reference on its owner and releases it in the
// destructor, so the DirectDraw4 outlives all its surfaces.
DirectDrawSurface4::DirectDrawSurface4(DirectDraw4* owner, const SurfaceDesc4& desc,
                                       const PixelFormat& format)
    : m_owner(owner),
      m_caps(desc.caps),
      m_caps2(desc.caps2),
      m_format(format),
      m_width(desc.width),
      m_height(desc.height),
      m_pitch(desc.width * static_cast<int32_t>(std::max<uint32_t>(format.bitCount / 8, 1))),
      m_memory(static_cast<size_t>(m_pitch) * desc.height, 0) {
  m_owner->AddRef();
  std::lock_guard<std::mutex> guard(g_surfacesMutex);
  liveSurfaces().insert(this);
}

// The surface leaves the live set before anything is released, so loseAllSurfaces never reaches a
// surface being torn down. The owner reference is dropped last, because that release may delete
// the owner whose m_videoBytes was just reduced. The subtraction is clamped so the owner's count
// cannot wrap.
DirectDrawSurface4::~DirectDrawSurface4() {
  {
    std::lock_guard<std::mutex> guard(g_surfacesMutex);
    liveSurfaces().erase(this);
  }
  for (DirectDrawSurface4* attached : m_attached) attached->Release();
  if (m_palette != nullptr) m_palette->Release();
  if (m_clipper != nullptr) m_clipper->Release();
  m_owner->m_videoBytes -= std::min(m_owner->m_videoBytes, m_videoBytes);
  m_owner->Release();
}

// Only the lost flag is set; the pixels are kept.
void loseAllSurfaces() {
  std::lock_guard<std::mutex> guard(g_surfacesMutex);
  for (DirectDrawSurface4* surface : liveSurfaces()) surface->m_lost = true;
}

// The rectangle is clipped, and its top-left corner must lie on the surface; a rectangle running
// past the right or bottom edge only moves the start pointer. Example: on a 16-bit surface with
// pitch 1280, left 10 and top 2 start 2 x 1280 + 10 x 2 = 2580 bytes in. The returned width and
// height are those of the whole surface. Flags are ignored, and a second Lock before Unlock fails.
HResult DirectDrawSurface4::Lock(const SurfaceRect* rect, SurfaceDesc4* out, uint32_t) {
  if (m_lost) return DDERR_SURFACELOST;
  if (m_locked) return DDERR_SURFACEBUSY;
  GetSurfaceDesc(out);
  uint8_t* start = m_memory.data();
  if (rect != nullptr) {
    SurfaceRect r = *rect;
    if (!intersect(&r, m_width, m_height) || r.left != rect->left || r.top != rect->top)
      return DDERR_INVALIDRECT;
    start += static_cast<size_t>(r.top) * m_pitch +
             static_cast<size_t>(r.left) * std::max<uint32_t>(m_format.bitCount / 8, 1);
  }
  out->surface = start;
  m_locked = true;
  return DD_OK;
}

HResult DirectDrawSurface4::Unlock() {
  if (!m_locked) return DDERR_NOTLOCKED;
  m_locked = false;
  return DD_OK;
}

// Maps the format to the rasteriser's by its flags and red mask. Red 0xF00 means ARGB 4444. Red
// 0x7C00 is ARGB 1555 only when alphaMask is 0x8000, otherwise XRGB 1555. Depth buffers, other
// 16-bit layouts and every other size return false and leave out unchanged.
bool DirectDrawSurface4::rasterFormat(raster3d::PixelFormat* out) const {
  const PixelFormat& f = m_format;
  if (f.flags & DDPF_PALETTEINDEXED8)
    *out = raster3d::PixelFormat::Pal8;
  else if (f.bitCount == 8 && f.redMask == 0xE0)
    *out = raster3d::PixelFormat::Rgb332;
  else if (f.bitCount != 16 || (f.flags & DDPF_ZBUFFER))
    return false;
  else if (f.redMask == 0xF800)
    *out = raster3d::PixelFormat::Rgb565;
  else if (f.redMask == 0xF00)
    *out = raster3d::PixelFormat::Argb4444;
  else if (f.redMask == 0x7C00)
    *out =
        f.alphaMask == 0x8000 ? raster3d::PixelFormat::Argb1555 : raster3d::PixelFormat::Xrgb1555;
  else
    return false;
  return true;
}

// Returns the first attached surface with ZBUFFER caps, or null if there is none.
DirectDrawSurface4* DirectDrawSurface4::depth() const {
  for (DirectDrawSurface4* attached : m_attached)
    if (attached->m_caps & DDSCAPS_ZBUFFER) return attached;
  return nullptr;
}

// A depth buffer smaller than this surface in either side is not used, and target.depth keeps its
// default.
raster3d::Target DirectDrawSurface4::rasterTarget() {
  raster3d::Target target;
  rasterFormat(&target.format);
  target.width = m_width;
  target.height = m_height;
  target.pitch = m_pitch;
  target.pixels = m_memory.data();
  if (DirectDrawSurface4* z = depth();
      z != nullptr && z->m_width >= m_width && z->m_height >= m_height) {
    target.depth = reinterpret_cast<uint16_t*>(z->m_memory.data());
    target.depthPitch = z->m_pitch;
  }
  return target;
}

// An unmapped format returns a default Texture with no pixels. The palette table points into the
// attached DirectDrawPalette, on which this surface holds a reference.
raster3d::Texture DirectDrawSurface4::rasterTexture() const {
  raster3d::Texture texture;
  if (!rasterFormat(&texture.format)) return texture;
  texture.width = m_width;
  texture.height = m_height;
  texture.pitch = m_pitch;
  texture.pixels = m_memory.data();
  texture.palette = m_palette != nullptr ? m_palette->colors() : nullptr;
  return texture;
}

// A null destination means the whole surface. A colour fill copies the first bytesPerPixel bytes
// of fill as stored in memory (its low bytes on little-endian) into each pixel of the clipped
// rectangle. If nothing survives clipping, the fill still succeeds. A copy needs rectangles of
// equal size.
HResult DirectDrawSurface4::Blt(const SurfaceRect* destination, DirectDrawSurface4* source,
                                const SurfaceRect* sourceRect, uint32_t flags, uint32_t fill) {
  if (m_lost || (source != nullptr && source->m_lost)) return DDERR_SURFACELOST;
  SurfaceRect d = destination != nullptr ? *destination : SurfaceRect{0, 0, m_width, m_height};
  const int bytes = std::max<int>(m_format.bitCount / 8, 1);
  if (flags & DDBLT_COLORFILL) {
    if (!intersect(&d, m_width, m_height)) return DD_OK;
    for (int32_t y = d.top; y < d.bottom; ++y) {
      uint8_t* row = m_memory.data() + static_cast<size_t>(y) * m_pitch;
      for (int32_t x = d.left; x < d.right; ++x) std::memcpy(row + x * bytes, &fill, bytes);
    }
    return DD_OK;
  }
  if (source == nullptr) return DDERR_INVALIDPARAMS;
  SurfaceRect s =
      sourceRect != nullptr ? *sourceRect : SurfaceRect{0, 0, source->m_width, source->m_height};
  if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top)
    return DDERR_UNSUPPORTED;  // no stretching
  // Cut both rectangles alike to what lies on both surfaces.
  int32_t dl = d.left, dt = d.top, sl = s.left, st = s.top;
  int32_t w = d.right - d.left, h = d.bottom - d.top;
  // Negative origins on either side move both rectangles in step, and then width and height are
  // cut to fit both surfaces. Example: destination left -3, source left 5, width 10, an 8-wide
  // destination and a 20-wide source. cutLeft 3 gives dl 0, sl 8 and w 7, and min(7, 8, 12) keeps
  // 7.
  const int32_t cutLeft = std::max({0, -dl, -sl});
  const int32_t cutTop = std::max({0, -dt, -st});
  dl += cutLeft;
  sl += cutLeft;
  w -= cutLeft;
  dt += cutTop;
  st += cutTop;
  h -= cutTop;
  w = std::min({w, m_width - dl, source->m_width - sl});
  h = std::min({h, m_height - dt, source->m_height - st});
  raster3d::PixelFormat from, to;
  if (w > 0 && h > 0) {
    // Pixels are converted only between two different 16-bit layouts that the rasteriser knows.
    // Otherwise the bit counts must match and rows are copied raw. This check runs only when
    // something is left after clipping, so an empty copy succeeds even with mismatched formats.
    const bool convert = source->rasterFormat(&from) && rasterFormat(&to) && from != to &&
                         bytes == 2 && source->m_format.bitCount == 16;
    if (!convert && source->m_format.bitCount != m_format.bitCount) return DDERR_INVALIDPIXELFORMAT;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* in = source->m_memory.data() + static_cast<size_t>(st + y) * source->m_pitch +
                          static_cast<size_t>(sl) * bytes;
      uint8_t* out =
          m_memory.data() + static_cast<size_t>(dt + y) * m_pitch + static_cast<size_t>(dl) * bytes;
      if (!convert) {
        // memmove tolerates a source row that overlaps its destination row, as in a blit within
        // one surface.
        std::memmove(out, in, static_cast<size_t>(w) * bytes);
        continue;
      }
      for (int32_t x = 0; x < w; ++x) {
        uint16_t p;
        // memcpy reads and writes each pixel, so rows need no 2-byte alignment.
        std::memcpy(&p, in + 2 * x, 2);
        p = raster3d::pack(to, raster3d::expand(from, p, nullptr));
        std::memcpy(out + 2 * x, &p, 2);
      }
    }
  }
  // A blit to the primary surface shows in the clipper's window.
  if ((m_caps & DDSCAPS_PRIMARYSURFACE) && m_clipper != nullptr && m_clipper->window() != nullptr &&
      source->m_format.bitCount == 16) {
    // The window shows the source rectangle as given, not the clipped one, and only when it lies
    // wholly on the source surface. The last argument tells the window whether the pixels are
    // 5-6-5.
    const SurfaceRect src = s;
    if (src.left >= 0 && src.top >= 0 && src.right <= source->m_width &&
        src.bottom <= source->m_height)
      m_clipper->window()->show(
          reinterpret_cast<const uint16_t*>(source->m_memory.data() +
                                            static_cast<size_t>(src.top) * source->m_pitch) +
              src.left,
          src.right - src.left, src.bottom - src.top, source->m_pitch,
          source->m_format.redMask == 0xF800);
  }
  return DD_OK;
}

// Only a primary surface with something attached can flip, and it does so by swapping pixel
// storage with its first attached surface. Target and flags are ignored, so a chain with several
// back buffers still swaps only the front two.
HResult DirectDrawSurface4::Flip(DirectDrawSurface4*, uint32_t) {
  if ((m_caps & DDSCAPS_PRIMARYSURFACE) == 0 || m_attached.empty()) return DDERR_NOTFLIPPABLE;
  if (m_lost) return DDERR_SURFACELOST;
  std::swap(m_memory, m_attached.front()->m_memory);
  return DD_OK;
}

// Returns the first attached surface whose caps include every requested bit, with an extra
// reference the caller must Release. Caps 0 matches the first attached surface.
HResult DirectDrawSurface4::GetAttachedSurface(uint32_t caps, DirectDrawSurface4** out) {
  *out = nullptr;
  for (DirectDrawSurface4* attached : m_attached) {
    if ((attached->m_caps & caps) == caps) {
      attached->AddRef();
      *out = attached;
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

HResult DirectDrawSurface4::AddAttachedSurface(DirectDrawSurface4* surface) {
  if (surface == nullptr || surface == this) return DDERR_INVALIDPARAMS;
  // The reference taken here is released by the destructor, and a surface added twice is held
  // twice.
  surface->AddRef();
  m_attached.push_back(surface);
  return DD_OK;
}

HResult DirectDrawSurface4::SetPalette(DirectDrawPalette* palette) {
  // AddRef comes before Release, so setting the palette that is already attached cannot free it in
  // between.
  if (palette != nullptr) palette->AddRef();
  if (m_palette != nullptr) m_palette->Release();
  m_palette = palette;
  return DD_OK;
}

HResult DirectDrawSurface4::SetClipper(DirectDrawClipper* clipper) {
  // Uses the same order as SetPalette; a null clipper detaches the current one.
  if (clipper != nullptr) clipper->AddRef();
  if (m_clipper != nullptr) m_clipper->Release();
  m_clipper = clipper;
  return DD_OK;
}

// Only source colour keys are accepted. A null key clears hasColorKey but leaves the old stored
// key value.
HResult DirectDrawSurface4::SetColorKey(uint32_t flags, const ColorKey* key) {
  if ((flags & DDCKEY_SRCBLT) == 0) return DDERR_INVALIDPARAMS;
  m_hasColorKey = key != nullptr;
  if (key != nullptr) m_colorKey = *key;
  return DD_OK;
}

HResult DirectDrawSurface4::GetPixelFormat(PixelFormat* out) const {
  *out = m_format;
  return DD_OK;
}

// surface stays null here; only Lock hands out a pixel pointer.
HResult DirectDrawSurface4::GetSurfaceDesc(SurfaceDesc4* out) const {
  *out = SurfaceDesc4{};
  out->flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  out->width = m_width;
  out->height = m_height;
  out->pitch = m_pitch;
  out->caps = m_caps;
  out->caps2 = m_caps2;
  out->pixelFormat = m_format;
  return DD_OK;
}

HResult DirectDrawSurface4::IsLost() const {
  return m_lost ? DDERR_SURFACELOST : DD_OK;
}

// Clears the lost flag on this surface and its directly attached surfaces only. A flip chain's
// second back buffer, attached to the first, stays lost. Pixels are not touched.
HResult DirectDrawSurface4::Restore() {
  if (m_owner->fails(kFailRestore)) return DDERR_WRONGMODE;
  m_lost = false;
  for (DirectDrawSurface4* attached : m_attached) attached->m_lost = false;
  return DD_OK;
}

}  // namespace dx6
