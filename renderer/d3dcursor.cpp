// The Direct3D device's system cursor: the cursor texture turned into a 32 x 32
// cursor image when the caller asks for the system cursor instead of a drawn one.

#include <algorithm>
#include <vector>

#include "renderer/d3ddevice.h"

// Builds the 32 x 32 system cursor from the cursor texture and shows or hides it as the cursor
// state changes. buildSystemCursor expands every texel of the cursor texture. ZephD3DCursorMask
// then clears the mask bit and copies the colour of each texel inside the clamped area that is not
// magenta. SetHardwareCursor, ShowCursor and HideCursor move m_systemCursorShown so that it
// follows whether the cursor is shown with the hardware cursor on. SetHardwareCursor and SetCursor
// rebuild the image when the mode or texture changes.
ZephSystemCursor ZephD3DCursorMask(const uint32_t* texels, int32_t pitch, int32_t width,
                                   int32_t height, int32_t hotX, int32_t hotY) {
  ZephSystemCursor cursor{};
  // Every mask bit starts set and colors starts zeroed, so each pixel outside width x height keeps
  // the see-through state.
  std::fill(std::begin(cursor.andMask), std::end(cursor.andMask), 0xFF);
  cursor.hotX = hotX;
  cursor.hotY = hotY;
  // Sizes are clamped to 0..32, so the loops never write past the arrays, and a negative size
  // draws nothing.
  width = std::clamp(width, 0, 32);
  height = std::clamp(height, 0, 32);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t color = texels[static_cast<size_t>(y) * pitch + x] & 0xFFFFFF;
      if (color == 0xFF00FF) continue;  // magenta: black and see-through
      // There are four mask bytes per row, with the leftmost pixel in bit 7; for example, x = 10,
      // y = 2 clears bit 0x20 of byte 9.
      cursor.andMask[y * 4 + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
      cursor.colors[y * 32 + x] = color;
    }
  }
  return cursor;
}

void ZephD3DDevice::buildSystemCursor() {
  auto* texture = static_cast<ZephD3DTexture*>(m_cursorTexture);
  // With no texture or surface, the previous image stays in m_systemCursor.
  if (texture == nullptr || texture->surface == nullptr) return;
  const raster3d::Texture view = texture->surface->rasterTexture();
  if (view.pixels == nullptr) return;
  // The texels as the screen shows them.
  std::vector<uint32_t> texels(static_cast<size_t>(view.width) * view.height);
  for (int32_t y = 0; y < view.height; ++y)
    for (int32_t x = 0; x < view.width; ++x) {
      const uint8_t* p = view.pixels + static_cast<size_t>(y) * view.pitch +
                         static_cast<size_t>(x) * raster3d::bytesPerPixel(view.format);
      // One-byte texels are read as one value, and wider ones as two little-endian bytes; expand
      // turns either into a colour using the palette.
      const uint32_t raw = raster3d::bytesPerPixel(view.format) == 1 ? p[0] : (p[0] | (p[1] << 8));
      texels[static_cast<size_t>(y) * view.width + x] =
          raster3d::expand(view.format, raw, view.palette);
    }
  // The copy is packed, so view.width serves as its pitch; the cursor size is cut to the texture's
  // size.
  m_systemCursor = std::make_unique<ZephSystemCursor>(
      ZephD3DCursorMask(texels.data(), view.width, std::min(m_cursorWidth, view.width),
                        std::min(m_cursorHeight, view.height), m_cursorHotX, m_cursorHotY));
  // Without a window, the image is still built and kept.
  if (m_window != nullptr)
    m_window->setSystemCursorImage(m_systemCursor->andMask, m_systemCursor->colors,
                                   m_systemCursor->hotX, m_systemCursor->hotY);
}

void ZephD3DDevice::showSystemCursor(bool show) {
  m_systemCursorShown = show ? 1 : 0;
  if (m_window != nullptr) m_window->showSystemCursor(show);
}

void ZephD3DDevice::SetHardwareCursor(int flag) {
  const uint8_t on = flag != 0 ? 1 : 0;
  // Repeating the current setting does nothing.
  if (on == m_hardwareCursor) return;
  m_hardwareCursor = on;
  if (on && m_cursorShown) {
    buildSystemCursor();
    ShowCursor();
  } else if (!on && m_systemCursorShown) {
    showSystemCursor(false);
  }
}

void ZephD3DDevice::ShowCursor() {
  m_cursorShown = 1;
  if (m_hardwareCursor && !m_systemCursorShown) showSystemCursor(true);
}

void ZephD3DDevice::HideCursor() {
  m_cursorShown = 0;
  if (m_hardwareCursor && m_systemCursorShown) showSystemCursor(false);
}

void ZephD3DDevice::SetCursor(ZephTexture texture, int width, int height, int hotX, int hotY,
                              float uExtent, float vExtent) {
  // Setting the same texture again skips both the base bookkeeping and the rebuild, even when the
  // size or hot spot differ.
  if (texture == m_cursorTexture) return;
  IZephDevice::SetCursor(texture, width, height, hotX, hotY, uExtent, vExtent);
  if (m_hardwareCursor) buildSystemCursor();
}
