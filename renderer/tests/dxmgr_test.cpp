/*
 * Tests the DXMgr manager against fake adapters that each test sets up through
 * dx6::configureAdapters. TestWindow stands in for the target window: it reports a 32x16 client
 * area whose left edge is at screen x 100, and keeps a packed copy of each frame Present shows it.
 * The fixture resets the adapters before and after every test, and after TearDown releases the
 * manager it expects DXMgrLiveObjects to be zero, so every interface or surface a test obtains
 * must be released. The calls must come in order: DXMgrCreate, then Initialize, then Enable, and
 * only then Clear, Present and the 3D getters; Disable drops back to the initialized state.
 */
#include "renderer/dxmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "renderer/zephlibrary.h"

namespace {

class TestWindow : public dx6::Window {
 public:
  dx6::WindowSize clientSize() const override { return size; }
  int32_t clientLeft() const override { return 100; }
  void show(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes,
            bool) override {
    // Rows are copied one at a time because pitchBytes may be larger than width * 2, and only the
    // visible 16-bit pixels are kept; for a 32-pixel row that is 64 bytes, whatever the pitch is.
    shown.assign(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(shown.data() + static_cast<size_t>(y) * width,
                  reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitchBytes,
                  static_cast<size_t>(width) * 2);
    ++shows;
  }
  dx6::WindowSize size{32, 16};
  std::vector<uint16_t> shown;
  int shows = 0;
};

class DXMgrTest : public ::testing::Test {
 protected:
  // Resetting here means an adapter set configured by an earlier test cannot leak into this one.
  void SetUp() override { dx6::resetAdapters(); }
  // The manager is released before the adapters are reset, and the live-object check comes last,
  // so any reference a test kept makes that test fail.
  void TearDown() override {
    if (m_mgr != nullptr) m_mgr->Release();
    dx6::resetAdapters();
    EXPECT_EQ(DXMgrLiveObjects(), 0);
  }
  // ASSERT inside a helper returns only from the helper, so a test that calls create() keeps
  // running even if creation failed.
  void create() { ASSERT_EQ(DXMgrCreate(IID_IDXMgr, &m_mgr), DXMGR_OK); }
  // Passes no driver GUID, the test window and flags 0; the state test shows that a null window or
  // flags 1 is rejected.
  DXResult initialize() { return m_mgr->Initialize(nullptr, &m_window, 0); }
  // Defaults to a windowed 3D enable with a depth buffer; passing 0 asks for 2D only, which
  // several tests use to reach the DXMGR_E_NO3D paths.
  static DXMgrEnableParams windowed(uint32_t extra = DXMGR_3D | DXMGR_ZBUFFER) {
    DXMgrEnableParams p;
    p.flags = extra;
    p.nearPlane = 0.1f;
    p.farPlane = 1.0f;
    return p;
  }
  // The window is filled in here, so callers only choose flags and sizes.
  DXResult enable(DXMgrEnableParams p) {
    p.window = &m_window;
    return m_mgr->Enable(&p);
  }
  // Locks the back buffer and reads the 16-bit pixel at byte offset y * pitch + x * 2, since pitch
  // counts bytes. GetBackBuffer hands out a reference, which is released here to keep the
  // live-object count at zero.
  uint16_t backPixel(int x, int y) {
    dx6::DirectDrawSurface4* back = nullptr;
    EXPECT_EQ(m_mgr->GetBackBuffer(&back), DXMGR_OK);
    dx6::SurfaceDesc4 desc;
    EXPECT_EQ(back->Lock(nullptr, &desc, 0), dx6::DD_OK);
    uint16_t p;
    std::memcpy(&p, static_cast<uint8_t*>(desc.surface) + y * desc.pitch + x * 2, 2);
    back->Unlock();
    back->Release();
    return p;
  }

  IDXMgr* m_mgr = nullptr;
  TestWindow m_window;
};

TEST_F(DXMgrTest, StateMachineAnswersItsOwnCodes) {
  create();
  EXPECT_EQ(enable(windowed()), DXMGR_E_NOTINITIALIZED);
  // Initialize rejects a null window and any flags other than 0.
  EXPECT_EQ(m_mgr->Initialize(nullptr, nullptr, 0), DXMGR_E_INVALIDARG);
  EXPECT_EQ(m_mgr->Initialize(nullptr, &m_window, 1), DXMGR_E_INVALIDARG);
  EXPECT_EQ(initialize(), DXMGR_OK);
  EXPECT_EQ(initialize(), DXMGR_E_ALREADYINITIALIZED);
  uint32_t flags = 99;
  // Selector 2 needs an enabled manager, but selector 3 is rejected as an invalid argument even
  // before Enable.
  EXPECT_EQ(m_mgr->GetFlags(2, &flags), DXMGR_E_NOTENABLED);
  EXPECT_EQ(m_mgr->GetFlags(3, &flags), DXMGR_E_INVALIDARG);
  // A windowed enable may not also ask for a display mode.
  EXPECT_EQ(enable(windowed(DXMGR_DISPLAYMODE | DXMGR_3D)), DXMGR_E_INVALIDARG);
  EXPECT_EQ(enable(windowed()), DXMGR_OK);
  EXPECT_EQ(enable(windowed()), DXMGR_E_ALREADYENABLED);
  EXPECT_EQ(m_mgr->GetFlags(2, &flags), DXMGR_OK);
  EXPECT_EQ(flags, DXMGR_3D | DXMGR_ZBUFFER);
  DXMgrModeInfo info;
  ASSERT_EQ(m_mgr->GetModeInfo(&info), DXMGR_OK);
  // The target width follows the window's 32-pixel client area, while the display width is the
  // default fake adapter's 1280; the HAL device is chosen together with a 16-bit depth format.
  EXPECT_EQ(info.targetWidth, 32);
  EXPECT_EQ(info.displayWidth, 1280);
  EXPECT_EQ(info.device, dx6::IID_IDirect3DHALDevice);
  EXPECT_EQ(info.depthFormat.bitCount, 16u);
  EXPECT_EQ(m_mgr->Disable(0), DXMGR_OK);
  EXPECT_EQ(m_mgr->Disable(0), DXMGR_E_NOTENABLED);
  EXPECT_EQ(enable(windowed()), DXMGR_OK);  // initialised again after Disable

  void* same = nullptr;
  // QueryInterface hands back the same object with one more reference, and the Release that
  // follows balances it.
  EXPECT_EQ(m_mgr->QueryInterface(IID_IUnknown, &same), DXMGR_OK);
  EXPECT_EQ(same, m_mgr);
  m_mgr->Release();
  EXPECT_EQ(m_mgr->QueryInterface(dx6::IID_IDirect3DHALDevice, &same), DXMGR_E_NOINTERFACE);
}

TEST_F(DXMgrTest, CreateNeedsItsIdentifierAndTheLibrary) {
  // Only IID_IDXMgr is accepted; a device identifier gives DXMGR_E_NOINTERFACE.
  EXPECT_EQ(DXMgrCreate(dx6::IID_IDirect3DRGBDevice, &m_mgr), DXMGR_E_NOINTERFACE);
  dx6::AdapterSet set;
  set.libraryMissing = true;
  dx6::configureAdapters(set);
  EXPECT_EQ(DXMgrCreate(IID_IDXMgr, &m_mgr), DXMGR_E_NODIRECTDRAW);
  set.libraryMissing = false;
  // A failure to create the first adapter's DirectDraw object is reported the same way as a
  // missing library.
  set.adapters[0].failures = dx6::kFailCreate;
  dx6::configureAdapters(set);
  EXPECT_EQ(DXMgrCreate(IID_IDXMgr, &m_mgr), DXMGR_E_NODIRECTDRAW);
  // On failure the out pointer stays null, so TearDown does not release it.
  EXPECT_EQ(m_mgr, nullptr);
  const int32_t before = DXMgrUsageCount();
  dx6::resetAdapters();
  create();
  // A successful create raises the usage count by exactly one.
  EXPECT_EQ(DXMgrUsageCount(), before + 1);
}

TEST_F(DXMgrTest, DisplayModesComeOutSortedAndEnumeratorsCountWhatIsLeft) {
  dx6::AdapterSet set;
  // The modes are given unsorted, so the checks below show that the enumerator sorts them by size
  // and then by bit depth.
  set.adapters[0].modes = {
      {800, 600, 16, 60}, {640, 480, 16, 60}, {800, 600, 8, 60}, {640, 480, 8, 60}};
  dx6::configureAdapters(set);
  create();
  IDXMgrEnumModes* modes = nullptr;
  EXPECT_EQ(m_mgr->EnumDisplayModes(&modes, 0), DXMGR_E_NOTINITIALIZED);
  ASSERT_EQ(initialize(), DXMGR_OK);
  ASSERT_EQ(m_mgr->EnumDisplayModes(&modes, 0), DXMGR_OK);
  DXMgrDisplayMode got[5] = {};
  uint32_t fetched = 0;
  EXPECT_EQ(modes->Next(1, got, &fetched), DXMGR_OK);
  IDXMgrEnumModes* clone = nullptr;
  // The clone is made after one mode has been fetched, so it starts at position 1.
  ASSERT_EQ(modes->Clone(&clone), DXMGR_OK);
  // Asking for 5 modes from position 1 of 4 yields the 3 that remain and the code DXMGR_FEWER
  // instead of DXMGR_OK.
  EXPECT_EQ(modes->Next(5, got + 1, &fetched), DXMGR_FEWER);
  EXPECT_EQ(fetched, 3u);
  const int expected[4][3] = {{640, 480, 8}, {640, 480, 16}, {800, 600, 8}, {800, 600, 16}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].width, expected[i][0]);
    EXPECT_EQ(got[i].bitsPerPixel, expected[i][2]);
  }
  // The clone stands where its original stood.
  EXPECT_EQ(clone->Skip(2), DXMGR_OK);
  // From position 3 only one mode is left, so skipping 2 comes up short.
  EXPECT_EQ(clone->Skip(2), DXMGR_FEWER);
  EXPECT_EQ(clone->Reset(), DXMGR_OK);
  // A null fetched pointer is accepted when the caller does not need the count.
  EXPECT_EQ(clone->Next(4, got, nullptr), DXMGR_OK);
  clone->Release();
  modes->Release();  // outlives nothing: the manager still holds its own list
  IDXMgrEnumDrivers* drivers = nullptr;
  // Driver enumeration flag 8 is rejected.
  EXPECT_EQ(m_mgr->EnumDrivers(&drivers, 8), DXMGR_E_INVALIDARG);
}

TEST_F(DXMgrTest, DriversByEnumerationFlags) {
  dx6::AdapterSet set;
  dx6::AdapterConfig secondary;
  secondary.kind = dx6::AdapterKind::AttachedSecondary;
  secondary.guid[0] = 7;
  secondary.description = "Second";
  dx6::AdapterConfig nonDisplay = secondary;
  nonDisplay.kind = dx6::AdapterKind::NonDisplay;
  nonDisplay.guid[0] = 8;
  // The three adapters are the default primary, an attached secondary with GUID byte 7 and a
  // non-display adapter with GUID byte 8.
  set.adapters = {dx6::AdapterConfig{}, secondary, nonDisplay};
  dx6::configureAdapters(set);
  create();
  for (const auto& [flags, count] :
       std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 2}, {4, 2}, {5, 3}}) {
    IDXMgrEnumDrivers* drivers = nullptr;
    ASSERT_EQ(m_mgr->EnumDrivers(&drivers, flags), DXMGR_OK);
    DXMgrDriver records[4];
    uint32_t fetched = 0;
    // Asking for 4 records when fewer exist still fills in the count; the return code is not
    // checked here.
    drivers->Next(4, records, &fetched);
    EXPECT_EQ(fetched, count) << flags;
    drivers->Release();
  }
  // The secondary driver is initialised by its GUID.
  EXPECT_EQ(m_mgr->Initialize(&secondary.guid, &m_window, 0), DXMGR_OK);
}

TEST_F(DXMgrTest, ClearWithoutAViewportUsesEachChannelsTopBits) {
  create();
  ASSERT_EQ(initialize(), DXMGR_OK);
  ASSERT_EQ(enable(windowed(0)), DXMGR_OK);
  // A clear with flags 0 is invalid, and so is a rectangle count of 1 with no rectangles.
  EXPECT_EQ(m_mgr->Clear(0, nullptr, 0, 0, 1.0f, 0), DXMGR_E_INVALIDARG);
  EXPECT_EQ(m_mgr->Clear(1, nullptr, 1, 0, 1.0f, 0), DXMGR_E_INVALIDARG);
  EXPECT_EQ(m_mgr->Clear(0, nullptr, DXMGR_CLEAR_ZBUFFER, 0, 1.0f, 0), DXMGR_E_NO3D);
  // With 0xFFFF8040 each channel keeps its top bits: red 0xFF gives 31, green 0x80 gives 32 and
  // blue 0x40 gives 8. The pixel at (31, 15) is the bottom-right corner of the 32x16 target, which
  // shows the whole target was cleared.
  ASSERT_EQ(m_mgr->Clear(0, nullptr, DXMGR_CLEAR_TARGET, 0xFFFF8040, 1.0f, 0), DXMGR_OK);
  EXPECT_EQ(backPixel(31, 15), (31 << 11) | (32 << 5) | 8);
  const dx6::ClearRect rect{1, 1, 2, 2};
  // Blue 0xFF becomes 0x1F. The pixel at (1, 1) takes the new colour, but (2, 2) keeps the earlier
  // one, so this rectangle does not reach (2, 2).
  ASSERT_EQ(m_mgr->Clear(1, &rect, DXMGR_CLEAR_TARGET, 0xFF0000FF, 1.0f, 0), DXMGR_OK);
  EXPECT_EQ(backPixel(1, 1), 0x1F);
  EXPECT_EQ(backPixel(2, 2), (31 << 11) | (32 << 5) | 8);
  dx6::Direct3DDevice3* device = nullptr;
  // Without DXMGR_3D, neither the device nor texture formats are available.
  EXPECT_EQ(m_mgr->GetDirect3DDevice(&device), DXMGR_E_NO3D);
  IDXMgrEnumFormats* formats = nullptr;
  EXPECT_EQ(m_mgr->EnumTextureFormats(&formats, 0), DXMGR_E_NO3D);
}

TEST_F(DXMgrTest, APalettisedBackBufferWithout3DCannotBeCleared) {
  create();
  ASSERT_EQ(initialize(), DXMGR_OK);
  DXMgrEnableParams p;
  // A full-screen 640x480 mode at 8 bits per pixel gives a palettized back buffer; no window is
  // set.
  p.flags = DXMGR_FULLSCREEN | DXMGR_DISPLAYMODE;
  p.width = 640;
  p.height = 480;
  p.bitsPerPixel = 8;
  ASSERT_EQ(m_mgr->Enable(&p), DXMGR_OK);
  EXPECT_EQ(m_mgr->Clear(0, nullptr, DXMGR_CLEAR_TARGET, 0, 1.0f, 0), DXMGR_E_PALETTIZED);
  dx6::DirectDrawSurface4* primary = nullptr;
  // In full-screen mode the primary surface is not handed out.
  EXPECT_EQ(m_mgr->GetPrimarySurface(&primary), DXMGR_E_FULLSCREEN);
  EXPECT_EQ(m_mgr->Present(0, nullptr), DXMGR_OK);  // a flip
}

TEST_F(DXMgrTest, PresentBlitsTheBackBufferIntoTheWindow) {
  create();
  ASSERT_EQ(initialize(), DXMGR_OK);
  ASSERT_EQ(enable(windowed()), DXMGR_OK);
  // Green 0xFF keeps its top 6 bits, 63, which sits at bit 5 and reads back as 0x07E0.
  ASSERT_EQ(m_mgr->Clear(0, nullptr, DXMGR_CLEAR_TARGET | DXMGR_CLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0),
            DXMGR_OK);
  // This rectangle has no width, so presenting it shows nothing.
  const dx6::SurfaceRect empty{10, 10, 10, 20};
  EXPECT_EQ(m_mgr->Present(0, &empty), DXMGR_OK);
  EXPECT_EQ(m_window.shows, 0);
  // Present flags 4 are rejected.
  EXPECT_EQ(m_mgr->Present(4, nullptr), DXMGR_E_INVALIDARG);
  ASSERT_EQ(m_mgr->Present(0, nullptr), DXMGR_OK);
  ASSERT_EQ(m_window.shows, 1);
  EXPECT_EQ(m_window.shown.size(), 32u * 16u);
  EXPECT_EQ(m_window.shown[0], 0x07E0);
  dx6::DirectDrawSurface4* primary = nullptr;
  ASSERT_EQ(m_mgr->GetPrimarySurface(&primary), DXMGR_OK);
  dx6::SurfaceDesc4 desc;
  ASSERT_EQ(primary->Lock(nullptr, &desc, 0), dx6::DD_OK);
  // Client (0, 0) lies at screen x 100.
  uint16_t at;
  // The primary surface is screen-sized, so the window's first pixel is 100 pixels, or 200 bytes,
  // into the surface's first row.
  std::memcpy(&at, static_cast<uint8_t*>(desc.surface) + 100 * 2, 2);
  EXPECT_EQ(at, 0x07E0);
  primary->Unlock();
  primary->Release();
}

// Each failure point of Enable leaves the manager uninitialised and releases
// every object it made.
TEST_F(DXMgrTest, EveryEnableFailureDropsBackToCreated) {
  const uint32_t failures[] = {dx6::kFailCooperativeLevel, dx6::kFailDisplayMode,
                               dx6::kFailPrimarySurface,   dx6::kFailClipper,
                               dx6::kFailBackBuffer,       dx6::kFailDepthBuffer,
                               dx6::kFailDevice,           dx6::kFailViewport};
  // Each failure gets a new manager in a local variable, so the fixture's m_mgr stays null and
  // TearDown has nothing to release.
  for (uint32_t failure : failures) {
    dx6::AdapterSet set;
    set.adapters[0].failures = failure;
    dx6::configureAdapters(set);
    IDXMgr* one = nullptr;
    ASSERT_EQ(DXMgrCreate(IID_IDXMgr, &one), DXMGR_OK);
    ASSERT_EQ(one->Initialize(nullptr, &m_window, 0), DXMGR_OK);
    DXMgrEnableParams p = windowed();
    p.window = &m_window;
    // The cooperative-level and display-mode failures are set up as full-screen enables without a
    // window.
    if (failure == dx6::kFailCooperativeLevel || failure == dx6::kFailDisplayMode) {
      p.flags |= DXMGR_FULLSCREEN;
      p.window = nullptr;
    }
    // Only the second Enable is checked for an exact code; it shows the failed attempt left the
    // manager uninitialized.
    EXPECT_NE(one->Enable(&p), DXMGR_OK) << failure;
    EXPECT_EQ(one->Enable(&p), DXMGR_E_NOTINITIALIZED) << failure;
    one->Release();
    EXPECT_EQ(DXMgrLiveObjects(), 0);
  }
  // Initialize passes failures of DirectDraw through.
  dx6::AdapterSet set;
  // The failure arrives as the raw dx6 code, not as a DXMGR_ code.
  set.adapters[0].failures = dx6::kFailDirect3D;
  dx6::configureAdapters(set);
  create();
  EXPECT_EQ(initialize(), dx6::E_NOINTERFACE);
  dx6::Direct3D3* direct3D = nullptr;
  // A failed Initialize leaves the manager uninitialized.
  EXPECT_EQ(m_mgr->GetDirect3D(&direct3D), DXMGR_E_NOTINITIALIZED);
}

TEST_F(DXMgrTest, WithoutAHardwareDeviceTheSoftwareDeviceIsChosen) {
  dx6::AdapterSet set;
  set.adapters[0].halTextureCaps = 0;  // no perspective correction: not listed
  dx6::configureAdapters(set);
  create();
  ASSERT_EQ(initialize(), DXMGR_OK);
  ASSERT_EQ(enable(windowed()), DXMGR_OK);
  DXMgrModeInfo info;
  ASSERT_EQ(m_mgr->GetModeInfo(&info), DXMGR_OK);
  // With no HAL device listed, the RGB software device is picked, and its caps report a maximum
  // texture width of 1024.
  EXPECT_EQ(info.device, dx6::IID_IDirect3DRGBDevice);
  dx6::DeviceDesc caps;
  ASSERT_EQ(m_mgr->GetDeviceCaps(&caps), DXMGR_OK);
  EXPECT_EQ(caps.maxTextureWidth, 1024);
  IDXMgrEnumFormats* depth = nullptr;
  // Depth formats can still be enumerated for the HAL device by naming it, and two are returned.
  ASSERT_EQ(m_mgr->EnumZBufferFormats(&depth, &dx6::IID_IDirect3DHALDevice, 0), DXMGR_OK);
  dx6::PixelFormat formats[3];
  uint32_t fetched = 0;
  depth->Next(3, formats, &fetched);
  EXPECT_EQ(fetched, 2u);
  depth->Release();
}

TEST(DXMgrText, ErrorTextsOfTheManagersCodes) {
  // Codes are looked up by number; the two texts here are for Clear's palettized-buffer case and
  // for calls made before Initialize.
  EXPECT_STREQ(ZephErrorText(0x80040214),
               "Returned by IDXMgr::Clear if the DXMgr is not enabled for 3D and the back "
               "buffer's pixel format is palettized.");
  EXPECT_STREQ(ZephErrorText(0x80040206),
               "Returned by functions that require DXMgr to be initialized.");
}

}  // namespace
