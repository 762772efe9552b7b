// The renderer-drawn cursor of the software devices. In a window it is drawn into
// every frame; full screen, a thread moves it on the visible surface every 33 ms
// so it keeps up while frames are slow. Everything the thread reads or writes is
// touched by the device only under the render lock.

#include <algorithm>
#include <cstring>

#include "platform/dx6/display.h"
#include "platform/os/clock.h"
#include "renderer/renderlock.h"
#include "renderer/softwaredevice.h"
#include "renderer/softwaretexture.h"

// A locked surface (or the draw buffer) seen as rows of 16-bit pixels.
struct ZephSoftwareDevice::ScreenView {
  uint8_t* bytes;
  int32_t pitch;  // bytes
  int32_t width;
  int32_t height;

  uint16_t* row(int32_t y) const {
    return reinterpret_cast<uint16_t*>(bytes + static_cast<intptr_t>(y) * pitch);
  }
};

namespace {

// A cursor texture is usable only with 16-bit pixels.
const ZephSoftwareTexture* cursorTexels(ZephTexture texture) {
  const auto* t = static_cast<const ZephSoftwareTexture*>(texture);
  return t != nullptr && t->pixels != nullptr ? t : nullptr;
}

// Doubling moves red and green of a 555 pixel up one bit and blue to bits 1 to 5; subtracting blue
// once puts it back in bits 0 to 4, leaving a six-bit green with a zero low bit. 0x7FFF gives
// 0xFFFE minus 0x1F, so 0xFFDF. A set top bit goes past 16 bits and the cast drops it.
uint16_t to565(uint16_t p) {
  return static_cast<uint16_t>((p * 2) - (p & 0x1F));
}

}  // namespace

void ZephSoftwareDevice::ShowCursor() {
  ZephRenderLock lock(ZEPH_LOCK_CALLER);
  // Full screen only, since in a window the cursor is drawn into each frame. The background goes
  // into A before the image is drawn over it, so HideCursor and updateCursor can restore it.
  if (!m_cursorShown && m_fullScreen && m_primary != nullptr && !m_cursorImage.empty()) {
    dx6::SurfaceDesc desc;
    if (m_primary->Lock(&desc, dx6::DDLOCK_WAIT) == dx6::DD_OK) {
      const ScreenView screen{static_cast<uint8_t*>(desc.surface), desc.pitch, m_width, m_height};
      const int32_t x = m_lastCursorX - m_cursorHotX;
      const int32_t y = m_lastCursorY - m_cursorHotY;
      saveUnder(screen, x, y, m_cursorA.data());
      m_backgroundSaved = 1;
      writeAt(screen, x, y, m_cursorImage.data(), true);
      m_primary->Unlock();
    }
  }
  // Set even when nothing was drawn, windowed or after a failed surface lock; updateCursor still
  // waits for a saved background.
  m_cursorShown = 1;
}

void ZephSoftwareDevice::HideCursor() {
  ZephRenderLock lock(ZEPH_LOCK_CALLER);
  // Requires a saved background: restoring A without one would paint whatever the buffers last
  // held.
  if (m_cursorShown && m_fullScreen && m_primary != nullptr && m_backgroundSaved) {
    dx6::SurfaceDesc desc;
    if (m_primary->Lock(&desc, dx6::DDLOCK_WAIT) == dx6::DD_OK) {
      const ScreenView screen{static_cast<uint8_t*>(desc.surface), desc.pitch, m_width, m_height};
      writeAt(screen, m_lastCursorX - m_cursorHotX, m_lastCursorY - m_cursorHotY, m_cursorA.data(),
              false);
      m_primary->Unlock();
    }
  }
  m_cursorShown = 0;
}

void ZephSoftwareDevice::SetCursor(ZephTexture texture, int width, int height, int hotX, int hotY,
                                   float uExtent, float vExtent) {
  // Taken over at the next frame, under the render lock.
  m_pending = CursorPending{texture, width, height, hotX, hotY, uExtent, vExtent};
}

bool ZephSoftwareDevice::allocateCursorBuffers() {
  // Each side must be 1 to 4096. Any other size empties the buffers, and ShowCursor, updateCursor
  // and drawCursorIntoFrame all stop at an empty image.
  if (m_cursorWidth <= 0 || m_cursorHeight <= 0 || m_cursorWidth > 4096 || m_cursorHeight > 4096) {
    freeCursorBuffers();
    return false;
  }
  const size_t count = static_cast<size_t>(m_cursorWidth) * m_cursorHeight;
  for (auto* buffer : {&m_cursorImage, &m_cursorA, &m_cursorB, &m_cursorC})
    buffer->assign(count, 0);
  // The zeroed A is no real background, so nothing may be restored from it until one is saved.
  m_backgroundSaved = 0;
  return true;
}

void ZephSoftwareDevice::freeCursorBuffers() {
  for (auto* buffer : {&m_cursorImage, &m_cursorA, &m_cursorB, &m_cursorC})
    std::vector<uint16_t>().swap(*buffer);
  m_backgroundSaved = 0;
}

void ZephSoftwareDevice::buildCursorImage() {
  const ZephSoftwareTexture* texture = cursorTexels(m_cursorTexture);
  if (m_cursorImage.empty()) return;
  for (int32_t y = 0; y < m_cursorHeight; ++y) {
    for (int32_t x = 0; x < m_cursorWidth; ++x) {
      uint16_t value = 0;
      if (texture != nullptr && x < texture->width && y < texture->height) {
        const uint16_t p = texture->pixels[static_cast<size_t>(y) * texture->width + x];
        // Only texels with the top bit set are opaque. Zero means transparent in the image, so an
        // opaque pure black texel becomes 1. Other opaque texels are converted to 565 when the
        // display uses it. Cells outside the texture stay 0.
        if (p & 0x8000) value = (p & 0x7FFF) == 0 ? 1 : (m_rgb565 ? to565(p) : p);
      }
      m_cursorImage[static_cast<size_t>(y) * m_cursorWidth + x] = value;
    }
  }
}

void ZephSoftwareDevice::takeOverPendingCursor() {
  // A request is not cleared once taken over. It counts as done when its texture matches
  // m_cursorTexture, so a request that repeats the current texture is never taken over.
  if (m_pending.texture == nullptr || m_pending.texture == m_cursorTexture) return;
  if (cursorTexels(m_pending.texture) == nullptr) {
    m_pending = CursorPending{};  // no 16-bit pixels to draw from
    return;
  }
  // Measured before the base-class SetCursor call, against the size in use until then. An empty
  // image also counts, so a first cursor gets its buffers.
  const bool resized = m_pending.width != m_cursorWidth || m_pending.height != m_cursorHeight ||
                       m_cursorImage.empty();
  IZephDevice::SetCursor(m_pending.texture, m_pending.width, m_pending.height, m_pending.hotX,
                         m_pending.hotY, m_pending.uExtent, m_pending.vExtent);
  if (resized && !allocateCursorBuffers()) return;
  buildCursorImage();
}

PresentPoint ZephSoftwareDevice::mouseInWindow() const {
  if (m_fullScreen) {
    const dx6::DisplayPoint p = dx6::Display::instance()->mousePosition();
    return PresentPoint{p.x, p.y};
  }
  return m_window->mousePosition();
}

// Cells that fall off the screen are skipped and leave that buffer cell as it was. The buffer
// holds m_cursorWidth cells per row.
void ZephSoftwareDevice::saveUnder(const ScreenView& screen, int32_t x, int32_t y,
                                   uint16_t* buffer) const {
  for (int32_t j = 0; j < m_cursorHeight; ++j) {
    if (y + j < 0 || y + j >= screen.height) continue;
    const uint16_t* row = screen.row(y + j);
    for (int32_t i = 0; i < m_cursorWidth; ++i) {
      if (x + i >= 0 && x + i < screen.width)
        buffer[static_cast<size_t>(j) * m_cursorWidth + i] = row[x + i];
    }
  }
}

// The reverse of saveUnder, with the same clipping. With skipZero set, zero (transparent) cells
// leave the screen as it is.
void ZephSoftwareDevice::writeAt(const ScreenView& screen, int32_t x, int32_t y,
                                 const uint16_t* buffer, bool skipZero) const {
  for (int32_t j = 0; j < m_cursorHeight; ++j) {
    if (y + j < 0 || y + j >= screen.height) continue;
    uint16_t* row = screen.row(y + j);
    for (int32_t i = 0; i < m_cursorWidth; ++i) {
      const uint16_t p = buffer[static_cast<size_t>(j) * m_cursorWidth + i];
      if (x + i >= 0 && x + i < screen.width && (!skipZero || p != 0)) row[x + i] = p;
    }
  }
}

// Called by EndFrame under the render lock.
void ZephSoftwareDevice::drawCursorIntoFrame() {
  takeOverPendingCursor();
  const ZephSoftwareTexture* texture = cursorTexels(m_cursorTexture);
  if (texture == nullptr || m_cursorImage.empty()) return;
  const PresentPoint mouse = mouseInWindow();
  m_lastCursorX = mouse.x;
  m_lastCursorY = mouse.y;
  const int32_t x = mouse.x - m_cursorHotX;
  const int32_t y = mouse.y - m_cursorHotY;
  const ScreenView frame{reinterpret_cast<uint8_t*>(m_drawBuffer), m_width * 2, m_width, m_height};

  saveUnder(frame, x, y, m_cursorA.data());
  // A comes from the 555 draw buffer, but HideCursor and updateCursor write it straight onto the
  // primary surface, so it is kept in the display's format.
  if (m_rgb565) {
    for (uint16_t& p : m_cursorA) p = to565(p);
  }
  m_backgroundSaved = 1;

  // Only the part given by the extents is drawn, clipped to the texture: a 32-wide cursor with
  // uExtent 0.5 draws 16 columns. Opaque texels are copied raw, not taken from m_cursorImage.
  const int32_t w = std::min(static_cast<int32_t>(m_cursorWidth * m_cursorUExtent), texture->width);
  const int32_t h =
      std::min(static_cast<int32_t>(m_cursorHeight * m_cursorVExtent), texture->height);
  for (int32_t j = 0; j < h; ++j) {
    if (y + j < 0 || y + j >= m_height) continue;
    const uint16_t* src = texture->pixels + static_cast<size_t>(j) * texture->width;
    uint16_t* dest = frame.row(y + j);
    for (int32_t i = 0; i < w; ++i) {
      if (x + i >= 0 && x + i < m_width && (src[i] & 0x8000)) dest[x + i] = src[i];
    }
  }
}

void ZephSoftwareDevice::cursorThreadMain() {
  while (!m_stopCursorThread.load()) {
    const uint32_t started = os::tickCountMs();
    updateCursor();
    // Unsigned subtraction survives the tick counter wrapping. Started at 1000 and back at 1010,
    // the thread sleeps 23 ms. A step longer than 33 ms gives a negative value and a 1 ms sleep.
    const int32_t left = static_cast<int32_t>(started + 33 - os::tickCountMs());
    os::sleepMs(static_cast<uint32_t>(std::max(left, 1)));
  }
  m_stopCursorThread.store(0);
}

// One step of the full-screen cursor: the old place is restored and the cursor
// drawn at the new one in a single pass, so it never flickers or leaves a trail.
void ZephSoftwareDevice::updateCursor() {
  ZephRenderLock lock(ZEPH_LOCK_CURSOR_THREAD);
  if (!m_cursorShown || !m_fullScreen || m_primary == nullptr || !m_backgroundSaved ||
      m_cursorImage.empty())
    return;
  dx6::SurfaceDesc desc;
  if (m_primary->Lock(&desc, dx6::DDLOCK_WAIT) != dx6::DD_OK) return;
  const ScreenView screen{static_cast<uint8_t*>(desc.surface), desc.pitch,
                          std::min(m_width, desc.width), std::min(m_height, desc.height)};
  const PresentPoint mouse = mouseInWindow();
  const int32_t ox = m_lastCursorX - m_cursorHotX;
  const int32_t oy = m_lastCursorY - m_cursorHotY;
  const int32_t nx = mouse.x - m_cursorHotX;
  const int32_t ny = mouse.y - m_cursorHotY;
  const int32_t w = m_cursorWidth;
  const int32_t h = m_cursorHeight;

  // B gets the screen under the new place. A holds the background under the old place, which the
  // screen still shows with the cursor on it.
  saveUnder(screen, nx, ny, m_cursorB.data());
  // Where the rectangles overlap the screen still shows the old cursor: the true
  // background there is in A.
  auto forOverlap = [&](auto&& copy) {
    for (int32_t j = 0; j < h; ++j) {
      for (int32_t i = 0; i < w; ++i) {
        // Pairs new cell (i, j) with the old cell at the same screen position: after a move 3
        // pixels right, new cell 0 is old cell 3.
        const int32_t oi = i + nx - ox;
        const int32_t oj = j + ny - oy;
        if (oi >= 0 && oi < w && oj >= 0 && oj < h)
          copy(static_cast<size_t>(j) * w + i, static_cast<size_t>(oj) * w + oi);
      }
    }
  };
  forOverlap([&](size_t n, size_t o) { m_cursorB[n] = m_cursorA[o]; });
  // C is how the new place must look: the new background with every nonzero image cell on top.
  m_cursorC = m_cursorB;
  for (size_t k = 0; k < m_cursorC.size(); ++k) {
    if (m_cursorImage[k] != 0) m_cursorC[k] = m_cursorImage[k];
  }
  // A's overlap takes C's cells, so restoring the old place does not briefly wipe the part of the
  // new cursor that lies inside it. The swap below discards A's old contents in any case.
  forOverlap([&](size_t n, size_t o) { m_cursorA[o] = m_cursorC[n]; });
  writeAt(screen, ox, oy, m_cursorA.data(), false);
  writeAt(screen, nx, ny, m_cursorC.data(), false);
  // The new background becomes the saved one for the next step and for HideCursor.
  m_cursorA.swap(m_cursorB);
  m_lastCursorX = mouse.x;
  m_lastCursorY = mouse.y;
  m_primary->Unlock();
}
