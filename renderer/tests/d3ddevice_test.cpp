/*
 * Tests ZephD3DDevice and ZephRegisterD3D against adapter sets built by changing a default
 * dx6::AdapterSet and passing it to dx6::configureAdapters. The parameterised suite checks which
 * manager entries registration adds for each adapter change, and that no DirectX objects stay
 * alive. The fixture resets the adapters around every test and opens a 64 x 48, 16-bit windowed
 * device on a RecordingTarget, which counts presents and keeps the last frame shown. The remaining
 * tests cover texture limits, colour keys, emulated palettes, pixel read-back, lost surfaces,
 * switching modes, cursor masks and screenshots.
 */
#include "renderer/d3ddevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "renderer/zephmanager.h"
#include "testsupport/command.h"
#include "testsupport/tempfolder.h"
#include "testsupport/zephtestsupport.h"

namespace {

struct RegistrationCase {
  const char* name;
  void (*change)(dx6::AdapterSet&);
  // The entries are expected in exactly this order, and an empty list means the adapter must not
  // be registered.
  std::vector<std::string> entries;  // "name|description|flags"
};

// The default adapter's description and driver as registration formats them, with spaces inside
// the parentheses. It also serves as the driver name passed to OpenEx.
const std::string kDefaultName = "Vendrak Virtual 3D Adapter ( vd3d.drv )";

std::vector<std::string> entriesOf(ZephManager& manager) {
  std::vector<std::string> out;
  // SetFilter(0) comes before Next walks the manager's entries.
  manager.SetFilter(0);
  while (manager.Next())
    out.push_back(std::string(manager.GetName()) + "|" + manager.GetDescription() + "|" +
                  std::to_string(manager.GetFlags()));
  return out;
}

class D3DRegistration : public ::testing::TestWithParam<RegistrationCase> {
 protected:
  // The adapters are reset after each case so that later tests start from the default set.
  void TearDown() override { dx6::resetAdapters(); }
};

// Each case runs in a process of its own: the drivers are probed once per process.
TEST_P(D3DRegistration, AddsTheEntriesOfUsableDrivers) {
  dx6::AdapterSet set;
  GetParam().change(set);
  dx6::configureAdapters(set);
  ZephManager manager;
  ZephRegisterD3D(&manager);
  EXPECT_EQ(entriesOf(manager), GetParam().entries);
  // Registration must leave no live objects behind, including when it refuses the adapter.
  EXPECT_EQ(DXMgrLiveObjects(), 0);
}

// The default adapter yields a windowed and a full-screen entry, in that order, with these flag
// values.
const std::vector<std::string> kBoth = {"Direct3D (Windowed)|" + kDefaultName + "|65549",
                                        "Direct3D (Full-Screen)|" + kDefaultName + "|65550"};

INSTANTIATE_TEST_SUITE_P(
    Adapters, D3DRegistration,
    ::testing::Values(
        RegistrationCase{"Default", [](dx6::AdapterSet&) {}, kBoth},
        RegistrationCase{
            "TwoMegabytes", [](dx6::AdapterSet& s) { s.adapters[0].textureMemory = 2u << 20; }, {}},
        RegistrationCase{"FourMegabytes",
                         [](dx6::AdapterSet& s) { s.adapters[0].textureMemory = 4u << 20; }, kBoth},
        RegistrationCase{"SkippedBoard18",
                         [](dx6::AdapterSet& s) {
                           // The two board ids 0x18 and 0x19 under this vendor are refused, while
                           // id 0x20 of the same vendor is kept, so refusal goes by board and not
                           // by vendor.
                           s.adapters[0].vendorId = 0x12D2;
                           s.adapters[0].deviceId = 0x18;
                         },
                         {}},
        RegistrationCase{"SkippedBoard19",
                         [](dx6::AdapterSet& s) {
                           s.adapters[0].vendorId = 0x12D2;
                           s.adapters[0].deviceId = 0x19;
                         },
                         {}},
        RegistrationCase{"SameVendorOtherBoard",
                         [](dx6::AdapterSet& s) {
                           s.adapters[0].vendorId = 0x12D2;
                           s.adapters[0].deviceId = 0x20;
                         },
                         kBoth},
        RegistrationCase{"FullScreenOnly",
                         [](dx6::AdapterSet& s) { s.adapters[0].driverCaps = 0; },
                         {"Direct3D (Full-Screen)|" + kDefaultName + "|65550"}},
        RegistrationCase{"NoIdentifier",
                         [](dx6::AdapterSet& s) { s.adapters[0].identifierReadable = false; },
                         {}},
        RegistrationCase{"DeviceFails",
                         [](dx6::AdapterSet& s) { s.adapters[0].failures = dx6::kFailDevice; },
                         {}},
        RegistrationCase{"NoVideoMemoryAnswer",
                         [](dx6::AdapterSet& s) { s.adapters[0].failures = dx6::kFailVideoMemory; },
                         {}},
        RegistrationCase{"NoLibrary", [](dx6::AdapterSet& s) { s.libraryMissing = true; }, {}},
        RegistrationCase{"NoDriverList", [](dx6::AdapterSet& s) { s.enumerationFails = true; }, {}},
        RegistrationCase{
            "SecondaryFirstInTheTable",
            [](dx6::AdapterSet& s) {
              // A secondary with no driver caps gets only a full-screen entry, and it is listed
              // before the primary's two.
              dx6::AdapterConfig second;
              second.kind = dx6::AdapterKind::DetachedSecondary;
              // This byte makes its guid differ from the primary's.
              second.guid[15] = 1;
              second.name = "second.drv";
              second.description = "Second Board";
              second.driverCaps = 0;
              s.adapters.push_back(second);
            },
            {"Direct3D (Full-Screen)|Second Board ( second.drv )|65550", kBoth[0], kBoth[1]}}),
    [](const ::testing::TestParamInfo<RegistrationCase>& info) { return info.param.name; });

TEST(D3DRegistrationOnce, ASecondEnumerateAddsNoDirect3DEntries) {
  dx6::resetAdapters();
  ZephManager manager;
  ZephRegisterD3D(&manager);
  // Registering a second time adds nothing: the count stays at the two default entries.
  EXPECT_EQ(manager.count(), 2);
  ZephRegisterD3D(&manager);
  EXPECT_EQ(manager.count(), 2);
}

TEST(D3DDriverName, ListOfAllDisplayDrivers) {
  dx6::AdapterSet set;
  dx6::AdapterConfig second;
  second.kind = dx6::AdapterKind::AttachedSecondary;
  second.guid[0] = 2;
  second.name = "b.drv";
  second.description = "B";
  set.adapters.push_back(second);
  dx6::configureAdapters(set);
  // An attached secondary is listed after the primary, and these names have no spaces inside the
  // parentheses.
  ASSERT_EQ(ZephD3DListDriverNames(), 2);
  EXPECT_STREQ(ZephD3DDriverNameAt(0), "Vendrak Virtual 3D Adapter (vd3d.drv)");
  EXPECT_STREQ(ZephD3DDriverNameAt(1), "B (b.drv)");
  EXPECT_EQ(ZephD3DDriverNameAt(2), nullptr);
  dx6::resetAdapters();
  // After a reset the list is rebuilt and holds only the primary.
  EXPECT_EQ(ZephD3DListDriverNames(), 1);
}

TEST(D3DDriverName, NamesByGuidAndIdentifier) {
  DXMgrDriver primary;
  // A default-constructed driver is named as the primary. Setting guid byte 3 switches the name to
  // description ( name ).
  EXPECT_STREQ(ZephD3DDriverName(primary, nullptr), "Primary Display Driver");
  DXMgrDriver secondary;
  secondary.guid[3] = 1;
  secondary.name = "n";
  secondary.description = "d";
  EXPECT_STREQ(ZephD3DDriverName(secondary, nullptr), "d ( n )");
}

class D3DDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dx6::resetAdapters();
    // The target's size matches the 64 x 48 that open() asks for.
    m_target.m_size = PresentSize{64, 48};
  }
  void TearDown() override { dx6::resetAdapters(); }
  void open(int depth = 1) {
    // The depth buffer defaults to 1 and the last argument keeps the device windowed.
    ASSERT_EQ(m_device.OpenEx(nullptr, &m_target, kDefaultName.c_str(), 64, 48, 16, depth, 0), 1);
  }
  RecordingTarget m_target;
  ZephD3DDevice m_device;
};

TEST_F(D3DDeviceTest, TexturesOutsideTheDriversLimitsAreRefused) {
  dx6::AdapterSet set;
  set.adapters[0].halTextureCaps |= dx6::D3DPTEXTURECAPS_SQUAREONLY | dx6::D3DPTEXTURECAPS_POW2;
  dx6::configureAdapters(set);
  open();
  EXPECT_EQ(m_device.GetCaps(ZEPH_CAP_SQUARE), 1);
  // The maximum aspect is still reported as 256 even when only square textures are allowed.
  EXPECT_EQ(m_device.GetCaps(ZEPH_CAP_MAX_ASPECT), 256);
  std::vector<uint16_t> pixels(300 * 300);
  // Under square-only and power-of-two caps, 300 x 300, 64 x 32 and 48 x 48 are refused, as is an
  // RLE8 texture taken in place.
  EXPECT_EQ(m_device.CreateTexture(ZEPH_FORMAT_RGB565, 300, 300, pixels.data(), 0, nullptr),
            nullptr);
  EXPECT_EQ(m_device.CreateTexture(ZEPH_FORMAT_RGB565, 64, 32, pixels.data(), 0, nullptr), nullptr);
  EXPECT_EQ(m_device.CreateTexture(ZEPH_FORMAT_RGB565, 48, 48, pixels.data(), 0, nullptr), nullptr);
  EXPECT_EQ(m_device.CreateTextureInPlace(ZEPH_FORMAT_RLE8, 64, 64, pixels.data(), nullptr),
            nullptr);
  // With a 1 in the fifth argument the texture is made mipmapped.
  ZephTexture ok = m_device.CreateTexture(ZEPH_FORMAT_RGB565, 64, 64, pixels.data(), 1, nullptr);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(static_cast<ZephD3DTexture*>(ok)->mipmapped);
  m_device.ReleaseTexture(&ok);
  // ReleaseTexture clears the caller's handle.
  EXPECT_EQ(ok, nullptr);
}

TEST_F(D3DDeviceTest, ALargestTextureThatCannotBeMadeShrinksTheLimit) {
  dx6::AdapterSet set;
  set.adapters[0].failures = dx6::kFailLargestTexture;
  set.adapters[0].halTextureCaps |= dx6::D3DPTEXTURECAPS_POW2;
  dx6::configureAdapters(set);
  ASSERT_EQ(m_device.Open(nullptr, &m_target, "", 100, 48, 16, 0), 1);
  EXPECT_EQ(m_device.GetCaps(ZEPH_CAP_MAX_WIDTH), 64);  // the power of two below the 100 target
}

TEST_F(D3DDeviceTest, TexturesTakeTheKeySetBeforeThem) {
  open();
  m_device.SetColorKey(0xFFFF00FF);
  m_device.SetDrawMode(ZEPH_DRAW_COLORKEY_ON);
  std::vector<uint16_t> pixels(16 * 16);
  ZephTexture texture =
      m_device.CreateTexture(ZEPH_FORMAT_ARGB1555, 16, 16, pixels.data(), 0, nullptr);
  ASSERT_NE(texture, nullptr);
  auto* t = static_cast<ZephD3DTexture*>(texture);
  // The key set before creation is stored as 1555, so 0xFFFF00FF becomes 0xFC1F, and the surface
  // gets a key range whose high end equals it.
  EXPECT_EQ(t->colorKey.low, 0xFC1Fu);
  EXPECT_TRUE(t->surface->hasColorKey());
  EXPECT_EQ(t->surface->colorKey().high, 0xFC1Fu);
  m_device.ReleaseTexture(&texture);
}

// Without palettised textures the key index is zeroed in the texture's own
// 1555 palette, only when the key names an entry, and never in the shared one.
TEST_F(D3DDeviceTest, EmulatedPalettesKeyTheirOwnCopy) {
  open();
  ASSERT_EQ(m_device.GetCaps(ZEPH_CAP_PALETTISED), 0);
  std::vector<uint8_t> entries(1024, 0xFF);
  ZephPalette palette = m_device.CreatePalette(entries.data());
  ASSERT_NE(palette, nullptr);
  std::vector<uint8_t> indices(16 * 16, 5);
  m_device.SetDrawMode(ZEPH_DRAW_COLORKEY_ON);
  for (const auto& [key, zeroed] :
       std::vector<std::pair<uint32_t, bool>>{{5, true}, {0x7C1F, false}}) {
    m_device.SetColorKeyPixel(key);
    ZephTexture texture =
        m_device.CreateTexture(ZEPH_FORMAT_PAL8, 16, 16, indices.data(), 0, palette);
    ASSERT_NE(texture, nullptr);
    auto* t = static_cast<ZephD3DTexture*>(texture);
    EXPECT_TRUE(t->emulated);
    EXPECT_EQ(t->emulatedPalette[5] == 0, zeroed) << key;
    // The shared palette's entry 5 keeps the all-0xFF source as 0xFFFF either way.
    EXPECT_EQ(static_cast<ZephD3DPalette*>(palette)->argb1555[5], 0xFFFF);
    m_device.ReleaseTexture(&texture);
  }
  m_device.ReleasePalette(&palette);
  EXPECT_EQ(palette, nullptr);
}

TEST_F(D3DDeviceTest, ClearOnlyInsideAFrameAndReadPixelsClipped) {
  open();
  m_device.Clear(0xFFFFFFFF, 1, 1);
  std::vector<uint16_t> row(8, 0x1234);
  EXPECT_EQ(m_device.ReadPixels(0, 0, 8, 1, row.data()), 1);
  EXPECT_EQ(row[0], 0);  // cleared before BeginFrame: nothing happened
  m_device.BeginFrame();
  EXPECT_EQ(m_device.IsInScene(), 1);
  m_device.Clear(0xFFFF0000, 1, 1);
  std::vector<uint16_t> block(4 * 4, 0x1234);
  // Two columns and two rows lie outside the 64 x 48 target.
  EXPECT_EQ(m_device.ReadPixels(62, 46, 4, 4, block.data()), 2);
  // The red clear reads back as 555 red, while the window receives the 565 value.
  EXPECT_EQ(block[0], 0x7C00);
  EXPECT_EQ(block[1 * 4 + 1], 0x7C00);
  EXPECT_EQ(block[2], 0x1234);
  EXPECT_EQ(block[2 * 4], 0x1234);
  EXPECT_EQ(m_device.ReadPixels(-10, -10, 4, 4, block.data()), 0);
  m_device.EndFrame();
  EXPECT_EQ(m_device.IsInScene(), 0);
  EXPECT_EQ(m_target.m_presents, 1);
  EXPECT_EQ(m_target.m_frame[0], 0xF800);  // the window shows the 565 back buffer
}

TEST_F(D3DDeviceTest, ALostSurfaceIsRestoredAtTheNextFrame) {
  open();
  // With every surface lost before the frame, the frame is still presented once and no triangles
  // are counted.
  dx6::loseAllSurfaces();
  m_device.BeginFrame();
  m_device.Clear(0xFF00FF00, 1, 0);
  m_device.EndFrame();
  EXPECT_EQ(m_target.m_presents, 1);
  ZephStats stats{};
  m_device.GetStats(&stats);
  EXPECT_EQ(stats.triangles, 0);
}

TEST_F(D3DDeviceTest, FullScreenAndBackWithTheSameTextures) {
  // Windowed, the target is the window's 64 x 48; full screen uses 640 x 480.
  ASSERT_EQ(m_device.Open(nullptr, &m_target, "", 640, 480, 16, 0), 1);
  std::vector<uint16_t> pixels(16 * 16, 0x801F);
  ZephTexture texture =
      m_device.CreateTexture(ZEPH_FORMAT_ARGB1555, 16, 16, pixels.data(), 0, nullptr);
  ASSERT_EQ(m_device.SetFullScreen(1), 1);
  EXPECT_TRUE(m_device.isFullScreen());
  // A second request for full screen while already there returns 1.
  EXPECT_EQ(m_device.SetFullScreen(1), 1);
  ZephDisplayMode modes[ZEPH_MAX_DISPLAY_MODES];
  EXPECT_EQ(m_device.GetDisplayModes(modes), 4);  // the 16-bit modes
  ASSERT_EQ(m_device.SetFullScreen(0), 1);
  EXPECT_FALSE(m_device.isFullScreen());
  EXPECT_EQ(m_device.SetResolution(640, 480), 1);
  m_device.BeginFrame();
  m_device.SetDrawMode(ZEPH_DRAW_OPAQUE);
  // A 16 x 16 sprite spanning the whole texture, drawn opaque at the top-left corner.
  const ZephVertex v[4] = {{0, 0, 0, 1, ~0u, 0, 0, 0},
                           {16, 0, 0, 1, ~0u, 0, 1, 0},
                           {16, 16, 0, 1, ~0u, 0, 1, 1},
                           {0, 16, 0, 1, ~0u, 0, 0, 1}};
  m_device.DrawSprite(texture, v);
  uint16_t pixel = 0;
  m_device.ReadPixels(5, 5, 1, 1, &pixel);
  // The blue texel 0x801F with alpha reads back as 555 blue without the alpha bit.
  EXPECT_EQ(pixel, 0x001F);
  m_device.EndFrame();
  m_device.ReleaseTexture(&texture);
  dx6::AdapterSet set;
  set.adapters[0].driverCaps = 0;
  dx6::configureAdapters(set);
  ZephD3DDevice fullOnly;
  ASSERT_EQ(fullOnly.Open(nullptr, &m_target, "", 640, 480, 16, 1), 1);
  // An adapter with no driver caps has no windowed mode, so asking for windowed returns 0.
  EXPECT_EQ(fullOnly.SetFullScreen(2), 0);
}

TEST(D3DCursor, SystemCursorMaskFromTheTopLeftOfTheTexture) {
  std::vector<uint32_t> texels(48 * 48, 0x00123456);
  texels[0] = 0x00FF00FF;   // magenta: see-through
  texels[47] = 0x00FFFFFF;  // outside the 32 x 32 corner
  // The mask is 32 x 32, 4 bytes per row, with the leftmost pixel in the top bit. Set bits mark
  // see-through pixels, and those get colour 0.
  const ZephSystemCursor cursor = ZephD3DCursorMask(texels.data(), 48, 48, 48, 3, 4);
  EXPECT_EQ(cursor.andMask[0], 0x80);  // only the magenta pixel of the first byte
  EXPECT_EQ(cursor.andMask[1], 0x00);
  EXPECT_EQ(cursor.colors[0], 0u);
  EXPECT_EQ(cursor.colors[1], 0x123456u);
  EXPECT_EQ(cursor.colors[31 * 32 + 31], 0x123456u);
  EXPECT_EQ(cursor.hotY, 4);
  const ZephSystemCursor small = ZephD3DCursorMask(texels.data(), 48, 10, 2, 0, 0);
  // Byte 1 covers columns 8 to 15, so the six columns past the width of 10 give 0x3F. Rows past
  // the height of 2 are fully see-through.
  EXPECT_EQ(small.andMask[1], 0x3F);  // columns 10 to 15 are outside
  EXPECT_EQ(small.andMask[2 * 4], 0xFF);
}

TEST_F(D3DDeviceTest, ScreenshotsReadBackByImageMagick) {
  open();
  m_device.BeginFrame();
  m_device.Clear(0xFF00FF00, 1, 0);
  testsupport::TempFolder folder;
  const std::string path = folder / "d3dshot.bmp";
  // The screenshot is taken inside the frame, before EndFrame presents it.
  ASSERT_EQ(m_device.SaveScreenshot(path.c_str()), 1);
  m_device.EndFrame();
  // Needs ImageMagick's identify on the path. The full 5-bit green, 31, read as 8 bits is 248.
  EXPECT_EQ(
      testsupport::commandOutput("identify -format '%w %h %[fx:p{0,0}.g*255]' '" + path + "'"),
      "64 48 248");  // 5-bit green at the top of its byte
}

}  // namespace
