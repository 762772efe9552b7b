/*
 * Objects start with one reference and delete themselves when Release brings the count to zero.
 * DirectDraw4 is made only through DirectDrawCreate4 and creates the surfaces, clippers and
 * palettes. Each surface points back to it and, as a friend, changes its video-byte count.
 * Surfaces keep their pixels in their own memory and hand them to the 3D device through the
 * raster3d accessors. The error codes and flag bits add to those in directdraw.h.
 */
#pragma once
// The DirectDraw 4 part of the subset: the object of one virtual adapter, its
// surfaces (primary, flip chains, off-screen, depth, textures with mipmap
// chains), palettes and clippers, with the reference counting callers expect.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dx6/adapters.h"
#include "platform/dx6/directdraw.h"
#include "platform/dx6/window.h"
#include "platform/raster3d/raster3d.h"

namespace dx6 {

constexpr HResult E_NOINTERFACE = 0x80004002;
constexpr HResult DDERR_INVALIDCAPS = 0x88760064;
constexpr HResult DDERR_INVALIDPIXELFORMAT = 0x88760091;
constexpr HResult DDERR_INVALIDRECT = 0x88760096;
constexpr HResult DDERR_INVALIDDIRECTDRAWGUID = 0x88760231;
constexpr HResult DDERR_NOCLIPPERATTACHED = 0x88760238;
constexpr HResult DDERR_SURFACEBUSY = 0x887601AE;
constexpr HResult DDERR_CANTCREATEDC = 0x88760249;
constexpr HResult DDERR_NOTFLIPPABLE = 0x88760246;

// Of these three flags, SetCooperativeLevel acts only on SETFOCUSWINDOW.
constexpr uint32_t DDSCL_SETFOCUSWINDOW = 0x80;
constexpr uint32_t DDSCL_SETDEVICEWINDOW = 0x100;
constexpr uint32_t DDSCL_CREATEDEVICEWINDOW = 0x200;

constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
constexpr uint32_t DDSCAPS_ZBUFFER = 0x20000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr uint32_t DDSCAPS2_TEXTUREMANAGE = 0x10;

constexpr uint32_t DDLOCK_READONLY = 0x10;
constexpr uint32_t DDLOCK_NOSYSLOCK = 0x800;
constexpr uint32_t DDBLT_COLORFILL = 0x400;
constexpr uint32_t DDBLT_WAIT = 0x1000000;
constexpr uint32_t DDCKEY_SRCBLT = 0x8;
constexpr uint32_t DDPCAPS_8BIT = 0x4;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ZBUFFER = 0x400;
constexpr uint32_t DDEDM_REFRESHRATES = 0x1;

// Fields of SurfaceDesc4 a creation request gives.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;

// Stored by SetColorKey and read back through colorKey().
struct ColorKey {
  uint32_t low = 0;
  uint32_t high = 0;
};

// Right and bottom are exclusive: intersect and Blt take right - left as the width.
struct SurfaceRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Serves both as a creation request, where flags say which fields count, and as the description
// that Lock, GetSurfaceDesc and GetDisplayMode fill in.
struct SurfaceDesc4 {
  uint32_t flags = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // bytes
  void* surface = nullptr;
  uint32_t backBufferCount = 0;
  uint32_t mipMapCount = 0;
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  PixelFormat pixelFormat;
  int32_t refreshRate = 0;
};

struct DriverCaps {
  uint32_t caps2 = 0;
};

struct DeviceIdentifier {
  std::string driver;
  std::string description;
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
};

struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  // Kept in the stored entries but left out of the packed colours.
  uint8_t flags;
};

// Reference counting shared by every object of the subset.
class ComObject {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  uint32_t AddRef() { return ++m_refs; }
  uint32_t Release();

 protected:
  // Protected and virtual, so objects are deleted only through Release and derived destructors
  // still run.
  virtual ~ComObject() = default;

 private:
  // Starts at 1 because the creator owns the first reference.
  uint32_t m_refs = 1;
};

class Direct3D3;
class DirectDrawSurface4;

class DirectDrawPalette : public ComObject {
 public:
  // Both accessors reject ranges that reach past entry 255.
  HResult GetEntries(uint32_t first, uint32_t count, PaletteEntry* out) const;
  HResult SetEntries(uint32_t first, uint32_t count, const PaletteEntry* entries);
  // The entries as 0x00RRGGBB for the rasteriser.
  const uint32_t* colors() const { return m_colors; }

 private:
  friend class DirectDraw4;
  // SetEntries keeps these two tables in step.
  PaletteEntry m_entries[256] = {};
  uint32_t m_colors[256] = {};
};

class DirectDrawClipper : public ComObject {
 public:
  HResult SetHWnd(uint32_t flags, Window* window);
  Window* window() const { return m_window; }

 private:
  friend class DirectDraw4;
  // Not reference-counted: the window must outlive any Blt that shows through it.
  Window* m_window = nullptr;
};

class DirectDraw4 : public ComObject {
 public:
  HResult SetCooperativeLevel(Window* window, uint32_t flags);
  using EnumModesCallback = bool (*)(const SurfaceDesc4& mode, void* context);
  HResult EnumDisplayModes(uint32_t flags, EnumModesCallback callback, void* context);
  HResult SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refreshRate,
                         uint32_t flags);
  HResult RestoreDisplayMode();
  HResult GetDisplayMode(SurfaceDesc4* out);
  HResult CreateSurface(const SurfaceDesc4& desc, DirectDrawSurface4** out);
  HResult CreateClipper(uint32_t flags, DirectDrawClipper** out);
  HResult CreatePalette(uint32_t flags, const PaletteEntry* entries, DirectDrawPalette** out);
  HResult GetCaps(DriverCaps* driver, DriverCaps* emulation);
  HResult GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free);
  HResult GetDeviceIdentifier(DeviceIdentifier* out, uint32_t flags);
  HResult FlipToGDISurface();
  HResult QueryDirect3D3(Direct3D3** out);

  const AdapterConfig& adapter() const { return m_adapter; }
  // True when any bit of failure is set in the adapter's failure mask. Every injectable error path
  // goes through this check.
  bool fails(uint32_t failure) const { return (m_adapter.failures & failure) != 0; }
  // The rasteriser's name for the same 16-bit layout that displayFormat reports for the desktop.
  raster3d::PixelFormat format16() const {
    return m_adapter.rgb565 ? raster3d::PixelFormat::Rgb565 : raster3d::PixelFormat::Xrgb1555;
  }
  PixelFormat displayFormat() const;

 private:
  friend HResult DirectDrawCreate4(const Guid* guid, DirectDraw4** out);
  friend class DirectDrawSurface4;
  explicit DirectDraw4(const AdapterConfig& adapter) : m_adapter(adapter) {}
  ~DirectDraw4() override = default;

  AdapterConfig m_adapter;
  Window* m_focus = nullptr;
  // Set by SetCooperativeLevel. SetDisplayMode and flip-chain creation both require it.
  bool m_exclusive = false;
  AdapterMode m_mode{0, 0, 0, 0};  // 0 x 0: the desktop
  // Compared with adapter.textureMemory when video surfaces are created, and reduced by surface
  // destructors.
  uint64_t m_videoBytes = 0;
};

// The DirectDraw 4 object of the adapter with this driver GUID (null or zero:
// the primary display driver).
HResult DirectDrawCreate4(const Guid* guid, DirectDraw4** out);

// Pixels live in m_memory as rows of m_pitch bytes with no padding. The surface holds one
// reference on each attached surface, on its palette and on its clipper.
class DirectDrawSurface4 : public ComObject {
 public:
  HResult Lock(const SurfaceRect* rect, SurfaceDesc4* out, uint32_t flags);
  HResult Unlock();
  // A colour fill (DDBLT_COLORFILL, fillColor a raw pixel) or a copy from
  // source, converting between 16-bit layouts; both rectangles the same size.
  HResult Blt(const SurfaceRect* destination, DirectDrawSurface4* source,
              const SurfaceRect* sourceRect, uint32_t flags, uint32_t fillColor);
  HResult Flip(DirectDrawSurface4* target, uint32_t flags);
  HResult GetAttachedSurface(uint32_t caps, DirectDrawSurface4** out);
  HResult AddAttachedSurface(DirectDrawSurface4* surface);
  HResult SetPalette(DirectDrawPalette* palette);
  HResult SetClipper(DirectDrawClipper* clipper);
  HResult SetColorKey(uint32_t flags, const ColorKey* key);
  HResult GetPixelFormat(PixelFormat* out) const;
  HResult GetSurfaceDesc(SurfaceDesc4* out) const;
  HResult IsLost() const;
  HResult Restore();

  // For the 3D device drawing into or reading from this surface.
  DirectDraw4* owner() const { return m_owner; }
  uint32_t caps() const { return m_caps; }
  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  bool hasColorKey() const { return m_hasColorKey; }
  const ColorKey& colorKey() const { return m_colorKey; }
  DirectDrawPalette* palette() const { return m_palette; }
  DirectDrawSurface4* depth() const;
  bool rasterFormat(raster3d::PixelFormat* out) const;
  // Non-const because the target writes into m_memory.
  raster3d::Target rasterTarget();
  raster3d::Texture rasterTexture() const;

 private:
  friend class DirectDraw4;
  friend void loseAllSurfaces();
  DirectDrawSurface4(DirectDraw4* owner, const SurfaceDesc4& desc, const PixelFormat& format);
  ~DirectDrawSurface4() override;

  DirectDraw4* m_owner;
  uint32_t m_caps;
  uint32_t m_caps2;
  PixelFormat m_format;
  int32_t m_width;
  int32_t m_height;
  int32_t m_pitch;
  std::vector<uint8_t> m_memory;
  // Bytes handed back to the owner's count on destruction. It is zero for surfaces outside video
  // memory and for mipmap levels.
  uint64_t m_videoBytes = 0;
  std::vector<DirectDrawSurface4*> m_attached;  // back buffer, depth, next mip level
  DirectDrawPalette* m_palette = nullptr;
  DirectDrawClipper* m_clipper = nullptr;
  ColorKey m_colorKey;
  bool m_hasColorKey = false;
  // Only guards against a second Lock; Blt, Flip and rasterTarget ignore it.
  bool m_locked = false;
  // Set by loseAllSurfaces and cleared by Restore.
  bool m_lost = false;
};

}  // namespace dx6
