#pragma once
// The one drawing interface of the renderer library. Every device draws a 16-bit
// colour target (a window or the full screen) with textured sprites, a few
// primitives, palettes, a colour key and a renderer-drawn cursor.

#include <cstdint>

#include "renderer/presenttarget.h"

// Module instance of the caller; carried along, never dereferenced.
using ZephInstance = void*;
// The window a device draws into: the caller's presentation target.
using ZephWindow = PresentTarget*;
// Opaque handles to a device's texture and palette objects.
using ZephTexture = void*;
using ZephPalette = void*;

// A transformed-and-lit screen vertex, 32 bytes. Four of them make a sprite in fan
// order: top-left, top-right, bottom-right, bottom-left.
struct ZephVertex {
  float x;
  float y;
  float z;
  float rhw;
  uint32_t diffuse;   // 0xAARRGGBB
  uint32_t specular;  // 0xAARRGGBB
  float u;
  float v;
};
static_assert(sizeof(ZephVertex) == 32);

enum ZephTextureFormat : int32_t {
  ZEPH_FORMAT_RGB565 = 1,
  ZEPH_FORMAT_ARGB1555 = 2,
  ZEPH_FORMAT_ARGB4444 = 3,
  ZEPH_FORMAT_RGB332 = 4,
  ZEPH_FORMAT_PAL8 = 6,
  ZEPH_FORMAT_SKIPRLE8 = 7,
  ZEPH_FORMAT_RLE8 = 8,
};

enum ZephDrawMode : int32_t {
  ZEPH_DRAW_FILTER_POINT = 1,
  ZEPH_DRAW_FILTER_BILINEAR = 2,
  ZEPH_DRAW_FILTER_BILINEAR2 = 3,
  ZEPH_DRAW_OPAQUE = 4,
  ZEPH_DRAW_TRANSLUCENT = 5,
  ZEPH_DRAW_VERTEX_ALPHA = 6,
  ZEPH_DRAW_COLORKEY_OFF = 7,
  ZEPH_DRAW_COLORKEY_ON = 8,
};

// Primitive types in the usual transformed-vertex numbering.
enum ZephPrimitiveType : int32_t {
  ZEPH_PRIM_POINTLIST = 1,
  ZEPH_PRIM_LINELIST = 2,
  ZEPH_PRIM_LINESTRIP = 3,
  ZEPH_PRIM_TRIANGLELIST = 4,
  ZEPH_PRIM_TRIANGLESTRIP = 5,
  ZEPH_PRIM_TRIANGLEFAN = 6,
};

// Render state 1 carries a texture handle, so render-state values are pointer-sized.
constexpr uint32_t ZEPH_RENDERSTATE_TEXTUREHANDLE = 1;
using ZephRenderValue = uintptr_t;

enum ZephCap : int32_t {
  ZEPH_CAP_POW2 = 1,
  ZEPH_CAP_SQUARE = 2,
  ZEPH_CAP_PALETTISED = 3,
  ZEPH_CAP_4 = 4,
  ZEPH_CAP_5 = 5,
  ZEPH_CAP_6 = 6,
  ZEPH_CAP_MAX_WIDTH = 7,
  ZEPH_CAP_MAX_HEIGHT = 8,
  ZEPH_CAP_MIN_WIDTH = 9,
  ZEPH_CAP_MIN_HEIGHT = 10,
  ZEPH_CAP_MAX_ASPECT = 11,
};

struct ZephDisplayMode {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
};

// Devices write at most this many records into a GetDisplayModes array.
constexpr int32_t ZEPH_MAX_DISPLAY_MODES = 32;

struct ZephStats {
  int32_t triangles;
  int32_t lines;
  int32_t points;
  int32_t spans;
  int32_t vertices;
  int32_t textureHits;
  int32_t textureDownloads;
};

// Right and bottom are exclusive.
struct ZephRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

class IZephDevice {
 public:
  IZephDevice() = default;
  IZephDevice(const IZephDevice&) = delete;
  IZephDevice& operator=(const IZephDevice&) = delete;

  virtual ~IZephDevice() = default;
  virtual int OpenEx(ZephInstance instance, ZephWindow window, const char* driverName, int width,
                     int height, int bitsPerPixel, int depthBuffer, int fullScreen) = 0;
  virtual int Open(ZephInstance instance, ZephWindow window, const char* driverName, int width,
                   int height, int bitsPerPixel, int fullScreen) = 0;
  virtual int SetFullScreen(int mode) = 0;
  virtual int SetDisplayMode(int width, int height, int bitsPerPixel) = 0;
  virtual int SetResolution(int width, int height) = 0;
  virtual void SetPassThrough(int flag) = 0;
  virtual void GetStats(ZephStats* stats) = 0;
  virtual int GetCaps(int code) = 0;
  virtual int GetDisplayModes(ZephDisplayMode* modes) = 0;
  virtual int BeginFrame() = 0;
  virtual int EndFrame() = 0;
  virtual int SaveScreenshot(const char* path) = 0;
  virtual int ReadPixels(int x, int y, int width, int rows, uint16_t* buffer) = 0;
  virtual void SetViewport(const ZephRect* rect) = 0;
  virtual void Clear(uint32_t color, int target, int depth) = 0;
  virtual void BeginScene() = 0;
  virtual void EndScene() = 0;
  virtual void DrawSprite(ZephTexture texture, const ZephVertex* vertices) = 0;
  virtual void SetDrawMode(int mode) = 0;
  virtual void SetColorKey(uint32_t color) = 0;
  virtual void SetColorKeyPixel(uint32_t value) = 0;
  virtual void Begin2D() = 0;
  virtual void End2D() = 0;
  virtual void DrawPrimitive(int type, const ZephVertex* vertices, int count) = 0;
  virtual void DrawIndexedPrimitive(int type, const ZephVertex* vertices, int vertexCount,
                                    const uint16_t* indices, int indexCount) = 0;
  virtual void SetRenderState(uint32_t state, ZephRenderValue value) = 0;
  virtual ZephRenderValue GetRenderState(uint32_t state) = 0;
  virtual int IsInScene() = 0;
  virtual ZephTexture CreateTexture(int format, int width, int height, const void* pixels,
                                    int mipmap, ZephPalette palette) = 0;
  virtual ZephTexture CreateTextureInPlace(int format, int width, int height, void* pixels,
                                           ZephPalette palette) = 0;
  virtual void UpdateTexture(ZephTexture texture) = 0;
  virtual void SetTexturePalette(ZephTexture texture, ZephPalette palette) = 0;
  virtual void ReleaseTexture(ZephTexture* texture) = 0;
  virtual ZephPalette CreatePalette(const uint8_t* entries) = 0;
  virtual void ReleasePalette(ZephPalette* palette) = 0;
  virtual void ShowCursor();
  virtual void HideCursor();
  virtual void SetCursor(ZephTexture texture, int width, int height, int hotX, int hotY,
                         float uExtent, float vExtent);
  virtual void SetHardwareCursor(int flag);
  virtual void EvictTextures();
  virtual uint16_t* GetDrawBuffer(int* pitch);

  int width() const { return m_width; }
  int height() const { return m_height; }
  int bitsPerPixel() const { return m_bitsPerPixel; }
  bool isFullScreen() const { return m_fullScreen != 0; }

 protected:
  // Keeps what OpenEx was given (opened-with-OpenEx set; Open clears it after).
  void storeOpenState(ZephInstance instance, ZephWindow window, int width, int height,
                      int bitsPerPixel, int depthBuffer, int fullScreen);

  ZephInstance m_instance = nullptr;
  ZephWindow m_window = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_bitsPerPixel = 0;
  int32_t m_depthBuffer = 0;
  uint8_t m_hardwareCursor = 0;
  uint8_t m_fullScreen = 1;
  uint8_t m_openedEx = 0;
  uint8_t m_cursorShown = 0;
  ZephTexture m_cursorTexture = nullptr;
  int32_t m_cursorWidth = 0;
  int32_t m_cursorHeight = 0;
  int32_t m_cursorHotX = 0;
  int32_t m_cursorHotY = 0;
  float m_cursorUExtent = 0.0f;
  float m_cursorVExtent = 0.0f;
};
