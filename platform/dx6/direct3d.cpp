/*
 * Wraps the software rasteriser in Direct3D 3 style objects: the 3D object lists and creates HAL
 * and RGB devices and viewports, and each device keeps render states, a texture and its viewports.
 * A draw call checks its arguments, then prepare binds the render target and clip and, only when
 * states or the texture's surface changed, prepareState rebuilds the rasteriser state; drawList
 * then turns each primitive type into rasteriser points, lines, triangles or quads. Viewports
 * clear through a rasteriser bound to their device's target. BeginScene must come before any draw.
 */
#include "platform/dx6/direct3d.h"

#include <algorithm>
#include <cmath>

namespace dx6 {

namespace {

// Maps blend render-state values 1 to 11 onto rasteriser factors; 0 and any value above 11 fall
// back to One.
raster3d::Factor blendFactor(uint32_t value) {
  using F = raster3d::Factor;
  switch (value) {
    case 1: return F::Zero;
    case 2: return F::One;
    case 3: return F::SrcColor;
    case 4: return F::InvSrcColor;
    case 5: return F::SrcAlpha;
    case 6: return F::InvSrcAlpha;
    case 7: return F::DstAlpha;
    case 8: return F::InvDstAlpha;
    case 9: return F::DstColor;
    case 10: return F::InvDstColor;
    case 11: return F::SrcAlphaSaturate;
    default: return F::One;
  }
}

// Of the texture formats, only these two carry per-texel alpha; prepareState uses this to choose
// how a texture's alpha is combined.
bool hasAlpha(raster3d::PixelFormat format) {
  return format == raster3d::PixelFormat::Argb1555 || format == raster3d::PixelFormat::Argb4444;
}

// Carries rhw into q and drops the specular colour, since the rasteriser takes a single vertex
// colour.
raster3d::Vertex toRaster(const TLVertex& v) {
  raster3d::Vertex out;
  out.x = v.x;
  out.y = v.y;
  out.z = v.z;
  out.q = v.rhw;
  out.color = v.diffuse;
  out.u = v.u;
  out.v = v.v;
  return out;
}

}  // namespace

// Only surfaces with texture caps get a texture interface; the new object takes its own reference
// on the surface.
HResult QueryTexture2(DirectDrawSurface4* surface, Direct3DTexture2** out) {
  *out = nullptr;
  if (surface == nullptr || (surface->caps() & DDSCAPS_TEXTURE) == 0) return E_NOINTERFACE;
  *out = new Direct3DTexture2(surface);
  return DD_OK;
}

// Texture limits of the HAL device come from the adapter configuration.
DeviceDesc Direct3D3::hardwareDesc() const {
  const AdapterConfig& a = m_owner->adapter();
  return DeviceDesc{a.halTextureCaps, a.minTextureWidth, a.minTextureHeight, a.maxTextureWidth,
                    a.maxTextureHeight};
}

// The same fixed limits that GetCaps reports for the software device.
DeviceDesc Direct3D3::softwareDesc() const {
  return DeviceDesc{D3DPTEXTURECAPS_PERSPECTIVE, 1, 1, 1024, 1024};
}

// The HAL device is offered first and only when the adapter has hardware; if the callback answers
// false there, the RGB device is not offered. Each device gets its own description in one slot and
// an empty one in the other.
HResult Direct3D3::EnumDevices(EnumDevicesCallback callback, void* context) {
  const DeviceDesc none;
  if (m_owner->adapter().hardware && !callback(IID_IDirect3DHALDevice, "Direct3D HAL",
                                               "Direct3D HAL", hardwareDesc(), none, context))
    return DD_OK;
  callback(IID_IDirect3DRGBDevice, "RGB Emulation", "RGB Emulation", none, softwareDesc(), context);
  return DD_OK;
}

// Checks run in order: device GUID, simulated failure, then the target. The target must have
// 3D-device caps and a raster format of 2 bytes per pixel, so only 16-bit targets can be drawn to.
HResult Direct3D3::CreateDevice(const Guid& guid, DirectDrawSurface4* target,
                                Direct3DDevice3** out) {
  *out = nullptr;
  const bool hardware = guid == IID_IDirect3DHALDevice;
  if ((!hardware && guid != IID_IDirect3DRGBDevice) || (hardware && !m_owner->adapter().hardware))
    return D3DERR_INVALID_DEVICE;
  if (m_owner->fails(kFailDevice)) return DDERR_OUTOFVIDEOMEMORY;
  raster3d::PixelFormat format;
  if (target == nullptr || (target->caps() & DDSCAPS_3DDEVICE) == 0) return DDERR_INVALIDCAPS;
  if (!target->rasterFormat(&format) || raster3d::bytesPerPixel(format) != 2)
    return DDERR_INVALIDPIXELFORMAT;
  *out = new Direct3DDevice3(target, hardware);
  return DD_OK;
}

// The viewport belongs to no device until AddViewport.
HResult Direct3D3::CreateViewport(Direct3DViewport3** out) {
  *out = nullptr;
  if (m_owner->fails(kFailViewport)) return DDERR_OUTOFMEMORY;
  *out = new Direct3DViewport3;
  return DD_OK;
}

// Offers one depth format per bit depth the adapter lists, in that order, until the callback
// answers false.
HResult Direct3D3::EnumZBufferFormats(const Guid& device,
                                      Direct3DDevice3::EnumFormatsCallback callback,
                                      void* context) {
  if (device != IID_IDirect3DHALDevice && device != IID_IDirect3DRGBDevice)
    return D3DERR_INVALID_DEVICE;
  for (int32_t bits : m_owner->adapter().depthBits) {
    PixelFormat format;
    format.flags = DDPF_ZBUFFER;
    format.bitCount = static_cast<uint32_t>(bits);
    if (!callback(format, context)) break;
  }
  return DD_OK;
}

// Only counts the calls; nothing is evicted.
HResult Direct3D3::EvictManagedTextures() {
  ++m_evictions;
  return DD_OK;
}

HResult Direct3DViewport3::SetViewport2(const Viewport2& data) {
  // Zero width or height is accepted and gives an empty clip.
  if (data.width < 0 || data.height < 0) return DDERR_INVALIDPARAMS;
  m_data = data;
  m_dataSet = true;
  return DD_OK;
}

HResult Direct3DViewport3::GetViewport2(Viewport2* out) const {
  *out = m_data;
  return DD_OK;
}

// Needs a device, because it clears that device's render target. The rasteriser is a local one, so
// the device's own rasteriser state is left as it was.
HResult Direct3DViewport3::Clear2(uint32_t count, const ClearRect* rects, uint32_t flags,
                                  uint32_t color, float z, uint32_t) {
  if (m_device == nullptr) return D3DERR_VIEWPORTHASNODEVICE;
  if (count > 0 && rects == nullptr) return DDERR_INVALIDPARAMS;
  DirectDrawSurface4* target = m_device->m_target;
  if (target->IsLost() != DD_OK) return DDERR_SURFACELOST;
  raster3d::Rasteriser raster;
  raster.setTarget(target->rasterTarget());
  const raster3d::PixelFormat format = raster.target().format;
  // Alpha is forced full before packing to the target's 16-bit format.
  const uint16_t raw = raster3d::pack(format, color | 0xFF000000);
  // Depth is clamped to 0..1 and scaled to 16 bits, so z = 0.5 gives lround(32767.5) = 32768 and z
  // = 2 gives 65535.
  const uint16_t depth =
      static_cast<uint16_t>(std::lround(std::clamp(static_cast<double>(z), 0.0, 1.0) * 65535.0));
  for (uint32_t i = 0; i < count; ++i) {
    // Clears stay inside the viewport.
    raster3d::Rect r{std::max(rects[i].left, m_data.x), std::max(rects[i].top, m_data.y),
                     std::min(rects[i].right, m_data.x + m_data.width),
                     std::min(rects[i].bottom, m_data.y + m_data.height)};
    if (flags & D3DCLEAR_TARGET) raster.fillColor(r, raw);
    if (flags & D3DCLEAR_ZBUFFER) raster.fillDepth(r, depth);
  }
  return DD_OK;
}

// The device keeps a reference on its target. Depth testing starts on only when the target has a
// depth surface. SRCBLEND 2 and DESTBLEND 1 map to One and Zero, and TEXTUREMAPBLEND 2 takes the
// modulate path in prepareState.
Direct3DDevice3::Direct3DDevice3(DirectDrawSurface4* target, bool hardware)
    : m_target(target), m_hardware(hardware) {
  m_target->AddRef();
  const bool depth = m_target->depth() != nullptr;
  m_states[D3DRS_ZENABLE] = depth ? 1 : 0;
  m_states[D3DRS_ZWRITEENABLE] = 1;
  m_states[D3DRS_ZFUNC] = 4;  // less or equal
  m_states[D3DRS_TEXTUREMAG] = 1;
  m_states[D3DRS_TEXTUREMIN] = 1;
  m_states[D3DRS_SRCBLEND] = 2;
  m_states[D3DRS_DESTBLEND] = 1;
  m_states[D3DRS_TEXTUREMAPBLEND] = 2;
  m_states[D3DRS_CULLMODE] = 1;
  m_states[D3DRS_ADDRESSU] = 1;
  m_states[D3DRS_ADDRESSV] = 1;
}

// Each viewport is detached before its reference is released, so a viewport the caller still holds
// does not point at the freed device.
Direct3DDevice3::~Direct3DDevice3() {
  for (Direct3DViewport3* viewport : m_viewports) {
    viewport->m_device = nullptr;
    viewport->Release();
  }
  if (m_texture != nullptr) m_texture->Release();
  m_target->Release();
}

// Scenes do not nest, and a lost target cannot start one.
HResult Direct3DDevice3::BeginScene() {
  if (m_inScene) return D3DERR_SCENE_IN_SCENE;
  if (m_target->IsLost() != DD_OK) return DDERR_SURFACELOST;
  m_inScene = true;
  return DD_OK;
}

HResult Direct3DDevice3::EndScene() {
  if (!m_inScene) return D3DERR_SCENE_NOT_IN_SCENE;
  m_inScene = false;
  return DD_OK;
}

HResult Direct3DDevice3::SetRenderState(uint32_t state, uint32_t value) {
  // All 256 slots are stored, but prepareState reads only the states it maps.
  if (state >= kRenderStateCount) return DDERR_INVALIDPARAMS;
  // Setting a state to its current value does not force the rasteriser state to be rebuilt.
  if (m_states[state] != value) m_stateStale = true;
  m_states[state] = value;
  return DD_OK;
}

HResult Direct3DDevice3::GetRenderState(uint32_t state, uint32_t* value) const {
  if (state >= kRenderStateCount) return DDERR_INVALIDPARAMS;
  *value = m_states[state];
  return DD_OK;
}

HResult Direct3DDevice3::SetTexture(uint32_t stage, Direct3DTexture2* texture) {
  if (stage != 0) return DDERR_INVALIDPARAMS;
  // AddRef comes before Release so that setting the same texture again never drops its count to
  // zero in between.
  if (texture != nullptr) texture->AddRef();
  if (m_texture != nullptr) m_texture->Release();
  if (m_texture != texture) m_stateStale = true;
  m_texture = texture;
  return DD_OK;
}

HResult Direct3DDevice3::AddViewport(Direct3DViewport3* viewport) {
  // A viewport can belong to one device at a time, and the device holds a reference on it.
  if (viewport == nullptr || viewport->m_device != nullptr) return DDERR_INVALIDPARAMS;
  viewport->AddRef();
  viewport->m_device = this;
  m_viewports.push_back(viewport);
  return DD_OK;
}

HResult Direct3DDevice3::DeleteViewport(Direct3DViewport3* viewport) {
  auto it = std::find(m_viewports.begin(), m_viewports.end(), viewport);
  if (it == m_viewports.end()) return DDERR_INVALIDPARAMS;
  m_viewports.erase(it);
  // The current viewport is not reference counted, so it is cleared here before the viewport can
  // be freed.
  if (m_current == viewport) m_current = nullptr;
  viewport->m_device = nullptr;
  viewport->Release();
  return DD_OK;
}

HResult Direct3DDevice3::SetCurrentViewport(Direct3DViewport3* viewport) {
  // Only a viewport already added to this device can become current; null is rejected because
  // AddViewport never stores null.
  if (std::find(m_viewports.begin(), m_viewports.end(), viewport) == m_viewports.end())
    return DDERR_INVALIDPARAMS;
  m_current = viewport;
  return DD_OK;
}

HResult Direct3DDevice3::GetCurrentViewport(Direct3DViewport3** out) {
  *out = m_current;
  if (m_current == nullptr) return 0x88760307;  // no current viewport
  // The caller gets its own reference.
  m_current->AddRef();
  return DD_OK;
}

HResult Direct3DDevice3::SetTransform(uint32_t type, const Matrix& matrix) {
  // Only the projection matrix is kept; it is stored for projection() and not used for drawing
  // here.
  if (type != D3DTRANSFORMSTATE_PROJECTION) return DDERR_INVALIDPARAMS;
  m_projection = matrix;
  return DD_OK;
}

HResult Direct3DDevice3::EnumTextureFormats(EnumFormatsCallback callback, void* context) {
  // By their masks, the formats are 5-6-5, 1-5-5-5, 4-4-4-4 and 3-3-2 RGB, then 8-bit paletted.
  PixelFormat formats[5];
  formats[0] = PixelFormat{DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0};
  formats[1] = PixelFormat{DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
  formats[2] = PixelFormat{DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000};
  formats[3] = PixelFormat{DDPF_RGB, 8, 0xE0, 0x1C, 0x3, 0};
  formats[4] = PixelFormat{DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0};
  // A hardware device on an adapter without paletted textures omits the paletted format, the last
  // entry.
  const int count = m_hardware && !m_target->owner()->adapter().palettedTextures ? 4 : 5;
  for (int i = 0; i < count; ++i)
    if (!callback(formats[i], context)) break;
  return DD_OK;
}

HResult Direct3DDevice3::GetStats(DeviceStats* out) const {
  // Only copies the rasteriser's running counters.
  const raster3d::Stats& s = const_cast<raster3d::Rasteriser&>(m_raster).stats();
  out->triangles = s.triangles;
  out->lines = s.lines;
  out->points = s.points;
  out->spans = s.spans;
  out->vertices = s.vertices;
  return DD_OK;
}

HResult Direct3DDevice3::GetCaps(DeviceDesc* hardware, DeviceDesc* software) const {
  const AdapterConfig& a = m_target->owner()->adapter();
  const DeviceDesc hal{a.halTextureCaps, a.minTextureWidth, a.minTextureHeight, a.maxTextureWidth,
                       a.maxTextureHeight};
  const DeviceDesc rgb{D3DPTEXTURECAPS_PERSPECTIVE, 1, 1, 1024, 1024};
  // Only the slot for this device's own kind is filled; the other is zeroed.
  if (hardware != nullptr) *hardware = m_hardware ? hal : DeviceDesc{};
  if (software != nullptr) *software = m_hardware ? DeviceDesc{} : rgb;
  return DD_OK;
}

// Binds the render target and the current viewport's clip, and turns the render
// states into the rasteriser's state when they or the texture's surface changed.
void Direct3DDevice3::prepare() {
  const raster3d::Target target = m_target->rasterTarget();
  const raster3d::Target& bound = m_raster.target();
  // The target is rebound only when any field differs, such as after a flip swaps surface memory.
  if (target.pixels != bound.pixels || target.format != bound.format ||
      target.width != bound.width || target.height != bound.height || target.pitch != bound.pitch ||
      target.depth != bound.depth || target.depthPitch != bound.depthPitch)
    m_raster.setTarget(target);
  if (m_current != nullptr) {
    const Viewport2& v = m_current->m_data;
    // The viewport becomes an exclusive clip rect: x = 10, width = 100 gives 10..110.
    m_raster.setClip(raster3d::Rect{v.x, v.y, v.x + v.width, v.y + v.height});
  } else {
    m_raster.setClip(raster3d::Rect{0, 0, target.width, target.height});
  }
  if (m_texture != nullptr) {
    const DirectDrawSurface4* surface = m_texture->surface();
    // A change to the texture surface's memory or colour key marks the state stale, even though
    // SetTexture was not called again.
    if (!(surface->rasterTexture() == m_rasterTexture) ||
        surface->hasColorKey() != m_textureKeyed ||
        (m_textureKeyed && surface->colorKey().low != m_textureKey))
      m_stateStale = true;
  }
  if (m_stateStale) prepareState();
}

void Direct3DDevice3::prepareState() {
  // The state starts untextured with iterated colour and alpha, and the cached texture fields are
  // refilled here so that prepare can detect later changes.
  m_stateStale = false;
  raster3d::State& s = m_raster.state();
  using raster3d::Combine;
  using raster3d::CombineFactor;
  using raster3d::CombineFunction;
  using raster3d::CombineSource;
  const Combine iterated{CombineFunction::Local, CombineFactor::One, CombineSource::Iterated,
                         CombineSource::Texture, false};
  const Combine decal{CombineFunction::ScaleOther, CombineFactor::One, CombineSource::Iterated,
                      CombineSource::Texture, false};
  const Combine modulate{CombineFunction::ScaleOther, CombineFactor::Local, CombineSource::Iterated,
                         CombineSource::Texture, false};
  s.texture = nullptr;
  s.color = iterated;
  s.alpha = iterated;
  s.keyMode = raster3d::KeyMode::Off;
  m_rasterTexture = raster3d::Texture{};
  m_textureKeyed = false;
  if (m_texture != nullptr) {
    DirectDrawSurface4* surface = m_texture->surface();
    m_rasterTexture = surface->rasterTexture();
    m_textureKeyed = surface->hasColorKey();
    m_textureKey = surface->colorKey().low;
    // A texture surface with no pixels draws as if no texture were set.
    if (m_rasterTexture.pixels != nullptr) {
      s.texture = &m_rasterTexture;
      const bool alpha = hasAlpha(m_rasterTexture.format);
      switch (m_states[D3DRS_TEXTUREMAPBLEND]) {
        case 1:  // decal
        case 3:  // decal with alpha
          s.color = decal;
          // Decal takes the texel colour; alpha comes from the texture only when its format has
          // alpha.
          s.alpha = alpha ? decal : iterated;
          break;
        case 4:  // modulate alpha
          s.color = modulate;
          s.alpha = modulate;
          break;
        default:  // modulate
          s.color = modulate;
          s.alpha = alpha ? decal : iterated;
          break;
      }
      // Colour keying needs both the render state and a key on the surface; the key is compared
      // against raw texel values.
      if (m_states[D3DRS_COLORKEYENABLE] != 0 && surface->hasColorKey()) {
        s.keyMode = raster3d::KeyMode::RawTexel;
        s.key = surface->colorKey().low;
      }
    }
  }
  s.bilinear = m_states[D3DRS_TEXTUREMAG] == 2;
  s.clampU = m_states[D3DRS_ADDRESSU] == 3;
  s.clampV = m_states[D3DRS_ADDRESSV] == 3;
  s.blend = m_states[D3DRS_ALPHABLENDENABLE] != 0;
  s.srcColor = s.srcAlpha = blendFactor(m_states[D3DRS_SRCBLEND]);
  s.dstColor = s.dstAlpha = blendFactor(m_states[D3DRS_DESTBLEND]);
  s.depthTest = m_states[D3DRS_ZENABLE] != 0;
  s.depthWrite = m_states[D3DRS_ZENABLE] != 0 && m_states[D3DRS_ZWRITEENABLE] != 0;
  const uint32_t zfunc = m_states[D3DRS_ZFUNC];
  // Values 1..8 map to compare modes 0..7; any other value falls back to 3, the same mode as the
  // default ZFUNC of 4.
  s.depthCompare = static_cast<raster3d::Compare>(zfunc >= 1 && zfunc <= 8 ? zfunc - 1 : 3);
  // CULLMODE 2 and 3 pick the culled winding; 1 and any other value cull nothing.
  s.cull = m_states[D3DRS_CULLMODE] == 2   ? raster3d::Cull::Clockwise
           : m_states[D3DRS_CULLMODE] == 3 ? raster3d::Cull::CounterClockwise
                                           : raster3d::Cull::None;
}

void Direct3DDevice3::drawList(uint32_t type, const TLVertex* v, const uint16_t* idx,
                               uint32_t count) {
  // With indices, count is the index count and each vertex is looked up through idx; without them
  // vertices are read in order.
  const auto at = [&](uint32_t i) { return toRaster(v[idx != nullptr ? idx[i] : i]); };
  switch (type) {
    // Types 1 to 6 are point list, line list, line strip, triangle list, triangle strip and
    // triangle fan. Leftover vertices are dropped: 7 vertices in a triangle list draw two
    // triangles.
    case 1:
      for (uint32_t i = 0; i < count; ++i) m_raster.point(at(i));
      break;
    case 2:
      for (uint32_t i = 0; i + 1 < count; i += 2) m_raster.line(at(i), at(i + 1));
      break;
    case 3:
      for (uint32_t i = 0; i + 1 < count; ++i) m_raster.line(at(i), at(i + 1));
      break;
    case 4:
      for (uint32_t i = 0; i + 2 < count; i += 3) m_raster.triangle(at(i), at(i + 1), at(i + 2));
      break;
    case 5:
      // Every second triangle of a strip is turned back to the strip's winding.
      for (uint32_t i = 0; i + 2 < count; ++i) {
        // Strip triangle 1 draws vertices 2, 1, 3 instead of 1, 2, 3.
        if (i % 2 == 0)
          m_raster.triangle(at(i), at(i + 1), at(i + 2));
        else
          m_raster.triangle(at(i + 1), at(i), at(i + 2));
      }
      break;
    case 6: {
      // Pairs of fan triangles go together, so sprite rectangles draw in whole rows.
      uint32_t i = 1;
      // With 5 fan vertices this draws quad 0-1-2-3 and then triangle 0-3-4; with 4 it draws the
      // quad alone, and with 3 only triangle 0-1-2.
      for (; i + 2 < count; i += 2) m_raster.quad(at(0), at(i), at(i + 1), at(i + 2));
      if (i + 1 < count) m_raster.triangle(at(0), at(i), at(i + 1));
      break;
    }
  }
}

HResult Direct3DDevice3::DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices,
                                       uint32_t count, uint32_t) {
  // The vertex format and primitive type are checked before the scene, so a bad call fails the
  // same way outside a scene.
  if (vertexFormat != D3DFVF_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
  if (type < 1 || type > 6) return D3DERR_INVALIDPRIMITIVETYPE;
  if (!m_inScene) return D3DERR_SCENE_NOT_IN_SCENE;
  if (count > 0 && vertices == nullptr) return DDERR_INVALIDPARAMS;
  prepare();
  drawList(type, static_cast<const TLVertex*>(vertices), nullptr, count);
  return DD_OK;
}

HResult Direct3DDevice3::DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat,
                                              const void* vertices, uint32_t vertexCount,
                                              const uint16_t* indices, uint32_t indexCount,
                                              uint32_t) {
  if (vertexFormat != D3DFVF_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
  if (type < 1 || type > 6) return D3DERR_INVALIDPRIMITIVETYPE;
  if (!m_inScene) return D3DERR_SCENE_NOT_IN_SCENE;
  if (indexCount > 0 && (vertices == nullptr || indices == nullptr)) return DDERR_INVALIDPARAMS;
  // Every index is checked before anything is drawn, so a bad index leaves the target untouched.
  for (uint32_t i = 0; i < indexCount; ++i)
    if (indices[i] >= vertexCount) return DDERR_INVALIDPARAMS;
  prepare();
  drawList(type, static_cast<const TLVertex*>(vertices), indices, indexCount);
  return DD_OK;
}

}  // namespace dx6
