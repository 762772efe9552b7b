/*
 * Implements the software device's drawing interface on a 16-bit 555 draw buffer. Sprites go
 * through ZephSetupSprite into one of the span routines copied from the default table at
 * construction. Points and lines go to the Draw* methods, and texture and palette creation goes to
 * the software texture functions. The constructor starts the cursor thread, and the destructor
 * stops and joins it before tearDown. BeginFrame only resets the viewport and the scene calls only
 * track a scene state. The draw buffer reaches a 555 or 565 surface through CopyToSurface555 or
 * CopyToSurface565, each clipped to the smaller of the two sizes.
 */
#include "renderer/softwaredevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "renderer/renderlock.h"
#include "renderer/softwaretexture.h"
#include "renderer/zephmanager.h"
#include "support/performance.h"

void ZephRegisterSoftware(ZephManager* manager) {
  if (Vendrak_HasMMX()) return;
  manager->AddEntry(1, "Software (Windowed)", "Software Rendering in a window", 0x10001);
  manager->AddEntry(1, "Software (Full-Screen)", "Software Rendering", 0x10002);
}

ZephSoftwareDevice::ZephSoftwareDevice() {
  std::copy(std::begin(ZephDefaultRasterTable().entries),
            std::end(ZephDefaultRasterTable().entries), m_raster);
  // Started in the body, after every member is initialised. Until the full-screen cursor is shown
  // with a primary surface, each updateCursor step returns at once.
  m_cursorThread = std::thread([this] { cursorThreadMain(); });
}

ZephSoftwareDevice::~ZephSoftwareDevice() {
  // Stop and join first, so no updateCursor step can still be drawing on the primary surface while
  // tearDown runs.
  m_stopCursorThread.store(1);
  if (m_cursorThread.joinable()) m_cursorThread.join();
  tearDown();
}

// Keeps the top five bits of each 8-bit channel: 0xFF8040 gives red 31, green 16 and blue 8, so
// 0x7E08.
uint16_t ZephSoftwareDevice::ColorTo555(uint32_t c) {
  return static_cast<uint16_t>((((c >> 19) & 0x1F) << 10) | (((c >> 11) & 0x1F) << 5) |
                               ((c >> 3) & 0x1F));
}

int ZephSoftwareDevice::SetResolution(int width, int height) {
  // Keeps the current bit depth.
  return SetDisplayMode(width, height, m_bitsPerPixel);
}

void ZephSoftwareDevice::SetPassThrough(int) {}

void ZephSoftwareDevice::GetStats(ZephStats*) {}

int ZephSoftwareDevice::GetCaps(int code) {
  switch (code) {
    case ZEPH_CAP_PALETTISED:
    case ZEPH_CAP_5:
    case ZEPH_CAP_6:
    case ZEPH_CAP_MIN_WIDTH:
    case ZEPH_CAP_MIN_HEIGHT: return 1;
    case ZEPH_CAP_MAX_WIDTH:
    case ZEPH_CAP_MAX_HEIGHT:
    // No upper limit on size or aspect; unknown codes report 0.
    case ZEPH_CAP_MAX_ASPECT: return 0x7FFFFFFF;
    default: return 0;
  }
}

int ZephSoftwareDevice::BeginFrame() {
  // Each frame starts with the whole target as the viewport, undoing any SetViewport from the last
  // frame.
  m_viewport = ZephRect{0, 0, m_width, m_height};
  return 1;
}

int ZephSoftwareDevice::ReadPixels(int x, int y, int width, int rows, uint16_t* buffer) {
  if (m_drawBuffer == nullptr || width <= 0 || rows <= 0) return 0;
  // Only the part of the rectangle inside the target is copied; the buffer keeps
  // the caller's row layout.
  const int left = std::max(x, 0);
  // With x -10 and width 30 on a 640-wide target, target columns 0 to 19 go into buffer columns 10
  // to 29. Buffer cells outside the target are left untouched.
  const int right = std::min(x + width, static_cast<int>(m_width));
  const int top = std::max(y, 0);
  const int bottom = std::min(y + rows, static_cast<int>(m_height));
  if (left >= right || top >= bottom) return 0;
  for (int row = top; row < bottom; ++row)
    std::memcpy(buffer + static_cast<size_t>(row - y) * width + (left - x),
                m_drawBuffer + static_cast<size_t>(row) * m_width + left,
                static_cast<size_t>(right - left) * 2);
  // Returns the rows actually copied, not the rows asked for.
  return bottom - top;
}

void ZephSoftwareDevice::SetViewport(const ZephRect* rect) {
  // Stored unclipped, and clippedViewport clamps it. rect must not be null.
  m_viewport = *rect;
}

void ZephSoftwareDevice::Clear(uint32_t color, int, int) {
  if (m_drawBuffer == nullptr) return;
  // Fills the whole buffer, ignoring the viewport and the other two arguments.
  ZephFillPixels(m_drawBuffer, static_cast<size_t>(m_width) * m_height, ColorTo555(color));
}

void ZephSoftwareDevice::BeginScene() {
  // State 0 is a 3D scene, 1 the 2D pass and 2 outside both; IsInScene is true for 0 and 1.
  m_sceneState = 0;
}

void ZephSoftwareDevice::EndScene() {
  m_sceneState = 2;
}

void ZephSoftwareDevice::Begin2D() {
  m_sceneState = 1;
}

void ZephSoftwareDevice::End2D() {
  m_sceneState = 2;
}

int ZephSoftwareDevice::IsInScene() {
  return m_sceneState != 2;
}

ZephRect ZephSoftwareDevice::clippedViewport() const {
  // Can be empty (left not below right) when the viewport lies outside the target.
  return ZephRect{std::max(m_viewport.left, 0), std::max(m_viewport.top, 0),
                  std::min(m_viewport.right, m_width), std::min(m_viewport.bottom, m_height)};
}

ZephSpriteState ZephSoftwareDevice::spriteState() const {
  ZephSpriteState state;
  state.viewport = m_viewport;
  state.targetWidth = m_width;
  state.targetHeight = m_height;
  state.dest = m_drawBuffer;
  state.translucent = m_translucent != 0;
  state.vertexAlpha = m_vertexAlpha != 0;
  state.colorKeyOn = m_colorKeyOn != 0;
  state.colorKey8 = m_colorKey8;
  state.colorKey16 = m_colorKey16;
  return state;
}

void ZephSoftwareDevice::DrawSprite(ZephTexture texture, const ZephVertex* vertices) {
  if (texture == nullptr || m_drawBuffer == nullptr) return;
  ZephSpan span;
  int index;
  // ZephSetupSprite fills the span and picks the routine's index; nothing is drawn when it returns
  // false.
  if (ZephSetupSprite(spriteState(), *static_cast<const ZephSoftwareTexture*>(texture), vertices,
                      &span, &index))
    m_raster[index](span);
}

void ZephSoftwareDevice::SetDrawMode(int mode) {
  switch (mode) {
    case ZEPH_DRAW_OPAQUE:
      m_translucent = 0;
      m_vertexAlpha = 0;
      break;
    case ZEPH_DRAW_TRANSLUCENT:
      m_translucent = 1;
      m_vertexAlpha = 0;
      break;
    case ZEPH_DRAW_VERTEX_ALPHA:
      m_translucent = 1;
      m_vertexAlpha = 1;
      break;
    // Colour keying is switched on its own and leaves the blend settings as they are.
    case ZEPH_DRAW_COLORKEY_OFF: m_colorKeyOn = 0; break;
    case ZEPH_DRAW_COLORKEY_ON: m_colorKeyOn = 1; break;
    default:  // filtering modes: the software rasterisers always sample the nearest texel
      break;
  }
}

void ZephSoftwareDevice::SetColorKey(uint32_t color) {
  m_colorKey16 = ColorTo555(color);
}

void ZephSoftwareDevice::SetColorKeyPixel(uint32_t value) {
  m_colorKey8 = static_cast<uint8_t>(value);
}

void ZephSoftwareDevice::DrawPrimitive(int type, const ZephVertex* vertices, int count) {
  switch (type) {
    case ZEPH_PRIM_POINTLIST: DrawPoints(vertices, count); break;
    case ZEPH_PRIM_LINELIST: DrawLines(vertices, count); break;
    case ZEPH_PRIM_LINESTRIP: DrawLineStrip(vertices, count); break;
    // Any other primitive type draws nothing.
    default: break;
  }
}

void ZephSoftwareDevice::DrawIndexedPrimitive(int type, const ZephVertex* vertices, int vertexCount,
                                              const uint16_t* indices, int indexCount) {
  switch (type) {
    case ZEPH_PRIM_POINTLIST: DrawIndexedPoints(vertices, vertexCount, indices, indexCount); break;
    case ZEPH_PRIM_LINELIST: DrawIndexedLines(vertices, vertexCount, indices, indexCount); break;
    case ZEPH_PRIM_LINESTRIP:
      DrawIndexedLineStrip(vertices, vertexCount, indices, indexCount);
      break;
    default: break;
  }
}

void ZephSoftwareDevice::SetRenderState(uint32_t, ZephRenderValue) {}

ZephRenderValue ZephSoftwareDevice::GetRenderState(uint32_t) {
  return 0;
}

ZephTexture ZephSoftwareDevice::CreateTexture(int format, int width, int height, const void* pixels,
                                              int, ZephPalette palette) {
  // The mipmap argument is ignored; the texture gets the palette's colour array.
  const uint16_t* colors =
      palette ? static_cast<const ZephSoftwarePalette*>(palette)->colors : nullptr;
  return ZephCreateSoftwareTexture(format, width, height, pixels, colors);
}

ZephTexture ZephSoftwareDevice::CreateTextureInPlace(int format, int width, int height,
                                                     void* pixels, ZephPalette palette) {
  const uint16_t* colors =
      palette ? static_cast<const ZephSoftwarePalette*>(palette)->colors : nullptr;
  return ZephCreateSoftwareTextureInPlace(format, width, height, pixels, colors);
}

void ZephSoftwareDevice::UpdateTexture(ZephTexture) {}

void ZephSoftwareDevice::SetTexturePalette(ZephTexture texture, ZephPalette palette) {
  if (texture == nullptr) return;
  // From now on the texture refers to this palette's colours; a null palette clears them.
  static_cast<ZephSoftwareTexture*>(texture)->palette =
      palette ? static_cast<const ZephSoftwarePalette*>(palette)->colors : nullptr;
}

void ZephSoftwareDevice::ReleaseTexture(ZephTexture* texture) {
  if (texture == nullptr || *texture == nullptr) return;
  // The caller's handle is set to null afterwards, so a second release does nothing.
  ZephReleaseSoftwareTexture(static_cast<ZephSoftwareTexture*>(*texture));
  *texture = nullptr;
}

ZephPalette ZephSoftwareDevice::CreatePalette(const uint8_t* entries) {
  return ZephCreateSoftwarePalette(entries);
}

void ZephSoftwareDevice::ReleasePalette(ZephPalette* palette) {
  if (palette == nullptr || *palette == nullptr) return;
  delete static_cast<ZephSoftwarePalette*>(*palette);
  *palette = nullptr;
}

uint16_t* ZephSoftwareDevice::GetDrawBuffer(int* pitch) {
  // Pitch is in bytes: 16 bits at 640 wide gives 1280.
  if (pitch != nullptr) *pitch = m_bitsPerPixel / 8 * m_width;
  return m_drawBuffer;
}

int ZephSoftwareDevice::CopyRows(const dx6::SurfaceDesc& surface, int height) {
  return std::min(surface.height, height);
}

int ZephSoftwareDevice::CopyColumns(const dx6::SurfaceDesc& surface, int width) {
  return std::min(surface.width, width);
}

int ZephSoftwareDevice::CopyToSurface555(const dx6::SurfaceDesc& surface) {
  const int rows = CopyRows(surface, m_height);
  const int columns = CopyColumns(surface, m_width);
  auto* dest = static_cast<uint8_t*>(surface.surface);
  // Copied row by row, since the surface pitch can exceed the width times 2.
  for (int y = 0; y < rows; ++y)
    std::memcpy(dest + static_cast<size_t>(y) * surface.pitch,
                m_drawBuffer + static_cast<size_t>(y) * m_width, static_cast<size_t>(columns) * 2);
  return rows;
}

int ZephSoftwareDevice::CopyToSurface565(const dx6::SurfaceDesc& surface) {
  const int rows = CopyRows(surface, m_height);
  const int columns = CopyColumns(surface, m_width);
  auto* dest = static_cast<uint8_t*>(surface.surface);
  for (int y = 0; y < rows; ++y) {
    const uint16_t* src = m_drawBuffer + static_cast<size_t>(y) * m_width;
    uint8_t* row = dest + static_cast<size_t>(y) * surface.pitch;
    // Two pixels per 32-bit step; an odd last pixel is converted on its own.
    int x = 0;
    for (; x + 2 <= columns; x += 2) {
      uint32_t pair;
      std::memcpy(&pair, src + x, 4);
      // Masking off each pixel's top bit keeps the doubled low pixel from carrying into the high
      // one. Each half's doubled value is at least its blue, so the subtraction never borrows
      // across halves. Each half ends as to565 of its pixel: 0x7FFF gives 0xFFDF. memcpy loads and
      // stores the pair whatever the alignment.
      pair = ((pair & 0x7FFF7FFFu) << 1) - (pair & 0x001F001Fu);
      std::memcpy(row + 2 * x, &pair, 4);
    }
    for (; x < columns; ++x) {
      const uint16_t p = static_cast<uint16_t>(((src[x] & 0x7FFF) << 1) - (src[x] & 0x1F));
      std::memcpy(row + 2 * x, &p, 2);
    }
  }
  return rows;
}
