/*
 * Default bodies for the device base class's non-pure methods. Cursor settings and the open
 * parameters are only stored in the protected fields. Texture eviction does nothing, and no
 * directly writable draw buffer is offered.
 */
#include "renderer/zephdevice.h"

void IZephDevice::ShowCursor() {
  m_cursorShown = 1;
}

void IZephDevice::HideCursor() {
  m_cursorShown = 0;
}

void IZephDevice::SetCursor(ZephTexture texture, int width, int height, int hotX, int hotY,
                            float uExtent, float vExtent) {
  m_cursorTexture = texture;
  m_cursorWidth = width;
  m_cursorHeight = height;
  m_cursorHotX = hotX;
  m_cursorHotY = hotY;
  m_cursorUExtent = uExtent;
  m_cursorVExtent = vExtent;
}

void IZephDevice::SetHardwareCursor(int flag) {
  // Any nonzero flag is stored as 1.
  m_hardwareCursor = flag ? 1 : 0;
}

void IZephDevice::EvictTextures() {}

uint16_t* IZephDevice::GetDrawBuffer(int* /*pitch*/) {
  // Null means there is no draw buffer; pitch is left untouched.
  return nullptr;
}

void IZephDevice::storeOpenState(ZephInstance instance, ZephWindow window, int width, int height,
                                 int bitsPerPixel, int depthBuffer, int fullScreen) {
  m_instance = instance;
  m_window = window;
  m_width = width;
  m_height = height;
  m_bitsPerPixel = bitsPerPixel;
  m_depthBuffer = depthBuffer;
  // Any nonzero fullScreen is stored as 1, so isFullScreen and the field agree.
  m_fullScreen = fullScreen ? 1 : 0;
  m_openedEx = 1;
}
