#pragma once
// The device that draws through DXMgr's Direct3D 3 device (windowed or full
// screen): transformed-and-lit vertices straight to the 3D device, textures as
// managed texture surfaces (8-bit palettised textures emulated as 1555 where the
// driver has no palettised format), and a system cursor made from the cursor
// texture on request. Only the full library carries it.

#include <cstdint>
#include <memory>

#include "platform/dx6/direct3d.h"
#include "renderer/dxmgr.h"
#include "renderer/zephdevice.h"

class ZephManager;

// Probes every DirectDraw driver and adds the Direct3D entries of the usable ones.
void ZephRegisterD3D(ZephManager* manager);

// The name a driver's entries carry; in a process-wide buffer that the next call
// overwrites.
const char* ZephD3DDriverName(const DXMgrDriver& driver, dx6::DirectDraw4* directDraw);

// The names of all display drivers ("description (name)"), listed again by each
// call of ZephD3DListDriverNames; the texts live in the support heap until the
// next listing. Nothing in the tools reads them; they are kept for callers that
// show the drivers.
int ZephD3DListDriverNames();
const char* ZephD3DDriverNameAt(int index);
int ZephD3DDriverNameCount();

// The 32 x 32 system cursor made from the top-left width x height texels of the
// cursor texture (0x00RRGGBB, rows pitch texels apart): black and see-through
// outside that area and wherever a texel is magenta.
struct ZephSystemCursor {
  uint8_t andMask[32 * 4];
  uint32_t colors[32 * 32];
  int32_t hotX;
  int32_t hotY;
};
ZephSystemCursor ZephD3DCursorMask(const uint32_t* texels, int32_t pitch, int32_t width,
                                   int32_t height, int32_t hotX, int32_t hotY);

struct ZephD3DPalette {
  dx6::DirectDrawPalette* palette;
  uint8_t entries[256 * 4];
  uint16_t argb1555[256];  // alpha bit set, for emulated palettised textures
};

struct ZephD3DTexture {
  dx6::DirectDraw4* directDraw;
  ZephD3DPalette* palette;
  dx6::DirectDrawSurface4* surface;
  dx6::Direct3DTexture2* texture;
  const void* pixels;  // the caller's pixels, kept for in-place textures
  int32_t width;
  int32_t height;
  int32_t bytesPerPixel;
  dx6::ColorKey colorKey;
  uint8_t palettised;
  uint8_t emulated;
  uint8_t keyed;
  uint8_t mipmapped;
  // The emulated texture's own 1555 palette, so keying it never touches the
  // palette other textures share.
  uint16_t emulatedPalette[256];
};

class ZephPresentWindow;

class ZephD3DDevice : public IZephDevice {
 public:
  ZephD3DDevice();
  ~ZephD3DDevice() override;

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
  void SetHardwareCursor(int flag) override;
  void EvictTextures() override;

 private:
  int open(const char* driverName);
  int enable();
  void tearDown();
  void probeCaps();
  ZephD3DTexture* makeTexture(int format, int width, int height, const void* pixels, bool mipmap,
                              bool inPlace, ZephD3DPalette* palette);
  bool loadTexture(ZephD3DTexture* texture, int format, const void* pixels, bool mipmap);
  bool fillTexture(ZephD3DTexture* texture, const void* pixels);
  void keyEmulatedPalette(ZephD3DTexture* texture);
  bool copyTarget555(std::vector<uint16_t>* pixels);
  void buildSystemCursor();
  void showSystemCursor(bool show);

  IDXMgr* m_dxMgr = nullptr;
  dx6::DirectDraw4* m_directDraw = nullptr;
  dx6::DirectDrawSurface4* m_renderTarget = nullptr;
  dx6::Direct3DDevice3* m_device = nullptr;
  dx6::Direct3DViewport3* m_viewport = nullptr;
  std::unique_ptr<ZephSystemCursor> m_systemCursor;
  int32_t m_systemCursorShown = 0;
  int32_t m_minTextureWidth = 1;
  int32_t m_minTextureHeight = 1;
  int32_t m_maxTextureWidth = 256;
  int32_t m_maxTextureHeight = 256;
  uint8_t m_palettised = 0;
  uint8_t m_powerOfTwo = 0;
  uint8_t m_squareOnly = 0;
  uint8_t m_canWindow = 0;
  uint8_t m_colorKeyOn = 0;
  ZephRenderValue m_currentTexture = 0;
  int32_t m_frame = 0;
  dx6::ColorKey m_colorKey;
  int32_t m_translucent = 0;
  int32_t m_opaqueAlpha = 0;
  uint8_t m_sceneBegun = 0;
  std::unique_ptr<ZephPresentWindow> m_presentWindow;
};
