/*
 * Declares the concrete IDXMgr: one reference-counted object that holds the DirectDraw, Direct3D,
 * surface, clipper, device and viewport pointers for its window, together with the flags given to
 * Initialize and Enable. It also holds the chosen device and formats, the target size, and cached
 * lists of display modes, devices, depth formats and texture formats.
 */
#pragma once
// The DXMgr object behind IDXMgr.

#include "renderer/dxmgr.h"

class DXMgr final : public IDXMgr {
 public:
  DXMgr();

  DXResult QueryInterface(const dx6::Guid& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  DXResult Clear(uint32_t count, const dx6::ClearRect* rects, uint32_t flags, uint32_t color,
                 float depth, uint32_t stencil) override;
  DXResult Initialize(const dx6::Guid* driver, dx6::Window* focus, uint32_t flags) override;
  DXResult EnumDrivers(IDXMgrEnumDrivers** out, uint32_t flags) override;
  DXResult EnumDisplayModes(IDXMgrEnumModes** out, uint32_t flags) override;
  DXResult EnumTextureFormats(IDXMgrEnumFormats** out, uint32_t flags) override;
  DXResult EnumZBufferFormats(IDXMgrEnumFormats** out, const dx6::Guid* device,
                              uint32_t flags) override;
  DXResult Enable(const DXMgrEnableParams* params) override;
  DXResult Disable(uint32_t reserved) override;
  DXResult FlipToGDISurface() override;
  DXResult GetDeviceCaps(dx6::DeviceDesc* out) override;
  DXResult GetModeInfo(DXMgrModeInfo* out) override;
  DXResult GetFlags(uint32_t which, uint32_t* out) override;
  DXResult GetFocusWindow(dx6::Window** out) override;
  DXResult GetDeviceWindow(dx6::Window** out) override;
  DXResult GetDirectDraw(dx6::DirectDraw4** out) override;
  DXResult GetPrimarySurface(dx6::DirectDrawSurface4** out) override;
  DXResult GetBackBuffer(dx6::DirectDrawSurface4** out) override;
  DXResult GetZBuffer(dx6::DirectDrawSurface4** out) override;
  DXResult GetDirect3D(dx6::Direct3D3** out) override;
  DXResult GetDirect3DDevice(dx6::Direct3DDevice3** out) override;
  DXResult RestoreSurfaces() override;
  DXResult Present(uint32_t flags, const dx6::SurfaceRect* rect) override;

 private:
  // Private, so the object is destroyed only from inside its own members such as Release, never by
  // a caller's delete.
  ~DXMgr() override;

  // Tests the flags stored at Enable; since m_enableFlags starts at 0, it is false until then.
  bool fullScreen() const { return (m_enableFlags & DXMGR_FULLSCREEN) != 0; }
  // 3D counts as on exactly when a device pointer is held, whatever the DXMGR_3D bit says.
  bool enabled3D() const { return m_device != nullptr; }
  DXResult chooseDevice(bool fallback);
  DXResult makeSurfaces();
  DXResult makeWindowedSurfaces();
  DXResult makeFullScreenSurfaces();
  DXResult makeDepthBuffer();
  DXResult make3D();
  void releaseEnabled();
  void uninitialize();
  uint32_t fillColor(uint32_t color) const;

  // Starts at 1: the reference held by whoever created the object.
  uint32_t m_refs = 1;
  bool m_initialized = false;
  bool m_enabled = false;
  dx6::Window* m_focus = nullptr;
  dx6::Window* m_window = nullptr;
  dx6::DirectDraw4* m_directDraw = nullptr;
  dx6::DirectDrawSurface4* m_primary = nullptr;
  dx6::DirectDrawSurface4* m_backBuffer = nullptr;
  dx6::DirectDrawSurface4* m_depth = nullptr;
  dx6::DirectDrawClipper* m_clipper = nullptr;
  dx6::Direct3D3* m_direct3D = nullptr;
  dx6::Direct3DDevice3* m_device = nullptr;
  dx6::Direct3DViewport3* m_viewport = nullptr;
  uint32_t m_initFlags = 0;
  uint32_t m_enableFlags = 0;
  DXMgrEnableParams m_params;
  int32_t m_targetWidth = 0;
  int32_t m_targetHeight = 0;
  dx6::Guid m_deviceGuid{};
  dx6::PixelFormat m_backFormat;
  dx6::PixelFormat m_depthFormat;
  bool m_modeChanged = false;
  std::vector<DXMgrDisplayMode> m_modes;
  std::vector<dx6::Guid> m_devices;
  std::vector<dx6::PixelFormat> m_depthFormats;
  std::vector<dx6::PixelFormat> m_textureFormats;
};
