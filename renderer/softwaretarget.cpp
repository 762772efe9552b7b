// Opening, re-opening, presenting and tearing down the software devices' targets.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dx6/display.h"
#include "platform/os/messagebox.h"
#include "renderer/renderlock.h"
#include "renderer/softwaredevice.h"
#include "renderer/zephlibrary.h"
#include "support/heap.h"

int ZephSoftwareDevice::OpenEx(ZephInstance instance, ZephWindow window, const char*, int width,
                               int height, int bitsPerPixel, int depthBuffer, int fullScreen) {
  // The lock is held for the whole open, including the allocation and the cursor rebuild.
  ZephRenderLock lock(ZEPH_LOCK_CALLER);
  // openTarget reads the size, depth, window and mode from members only, so they must be stored
  // before it runs.
  storeOpenState(instance, window, width, height, bitsPerPixel, depthBuffer, fullScreen);
  return openTarget();
}

int ZephSoftwareDevice::Open(ZephInstance instance, ZephWindow window, const char* driverName,
                             int width, int height, int bitsPerPixel, int fullScreen) {
  const int result =
      OpenEx(instance, window, driverName, width, height, bitsPerPixel, 0, fullScreen);
  // Open is OpenEx with no depth buffer, and it resets m_openedEx to 0 afterwards, whatever OpenEx
  // left there.
  m_openedEx = 0;
  return result;
}

int ZephSoftwareDevice::SetFullScreen(int mode) {
  // Mode 1 asks for full screen, 2 for windowed and 0 toggles. A request for the current state
  // returns 1 without re-opening.
  if ((mode == 1 && m_fullScreen) || (mode == 2 && !m_fullScreen)) return 1;
  if (mode < 0 || mode > 2) return 0;
  ZephRenderLock lock(ZEPH_LOCK_CALLER);
  // Everything is released before the re-open, which rebuilds from the stored members with the
  // full-screen flag flipped.
  tearDown();
  return Open(m_instance, m_window, nullptr, m_width, m_height, m_bitsPerPixel,
              m_fullScreen ? 0 : 1);
}

int ZephSoftwareDevice::SetDisplayMode(int width, int height, int bitsPerPixel) {
  // Asking for the current mode returns 1 without tearing anything down; otherwise the full-screen
  // setting is kept.
  if (width == m_width && height == m_height && bitsPerPixel == m_bitsPerPixel) return 1;
  ZephRenderLock lock(ZEPH_LOCK_CALLER);
  tearDown();
  return Open(m_instance, m_window, nullptr, width, height, bitsPerPixel, m_fullScreen);
}

int ZephSoftwareDevice::openTarget() {
  // A zero or negative size is refused before anything is created.
  if (m_width <= 0 || m_height <= 0) return 0;
  const int result = m_fullScreen ? openFullScreen() : openWindowed();
  if (!result) {
    // Nothing half-made may stay behind: a draw buffer sized for another
    // depth would be overrun by the next sprite.
    tearDown();
    return 0;
  }
  // tearDown freed the cursor buffers, so they are rebuilt here, but only when a cursor texture is
  // set.
  if (m_cursorTexture != nullptr && allocateCursorBuffers()) buildCursorImage();
  return 1;
}

int ZephSoftwareDevice::openWindowed() {
  // The rasterisers step rows by width x 2 bytes over a 555 buffer, so anything
  // but an even width at 16 bits would overrun it.
  if (m_window == nullptr || m_bitsPerPixel != 16 || (m_width & 1) != 0) return 0;
  // A windowed buffer always uses 2 bytes per pixel.
  const size_t bytes = static_cast<size_t>(m_width) * m_height * 2;
  // The 8 spare bytes allow the start to be rounded up to an 8-byte boundary. m_drawAllocation
  // keeps the original pointer for Vendrak_Free.
  m_drawAllocation = Vendrak_MallocTagged("Software Drawing Buffer", bytes + 8);
  if (m_drawAllocation == nullptr) return 0;
  // Aligned like the full-screen buffer so the wide copy loops can rely on it.
  const uintptr_t address = (reinterpret_cast<uintptr_t>(m_drawAllocation) + 7) & ~uintptr_t(7);
  m_drawBuffer = reinterpret_cast<uint16_t*>(address);
  std::memset(m_drawBuffer, 0, bytes);
  return 1;
}

// Only the first %s is replaced, with the DirectDraw error text, and no other formatting is
// applied. It returns 0 so that callers can return its result directly.
int ZephSoftwareDevice::fullScreenFailure(const char* format, uint32_t result) {
  std::string text = format;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, ZephErrorText(result));
  os::messageBox(text, "Error", os::kButtonsOk);
  return 0;
}

int ZephSoftwareDevice::openFullScreen() {
  using namespace dx6;
  // Failing here returns 0 with no message. openTarget's tearDown then releases whatever was
  // already created.
  if (DirectDrawCreate(nullptr, &m_directDraw) != DD_OK) return 0;
  if (m_directDraw->QueryDirectDraw2(&m_directDraw2) != DD_OK) {
    os::messageBox("This Application requires DirectX 2.0 or later", "Error", os::kButtonsOk);
    return 0;
  }
  HResult hr = m_directDraw2->SetCooperativeLevel(
      m_window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE);
  if (hr != DD_OK)
    return fullScreenFailure("Could not gain exclusive access to the video device (%s)", hr);
  hr = m_directDraw2->SetDisplayMode(m_width, m_height, m_bitsPerPixel, 0, 0);
  if (hr != DD_OK) return fullScreenFailure("Could not set the requested resolution (%s)", hr);

  SurfaceDesc chain;
  // It first tries a flipping primary with one back buffer in video memory. If that fails, it
  // falls back to a lone primary.
  chain.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
  chain.backBufferCount = 1;
  hr = m_directDraw2->CreateSurface(chain, &m_primary);
  if (hr != DD_OK) {
    SurfaceDesc plain;
    plain.caps = DDSCAPS_PRIMARYSURFACE;
    // No back buffer is fetched on this path, so presentFullScreen locks the primary directly and
    // skips the flip.
    hr = m_directDraw2->CreateSurface(plain, &m_primary);
    if (hr != DD_OK) return fullScreenFailure("Could not create a rendering surface (%s)", hr);
  } else {
    hr = m_primary->GetAttachedSurface(DDSCAPS_BACKBUFFER, &m_backBuffer);
    if (hr != DD_OK) return fullScreenFailure("Could not gain access to the back buffer (%s)", hr);
  }

  // The size follows the mode's depth, e.g. 640 x 480 at 16 bits gives 614400 bytes.
  const size_t bytes = static_cast<size_t>(m_width) * m_height * m_bitsPerPixel / 8;
  m_drawAllocation = Vendrak_MallocTagged("Software Drawing Buffer", bytes + 8);
  if (m_drawAllocation == nullptr) return 0;
  const uintptr_t address = (reinterpret_cast<uintptr_t>(m_drawAllocation) + 7) & ~uintptr_t(7);
  m_drawBuffer = reinterpret_cast<uint16_t*>(address);

  PixelFormat format;
  hr = m_primary->GetPixelFormat(&format);
  if (hr != DD_OK) return fullScreenFailure("Could not query the surface pixel format (%s)", hr);
  // The masks decide which copy routine EndFrame uses. Any layout other than 565 or 555 refuses
  // the open.
  if (format.redMask == 0xF800 && format.greenMask == 0x7E0 && format.blueMask == 0x1F) {
    m_rgb565 = 1;
  } else if (format.redMask == 0x7C00 && format.greenMask == 0x3E0 && format.blueMask == 0x1F) {
    m_rgb565 = 0;
  } else {
    os::messageBox("Unknown pixel format!", "Error", os::kButtonsOk);
    return 0;
  }
  std::memset(m_drawBuffer, 0, bytes);
  return 1;
}

void ZephSoftwareDevice::tearDown() {
  Vendrak_Free(m_drawAllocation);
  m_drawAllocation = nullptr;
  m_drawBuffer = nullptr;
  if (m_backBuffer != nullptr) m_backBuffer->Release();
  if (m_primary != nullptr) m_primary->Release();
  if (m_directDraw2 != nullptr) {
    // The cooperative level is set back to normal before the interface is released.
    m_directDraw2->SetCooperativeLevel(m_window, dx6::DDSCL_NORMAL | dx6::DDSCL_NOWINDOWCHANGES);
    m_directDraw2->Release();
  }
  if (m_directDraw != nullptr) m_directDraw->Release();
  // The pointers are cleared after release so that a second tearDown releases nothing twice.
  m_backBuffer = nullptr;
  m_primary = nullptr;
  m_directDraw2 = nullptr;
  m_directDraw = nullptr;
  freeCursorBuffers();

  // A re-open starts opaque with the colour key off; the viewport and the
  // current cursor survive.
  m_rgb565 = 0;
  m_translucent = 0;
  m_vertexAlpha = 0;
  m_colorKeyOn = 0;
  m_colorKey8 = 0;
  m_colorKey16 = 0;
  m_pending = CursorPending{};
  m_sceneState = 2;
}

int ZephSoftwareDevice::EndFrame() {
  ZephRenderLock lock(ZEPH_LOCK_CALLER);
  // With no target open there is nothing to present, and EndFrame returns 0.
  if (m_drawBuffer == nullptr) return 0;
  // The cursor is drawn into the draw buffer itself, so it appears in the copy that follows.
  if (m_cursorShown) drawCursorIntoFrame();
  if (m_fullScreen)
    presentFullScreen();
  else
    m_window->present(m_drawBuffer, m_width, m_height, m_width * 2, PresentLayout::Rgb555);
  return 1;
}

void ZephSoftwareDevice::presentFullScreen() {
  using namespace dx6;
  // The frame is skipped only when a lost surface cannot be restored because the mode changed. Any
  // other result goes on to the lock.
  if (m_primary->IsLost() == DDERR_SURFACELOST && m_primary->Restore() == DDERR_WRONGMODE)
    return;  // the display mode changed under us: drop the frame, later ones retry
  DirectDrawSurface* target = m_backBuffer != nullptr ? m_backBuffer : m_primary;
  SurfaceDesc desc;
  // If the lock fails, this frame is skipped without a flip.
  if (target->Lock(&desc, DDLOCK_WAIT | DDLOCK_WRITEONLY) != DD_OK) return;
  if (m_rgb565)
    CopyToSurface565(desc);
  else
    CopyToSurface555(desc);
  target->Unlock();
  // Only a flipping chain flips; with a lone primary the copy is already visible.
  if (m_backBuffer != nullptr) m_primary->Flip(DDFLIP_WAIT);
}

int ZephSoftwareDevice::GetDisplayModes(ZephDisplayMode* modes) {
  if (m_fullScreen) return fullScreenModes(modes);
  const dx6::DisplayPoint screen = dx6::Display::instance()->desktopSize();
  // Windowed modes are listed from the desktop area, multiplied in 64 bits.
  return ZephWindowedModes(static_cast<int64_t>(screen.x) * screen.y, modes);
}

namespace {

struct ModeCollector {
  ZephDisplayMode* modes;
  int count;
  // The budget is in bytes of video memory that a mode may use.
  uint64_t budget;
};

bool collectMode(const dx6::SurfaceDesc& mode, void* context) {
  auto* collector = static_cast<ModeCollector*>(context);
  // A mode is kept only if it is RGB at 16 bits, reports one back buffer, and its two 16-bit
  // surfaces (width x height x 4 bytes) fit under the budget.
  const bool rgb16 = (mode.pixelFormat.flags & dx6::DDPF_RGB) && mode.pixelFormat.bitCount == 16;
  if (rgb16 && mode.backBufferCount == 1 &&
      static_cast<uint64_t>(mode.width) * mode.height * 4 < collector->budget)
    collector->modes[collector->count++] = ZephDisplayMode{mode.width, mode.height, 16};
  // Returns false once count reaches ZEPH_MAX_DISPLAY_MODES.
  return collector->count < ZEPH_MAX_DISPLAY_MODES;
}

}  // namespace

int ZephSoftwareDevice::fullScreenModes(ZephDisplayMode* modes) {
  if (m_directDraw2 == nullptr) return 0;
  uint32_t total = 0;
  uint32_t free = 0;
  m_directDraw2->GetAvailableVidMem(dx6::DDSCAPS_PRIMARYSURFACE, &total, &free);
  // The current mode's own primary, width x height x 2 bytes, is added to the free memory.
  // Example: 1048576 free at 640 x 480 gives a budget of 1662976, which keeps 640 x 480 (1228800)
  // but drops 800 x 600 (1920000).
  ModeCollector collector{modes, 0, free + static_cast<uint64_t>(m_width) * m_height * 2};
  // Without a DirectDraw2 interface (windowed or not opened), or if enumeration fails, the result
  // is 0 modes.
  if (m_directDraw2->EnumDisplayModes(0, collectMode, &collector) != dx6::DD_OK) return 0;
  return collector.count;
}
