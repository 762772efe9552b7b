// Registration of the Direct3D device: every DirectDraw driver is opened once
// in a hidden 640 x 480 window, and the usable ones get their entries.

#include <cstdio>
#include <vector>

#include "platform/os/text.h"
#include "renderer/d3ddevice.h"
#include "renderer/zephmanager.h"
#include "support/heap.h"

namespace {

// At most this many listed drivers are kept, and ZephRegisterD3D stops reading the list after the
// tenth.
constexpr size_t kMaxDrivers = 10;
constexpr uint32_t kMinTextureMemory = 0x400000;  // 4 MB
constexpr uint32_t kTextureMemoryCaps = 0x10005000;

// The never-shown window the drivers are tried in.
class ProbeWindow : public dx6::Window {
 public:
  dx6::WindowSize clientSize() const override { return dx6::WindowSize{640, 480}; }
  void show(const uint16_t*, int32_t, int32_t, int32_t, bool) override {}
};

// The window class is registered once per process and never unregistered, so a
// second registration fails, as it does for a second Enumerate.
bool registerWindowClass() {
  static bool registered = false;
  if (registered) return false;
  registered = true;
  return true;
}

bool isZero(const dx6::Guid& guid) {
  for (uint8_t b : guid)
    if (b != 0) return false;
  return true;
}

// PCI ids of boards whose Direct3D driver is not used.
bool skippedBoard(uint32_t vendor, uint32_t device) {
  return vendor == 0x12D2 && (device == 0x18 || device == 0x19);
}

// Opens one driver full-screen at 640 x 480 x 16 with one back buffer and the HAL device. The &&
// chain stops at the first failed step, so later queries never run on a half-opened driver, and
// entries are added only when every step succeeds and the board is not skipped.
void probeDriver(ZephManager* manager, const DXMgrDriver& driver, dx6::Window* window) {
  IDXMgr* dxMgr = nullptr;
  if (DXMgrCreate(IID_IDXMgr, &dxMgr) != DXMGR_OK) return;
  DXMgrEnableParams params;
  params.flags =
      DXMGR_FULLSCREEN | DXMGR_DISPLAYMODE | DXMGR_BACKBUFFERCOUNT | DXMGR_3D | DXMGR_DEVICEGUID;
  params.window = window;
  params.width = 640;
  params.height = 480;
  params.bitsPerPixel = 16;
  params.backBufferCount = 1;
  params.device = dx6::IID_IDirect3DHALDevice;
  params.nearPlane = 0.1f;
  params.farPlane = 1.0f;
  dx6::DirectDraw4* directDraw = nullptr;
  dx6::DriverCaps caps;
  uint32_t total = 0;
  dx6::DeviceIdentifier identifier;
  if (dxMgr->Initialize(&driver.guid, window, 0) == DXMGR_OK &&
      dxMgr->Enable(&params) == DXMGR_OK && dxMgr->GetDirectDraw(&directDraw) == DXMGR_OK &&
      directDraw->GetCaps(&caps, nullptr) == dx6::DD_OK &&
      directDraw->GetAvailableVidMem(kTextureMemoryCaps, &total, nullptr) == dx6::DD_OK &&
      total >= kMinTextureMemory && directDraw->GetDeviceIdentifier(&identifier, 0) == dx6::DD_OK &&
      !skippedBoard(identifier.vendorId, identifier.deviceId)) {
    const char* name = ZephD3DDriverName(driver, directDraw);
    // The windowed entry needs a driver that shares the desktop, while every driver that passed
    // the checks gets the full-screen entry.
    if (caps.caps2 & dx6::DDCAPS2_SHARESDESKTOP)
      manager->AddEntry(ZEPH_TYPE_D3D, "Direct3D (Windowed)", name, 0x1000D);
    manager->AddEntry(ZEPH_TYPE_D3D, "Direct3D (Full-Screen)",
                      ZephD3DDriverName(driver, directDraw), 0x1000E);
  }
  // GetDirectDraw handed out an extra reference, which is released here. Disable runs even when
  // Enable failed, and then it only returns DXMGR_E_NOTENABLED.
  if (directDraw != nullptr) directDraw->Release();
  dxMgr->Disable(0);
  dxMgr->Release();
}

}  // namespace

// The result lives in one static buffer that each call overwrites, so copy it before calling
// again. A non-zero GUID gives "description ( name )" from the listing, and otherwise the
// DirectDraw object's device identifier is used, "Error" if that query fails. With no DirectDraw
// object the result is "Primary Display Driver".
const char* ZephD3DDriverName(const DXMgrDriver& driver, dx6::DirectDraw4* directDraw) {
  static char buffer[512];
  if (!isZero(driver.guid)) {
    std::snprintf(buffer, sizeof buffer, "%s ( %s )", driver.description.c_str(),
                  driver.name.c_str());
  } else if (directDraw != nullptr) {
    dx6::DeviceIdentifier identifier;
    if (directDraw->GetDeviceIdentifier(&identifier, 0) == dx6::DD_OK)
      std::snprintf(buffer, sizeof buffer, "%s ( %s )", identifier.description.c_str(),
                    identifier.driver.c_str());
    else
      std::snprintf(buffer, sizeof buffer, "Error");
  } else {
    std::snprintf(buffer, sizeof buffer, "Primary Display Driver");
  }
  return buffer;
}

// The list is copied and its manager released before any probe, and each probe then creates its
// own manager. A failed listing, or any call after the window class is registered, returns without
// adding entries.
void ZephRegisterD3D(ZephManager* manager) {
  std::vector<DXMgrDriver> drivers;
  {
    IDXMgr* dxMgr = nullptr;
    if (DXMgrCreate(IID_IDXMgr, &dxMgr) != DXMGR_OK) return;
    IDXMgrEnumDrivers* list = nullptr;
    const DXResult listed = dxMgr->EnumDrivers(&list, 7);
    if (listed == DXMGR_OK) {
      DXMgrDriver driver;
      while (drivers.size() < kMaxDrivers && list->Next(1, &driver, nullptr) == DXMGR_OK)
        drivers.push_back(driver);
      list->Release();
    }
    dxMgr->Release();
    if (listed != DXMGR_OK) return;
  }
  if (!registerWindowClass()) return;
  ProbeWindow window;
  // Drivers are probed from the last listed to the first, so their entries reach the manager in
  // that order.
  for (auto it = drivers.rbegin(); it != drivers.rend(); ++it) probeDriver(manager, *it, &window);
}

namespace {

// The listed names, freed with the next listing or when the process ends.
struct DriverNames {
  // Each pointer comes from Vendrak_StrDup and is owned here until clear frees it.
  std::vector<char*> names;
  void clear() {
    for (char* name : names) Vendrak_Free(name);
    names.clear();
  }
  ~DriverNames() { clear(); }
};

DriverNames& driverList() {
  static DriverNames list;
  return list;
}

std::vector<char*>& driverNames() {
  return driverList().names;
}

}  // namespace

// Frees the previous listing first, so pointers from ZephD3DDriverNameAt become invalid with each
// call. Each name is "description (name)" cut to 511 characters. A failed copy is left out while
// the enumeration goes on, so the count can fall short of the number of drivers.
int ZephD3DListDriverNames() {
  driverList().clear();
  const auto add = [](const dx6::Guid*, const char* description, const char* name, void*) {
    char text[512];
    std::snprintf(text, sizeof text, "%s (%s)", description, name);
    if (char* copy = Vendrak_StrDup(text)) driverNames().push_back(copy);
    return true;
  };
  dx6::DirectDrawEnumerateEx(add, nullptr, 1);
  return static_cast<int>(driverNames().size());
}

const char* ZephD3DDriverNameAt(int index) {
  // Negative or too large indices give nullptr.
  if (index < 0 || index >= ZephD3DDriverNameCount()) return nullptr;
  return driverNames()[static_cast<size_t>(index)];
}

int ZephD3DDriverNameCount() {
  return static_cast<int>(driverNames().size());
}
