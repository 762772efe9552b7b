/*
 * Wraps a DirectDraw 4 object and its Direct3D 3 interfaces in a reference-counted manager with
 * two stages. Initialize opens a driver for a focus window, records and sorts its display modes
 * and gets Direct3D. Enable then sets the cooperative level, picks a device and builds the
 * surfaces: a full-screen flip chain, or a clipped primary with an off-screen back buffer, plus an
 * optional depth buffer and an optional 3D device with viewport and projection. Disable releases
 * only what Enable made, while a failed Enable tears down both stages. Enumerations hand out
 * copies of the recorded lists, and global counters track manager objects.
 */
#include "renderer/dxmgr.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "renderer/dxmgrenum.h"
#include "renderer/dxmgrimpl.h"

const dx6::Guid IID_IUnknown = {0x56, 0x44, 0x55, 0x6E, 0x6B, 0x6E, 0x6F, 0x77,
                                0x6E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
const dx6::Guid IID_IDXMgr = {0x56, 0x44, 0x44, 0x58, 0x4D, 0x67, 0x72, 0x00,
                              0x91, 0x3A, 0x11, 0xD2, 0x8C, 0x55, 0x00, 0x06};

namespace {

// The constructor and destructor raise and lower g_liveObjects, while g_usageCount is only ever
// raised here, so it counts every manager ever constructed.
std::atomic<int32_t> g_liveObjects{0};
std::atomic<int32_t> g_usageCount{0};

// Nulls the pointer after releasing it, so releaseEnabled can run again from Disable, uninitialize
// and the destructor without releasing anything twice.
template <typename T>
void releaseInto(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// The caller receives its own reference and must Release it; a null member is handed out as null
// with DXMGR_OK, for example GetZBuffer when no depth buffer was made.
template <typename T>
DXResult handOut(T* object, T** out) {
  *out = object;
  if (object != nullptr) object->AddRef();
  return DXMGR_OK;
}

// records is taken by value, and callers pass members such as m_modes as copies, so an enumerator
// keeps its snapshot even after Disable or uninitialize clears the member.
template <typename Record>
DXResult makeEnumerator(std::vector<Record> records, IDXMgrEnum<Record>** out,
                        uint32_t driverFlags = 0) {
  *out = new (std::nothrow) DXMgrEnumerator<Record>(std::move(records), driverFlags);
  return *out == nullptr ? DXMGR_E_OUTOFMEMORY : DXMGR_OK;
}

}  // namespace

int32_t DXMgrLiveObjects() {
  return g_liveObjects.load();
}
int32_t DXMgrUsageCount() {
  return g_usageCount.load();
}
void DXMgrObjectMade() {
  ++g_liveObjects;
}
void DXMgrObjectGone() {
  --g_liveObjects;
}

// When the enumeration passes no GUID, driver.guid keeps the value the DXMgrDriver was constructed
// with. Success means DirectDrawEnumerateEx returned 0.
bool DXMgrListDrivers(uint32_t flags, std::vector<DXMgrDriver>* out) {
  out->clear();
  const auto add = [](const dx6::Guid* guid, const char* description, const char* name,
                      void* context) {
    DXMgrDriver driver;
    if (guid != nullptr) driver.guid = *guid;
    driver.name = name;
    driver.description = description;
    static_cast<std::vector<DXMgrDriver>*>(context)->push_back(std::move(driver));
    return true;
  };
  return dx6::DirectDrawEnumerateEx(add, out, flags) == 0;
}

// Before a manager is made, the interface must match, the library must be present and the primary
// driver must yield a DirectDraw 4 object, which is released again at once.
DXResult DXMgrCreate(const dx6::Guid& iid, IDXMgr** out) {
  *out = nullptr;
  if (iid != IID_IDXMgr) return DXMGR_E_NOINTERFACE;
  if (dx6::adapterSet().libraryMissing) return DXMGR_E_NODIRECTDRAW;
  // The primary driver must give a DirectDraw 4 object at all.
  dx6::DirectDraw4* probe = nullptr;
  if (dx6::DirectDrawCreate4(nullptr, &probe) != dx6::DD_OK) return DXMGR_E_NODIRECTDRAW;
  probe->Release();
  *out = new (std::nothrow) DXMgr;
  return *out == nullptr ? DXMGR_E_OUTOFMEMORY : DXMGR_OK;
}

DXMgr::DXMgr() {
  DXMgrObjectMade();
  ++g_usageCount;
  m_modes.reserve(2);
  m_devices.reserve(2);
  m_depthFormats.reserve(2);
  m_textureFormats.reserve(2);
}

DXMgr::~DXMgr() {
  uninitialize();
  DXMgrObjectGone();
}

DXResult DXMgr::QueryInterface(const dx6::Guid& iid, void** out) {
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IDXMgr) return DXMGR_E_NOINTERFACE;
  AddRef();
  *out = this;
  return DXMGR_OK;
}

uint32_t DXMgr::AddRef() {
  return ++m_refs;
}

// left is a local copy, so returning it stays valid after delete this.
uint32_t DXMgr::Release() {
  const uint32_t left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// The viewport is detached from the device before either is released. The display mode is restored
// only when makeFullScreenSurfaces changed it, and the texture formats go because they came from
// the device being released.
void DXMgr::releaseEnabled() {
  if (m_device != nullptr && m_viewport != nullptr) m_device->DeleteViewport(m_viewport);
  releaseInto(m_viewport);
  releaseInto(m_device);
  releaseInto(m_clipper);
  releaseInto(m_backBuffer);
  releaseInto(m_primary);
  releaseInto(m_depth);
  if (m_modeChanged && m_directDraw != nullptr) m_directDraw->RestoreDisplayMode();
  m_modeChanged = false;
  m_textureFormats.clear();
  m_enabled = false;
}

void DXMgr::uninitialize() {
  releaseEnabled();
  releaseInto(m_direct3D);
  releaseInto(m_directDraw);
  m_modes.clear();
  m_devices.clear();
  m_depthFormats.clear();
  m_initialized = false;
  m_focus = nullptr;
}

// flags must be 0 and focus non-null. Any failed step calls uninitialize, so the DirectDraw object
// and the partial mode list are dropped and Initialize can be tried again.
DXResult DXMgr::Initialize(const dx6::Guid* driver, dx6::Window* focus, uint32_t flags) {
  if (m_initialized) return DXMGR_E_ALREADYINITIALIZED;
  if (flags != 0 || focus == nullptr) return DXMGR_E_INVALIDARG;
  DXResult result = dx6::DirectDrawCreate4(driver, &m_directDraw);
  if (result == dx6::DD_OK)
    result = m_directDraw->SetCooperativeLevel(focus, dx6::DDSCL_SETFOCUSWINDOW);
  if (result == dx6::DD_OK) {
    m_focus = focus;
    const auto add = [](const dx6::SurfaceDesc4& mode, void* context) {
      static_cast<std::vector<DXMgrDisplayMode>*>(context)->push_back(
          DXMgrDisplayMode{mode.width, mode.height, static_cast<int32_t>(mode.pixelFormat.bitCount),
                           mode.refreshRate});
      return true;
    };
    result = m_directDraw->EnumDisplayModes(dx6::DDEDM_REFRESHRATES, add, &m_modes);
  }
  if (result == dx6::DD_OK) {
    // Insertion sort by width, height, depth, then refresh rate.
    for (size_t i = 1; i < m_modes.size(); ++i) {
      const DXMgrDisplayMode mode = m_modes[i];
      size_t j = i;
      const auto key = [](const DXMgrDisplayMode& m) {
        return std::tuple(m.width, m.height, m.bitsPerPixel, m.refreshRate);
      };
      while (j > 0 && key(m_modes[j - 1]) > key(mode)) {
        m_modes[j] = m_modes[j - 1];
        --j;
      }
      m_modes[j] = mode;
    }
    result = m_directDraw->QueryDirect3D3(&m_direct3D);
  }
  if (result != dx6::DD_OK) {
    uninitialize();
    return result;
  }
  m_initialized = true;
  m_initFlags = 0;
  return DXMGR_OK;
}

// Rebuilds the device list on each call. A GUID given with DXMGR_DEVICEGUID is used even if it was
// not listed; otherwise the HAL device is chosen unless fallback is set, then the RGB software
// device, and with neither listed the call fails with DDERR_NOTFOUND.
DXResult DXMgr::chooseDevice(bool fallback) {
  m_devices.clear();
  const auto add = [](const dx6::Guid& guid, const char*, const char*,
                      const dx6::DeviceDesc& hardware, const dx6::DeviceDesc&, void* context) {
    // The hardware device counts only when it corrects perspective.
    if (guid == dx6::IID_IDirect3DHALDevice &&
        (hardware.textureCaps & dx6::D3DPTEXTURECAPS_PERSPECTIVE) == 0)
      return true;
    static_cast<std::vector<dx6::Guid>*>(context)->push_back(guid);
    return true;
  };
  const DXResult result = m_direct3D->EnumDevices(add, &m_devices);
  if (result != dx6::DD_OK) return result;
  const auto listed = [&](const dx6::Guid& guid) {
    return std::find(m_devices.begin(), m_devices.end(), guid) != m_devices.end();
  };
  if (m_enableFlags & DXMGR_DEVICEGUID) {
    m_deviceGuid = m_params.device;
  } else if (!fallback && listed(dx6::IID_IDirect3DHALDevice)) {
    m_deviceGuid = dx6::IID_IDirect3DHALDevice;
  } else if (listed(dx6::IID_IDirect3DRGBDevice)) {
    m_deviceGuid = dx6::IID_IDirect3DRGBDevice;
  } else {
    return dx6::DDERR_NOTFOUND;
  }
  return DXMGR_OK;
}

DXResult DXMgr::Enable(const DXMgrEnableParams* params) {
  if (!m_initialized) return DXMGR_E_NOTINITIALIZED;
  if (m_enabled) return DXMGR_E_ALREADYENABLED;
  if (params == nullptr) return DXMGR_E_INVALIDARG;
  const uint32_t flags = params->flags;
  const bool full = (flags & DXMGR_FULLSCREEN) != 0;
  // A display mode and a back buffer count only apply to full-screen, and windowed mode needs a
  // window.
  if ((flags & (DXMGR_DISPLAYMODE | DXMGR_BACKBUFFERCOUNT)) && !full) return DXMGR_E_INVALIDARG;
  if (params->window == nullptr && !full) return DXMGR_E_INVALIDARG;
  // The parameters are stored before any surface is made, because chooseDevice and the make
  // functions read m_params and m_enableFlags.
  m_params = *params;
  m_enableFlags = flags;
  m_window = params->window;

  uint32_t level = params->cooperativeFlags;
  if (full)
    level |= dx6::DDSCL_EXCLUSIVE | dx6::DDSCL_FULLSCREEN |
             (m_window != nullptr ? dx6::DDSCL_SETDEVICEWINDOW : dx6::DDSCL_CREATEDEVICEWINDOW);
  else
    level |= dx6::DDSCL_NORMAL;
  DXResult result = m_directDraw->SetCooperativeLevel(m_window, level);
  if (result == dx6::DD_OK) result = chooseDevice(false);
  if (result == dx6::DD_OK) {
    result = makeSurfaces();
    // On a surface failure the partial surfaces are released and the device is chosen again with
    // fallback set, which skips the HAL device in favour of RGB unless DXMGR_DEVICEGUID forces the
    // same GUID again.
    if (result != dx6::DD_OK) {
      releaseEnabled();
      result = chooseDevice(true);
      if (result == dx6::DD_OK) result = makeSurfaces();
    }
  }
  if (result == dx6::DD_OK && (flags & DXMGR_3D)) result = make3D();
  // A failed Enable resets the whole object to uninitialized, so the caller must call Initialize
  // again before retrying Enable.
  if (result != dx6::DD_OK) {
    uninitialize();
    return result;
  }
  m_enabled = true;
  return DXMGR_OK;
}

DXResult DXMgr::makeSurfaces() {
  const DXResult result = fullScreen() ? makeFullScreenSurfaces() : makeWindowedSurfaces();
  if (result != dx6::DD_OK) return result;
  // The back buffer's format is recorded here because fillColor, Clear and make3D all read it.
  m_backBuffer->GetPixelFormat(&m_backFormat);
  if ((m_enableFlags & DXMGR_3D) && (m_enableFlags & DXMGR_ZBUFFER)) return makeDepthBuffer();
  return DXMGR_OK;
}

DXResult DXMgr::makeWindowedSurfaces() {
  // The back buffer takes the window's client size at the time of Enable, and later resizes don't
  // change it.
  const dx6::WindowSize size = m_window->clientSize();
  m_targetWidth = size.width;
  m_targetHeight = size.height;
  dx6::SurfaceDesc4 primary;
  primary.flags = dx6::DDSD_CAPS;
  primary.caps = dx6::DDSCAPS_PRIMARYSURFACE;
  DXResult result = m_directDraw->CreateSurface(primary, &m_primary);
  if (result == dx6::DD_OK) result = m_directDraw->CreateClipper(0, &m_clipper);
  // The clipper is bound to the window so that blits to the shared primary surface stay inside it.
  if (result == dx6::DD_OK) result = m_clipper->SetHWnd(0, m_window);
  if (result == dx6::DD_OK) result = m_primary->SetClipper(m_clipper);
  if (result != dx6::DD_OK) return result;
  dx6::SurfaceDesc4 back;
  back.flags = dx6::DDSD_CAPS | dx6::DDSD_WIDTH | dx6::DDSD_HEIGHT;
  back.width = m_targetWidth;
  back.height = m_targetHeight;
  // The back buffer goes to video memory when asked for or when the HAL device was chosen, and to
  // system memory otherwise.
  const bool video =
      (m_enableFlags & DXMGR_VIDEOMEMORY) || m_deviceGuid == dx6::IID_IDirect3DHALDevice;
  back.caps = dx6::DDSCAPS_OFFSCREENPLAIN |
              (video ? dx6::DDSCAPS_VIDEOMEMORY : dx6::DDSCAPS_SYSTEMMEMORY) |
              ((m_enableFlags & DXMGR_3D) ? dx6::DDSCAPS_3DDEVICE : 0);
  return m_directDraw->CreateSurface(back, &m_backBuffer);
}

DXResult DXMgr::makeFullScreenSurfaces() {
  // Without DXMGR_DISPLAYMODE the mode is 640 x 480 at 16 bits with refresh rate 0.
  DXMgrDisplayMode mode{640, 480, 16, 0};
  if (m_enableFlags & DXMGR_DISPLAYMODE)
    mode = DXMgrDisplayMode{m_params.width, m_params.height, m_params.bitsPerPixel,
                            m_params.refreshRate};
  DXResult result =
      m_directDraw->SetDisplayMode(mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate, 0);
  if (result != dx6::DD_OK) return result;
  // Set right after the mode change, so releaseEnabled restores the mode even if a later surface
  // step fails.
  m_modeChanged = true;
  m_targetWidth = mode.width;
  m_targetHeight = mode.height;
  dx6::SurfaceDesc4 primary;
  primary.flags = dx6::DDSD_CAPS | dx6::DDSD_BACKBUFFERCOUNT;
  primary.backBufferCount =
      (m_enableFlags & DXMGR_BACKBUFFERCOUNT) ? static_cast<uint32_t>(m_params.backBufferCount) : 1;
  const bool video =
      (m_enableFlags & DXMGR_VIDEOMEMORY) || m_deviceGuid == dx6::IID_IDirect3DHALDevice;
  primary.caps =
      (video ? 0x4218u : 0xA18u) | ((m_enableFlags & DXMGR_3D) ? dx6::DDSCAPS_3DDEVICE : 0);
  result = m_directDraw->CreateSurface(primary, &m_primary);
  if (result == dx6::DD_OK)
    result = m_primary->GetAttachedSurface(dx6::DDSCAPS_BACKBUFFER, &m_backBuffer);
  return result;
}

// Uses the format given with DXMGR_ZBUFFERFORMAT, or else the first enumerated 16-bit format. When
// no 16-bit format exists, it returns success with m_depth left null. After creation the format is
// read back from the surface, and the depth buffer is attached to the back buffer.
DXResult DXMgr::makeDepthBuffer() {
  m_depthFormats.clear();
  if (m_enableFlags & DXMGR_ZBUFFERFORMAT) {
    m_depthFormat = m_params.depthFormat;
  } else {
    const auto add = [](const dx6::PixelFormat& format, void* context) {
      static_cast<std::vector<dx6::PixelFormat>*>(context)->push_back(format);
      return true;
    };
    const DXResult result = m_direct3D->EnumZBufferFormats(m_deviceGuid, add, &m_depthFormats);
    if (result != dx6::DD_OK) return result;
    auto it = std::find_if(m_depthFormats.begin(), m_depthFormats.end(),
                           [](const dx6::PixelFormat& f) { return f.bitCount == 16; });
    if (it == m_depthFormats.end()) return DXMGR_OK;  // no depth buffer, no error
    m_depthFormat = *it;
  }
  dx6::SurfaceDesc4 desc;
  desc.flags = dx6::DDSD_CAPS | dx6::DDSD_WIDTH | dx6::DDSD_HEIGHT | dx6::DDSD_PIXELFORMAT;
  desc.width = m_targetWidth;
  desc.height = m_targetHeight;
  desc.caps = dx6::DDSCAPS_ZBUFFER |
              (m_deviceGuid == dx6::IID_IDirect3DHALDevice ? dx6::DDSCAPS_VIDEOMEMORY
                                                           : dx6::DDSCAPS_SYSTEMMEMORY);
  desc.pixelFormat = m_depthFormat;
  DXResult result = m_directDraw->CreateSurface(desc, &m_depth);
  if (result == dx6::DD_OK) m_depth->GetPixelFormat(&m_depthFormat);
  if (result == dx6::DD_OK) result = m_backBuffer->AddAttachedSurface(m_depth);
  return result;
}

DXResult DXMgr::make3D() {
  DXResult result = dx6::DD_OK;
  // A palettised back buffer gets the colour cube: entry r * 36 + g * 6 + b holds each level times
  // 51, so (5, 0, 2) is entry 182 with colour (255, 0, 102).
  if (m_backFormat.flags & dx6::DDPF_PALETTEINDEXED8) {
    // The 6 x 6 x 6 colour cube; the last 40 entries stay black.
    dx6::PaletteEntry entries[256] = {};
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          entries[r * 36 + g * 6 + b] =
              dx6::PaletteEntry{static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                                static_cast<uint8_t>(b * 51), 0};
    dx6::DirectDrawPalette* palette = nullptr;
    result = m_directDraw->CreatePalette(dx6::DDPCAPS_8BIT, entries, &palette);
    if (result == dx6::DD_OK) {
      m_backBuffer->SetPalette(palette);
      // Only this function's reference is dropped here, as the manager keeps none of its own.
      palette->Release();
    }
  }
  if (result == dx6::DD_OK)
    result = m_direct3D->CreateDevice(m_deviceGuid, m_backBuffer, &m_device);
  if (result == dx6::DD_OK) {
    const auto add = [](const dx6::PixelFormat& format, void* context) {
      static_cast<std::vector<dx6::PixelFormat>*>(context)->push_back(format);
      return true;
    };
    result = m_device->EnumTextureFormats(add, &m_textureFormats);
  }
  if (result == dx6::DD_OK) result = m_direct3D->CreateViewport(&m_viewport);
  if (result == dx6::DD_OK) result = m_device->AddViewport(m_viewport);
  if (result == dx6::DD_OK) {
    dx6::Viewport2 data;
    data.width = m_targetWidth;
    data.height = m_targetHeight;
    data.clipX = -1.0f;
    data.clipWidth = 2.0f;
    // X spans -1 to 1 and Y spans the aspect ratio, so 640 x 480 gives clipY 0.75 and clipHeight
    // 1.5; a zero width falls back to 1.
    data.clipY = m_targetWidth == 0
                     ? 1.0f
                     : static_cast<float>(m_targetHeight) / static_cast<float>(m_targetWidth);
    data.clipHeight = data.clipY * 2.0f;
    data.minZ = 0.0f;
    data.maxZ = 1.0f;
    result = m_viewport->SetViewport2(data);
  }
  if (result == dx6::DD_OK) result = m_device->SetCurrentViewport(m_viewport);
  if (result == dx6::DD_OK) {
    // c and s are both cos and sin of pi/4, about 0.7071. With w = s·z, x and y come out as
    // (c/s)·x/z = x/z. Depth is q·(z - near)/(s·z), which is 0 at the near plane and 1 at the far
    // plane. With near 0.1 and far 1, q is about 0.7857.
    const double quarter = std::acos(-1.0) / 4;
    const float c = static_cast<float>(std::cos(quarter));
    const float s = static_cast<float>(std::sin(quarter));
    const float q = s / (1.0f - m_params.nearPlane / m_params.farPlane);
    dx6::Matrix projection;
    projection.m[0][0] = c;
    projection.m[1][1] = c;
    projection.m[2][2] = q;
    projection.m[2][3] = s;
    projection.m[3][2] = -q * m_params.nearPlane;
    result = m_device->SetTransform(dx6::D3DTRANSFORMSTATE_PROJECTION, projection);
  }
  return result;
}

DXResult DXMgr::Disable(uint32_t) {
  if (!m_enabled) return DXMGR_E_NOTENABLED;
  releaseEnabled();
  return DXMGR_OK;
}

// Each 8-bit channel of 0x00RRGGBB cut to its top bits and placed in the
// channel's mask of the back buffer.
uint32_t DXMgr::fillColor(uint32_t color) const {
  // Keeps the top bits of an 8-bit value and shifts them into the mask. For red mask 0xF800 (low
  // 11, 5 bits), 0xFF gives 0x1F << 11 = 0xF800. For green mask 0x7E0, 0x80 gives 0x20 << 5 =
  // 0x400. Masks wider than 8 bits shift the value up, and a zero mask gives 0.
  const auto place = [](uint32_t value, uint32_t mask) -> uint32_t {
    if (mask == 0) return 0;
    const int low = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t top = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return (top << low) & mask;
  };
  return place((color >> 16) & 0xFF, m_backFormat.redMask) |
         place((color >> 8) & 0xFF, m_backFormat.greenMask) |
         place(color & 0xFF, m_backFormat.blueMask);
}

DXResult DXMgr::Clear(uint32_t count, const dx6::ClearRect* rects, uint32_t flags, uint32_t color,
                      float depth, uint32_t stencil) {
  if (!m_enabled) return DXMGR_E_NOTENABLED;
  // A null rects with count 0 clears the whole target, but a positive count needs rects, and some
  // clear flag must be set.
  if ((count > 0 && rects == nullptr) || flags == 0) return DXMGR_E_INVALIDARG;
  const dx6::ClearRect whole{0, 0, m_targetWidth, m_targetHeight};
  if (rects == nullptr) {
    rects = &whole;
    count = 1;
  }
  // With a 3D viewport the viewport clears everything. Without one only colour can be cleared, by
  // colour-fill blits that stop at the first failure, and a palettised back buffer can't be
  // filled.
  if (m_viewport != nullptr) return m_viewport->Clear2(count, rects, flags, color, depth, stencil);
  if (flags & (DXMGR_CLEAR_ZBUFFER | DXMGR_CLEAR_STENCIL)) return DXMGR_E_NO3D;
  if (m_backFormat.flags & dx6::DDPF_PALETTEINDEXED8) return DXMGR_E_PALETTIZED;
  const uint32_t fill = fillColor(color);
  for (uint32_t i = 0; i < count; ++i) {
    const dx6::SurfaceRect r{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
    const DXResult result =
        m_backBuffer->Blt(&r, nullptr, nullptr, dx6::DDBLT_COLORFILL | dx6::DDBLT_WAIT, fill);
    if (result != dx6::DD_OK) return result;
  }
  return DXMGR_OK;
}

DXResult DXMgr::EnumDrivers(IDXMgrEnumDrivers** out, uint32_t flags) {
  *out = nullptr;
  if (flags > 7) return DXMGR_E_INVALIDARG;
  std::vector<DXMgrDriver> drivers;
  if (!DXMgrListDrivers(flags, &drivers)) return 0x80004005;
  return makeEnumerator(std::move(drivers), out, flags);
}

DXResult DXMgr::EnumDisplayModes(IDXMgrEnumModes** out, uint32_t) {
  *out = nullptr;
  if (!m_initialized) return DXMGR_E_NOTINITIALIZED;
  return makeEnumerator(m_modes, out);
}

DXResult DXMgr::EnumTextureFormats(IDXMgrEnumFormats** out, uint32_t) {
  *out = nullptr;
  if (!m_enabled || !enabled3D()) return DXMGR_E_NO3D;
  return makeEnumerator(m_textureFormats, out);
}

DXResult DXMgr::EnumZBufferFormats(IDXMgrEnumFormats** out, const dx6::Guid* device, uint32_t) {
  *out = nullptr;
  if (!m_initialized) return DXMGR_E_NOTINITIALIZED;
  // Asking about a device other than the current one runs a fresh enumeration, which works even
  // before Enable. The current device instead returns the list makeDepthBuffer last enumerated,
  // which stays empty when a format was given explicitly.
  if (device != nullptr && *device != m_deviceGuid) {
    std::vector<dx6::PixelFormat> formats;
    const auto add = [](const dx6::PixelFormat& format, void* context) {
      static_cast<std::vector<dx6::PixelFormat>*>(context)->push_back(format);
      return true;
    };
    const DXResult result = m_direct3D->EnumZBufferFormats(*device, add, &formats);
    if (result != dx6::DD_OK) return result;
    return makeEnumerator(std::move(formats), out);
  }
  if (!m_enabled || !enabled3D()) return DXMGR_E_NO3D;
  return makeEnumerator(m_depthFormats, out);
}

DXResult DXMgr::FlipToGDISurface() {
  if (!m_initialized) return DXMGR_E_NOTINITIALIZED;
  return m_directDraw->FlipToGDISurface();
}

DXResult DXMgr::GetDeviceCaps(dx6::DeviceDesc* out) {
  if (!m_enabled) return DXMGR_E_NOTENABLED;
  if (!enabled3D()) return DXMGR_E_NO3D;
  dx6::DeviceDesc hardware, software;
  const DXResult result = m_device->GetCaps(&hardware, &software);
  *out = m_deviceGuid == dx6::IID_IDirect3DHALDevice ? hardware : software;
  return result;
}

DXResult DXMgr::GetModeInfo(DXMgrModeInfo* out) {
  if (!m_enabled) return DXMGR_E_NOTENABLED;
  dx6::SurfaceDesc4 mode;
  const DXResult result = m_directDraw->GetDisplayMode(&mode);
  if (result != dx6::DD_OK) return result;
  *out = DXMgrModeInfo{m_targetWidth,
                       m_targetHeight,
                       mode.width,
                       mode.height,
                       static_cast<int32_t>(mode.pixelFormat.bitCount),
                       mode.refreshRate,
                       m_backFormat,
                       m_depthFormat,
                       m_deviceGuid};
  return DXMGR_OK;
}

DXResult DXMgr::GetFlags(uint32_t which, uint32_t* out) {
  // which 1 gives the Initialize flags, always 0 here, and which 2 gives the flags passed to
  // Enable.
  if (which == 1) {
    if (!m_initialized) return DXMGR_E_NOTINITIALIZED;
    *out = m_initFlags;
    return DXMGR_OK;
  }
  if (which == 2) {
    if (!m_enabled) return DXMGR_E_NOTENABLED;
    *out = m_enableFlags;
    return DXMGR_OK;
  }
  return DXMGR_E_INVALIDARG;
}

DXResult DXMgr::GetFocusWindow(dx6::Window** out) {
  *out = m_focus;
  return m_focus == nullptr ? DXMGR_E_NOTINITIALIZED : DXMGR_OK;
}

DXResult DXMgr::GetDeviceWindow(dx6::Window** out) {
  if (!m_enabled) return DXMGR_E_NOTENABLED;
  *out = m_window;
  return DXMGR_OK;
}

DXResult DXMgr::GetDirectDraw(dx6::DirectDraw4** out) {
  if (!m_initialized) return DXMGR_E_NOTINITIALIZED;
  return handOut(m_directDraw, out);
}

DXResult DXMgr::GetPrimarySurface(dx6::DirectDrawSurface4** out) {
  if (!m_enabled) return DXMGR_E_NOTENABLED;
  if (fullScreen()) return DXMGR_E_FULLSCREEN;
  return handOut(m_primary, out);
}

DXResult DXMgr::GetBackBuffer(dx6::DirectDrawSurface4** out) {
  if (!m_enabled) return DXMGR_E_NOTENABLED;
  return handOut(m_backBuffer, out);
}

DXResult DXMgr::GetZBuffer(dx6::DirectDrawSurface4** out) {
  if (!m_enabled) return DXMGR_E_NOTENABLED;
  return handOut(m_depth, out);
}

DXResult DXMgr::GetDirect3D(dx6::Direct3D3** out) {
  if (m_direct3D == nullptr) return m_initialized ? DXMGR_E_NO3D : DXMGR_E_NOTINITIALIZED;
  return handOut(m_direct3D, out);
}

DXResult DXMgr::GetDirect3DDevice(dx6::Direct3DDevice3** out) {
  if (!m_enabled || !enabled3D()) return DXMGR_E_NO3D;
  return handOut(m_device, out);
}

DXResult DXMgr::RestoreSurfaces() {
  if (!m_enabled) return DXMGR_E_NOTENABLED;
  DXResult result = m_primary->Restore();
  // In full-screen the back buffer belongs to the primary's flip chain, so only a windowed back
  // buffer is restored on its own.
  if (result == dx6::DD_OK && !fullScreen()) result = m_backBuffer->Restore();
  if (result == dx6::DD_OK && m_depth != nullptr) result = m_depth->Restore();
  return result;
}

DXResult DXMgr::Present(uint32_t flags, const dx6::SurfaceRect* rect) {
  if (flags > 3) return DXMGR_E_INVALIDARG;
  if (!m_enabled) return DXMGR_E_NOTENABLED;
  // Bit 1 means don't wait, and bit 2 forces a blit instead of a flip.
  const uint32_t wait = (flags & 1) ? 0 : dx6::DDBLT_WAIT;
  if (fullScreen() && rect == nullptr && (flags & 2) == 0)
    return m_primary->Flip(nullptr, (flags & 1) ? 0 : dx6::DDFLIP_WAIT);
  const dx6::SurfaceRect source =
      rect != nullptr ? *rect : dx6::SurfaceRect{0, 0, m_targetWidth, m_targetHeight};
  // An empty or inverted rectangle presents nothing and still succeeds.
  if (source.left >= source.right || source.top >= source.bottom) return DXMGR_OK;
  dx6::SurfaceRect destination = source;
  if (!fullScreen()) {
    // The primary covers the whole screen, so windowed output is offset by the client origin: a
    // client at (100, 50) turns (0, 0, 640, 480) into (100, 50, 740, 530).
    const int32_t dx = m_window->clientLeft();
    const int32_t dy = m_window->clientTop();
    destination =
        dx6::SurfaceRect{source.left + dx, source.top + dy, source.right + dx, source.bottom + dy};
  }
  return m_primary->Blt(&destination, m_backBuffer, &source, wait, 0);
}
