#pragma once
// The virtual display adapters behind the DirectDraw 4 and Direct3D 3 subset. No
// 3D hardware exists here, so each adapter is a description (driver GUID and
// names, PCI ids, display modes, texture memory, capability bits, which 3D
// devices it offers) with failure points, and everything it draws goes through
// the software rasteriser. Tests configure the set; the default is one primary
// adapter with a hardware 3D device and 8 MB of texture memory.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dx6 {

using Guid = std::array<uint8_t, 16>;

// Device GUIDs of the two Direct3D devices an adapter can offer.
extern const Guid IID_IDirect3DHALDevice;
extern const Guid IID_IDirect3DRGBDevice;

// Driver capability bit: the driver draws into windows on the desktop.
constexpr uint32_t DDCAPS2_SHARESDESKTOP = 0x400;
// Texture capability bits of a 3D device's triangle description.
constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;

// Where an adapter is listed by DirectDrawEnumerateEx (its flags 1, 2, 4).
enum class AdapterKind : uint8_t { Primary, AttachedSecondary, DetachedSecondary, NonDisplay };

// Each failure point makes one call of the subset fail on that adapter.
enum AdapterFailure : uint32_t {
  kFailCreate = 1u << 0,            // DirectDrawCreate4 for the adapter's GUID
  kFailCooperativeLevel = 1u << 1,  // exclusive (full-screen) cooperative level
  kFailDisplayMode = 1u << 2,
  kFailPrimarySurface = 1u << 3,
  kFailClipper = 1u << 4,
  kFailBackBuffer = 1u << 5,
  kFailDepthBuffer = 1u << 6,
  kFailDirect3D = 1u << 7,  // QueryDirect3D3
  kFailDevice = 1u << 8,    // Direct3D3::CreateDevice
  kFailViewport = 1u << 9,
  kFailTextureSurface = 1u << 10,  // every texture surface
  kFailLargestTexture = 1u << 11,  // texture surfaces of the largest reported size
  kFailPalette = 1u << 12,
  kFailRestore = 1u << 13,
  kFailEnumModes = 1u << 14,
  kFailVideoMemory = 1u << 15,  // GetAvailableVidMem
};

struct AdapterMode {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t refreshRate;
};

struct AdapterConfig {
  Guid guid{};  // all zero: the primary display driver
  AdapterKind kind = AdapterKind::Primary;
  std::string name = "vd3d.drv";
  std::string description = "Vendrak Virtual 3D Adapter";
  bool identifierReadable = true;
  uint32_t vendorId = 0x5644;
  uint32_t deviceId = 0x0003;
  std::vector<AdapterMode> modes{{640, 480, 16, 60},  {640, 480, 8, 60},   {800, 600, 16, 60},
                                 {1024, 768, 16, 60}, {1024, 768, 32, 60}, {1280, 1024, 16, 60}};
  int32_t desktopWidth = 1280;
  int32_t desktopHeight = 1024;
  bool rgb565 = true;  // 16-bit surfaces are 565, else 555
  uint32_t driverCaps = DDCAPS2_SHARESDESKTOP;
  uint32_t textureMemory = 8u << 20;
  bool hardware = true;  // offers the HAL device beside the software RGB device
  uint32_t halTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE;
  int32_t minTextureWidth = 1;
  int32_t minTextureHeight = 1;
  int32_t maxTextureWidth = 256;
  int32_t maxTextureHeight = 256;
  bool palettedTextures = false;  // lists an 8-bit palette-indexed texture format
  std::vector<int32_t> depthBits{16, 24};
  uint32_t failures = 0;  // AdapterFailure bits
};

struct AdapterSet {
  std::vector<AdapterConfig> adapters{AdapterConfig{}};
  bool libraryMissing = false;    // the DirectDraw library cannot be loaded
  bool enumerationFails = false;  // DirectDrawEnumerateEx fails
};

void configureAdapters(const AdapterSet& set);
// The default set: one primary adapter with a hardware 3D device.
void resetAdapters();
AdapterSet adapterSet();
// The adapter for a driver GUID (null or all zero: the primary), or null.
bool findAdapter(const Guid* guid, AdapterConfig* out);
// Marks every live surface lost, as a mode switch by another program would.
void loseAllSurfaces();

using HResultCode = uint32_t;
// Lists the adapters of the kinds the flags ask for (1 attached secondary, 2
// detached secondary, 4 non-display; the primary always). The callback gets
// (GUID or null for the primary, description, name, context) and answers false
// to stop.
using EnumDriversCallback = bool (*)(const Guid* guid, const char* description, const char* name,
                                     void* context);
HResultCode DirectDrawEnumerateEx(EnumDriversCallback callback, void* context, uint32_t flags);

}  // namespace dx6
