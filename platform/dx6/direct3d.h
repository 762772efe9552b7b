#pragma once
// The Direct3D 3 part of the subset: the 3D object of an adapter, its devices
// (the hardware HAL device when the adapter has one, and the software RGB
// device), viewports and textures. Devices draw transformed-and-lit vertices
// into their render-target surface through the software rasteriser.

#include <cstdint>
#include <vector>

#include "platform/dx6/directdraw4.h"

namespace dx6 {

constexpr HResult D3DERR_SCENE_IN_SCENE = 0x887602F8;
constexpr HResult D3DERR_SCENE_NOT_IN_SCENE = 0x887602F9;
constexpr HResult D3DERR_INVALIDPRIMITIVETYPE = 0x887602E0;
constexpr HResult D3DERR_INVALIDVERTEXTYPE = 0x887602E1;
constexpr HResult D3DERR_INVALID_DEVICE = 0x887602C1;
constexpr HResult D3DERR_VIEWPORTHASNODEVICE = 0x88760306;

// The one vertex format drawn: screen position with reciprocal w, diffuse,
// specular and one texture coordinate pair.
constexpr uint32_t D3DFVF_TLVERTEX = 0x1C4;
struct TLVertex {
  float x;
  float y;
  float z;
  float rhw;
  uint32_t diffuse;
  uint32_t specular;
  float u;
  float v;
};
static_assert(sizeof(TLVertex) == 32);

// Render states the rasteriser follows; all others are stored only.
enum RenderState : uint32_t {
  D3DRS_ZENABLE = 7,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_TEXTUREMAG = 17,
  D3DRS_TEXTUREMIN = 18,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_TEXTUREMAPBLEND = 21,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_COLORKEYENABLE = 41,
  D3DRS_ADDRESSU = 44,
  D3DRS_ADDRESSV = 45,
  D3DRS_ZBIAS = 47,
};
constexpr uint32_t kRenderStateCount = 256;

// What a device's triangle rasterisation offers.
struct DeviceDesc {
  uint32_t textureCaps = 0;
  int32_t minTextureWidth = 0;
  int32_t minTextureHeight = 0;
  int32_t maxTextureWidth = 0;
  int32_t maxTextureHeight = 0;
};

struct Viewport2 {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float clipX = 0;
  float clipY = 0;
  float clipWidth = 0;
  float clipHeight = 0;
  float minZ = 0;
  float maxZ = 1;
};

struct ClearRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

struct DeviceStats {
  uint32_t triangles = 0;
  uint32_t lines = 0;
  uint32_t points = 0;
  uint32_t spans = 0;
  uint32_t vertices = 0;
};

struct Matrix {
  float m[4][4] = {};
};
constexpr uint32_t D3DTRANSFORMSTATE_PROJECTION = 3;

class Direct3DDevice3;

class Direct3DTexture2 : public ComObject {
 public:
  DirectDrawSurface4* surface() const { return m_surface; }

 private:
  friend class DirectDrawSurface4;
  friend HResult QueryTexture2(DirectDrawSurface4* surface, Direct3DTexture2** out);
  explicit Direct3DTexture2(DirectDrawSurface4* surface) : m_surface(surface) {
    m_surface->AddRef();
  }
  ~Direct3DTexture2() override { m_surface->Release(); }
  DirectDrawSurface4* m_surface;
};

// The 3D texture interface of a texture surface.
HResult QueryTexture2(DirectDrawSurface4* surface, Direct3DTexture2** out);

class Direct3DViewport3 : public ComObject {
 public:
  HResult SetViewport2(const Viewport2& data);
  HResult GetViewport2(Viewport2* out) const;
  HResult Clear2(uint32_t count, const ClearRect* rects, uint32_t flags, uint32_t color, float z,
                 uint32_t stencil);

 private:
  friend class Direct3D3;
  friend class Direct3DDevice3;
  Direct3DViewport3() = default;
  Viewport2 m_data;
  bool m_dataSet = false;
  Direct3DDevice3* m_device = nullptr;  // not counted: the device removes itself
};

class Direct3DDevice3 : public ComObject {
 public:
  HResult BeginScene();
  HResult EndScene();
  HResult SetRenderState(uint32_t state, uint32_t value);
  HResult GetRenderState(uint32_t state, uint32_t* value) const;
  HResult SetTexture(uint32_t stage, Direct3DTexture2* texture);
  HResult DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                        uint32_t flags);
  HResult DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices,
                               uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                               uint32_t flags);
  HResult AddViewport(Direct3DViewport3* viewport);
  HResult DeleteViewport(Direct3DViewport3* viewport);
  HResult SetCurrentViewport(Direct3DViewport3* viewport);
  HResult GetCurrentViewport(Direct3DViewport3** out);
  HResult SetTransform(uint32_t type, const Matrix& matrix);
  using EnumFormatsCallback = bool (*)(const PixelFormat& format, void* context);
  HResult EnumTextureFormats(EnumFormatsCallback callback, void* context);
  HResult GetStats(DeviceStats* out) const;
  HResult GetCaps(DeviceDesc* hardware, DeviceDesc* software) const;

  DirectDrawSurface4* renderTarget() const { return m_target; }
  const Matrix& projection() const { return m_projection; }

 private:
  friend class Direct3D3;
  friend class Direct3DViewport3;
  Direct3DDevice3(DirectDrawSurface4* target, bool hardware);
  ~Direct3DDevice3() override;

  void prepare();
  void prepareState();
  void drawList(uint32_t type, const TLVertex* vertices, const uint16_t* indices, uint32_t count);

  DirectDrawSurface4* m_target;
  bool m_hardware;
  bool m_inScene = false;
  uint32_t m_states[kRenderStateCount] = {};
  Direct3DTexture2* m_texture = nullptr;
  // The render states or the texture changed since the rasteriser's state was made.
  bool m_stateStale = true;
  // The texture's surface as the state was made from it.
  raster3d::Texture m_rasterTexture;
  bool m_textureKeyed = false;
  uint32_t m_textureKey = 0;
  std::vector<Direct3DViewport3*> m_viewports;
  Direct3DViewport3* m_current = nullptr;
  Matrix m_projection;
  raster3d::Rasteriser m_raster;
};

class Direct3D3 : public ComObject {
 public:
  // The callback gets (device GUID, description, name, hardware description,
  // software description, context) and answers false to stop.
  using EnumDevicesCallback = bool (*)(const Guid& guid, const char* description, const char* name,
                                       const DeviceDesc& hardware, const DeviceDesc& software,
                                       void* context);
  HResult EnumDevices(EnumDevicesCallback callback, void* context);
  HResult CreateDevice(const Guid& guid, DirectDrawSurface4* target, Direct3DDevice3** out);
  HResult CreateViewport(Direct3DViewport3** out);
  HResult EnumZBufferFormats(const Guid& device, Direct3DDevice3::EnumFormatsCallback callback,
                             void* context);
  HResult EvictManagedTextures();
  uint32_t evictions() const { return m_evictions; }

 private:
  friend class DirectDraw4;
  explicit Direct3D3(DirectDraw4* owner) : m_owner(owner) { m_owner->AddRef(); }
  ~Direct3D3() override { m_owner->Release(); }
  DeviceDesc hardwareDesc() const;
  DeviceDesc softwareDesc() const;

  DirectDraw4* m_owner;
  uint32_t m_evictions = 0;
};

}  // namespace dx6
