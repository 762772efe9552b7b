/*
 * Implements DirectDraw objects and surfaces over one shared Display. The expected order is
 * SetCooperativeLevel with exclusive full screen, then SetDisplayMode with a listed mode, then
 * CreateSurface for the primary, optionally with one back buffer. Display's m_mutex guards its
 * configuration, mode and exclusive flag, and m_surfaceMutex guards the front and back memory and
 * the lost flag. Where both are taken, m_mutex comes first. Lock keeps m_surfaceMutex held until
 * Unlock, so flips, restores and other locks wait.
 */
#include "platform/dx6/directdraw.h"

#include "platform/dx6/display.h"

namespace dx6 {

HResult DirectDrawCreate(const void* guid, DirectDraw** out) {
  *out = nullptr;
  std::shared_ptr<Display> display = Display::instance();
  // Only the default device, a null GUID, is supported.
  if (guid != nullptr || display->config().createFails) return DDERR_NODIRECTDRAWHW;
  *out = new DirectDraw(display);
  return DD_OK;
}

HResult DirectDraw::QueryDirectDraw2(DirectDraw** out) {
  *out = nullptr;
  if (m_display->config().directDraw2Fails) return DDERR_UNSUPPORTED;
  // Returns this same object with one more reference.
  ++m_refs;
  *out = this;
  return DD_OK;
}

uint32_t DirectDraw::Release() {
  const uint32_t left = --m_refs;
  if (left == 0) {
    // The last release of an exclusive object drops the display to normal level, which clears the
    // mode and calls showWindow(false).
    if (m_exclusive) SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    delete this;
  }
  return left;
}

HResult DirectDraw::SetCooperativeLevel(void* /*window*/, uint32_t flags) {
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  if (exclusive && (flags & DDSCL_FULLSCREEN) == 0) return DDERR_INVALIDPARAMS;
  {
    std::lock_guard<std::mutex> guard(m_display->m_mutex);
    if (exclusive && m_display->m_config.exclusiveFails) return DDERR_NOEXCLUSIVEMODE;
    m_display->m_exclusive = exclusive;
    // Leaving exclusive mode resets the mode to zero width, so CreateSurface fails until a mode is
    // set again.
    if (!exclusive) m_display->m_mode = DisplayModeInfo{0, 0, 0};
  }
  m_exclusive = exclusive;
  m_display->showWindow(exclusive);
  return DD_OK;
}

HResult DirectDraw::SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel,
                                   int32_t /*refreshRate*/, uint32_t /*flags*/) {
  std::lock_guard<std::mutex> guard(m_display->m_mutex);
  if (!m_display->m_exclusive) return DDERR_NOEXCLUSIVEMODE;
  for (const DisplayModeInfo& mode : m_display->m_config.modes) {
    // Needs an exact match of size and depth; refresh rate and flags are ignored.
    if (mode.width == width && mode.height == height && mode.bitsPerPixel == bitsPerPixel) {
      m_display->m_mode = mode;
      return DD_OK;
    }
  }
  return DDERR_INVALIDMODE;
}

HResult DirectDraw::CreateSurface(const SurfaceDesc& desc, DirectDrawSurface** out) {
  *out = nullptr;
  const bool flipChain = (desc.caps & DDSCAPS_FLIP) != 0;
  {
    std::lock_guard<std::mutex> guard(m_display->m_mutex);
    const DisplayConfig& config = m_display->m_config;
    // Only a primary surface can be made, and only after a display mode is set; a flip chain needs
    // exactly one back buffer.
    if ((desc.caps & DDSCAPS_PRIMARYSURFACE) == 0 || m_display->m_mode.width == 0)
      return DDERR_INVALIDPARAMS;
    if (flipChain && (config.flipChainFails || desc.backBufferCount != 1))
      return DDERR_OUTOFVIDEOMEMORY;
    if (!flipChain && config.primaryFails) return DDERR_OUTOFVIDEOMEMORY;
  }
  std::shared_ptr<SurfaceMemory> front;
  std::shared_ptr<SurfaceMemory> back;
  {
    std::lock_guard<std::mutex> guard(m_display->m_mutex);
    front = m_display->makeSurface();
    back = flipChain ? m_display->makeSurface() : nullptr;
  }
  // A new primary replaces any previous memory and clears the lost flag.
  std::lock_guard<std::mutex> surfaces(m_display->m_surfaceMutex);
  m_display->m_lost = false;
  m_display->m_front = std::move(front);
  m_display->m_back = std::move(back);
  auto* primary = new DirectDrawSurface(m_display, true);
  if (flipChain) primary->m_backBuffer = new DirectDrawSurface(m_display, false);
  *out = primary;
  return DD_OK;
}

HResult DirectDraw::EnumDisplayModes(uint32_t /*flags*/, EnumModesCallback callback,
                                     void* context) {
  const DisplayConfig config = m_display->config();
  if (config.enumerationFails) return DDERR_GENERIC;
  for (const DisplayModeInfo& mode : config.modes) {
    SurfaceDesc desc;
    desc.width = mode.width;
    desc.height = mode.height;
    // 640 pixels at 16 bits gives a pitch of 1280 bytes.
    desc.pitch = mode.width * mode.bitsPerPixel / 8;
    desc.backBufferCount = 1;
    desc.pixelFormat.bitCount = static_cast<uint32_t>(mode.bitsPerPixel);
    desc.pixelFormat.flags = mode.bitsPerPixel == 8 ? DDPF_PALETTEINDEXED8 : DDPF_RGB;
    if (!callback(desc, context)) break;
  }
  return DD_OK;
}

HResult DirectDraw::GetAvailableVidMem(uint32_t /*caps*/, uint32_t* total, uint32_t* free) {
  std::lock_guard<std::mutex> guard(m_display->m_mutex);
  std::lock_guard<std::mutex> surfaces(m_display->m_surfaceMutex);
  uint64_t used = 0;
  // Used memory is pitch times height of each buffer: two 1280-byte by 480-row buffers use 1228800
  // bytes. Usage at or above the configured total reports zero free.
  for (const auto& surface : {m_display->m_front, m_display->m_back}) {
    if (surface) used += static_cast<uint64_t>(surface->pitch) * surface->height;
  }
  const uint64_t memory = m_display->m_config.videoMemory;
  if (total != nullptr) *total = static_cast<uint32_t>(memory);
  if (free != nullptr) *free = static_cast<uint32_t>(used >= memory ? 0 : memory - used);
  return DD_OK;
}

DirectDrawSurface::DirectDrawSurface(std::shared_ptr<Display> display, bool primary)
    : m_display(std::move(display)), m_primary(primary) {}

DirectDrawSurface::~DirectDrawSurface() {
  // A surface destroyed while still locked first releases the surface lock.
  if (m_lockedByCaller) Unlock();
}

uint32_t DirectDrawSurface::Release() {
  const uint32_t left = --m_refs;
  if (left == 0) {
    // The primary owns its back buffer object and releases it. Releasing the primary also frees
    // both buffers' memory.
    if (m_backBuffer != nullptr) m_backBuffer->Release();
    if (m_primary) {
      std::lock_guard<std::mutex> surfaces(m_display->m_surfaceMutex);
      m_display->m_front.reset();
      m_display->m_back.reset();
    }
    delete this;
  }
  return left;
}

HResult DirectDrawSurface::GetAttachedSurface(uint32_t caps, DirectDrawSurface** out) {
  *out = nullptr;
  if ((caps & DDSCAPS_BACKBUFFER) == 0 || m_backBuffer == nullptr) return DDERR_NOTFOUND;
  if (m_display->config().backBufferFails) return DDERR_NOTFOUND;
  // The caller gets its own reference on the back buffer.
  ++m_backBuffer->m_refs;
  *out = m_backBuffer;
  return DD_OK;
}

HResult DirectDrawSurface::GetPixelFormat(PixelFormat* format) {
  if (m_display->config().pixelFormatFails) return DDERR_GENERIC;
  std::lock_guard<std::mutex> guard(m_display->m_mutex);
  *format = m_display->pixelFormat();
  return DD_OK;
}

HResult DirectDrawSurface::IsLost() {
  std::lock_guard<std::mutex> surfaces(m_display->m_surfaceMutex);
  return m_display->m_lost ? DDERR_SURFACELOST : DD_OK;
}

HResult DirectDrawSurface::Restore() {
  if (m_display->config().restoreWrongMode) return DDERR_WRONGMODE;
  std::lock_guard<std::mutex> surfaces(m_display->m_surfaceMutex);
  m_display->m_lost = false;
  return DD_OK;
}

HResult DirectDrawSurface::Lock(SurfaceDesc* desc, uint32_t /*flags*/) {
  // The surface lock is held until Unlock, so the display window never shows a
  // half-written frame; every Lock of this subset waits.
  PixelFormat format;
  {
    std::lock_guard<std::mutex> guard(m_display->m_mutex);
    format = m_display->pixelFormat();
  }
  m_display->m_surfaceMutex.lock();
  // The primary reads the front buffer and the back buffer surface reads the back one.
  const std::shared_ptr<SurfaceMemory>& memory = m_primary ? m_display->m_front : m_display->m_back;
  if (m_display->m_lost || !memory) {
    // On failure the lock is released before returning; on success it stays held until Unlock.
    const HResult result = memory ? DDERR_SURFACELOST : DDERR_GENERIC;
    m_display->m_surfaceMutex.unlock();
    return result;
  }
  desc->width = memory->width;
  desc->height = memory->height;
  desc->pitch = memory->pitch;
  desc->surface = memory->bytes();
  desc->pixelFormat = format;
  m_lockedByCaller = true;
  return DD_OK;
}

HResult DirectDrawSurface::Unlock() {
  if (!m_lockedByCaller) return DDERR_NOTLOCKED;
  m_lockedByCaller = false;
  m_display->m_surfaceMutex.unlock();
  // The display is told of a new frame only after the lock is released, and only for the primary.
  if (m_primary) m_display->frameChanged();
  return DD_OK;
}

HResult DirectDrawSurface::Flip(uint32_t /*flags*/) {
  {
    std::lock_guard<std::mutex> surfaces(m_display->m_surfaceMutex);
    if (!m_primary || !m_display->m_back) return DDERR_INVALIDPARAMS;
    if (m_display->m_lost) return DDERR_SURFACELOST;
    // Flipping swaps which memory is front and back, so the back buffer surface then reads the old
    // front.
    std::swap(m_display->m_front, m_display->m_back);
  }
  m_display->m_flips.fetch_add(1);
  m_display->frameChanged();
  return DD_OK;
}

}  // namespace dx6
