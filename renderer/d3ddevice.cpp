/*
 * Drives DXMgr's Direct3D 3 device behind the IZephDevice interface. Open and OpenEx store the
 * requested mode and call open, which creates the DXMgr, picks a driver by name and initializes it
 * on a present window. enable then fetches DirectDraw, the back buffer, the device and the
 * viewport, and probeCaps records the texture limits. SetFullScreen and SetDisplayMode tear those
 * objects down and enable again on the same DXMgr. Each frame runs BeginFrame, then draws, which
 * are dropped unless the scene began, then EndFrame, which draws the software cursor, ends the
 * scene and presents.
 */
#include "renderer/d3ddevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "renderer/presentwindow.h"
#include "renderer/zephlibrary.h"

namespace {

// These are the render-state numbers that open and SetRenderState handle by name; SetRenderState
// intercepts kColorKeyEnable.
constexpr uint32_t kDitherEnable = 26;
constexpr uint32_t kSpecularEnable = 29;
constexpr uint32_t kColorKeyEnable = 41;

// Releases the object once and nulls the pointer, so tearDown and the destructor can run
// repeatedly on the same members.
template <typename T>
void release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

}  // namespace

ZephD3DDevice::ZephD3DDevice() = default;

ZephD3DDevice::~ZephD3DDevice() {
  // The device objects go and DXMgr is disabled while DXMgr still exists; only then is DXMgr
  // itself released.
  tearDown();
  release(m_dxMgr);
}

int ZephD3DDevice::OpenEx(ZephInstance instance, ZephWindow window, const char* driverName,
                          int width, int height, int bitsPerPixel, int depthBuffer,
                          int fullScreen) {
  storeOpenState(instance, window, width, height, bitsPerPixel, depthBuffer, fullScreen);
  return open(driverName);
}

int ZephD3DDevice::Open(ZephInstance instance, ZephWindow window, const char* driverName, int width,
                        int height, int bitsPerPixel, int fullScreen) {
  // Open is OpenEx with no depth buffer, followed by clearing m_openedEx whatever the result.
  const int result =
      OpenEx(instance, window, driverName, width, height, bitsPerPixel, 0, fullScreen);
  m_openedEx = 0;
  return result;
}

int ZephD3DDevice::open(const char* driverName) {
  // Opening again drops the old objects and DXMgr first, so every open starts from nothing.
  if (m_dxMgr != nullptr) {
    tearDown();
    release(m_dxMgr);
  }
  if (DXMgrCreate(IID_IDXMgr, &m_dxMgr) != DXMGR_OK) return 0;
  // The driver whose name the entry carries; else the primary display driver.
  dx6::Guid driver{};
  IDXMgrEnumDrivers* drivers = nullptr;
  if (m_dxMgr->EnumDrivers(&drivers, 5) == DXMGR_OK) {
    DXMgrDriver record;
    // The search stops at the first driver whose name equals driverName; a null name never
    // matches, and the zeroed guid stays.
    while (drivers->Next(1, &record, nullptr) == DXMGR_OK) {
      if (driverName != nullptr &&
          std::strcmp(ZephD3DDriverName(record, nullptr), driverName) == 0) {
        driver = record.guid;
        break;
      }
    }
    drivers->Release();
  }
  m_presentWindow = m_window != nullptr ? std::make_unique<ZephPresentWindow>(m_window) : nullptr;
  // If Initialize fails, DXMgr is released and m_dxMgr is null. If enable fails, it has already
  // torn down its objects, but DXMgr stays.
  if (m_dxMgr->Initialize(&driver, m_presentWindow.get(), 0) != DXMGR_OK) {
    release(m_dxMgr);
    return 0;
  }
  if (!enable()) return 0;
  probeCaps();
  // These states are set only after enable, because m_device exists only then.
  m_device->SetRenderState(kDitherEnable, 1);
  m_device->SetRenderState(kSpecularEnable, 0);
  return 1;
}

int ZephD3DDevice::enable() {
  DXMgrEnableParams params;
  // Full screen asks DXMgr for the stored width, height and depth with one back buffer; windowed
  // asks for neither.
  if (m_fullScreen) {
    params.flags =
        DXMGR_FULLSCREEN | DXMGR_DISPLAYMODE | DXMGR_BACKBUFFERCOUNT | DXMGR_3D | DXMGR_DEVICEGUID;
    params.width = m_width;
    params.height = m_height;
    params.bitsPerPixel = m_bitsPerPixel;
    params.backBufferCount = 1;
  } else {
    params.flags = DXMGR_3D | DXMGR_DEVICEGUID;
  }
  if (m_depthBuffer) params.flags |= DXMGR_ZBUFFER;
  params.window = m_presentWindow.get();
  params.device = dx6::IID_IDirect3DHALDevice;
  params.nearPlane = 0.1f;
  params.farPlane = 1.0f;
  // The calls run in order and stop at the first failure; tearDown then releases whichever objects
  // were already obtained, since release skips nulls.
  if (m_dxMgr->Enable(&params) != DXMGR_OK || m_dxMgr->GetDirectDraw(&m_directDraw) != DXMGR_OK ||
      m_dxMgr->GetBackBuffer(&m_renderTarget) != DXMGR_OK ||
      m_dxMgr->GetDirect3DDevice(&m_device) != DXMGR_OK ||
      m_device->GetCurrentViewport(&m_viewport) != dx6::DD_OK) {
    tearDown();
    return 0;
  }
  return 1;
}

void ZephD3DDevice::tearDown() {
  release(m_viewport);
  release(m_device);
  release(m_renderTarget);
  release(m_directDraw);
  if (m_dxMgr != nullptr) m_dxMgr->Disable(0);
  // Clearing m_sceneBegun makes draws, Clear and EndFrame skip the device until BeginFrame starts
  // a new scene.
  m_sceneBegun = 0;
}

void ZephD3DDevice::probeCaps() {
  dx6::DeviceDesc caps;
  m_dxMgr->GetDeviceCaps(&caps);
  // A zero cap counts as unreported and falls back to 1 for the minimum sizes or 256 for the
  // maximum sizes.
  m_minTextureWidth = caps.minTextureWidth != 0 ? caps.minTextureWidth : 1;
  m_minTextureHeight = caps.minTextureHeight != 0 ? caps.minTextureHeight : 1;
  m_maxTextureWidth = caps.maxTextureWidth != 0 ? caps.maxTextureWidth : 256;
  m_maxTextureHeight = caps.maxTextureHeight != 0 ? caps.maxTextureHeight : 256;
  m_palettised = 0;
  IDXMgrEnumFormats* formats = nullptr;
  if (m_dxMgr->EnumTextureFormats(&formats, 0) == DXMGR_OK) {
    dx6::PixelFormat format;
    while (formats->Next(1, &format, nullptr) == DXMGR_OK)
      if (format.flags & dx6::DDPF_PALETTEINDEXED8) m_palettised = 1;
    formats->Release();
  }
  m_powerOfTwo = (caps.textureCaps & dx6::D3DPTEXTURECAPS_POW2) ? 1 : 0;
  m_squareOnly = (caps.textureCaps & dx6::D3DPTEXTURECAPS_SQUAREONLY) ? 1 : 0;
  // A texture of the largest reported size must really be there.
  dx6::SurfaceDesc4 test;
  test.flags = dx6::DDSD_CAPS | dx6::DDSD_WIDTH | dx6::DDSD_HEIGHT | dx6::DDSD_PIXELFORMAT;
  test.width = m_maxTextureWidth;
  test.height = m_maxTextureHeight;
  test.caps = dx6::DDSCAPS_TEXTURE | dx6::DDSCAPS_VIDEOMEMORY | 0x80000;  // write-only
  test.pixelFormat =
      dx6::PixelFormat{dx6::DDPF_RGB | dx6::DDPF_ALPHAPIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
  dx6::DirectDrawSurface4* surface = nullptr;
  // If the largest texture cannot be created, the width falls to the screen width, rounded down to
  // a power of two where required. For example, m_width 640 halves from 1 << 30 down to 512. The
  // height changes only for square-only devices.
  if (m_directDraw->CreateSurface(test, &surface) != dx6::DD_OK) {
    int32_t largest = m_width;
    if (m_powerOfTwo) {
      largest = 1 << 30;
      while (largest > m_width && largest > 1) largest >>= 1;
    }
    m_maxTextureWidth = largest;
    if (m_squareOnly) m_maxTextureHeight = m_maxTextureWidth;
  }
  release(surface);
  dx6::DriverCaps driver;
  m_directDraw->GetCaps(&driver, nullptr);
  // m_canWindow decides whether SetFullScreen may leave full screen.
  m_canWindow = (driver.caps2 & dx6::DDCAPS2_SHARESDESKTOP) ? 1 : 0;
}

int ZephD3DDevice::SetFullScreen(int mode) {
  // Mode 1 means full screen and 2 means windowed; any other value toggles, so 0 while full screen
  // asks for windowed.
  const uint8_t wanted = mode == 1 ? 1 : mode == 2 ? 0 : !m_fullScreen;
  if (wanted == m_fullScreen) return 1;
  if (!wanted && !m_canWindow) return 0;
  // The presentation target keeps its own place on the screen, so there is no
  // window rectangle to remember or restore here.
  tearDown();
  m_fullScreen = wanted;
  if (!enable()) {
    // A failed enable restores the flag and returns 0, but the torn-down objects stay released.
    m_fullScreen = !wanted;
    return 0;
  }
  return 1;
}

int ZephD3DDevice::SetDisplayMode(int width, int height, int bitsPerPixel) {
  // An unchanged mode returns 1 untouched. Otherwise the new values are stored before enable, so
  // they remain even if enable fails.
  if (width == m_width && height == m_height && bitsPerPixel == m_bitsPerPixel) return 1;
  m_width = width;
  m_height = height;
  m_bitsPerPixel = bitsPerPixel;
  tearDown();
  return enable();
}

int ZephD3DDevice::SetResolution(int width, int height) {
  return SetDisplayMode(width, height, m_bitsPerPixel);
}

// Pass-through has no effect on this device.
void ZephD3DDevice::SetPassThrough(int) {}

void ZephD3DDevice::GetStats(ZephStats* stats) {
  // Without a device or an output, nothing is written; the counts are narrowed to int32.
  if (m_device == nullptr || stats == nullptr) return;
  dx6::DeviceStats d3d;
  m_device->GetStats(&d3d);
  stats->triangles = static_cast<int32_t>(d3d.triangles);
  stats->lines = static_cast<int32_t>(d3d.lines);
  stats->points = static_cast<int32_t>(d3d.points);
  stats->spans = static_cast<int32_t>(d3d.spans);
  stats->vertices = static_cast<int32_t>(d3d.vertices);
}

int ZephD3DDevice::GetCaps(int code) {
  switch (code) {
    case ZEPH_CAP_POW2: return m_powerOfTwo;
    case ZEPH_CAP_SQUARE: return m_squareOnly;
    case ZEPH_CAP_PALETTISED: return m_palettised;
    case ZEPH_CAP_4: return 1;
    case ZEPH_CAP_MAX_WIDTH: return m_maxTextureWidth;
    case ZEPH_CAP_MAX_HEIGHT: return m_maxTextureHeight;
    case ZEPH_CAP_MIN_WIDTH: return m_minTextureWidth;
    case ZEPH_CAP_MIN_HEIGHT: return m_minTextureHeight;
    // Unknown codes fall to 0, and the aspect limit is the larger of the two maximum sizes.
    case ZEPH_CAP_MAX_ASPECT: return std::max(m_maxTextureWidth, m_maxTextureHeight);
    default: return 0;
  }
}

int ZephD3DDevice::GetDisplayModes(ZephDisplayMode* modes) {
  if (m_directDraw == nullptr) return 0;
  if (!m_fullScreen) {
    dx6::SurfaceDesc4 desktop;
    m_directDraw->GetDisplayMode(&desktop);
    // Windowed modes come from the desktop's pixel count alone.
    return ZephWindowedModes(static_cast<int64_t>(desktop.width) * desktop.height, modes);
  }
  uint32_t total = 0, free = 0;
  m_directDraw->GetAvailableVidMem(dx6::DDSCAPS_PRIMARYSURFACE, &total, &free);
  struct Collector {
    ZephDisplayMode* modes;
    int count;
    uint64_t budget;
  } collector{modes, 0, free + static_cast<uint64_t>(m_width) * m_height * 2};
  const auto collect = [](const dx6::SurfaceDesc4& mode, void* context) {
    auto* c = static_cast<Collector*>(context);
    if ((mode.pixelFormat.flags & dx6::DDPF_RGB) && mode.pixelFormat.bitCount == 16 &&
        static_cast<uint64_t>(mode.width) * mode.height * 4 < c->budget)
      c->modes[c->count++] = ZephDisplayMode{mode.width, mode.height, 16};
    // Returning false stops the enumeration once ZEPH_MAX_DISPLAY_MODES entries are filled, so
    // modes must hold that many.
    return c->count < ZEPH_MAX_DISPLAY_MODES;
  };
  // A failed enumeration returns 0 even if some modes were already written.
  if (m_directDraw->EnumDisplayModes(0, collect, &collector) != dx6::DD_OK) return 0;
  return collector.count;
}

int ZephD3DDevice::BeginFrame() {
  if (m_device == nullptr) return 0;
  const ZephRect whole{0, 0, m_renderTarget->width(), m_renderTarget->height()};
  // The viewport is reset to the whole target every frame.
  SetViewport(&whole);
  // m_frame is set even if the scene then fails to begin, so IsInScene reports 1 while every draw
  // is dropped.
  m_frame = 1;
  dx6::HResult result = m_device->BeginScene();
  if (result == dx6::DDERR_SURFACELOST) {
    // A lost surface is restored once and the scene retried; if restoring fails, the frame still
    // returns 1 with no scene.
    if (m_dxMgr->RestoreSurfaces() != DXMGR_OK) return 1;
    result = m_device->BeginScene();
  }
  if (result == dx6::DD_OK) m_sceneBegun = 1;
  return 1;
}

int ZephD3DDevice::EndFrame() {
  if (m_cursorShown && !m_hardwareCursor && m_cursorTexture != nullptr && m_cursorWidth > 0 &&
      m_cursorHeight > 0 && m_window != nullptr) {
    // The software cursor quad sits at the mouse position minus the hot spot and samples from 0 to
    // the u and v extents. It leaves the opaque draw mode set for whatever draws next.
    const PresentPoint mouse = m_window->mousePosition();
    const float x = static_cast<float>(mouse.x - m_cursorHotX);
    const float y = static_cast<float>(mouse.y - m_cursorHotY);
    const float w = static_cast<float>(m_cursorWidth);
    const float h = static_cast<float>(m_cursorHeight);
    const ZephVertex cursor[4] = {
        {x, y, 0, 1, 0xFFFFFFFF, 0, 0, 0},
        {x + w, y, 0, 1, 0xFFFFFFFF, 0, m_cursorUExtent, 0},
        {x + w, y + h, 0, 1, 0xFFFFFFFF, 0, m_cursorUExtent, m_cursorVExtent},
        {x, y + h, 0, 1, 0xFFFFFFFF, 0, 0, m_cursorVExtent},
    };
    SetDrawMode(ZEPH_DRAW_OPAQUE);
    DrawSprite(m_cursorTexture, cursor);
  }
  m_frame = 0;
  if (m_sceneBegun) {
    m_device->EndScene();
    m_sceneBegun = 0;
    // The scene ends either way, but it is presented only when the target is not lost.
    if (m_renderTarget->IsLost() == dx6::DD_OK) m_dxMgr->Present(0, nullptr);
  }
  return 1;
}

// A 555 copy of the render target, as screenshots and ReadPixels read it.
bool ZephD3DDevice::copyTarget555(std::vector<uint16_t>* pixels) {
  if (m_directDraw == nullptr || m_renderTarget == nullptr) return false;
  dx6::SurfaceDesc4 desc;
  desc.flags = dx6::DDSD_CAPS | dx6::DDSD_WIDTH | dx6::DDSD_HEIGHT | dx6::DDSD_PIXELFORMAT;
  desc.width = m_renderTarget->width();
  desc.height = m_renderTarget->height();
  desc.caps = dx6::DDSCAPS_OFFSCREENPLAIN | dx6::DDSCAPS_SYSTEMMEMORY;
  // The copy is a 16-bit 555 system-memory surface, and Blt converts the target into it.
  desc.pixelFormat = dx6::PixelFormat{dx6::DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0};
  dx6::DirectDrawSurface4* copy = nullptr;
  if (m_directDraw->CreateSurface(desc, &copy) != dx6::DD_OK) return false;
  bool done = false;
  dx6::SurfaceDesc4 locked;
  if (copy->Blt(nullptr, m_renderTarget, nullptr, dx6::DDBLT_WAIT, 0) == dx6::DD_OK &&
      copy->Lock(nullptr, &locked, 0x811) == dx6::DD_OK) {
    pixels->resize(static_cast<size_t>(locked.width) * locked.height);
    // Rows are copied to the packed width, because locked.pitch may be wider than width * 2.
    for (int32_t y = 0; y < locked.height; ++y)
      std::memcpy(
          pixels->data() + static_cast<size_t>(y) * locked.width,
          static_cast<const uint8_t*>(locked.surface) + static_cast<size_t>(y) * locked.pitch,
          static_cast<size_t>(locked.width) * 2);
    copy->Unlock();
    done = true;
  }
  // The temporary surface is released on every path after it is created.
  copy->Release();
  return done;
}

int ZephD3DDevice::SaveScreenshot(const char* path) {
  std::vector<uint16_t> pixels;
  if (!copyTarget555(&pixels)) return 0;
  const int32_t width = m_renderTarget->width();
  return ZephWriteScreenshot(path, width, m_renderTarget->height(),
                             [&](int32_t y, uint8_t* bgr) {
                               // Each row y of the 555 copy is turned into BGR as the writer asks
                               // for it.
                               ZephRow555ToBgr(pixels.data() + static_cast<size_t>(y) * width,
                                               width, bgr);
                             })
             ? 1
             : 0;
}

int ZephD3DDevice::ReadPixels(int x, int y, int width, int rows, uint16_t* buffer) {
  std::vector<uint16_t> pixels;
  if (buffer == nullptr || !copyTarget555(&pixels)) return 0;
  // Only the part of the rectangle on the target is copied; the buffer keeps
  // the caller's row length.
  const int32_t targetWidth = m_renderTarget->width();
  const int32_t targetHeight = m_renderTarget->height();
  const int32_t left = std::max(x, 0);
  // Sums use 64 bits so x + width cannot overflow. For example, x = -10 and width 50 on a 640-wide
  // target give left 0 and right 40, and the copy lands at buffer column 10. The return value is
  // the number of rows copied.
  const int32_t right = std::min<int64_t>(static_cast<int64_t>(x) + width, targetWidth);
  const int32_t top = std::max(y, 0);
  const int32_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + rows, targetHeight);
  if (left >= right || top >= bottom) return 0;
  for (int32_t row = top; row < bottom; ++row)
    std::memcpy(buffer + static_cast<size_t>(row - y) * width + (left - x),
                pixels.data() + static_cast<size_t>(row) * targetWidth + left,
                static_cast<size_t>(right - left) * 2);
  return bottom - top;
}

void ZephD3DDevice::SetViewport(const ZephRect* rect) {
  if (m_viewport == nullptr || rect == nullptr) return;
  dx6::Viewport2 data;
  // The current viewport is read first, so only its position and size change; right and bottom are
  // exclusive.
  m_viewport->GetViewport2(&data);
  data.x = rect->left;
  data.y = rect->top;
  data.width = rect->right - rect->left;
  data.height = rect->bottom - rect->top;
  m_viewport->SetViewport2(data);
}

void ZephD3DDevice::Clear(uint32_t color, int target, int depth) {
  if (!m_sceneBegun) return;
  // Depth with target gives 3, depth alone 2, target alone 1, and neither 0; depth is cleared to
  // 1.0.
  const uint32_t flags = depth ? (target ? 3u : 2u) : (target ? 1u : 0u);
  m_dxMgr->Clear(0, nullptr, flags, color, 1.0f, 0);
}

// These do nothing; frames are bracketed only by BeginFrame and EndFrame.
void ZephD3DDevice::BeginScene() {}
void ZephD3DDevice::EndScene() {}
void ZephD3DDevice::Begin2D() {}
void ZephD3DDevice::End2D() {}

int ZephD3DDevice::IsInScene() {
  return m_frame;
}

void ZephD3DDevice::DrawSprite(ZephTexture texture, const ZephVertex* vertices) {
  auto* t = static_cast<ZephD3DTexture*>(texture);
  if (t == nullptr || vertices == nullptr) return;
  ZephVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    quad[i] = vertices[i];
    // The four vertices are drawn as a triangle fan with z forced to 0. For a texture 64 wide, the
    // offset adds 0.49 / 64, about 0.0077, to u.
    quad[i].z = 0;
    // Sample texel centres, not their edges.
    quad[i].u += 0.49f / static_cast<float>(t->width);
    quad[i].v += 0.49f / static_cast<float>(t->height);
    // Translucent mode keeps RGB and sets alpha to 0x80, opaque mode forces alpha to 0xFF, and
    // vertex-alpha mode leaves the diffuse colour as given.
    if (m_translucent)
      quad[i].diffuse = (quad[i].diffuse & 0xFFFFFF) | 0x80000000;
    else if (m_opaqueAlpha)
      quad[i].diffuse |= 0xFF000000;
  }
  // The texture is bound through SetRenderState, so GetRenderState reports it afterwards.
  SetRenderState(ZEPH_RENDERSTATE_TEXTUREHANDLE, reinterpret_cast<ZephRenderValue>(texture));
  DrawPrimitive(ZEPH_PRIM_TRIANGLEFAN, quad, 4);
}

void ZephD3DDevice::SetDrawMode(int mode) {
  if (m_device == nullptr) return;
  // Both filter cases set states 17 and 18 together. The three blend modes share all but state 21
  // and set the flags DrawSprite reads. Other modes are ignored.
  switch (mode) {
    case ZEPH_DRAW_FILTER_POINT:
      m_device->SetRenderState(17, 1);
      m_device->SetRenderState(18, 1);
      break;
    case ZEPH_DRAW_FILTER_BILINEAR:
    case ZEPH_DRAW_FILTER_BILINEAR2:
      m_device->SetRenderState(17, 2);
      m_device->SetRenderState(18, 2);
      break;
    case ZEPH_DRAW_OPAQUE:
    case ZEPH_DRAW_TRANSLUCENT:
    case ZEPH_DRAW_VERTEX_ALPHA:
      m_device->SetRenderState(27, 1);
      m_device->SetRenderState(19, 5);
      m_device->SetRenderState(20, 6);
      m_device->SetRenderState(21, mode == ZEPH_DRAW_OPAQUE ? 2 : 4);
      m_opaqueAlpha = mode == ZEPH_DRAW_OPAQUE ? 1 : 0;
      m_translucent = mode == ZEPH_DRAW_TRANSLUCENT ? 1 : 0;
      break;
    case ZEPH_DRAW_COLORKEY_OFF: SetRenderState(kColorKeyEnable, 0); break;
    case ZEPH_DRAW_COLORKEY_ON: SetRenderState(kColorKeyEnable, 1); break;
    default: break;
  }
}

void ZephD3DDevice::SetColorKey(uint32_t c) {
  // The top five bits of each channel and the top alpha bit are packed into 1555; for example,
  // 0xFFFF0000 becomes 0xFC00. The key's low and high bounds are the same value.
  const uint32_t pixel =
      ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F) | ((c >> 16) & 0x8000);
  m_colorKey = dx6::ColorKey{pixel, pixel};
}

void ZephD3DDevice::SetColorKeyPixel(uint32_t value) {
  // The raw pixel is used as both bounds without conversion.
  m_colorKey = dx6::ColorKey{value, value};
}

void ZephD3DDevice::DrawPrimitive(int type, const ZephVertex* vertices, int count) {
  // Draws outside a begun scene, or with negative counts, are dropped; vertices go as
  // transformed-and-lit.
  if (!m_sceneBegun || count < 0) return;
  m_device->DrawPrimitive(static_cast<uint32_t>(type), dx6::D3DFVF_TLVERTEX, vertices,
                          static_cast<uint32_t>(count), 0);
}

void ZephD3DDevice::DrawIndexedPrimitive(int type, const ZephVertex* vertices, int vertexCount,
                                         const uint16_t* indices, int indexCount) {
  if (!m_sceneBegun || vertexCount < 0 || indexCount < 0) return;
  m_device->DrawIndexedPrimitive(static_cast<uint32_t>(type), dx6::D3DFVF_TLVERTEX, vertices,
                                 static_cast<uint32_t>(vertexCount), indices,
                                 static_cast<uint32_t>(indexCount), 0);
}

void ZephD3DDevice::SetRenderState(uint32_t state, ZephRenderValue value) {
  if (m_device == nullptr) return;
  if (state == ZEPH_RENDERSTATE_TEXTUREHANDLE) {
    // The handle is the ZephD3DTexture pointer. Its Direct3D texture goes to stage 0, a null
    // handle unbinds it, and the value is kept for GetRenderState.
    auto* texture = reinterpret_cast<ZephD3DTexture*>(value);
    m_device->SetTexture(0, texture != nullptr ? texture->texture : nullptr);
    m_currentTexture = value;
    return;
  }
  if (state == kColorKeyEnable) {
    // Emulated palettised textures carry their key as alpha instead.
    m_colorKeyOn = value != 0 ? 1 : 0;
    if (m_palettised) m_device->SetRenderState(state, static_cast<uint32_t>(value));
    return;
  }
  // Every other state is passed through narrowed to 32 bits.
  m_device->SetRenderState(state, static_cast<uint32_t>(value));
}

ZephRenderValue ZephD3DDevice::GetRenderState(uint32_t state) {
  // The texture handle comes from memory, while other states are read from the device, or 0 when
  // there is no device.
  if (state == ZEPH_RENDERSTATE_TEXTUREHANDLE) return m_currentTexture;
  uint32_t value = 0;
  if (m_device != nullptr) m_device->GetRenderState(state, &value);
  return value;
}

void ZephD3DDevice::EvictTextures() {
  dx6::Direct3D3* direct3D = nullptr;
  // Without DXMgr, or if the Direct3D interface cannot be had, nothing is evicted; the interface
  // obtained is released after use.
  if (m_dxMgr == nullptr || m_dxMgr->GetDirect3D(&direct3D) != DXMGR_OK) return;
  direct3D->EvictManagedTextures();
  direct3D->Release();
}
