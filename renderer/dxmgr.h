/*
 * Declares the public face of the DirectDraw and Direct3D manager: DXResult codes, bit flags for
 * Enable and Clear, the plain records that enumerators hand out or that Enable and GetModeInfo
 * take and fill, and reference-counted interfaces in the COM style. A caller gets an IDXMgr from
 * DXMgrCreate, asks it for enumerators of drivers, display modes and formats, and gives back each
 * object it received through Release. Enumerators are one template over their record type, so
 * drivers, modes and pixel formats share a single Next, Skip, Reset and Clone protocol.
 */
#pragma once
// DXMgr: owns the DirectDraw 4 and Direct3D 3 set-up of one window (driver,
// cooperative level, display mode, primary surface and back buffer, depth
// buffer, 3D device, viewport and projection), lists drivers, display modes and
// formats through enumerator objects, clears and presents. The Direct3D device
// is its only user.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dx6/direct3d.h"

using DXResult = uint32_t;

constexpr DXResult DXMGR_OK = 0;
constexpr DXResult DXMGR_FEWER = 1;  // an enumerator had fewer records than asked
// Every code from here down has the top bit set, unlike DXMGR_OK and DXMGR_FEWER, so that bit
// alone separates failure from success.
constexpr DXResult DXMGR_E_INVALIDARG = 0x80070057;
constexpr DXResult DXMGR_E_OUTOFMEMORY = 0x8007000E;
constexpr DXResult DXMGR_E_NOINTERFACE = 0x80004002;
constexpr DXResult DXMGR_E_NODIRECTDRAW = 0x80040201;
constexpr DXResult DXMGR_E_NOTINITIALIZED = 0x80040206;
constexpr DXResult DXMGR_E_NOTENABLED = 0x80040207;
constexpr DXResult DXMGR_E_ALREADYINITIALIZED = 0x80040208;
constexpr DXResult DXMGR_E_ALREADYENABLED = 0x80040209;
constexpr DXResult DXMGR_E_FOCUSWINDOW = 0x8004020A;
constexpr DXResult DXMGR_E_FULLSCREEN = 0x8004020F;
constexpr DXResult DXMGR_E_WINDOWED = 0x80040210;
constexpr DXResult DXMGR_E_NO3D = 0x80040211;
constexpr DXResult DXMGR_E_PALETTIZED = 0x80040214;

// Enable flags.
constexpr uint32_t DXMGR_FULLSCREEN = 0x1;
constexpr uint32_t DXMGR_DISPLAYMODE = 0x2;
constexpr uint32_t DXMGR_BACKBUFFERCOUNT = 0x4;
constexpr uint32_t DXMGR_3D = 0x8;
constexpr uint32_t DXMGR_ZBUFFER = 0x10;
constexpr uint32_t DXMGR_ZBUFFERFORMAT = 0x20;
constexpr uint32_t DXMGR_DEVICEGUID = 0x40;
constexpr uint32_t DXMGR_VIDEOMEMORY = 0x80;

// Clear flags.
constexpr uint32_t DXMGR_CLEAR_TARGET = 0x1;
constexpr uint32_t DXMGR_CLEAR_ZBUFFER = 0x2;
constexpr uint32_t DXMGR_CLEAR_STENCIL = 0x4;

// Interface ids for QueryInterface; an enumerator answers only IID_IUnknown and sets the output to
// null for any other id.
extern const dx6::Guid IID_IUnknown;
extern const dx6::Guid IID_IDXMgr;

struct DXMgrDriver {
  dx6::Guid guid{};  // all zero: the primary display driver
  std::string name;
  std::string description;
  void* monitor = nullptr;
};

struct DXMgrDisplayMode {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t refreshRate;
};

// Input to IDXMgr::Enable, with flags holding DXMGR_ enable bits; every numeric field defaults to
// zero except farPlane, which defaults to 1.
struct DXMgrEnableParams {
  uint32_t flags = 0;
  uint32_t cooperativeFlags = 0;
  dx6::Window* window = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t refreshRate = 0;
  int32_t backBufferCount = 0;
  dx6::Guid device{};
  dx6::PixelFormat depthFormat;
  float nearPlane = 0;
  float farPlane = 1;
};

// Output of IDXMgr::GetModeInfo; its fields have no defaults, so they hold whatever the caller
// left there until it is filled.
struct DXMgrModeInfo {
  int32_t targetWidth;
  int32_t targetHeight;
  int32_t displayWidth;
  int32_t displayHeight;
  int32_t displayBitsPerPixel;
  int32_t displayRefreshRate;
  dx6::PixelFormat backBufferFormat;
  dx6::PixelFormat depthFormat;
  dx6::Guid device;
};

// Objects alive (DXMgr objects and enumerators), and how many DXMgr objects were
// ever made. The counter stays inside the process: nothing reads it from another.
int32_t DXMgrLiveObjects();
int32_t DXMgrUsageCount();

// Objects start with a count of one for their creator, AddRef and Release return the new count,
// and Release frees the object when it reaches zero. The destructor is protected, so callers
// cannot delete through this base and must go through Release.
class IDXMgrUnknown {
 public:
  virtual DXResult QueryInterface(const dx6::Guid& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IDXMgrUnknown() = default;
};

// Iterates over a private copy of its records with a cursor. With five records and the cursor at
// 3, Next(4, ...) copies two, sets fetched to 2, leaves the cursor at the end and returns
// DXMGR_FEWER; Skip past the end also stops there with DXMGR_FEWER, and Clone starts its copy at
// the same position.
template <typename Record>
class IDXMgrEnum : public IDXMgrUnknown {
 public:
  // fetched may be null; records must have room for count entries.
  virtual DXResult Next(uint32_t count, Record* records, uint32_t* fetched) = 0;
  virtual DXResult Skip(uint32_t count) = 0;
  virtual DXResult Reset() = 0;
  virtual DXResult Clone(IDXMgrEnum** out) = 0;
};

using IDXMgrEnumDrivers = IDXMgrEnum<DXMgrDriver>;
using IDXMgrEnumModes = IDXMgrEnum<DXMgrDisplayMode>;
using IDXMgrEnumFormats = IDXMgrEnum<dx6::PixelFormat>;

class IDXMgr : public IDXMgrUnknown {
 public:
  virtual DXResult Clear(uint32_t count, const dx6::ClearRect* rects, uint32_t flags,
                         uint32_t color, float depth, uint32_t stencil) = 0;
  virtual DXResult Initialize(const dx6::Guid* driver, dx6::Window* focus, uint32_t flags) = 0;
  virtual DXResult EnumDrivers(IDXMgrEnumDrivers** out, uint32_t flags) = 0;
  virtual DXResult EnumDisplayModes(IDXMgrEnumModes** out, uint32_t flags) = 0;
  virtual DXResult EnumTextureFormats(IDXMgrEnumFormats** out, uint32_t flags) = 0;
  virtual DXResult EnumZBufferFormats(IDXMgrEnumFormats** out, const dx6::Guid* device,
                                      uint32_t flags) = 0;
  virtual DXResult Enable(const DXMgrEnableParams* params) = 0;
  virtual DXResult Disable(uint32_t reserved) = 0;
  virtual DXResult FlipToGDISurface() = 0;
  virtual DXResult GetDeviceCaps(dx6::DeviceDesc* out) = 0;
  virtual DXResult GetModeInfo(DXMgrModeInfo* out) = 0;
  virtual DXResult GetFlags(uint32_t which, uint32_t* out) = 0;
  virtual DXResult GetFocusWindow(dx6::Window** out) = 0;
  virtual DXResult GetDeviceWindow(dx6::Window** out) = 0;
  virtual DXResult GetDirectDraw(dx6::DirectDraw4** out) = 0;
  virtual DXResult GetPrimarySurface(dx6::DirectDrawSurface4** out) = 0;
  virtual DXResult GetBackBuffer(dx6::DirectDrawSurface4** out) = 0;
  virtual DXResult GetZBuffer(dx6::DirectDrawSurface4** out) = 0;
  virtual DXResult GetDirect3D(dx6::Direct3D3** out) = 0;
  virtual DXResult GetDirect3DDevice(dx6::Direct3DDevice3** out) = 0;
  virtual DXResult RestoreSurfaces() = 0;
  virtual DXResult Present(uint32_t flags, const dx6::SurfaceRect* rect) = 0;
};

// Factory for the manager; iid names the interface to hand back through out.
DXResult DXMgrCreate(const dx6::Guid& iid, IDXMgr** out);
