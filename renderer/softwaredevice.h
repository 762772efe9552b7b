/*
 * Declares the software device: its IZephDevice overrides, the overridable point, line and
 * surface-copy methods, and the private state shared by the drawing code, the target code and the
 * cursor thread. The device and its thread share the primary surface pointer, the cursor buffers
 * and the last cursor position; ShowCursor, HideCursor and updateCursor take the render lock
 * around them. The stop flag is the only atomic member. The thread runs from construction until
 * the destructor sets that flag.
 */
#pragma once
// The device that draws everything on the processor: a 16-bit 555 draw buffer
// filled by the span rasterisers, shown in a window (a PresentTarget) or full
// screen (the DirectDraw subset's primary surface and back buffer), with a
// renderer-drawn cursor that a thread of its own keeps moving in full-screen mode.

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dx6/directdraw.h"
#include "renderer/rasteriser.h"
#include "renderer/zephdevice.h"

class ZephManager;

// Adds the two plain software entries when the processor lacks the wide integer
// instructions the faster device uses.
void ZephRegisterSoftware(ZephManager* manager);

class ZephSoftwareDevice : public IZephDevice {
 public:
  ZephSoftwareDevice();
  ~ZephSoftwareDevice() override;

  int OpenEx(ZephInstance instance, ZephWindow window, const char* driverName, int width,
             int height, int bitsPerPixel, int depthBuffer, int fullScreen) override;
  int Open(ZephInstance instance, ZephWindow window, const char* driverName, int width, int height,
           int bitsPerPixel, int fullScreen) override;
  int SetFullScreen(int mode) override;
  int SetDisplayMode(int width, int height, int bitsPerPixel) override;
  int SetResolution(int width, int height) override;
  void SetPassThrough(int flag) override;
  void GetStats(ZephStats* stats) override;
  int GetCaps(int code) override;
  int GetDisplayModes(ZephDisplayMode* modes) override;
  int BeginFrame() override;
  int EndFrame() override;
  int SaveScreenshot(const char* path) override;
  int ReadPixels(int x, int y, int width, int rows, uint16_t* buffer) override;
  void SetViewport(const ZephRect* rect) override;
  void Clear(uint32_t color, int target, int depth) override;
  void BeginScene() override;
  void EndScene() override;
  void DrawSprite(ZephTexture texture, const ZephVertex* vertices) override;
  void SetDrawMode(int mode) override;
  void SetColorKey(uint32_t color) override;
  void SetColorKeyPixel(uint32_t value) override;
  void Begin2D() override;
  void End2D() override;
  void DrawPrimitive(int type, const ZephVertex* vertices, int count) override;
  void DrawIndexedPrimitive(int type, const ZephVertex* vertices, int vertexCount,
                            const uint16_t* indices, int indexCount) override;
  void SetRenderState(uint32_t state, ZephRenderValue value) override;
  ZephRenderValue GetRenderState(uint32_t state) override;
  int IsInScene() override;
  ZephTexture CreateTexture(int format, int width, int height, const void* pixels, int mipmap,
                            ZephPalette palette) override;
  ZephTexture CreateTextureInPlace(int format, int width, int height, void* pixels,
                                   ZephPalette palette) override;
  void UpdateTexture(ZephTexture texture) override;
  void SetTexturePalette(ZephTexture texture, ZephPalette palette) override;
  void ReleaseTexture(ZephTexture* texture) override;
  ZephPalette CreatePalette(const uint8_t* entries) override;
  void ReleasePalette(ZephPalette* palette) override;
  void ShowCursor() override;
  void HideCursor() override;
  void SetCursor(ZephTexture texture, int width, int height, int hotX, int hotY, float uExtent,
                 float vExtent) override;
  uint16_t* GetDrawBuffer(int* pitch) override;

  // Virtual, so a derived device can replace the point and line drawing that DrawPrimitive and
  // DrawIndexedPrimitive dispatch to.
  virtual void DrawLine(int x0, int y0, int x1, int y1, uint16_t color);
  virtual void DrawPoints(const ZephVertex* vertices, int count);
  virtual void DrawIndexedPoints(const ZephVertex* vertices, int vertexCount,
                                 const uint16_t* indices, int indexCount);
  virtual void DrawLines(const ZephVertex* vertices, int count);
  virtual void DrawIndexedLines(const ZephVertex* vertices, int vertexCount,
                                const uint16_t* indices, int indexCount);
  virtual void DrawLineStrip(const ZephVertex* vertices, int count);
  virtual void DrawIndexedLineStrip(const ZephVertex* vertices, int vertexCount,
                                    const uint16_t* indices, int indexCount);
  // Copy the draw buffer into a locked surface; both return the rows written.
  virtual int CopyToSurface555(const dx6::SurfaceDesc& surface);
  virtual int CopyToSurface565(const dx6::SurfaceDesc& surface);

  // The pixel the colour 0xAARRGGBB gives in the draw buffer (alpha dropped).
  static uint16_t ColorTo555(uint32_t color);

 protected:
  // Rows and columns both buffers have in common, so a copy never leaves either.
  static int CopyRows(const dx6::SurfaceDesc& surface, int height);
  static int CopyColumns(const dx6::SurfaceDesc& surface, int width);
  uint16_t* drawBuffer() const { return m_drawBuffer; }

 private:
  // What SetCursor asked for, kept until drawCursorIntoFrame takes it over.
  struct CursorPending {
    ZephTexture texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    float uExtent = 0.0f;
    float vExtent = 0.0f;
  };

  // Target set-up and tear-down (softwaretarget.cpp).
  int openTarget();
  int openWindowed();
  int openFullScreen();
  void tearDown();
  void presentFullScreen();
  int fullScreenModes(ZephDisplayMode* modes);
  int fullScreenFailure(const char* format, uint32_t result);

  // Cursor (softwarecursor.cpp).
  bool allocateCursorBuffers();
  void freeCursorBuffers();
  void buildCursorImage();
  void takeOverPendingCursor();
  void drawCursorIntoFrame();
  void cursorThreadMain();
  void updateCursor();
  struct ScreenView;
  void saveUnder(const ScreenView& screen, int32_t x, int32_t y, uint16_t* buffer) const;
  void writeAt(const ScreenView& screen, int32_t x, int32_t y, const uint16_t* buffer,
               bool skipZero) const;
  PresentPoint mouseInWindow() const;

  ZephSpriteState spriteState() const;
  ZephRect clippedViewport() const;

  // Span routines, indexed by what ZephSetupSprite returns. Each device holds its own copy of the
  // default table.
  ZephSpanRoutine m_raster[ZEPH_RASTER_ENTRIES];
  dx6::DirectDraw* m_directDraw = nullptr;
  dx6::DirectDraw* m_directDraw2 = nullptr;
  // The visible surface in full screen. The cursor code draws on it only when it is non-null.
  dx6::DirectDrawSurface* m_primary = nullptr;
  dx6::DirectDrawSurface* m_backBuffer = nullptr;
  // Nonzero when the display takes 565 pixels; the cursor pixels are then converted to 565.
  int32_t m_rgb565 = 0;
  // 555 pixels, m_width by m_height with no row padding. Several calls return at once while it is
  // null.
  uint16_t* m_drawBuffer = nullptr;
  void* m_drawAllocation = nullptr;
  int32_t m_translucent = 0;
  int32_t m_vertexAlpha = 0;
  uint8_t m_colorKeyOn = 0;
  uint8_t m_colorKey8 = 0;
  uint16_t m_colorKey16 = 0;
  ZephRect m_viewport{0, 0, 0, 0};
  int32_t m_sceneState = 2;
  // Set by the destructor; the thread clears it again on exit.
  std::atomic<uint8_t> m_stopCursorThread{0};
  // Nonzero while m_cursorA holds the real background under the cursor at the last position.
  // Cleared whenever the buffers are reallocated or freed.
  uint8_t m_backgroundSaved = 0;
  // m_cursorWidth by m_cursorHeight cells in the display's format; zero is transparent.
  std::vector<uint16_t> m_cursorImage;
  // A is the background under the drawn cursor. B and C are scratch for one updateCursor step: the
  // new background, and the new place with the cursor on it.
  std::vector<uint16_t> m_cursorA;
  std::vector<uint16_t> m_cursorB;
  std::vector<uint16_t> m_cursorC;
  // The mouse position (the hot spot, not the rectangle's corner) where the cursor was last drawn.
  int32_t m_lastCursorX = 0;
  int32_t m_lastCursorY = 0;
  CursorPending m_pending;
  std::thread m_cursorThread;
};
