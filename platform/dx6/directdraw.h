#pragma once
// The part of the DirectDraw 2 interface the software renderer's full-screen mode
// calls, over one logical display: an in-memory primary surface and back buffer
// that a full-screen Qt window shows. Display modes, pixel layout, video memory
// and failures are configurable (dx6::Display) so every path runs headless.

#include <cstdint>
#include <memory>

namespace dx6 {

using HResult = uint32_t;

constexpr HResult DD_OK = 0;
constexpr HResult DDERR_GENERIC = 0x80004005;
constexpr HResult DDERR_INVALIDPARAMS = 0x80070057;
constexpr HResult DDERR_OUTOFMEMORY = 0x8007000E;
constexpr HResult DDERR_INVALIDMODE = 0x88760078;
constexpr HResult DDERR_NOEXCLUSIVEMODE = 0x887600E1;
constexpr HResult DDERR_NOTFOUND = 0x887600FF;
constexpr HResult DDERR_OUTOFVIDEOMEMORY = 0x8876017C;
constexpr HResult DDERR_SURFACELOST = 0x887601C2;
constexpr HResult DDERR_NODIRECTDRAWHW = 0x88760233;
constexpr HResult DDERR_WRONGMODE = 0x8876024B;
constexpr HResult DDERR_NOTLOCKED = 0x88760248;
constexpr HResult DDERR_UNSUPPORTED = 0x80004001;

// Cooperative levels.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
constexpr uint32_t DDSCL_ALLOWREBOOT = 0x2;
constexpr uint32_t DDSCL_NOWINDOWCHANGES = 0x4;
constexpr uint32_t DDSCL_NORMAL = 0x8;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

// Surface capabilities.
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_FLIP = 0x10;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;

constexpr uint32_t DDLOCK_WAIT = 0x1;
constexpr uint32_t DDLOCK_WRITEONLY = 0x20;
constexpr uint32_t DDFLIP_WAIT = 0x1;

// Pixel-format flags.
constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x20;
constexpr uint32_t DDPF_RGB = 0x40;

struct PixelFormat {
  uint32_t flags = 0;
  uint32_t bitCount = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  uint32_t alphaMask = 0;
};

struct SurfaceDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // bytes
  void* surface = nullptr;
  uint32_t backBufferCount = 0;
  uint32_t caps = 0;
  PixelFormat pixelFormat;
};

class Display;
struct SurfaceMemory;

class DirectDrawSurface {
 public:
  HResult Lock(SurfaceDesc* desc, uint32_t flags);
  HResult Unlock();
  HResult Flip(uint32_t flags);
  HResult IsLost();
  HResult Restore();
  HResult GetAttachedSurface(uint32_t caps, DirectDrawSurface** out);
  HResult GetPixelFormat(PixelFormat* format);
  uint32_t Release();

 private:
  friend class DirectDraw;
  friend class Display;
  DirectDrawSurface(std::shared_ptr<Display> display, bool primary);
  ~DirectDrawSurface();

  std::shared_ptr<Display> m_display;
  bool m_primary;
  uint32_t m_refs = 1;
  DirectDrawSurface* m_backBuffer = nullptr;
  bool m_lockedByCaller = false;
};

using EnumModesCallback = bool (*)(const SurfaceDesc& mode, void* context);

class DirectDraw {
 public:
  // The DirectDraw 2 interface of the object (one object serves both).
  HResult QueryDirectDraw2(DirectDraw** out);
  // The window is the caller's; the display shows its own full-screen window.
  HResult SetCooperativeLevel(void* window, uint32_t flags);
  HResult SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refreshRate,
                         uint32_t flags);
  HResult CreateSurface(const SurfaceDesc& desc, DirectDrawSurface** out);
  HResult EnumDisplayModes(uint32_t flags, EnumModesCallback callback, void* context);
  HResult GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free);
  uint32_t Release();

 private:
  friend HResult DirectDrawCreate(const void* guid, DirectDraw** out);
  explicit DirectDraw(std::shared_ptr<Display> display) : m_display(std::move(display)) {}
  ~DirectDraw() = default;

  std::shared_ptr<Display> m_display;
  uint32_t m_refs = 1;
  bool m_exclusive = false;
};

// Creates the object for the primary display (guid null).
HResult DirectDrawCreate(const void* guid, DirectDraw** out);

}  // namespace dx6
