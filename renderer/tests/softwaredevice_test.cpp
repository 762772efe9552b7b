/*
 * Tests the 16-bit software renderer and its wide variant against test fakes: a RecordingTarget
 * window that keeps each presented frame and the mouse position, a process-wide dx6::Display whose
 * configuration decides which full-screen steps succeed, and scoped message boxes. The
 * parameterised suite runs opening, clearing and full-screen copies on both device kinds. The
 * other tests use the plain device for presentation, read-back clipping, capabilities, mode lists,
 * setup failures, lost surfaces, textures, palettes, lines, screenshots and cursors, then cover
 * library helpers. Display state lives in a singleton shared by every test, so each full-screen
 * test configures it before opening a device.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/dx6/display.h"
#include "renderer/currentdevice.h"
#include "renderer/mmxdevice.h"
#include "renderer/softwaretexture.h"
#include "renderer/zephlibrary.h"
#include "testsupport/command.h"
#include "testsupport/messagebox_fake.h"
#include "testsupport/tempfolder.h"
#include "testsupport/zephtestsupport.h"

namespace {

// Chooses which concrete device makeDevice builds, so one test body covers both classes.
enum class Kind { Plain, Wide };

// Returns through a ZephSoftwareDevice pointer, which compiles only because ZephMMXDevice derives
// from it; tests therefore reach the wide device only through the base interface.
std::unique_ptr<ZephSoftwareDevice> makeDevice(Kind kind) {
  if (kind == Kind::Wide) return std::make_unique<ZephMMXDevice>();
  return std::make_unique<ZephSoftwareDevice>();
}

// Builds a screen-space vertex with zero depth, 1 in the fourth slot and zero in the sixth; the
// diffuse colour defaults to opaque white.
ZephVertex vertex(float x, float y, uint32_t diffuse = 0xFFFFFFFF, float u = 0, float v = 0) {
  return ZephVertex{x, y, 0, 1, diffuse, 0, u, v};
}

// Draws the whole texture across the rectangle: corners run clockwise from the top-left, with
// texture coordinates from (0,0) to (1,1) and an opaque white diffuse.
void drawQuad(IZephDevice& device, ZephTexture texture, float x0, float y0, float x1, float y1) {
  const ZephVertex q[4] = {vertex(x0, y0, ~0u, 0, 0), vertex(x1, y0, ~0u, 1, 0),
                           vertex(x1, y1, ~0u, 1, 1), vertex(x0, y1, ~0u, 0, 1)};
  device.DrawSprite(texture, q);
}

// Computes the expected screen value for a 555 pixel on a 565 surface. The shift moves red and
// green up one bit and subtracting the blue bits leaves blue in place, so green's new low bit is 0
// and bit 15 is dropped: 0x7FFF becomes 0xFFFE - 0x1F = 0xFFDF.
uint16_t to565(uint16_t p) {
  return static_cast<uint16_t>(((p & 0x7FFF) << 1) - (p & 0x1F));
}

// Each TEST_P runs once per Kind value listed in the instantiation below.
class BothDevices : public ::testing::TestWithParam<Kind> {};

// Windowed Open returns 1 only for a positive even width, a positive height and 16 bits; odd
// widths, 8 or 32 bits, zero width and negative height all return 0.
TEST_P(BothDevices, WindowedOpenRefusesOddWidthsAndOtherDepths) {
  RecordingTarget target;
  struct Case {
    int width;
    int height;
    int bits;
    int expected;
  } cases[] = {{8, 4, 16, 1}, {6, 3, 16, 1}, {7, 4, 16, 0}, {8, 4, 32, 0},
               {8, 4, 8, 0},  {0, 4, 16, 0}, {8, -1, 16, 0}};
  // A fresh device per case, so an earlier success cannot affect the next case.
  for (const Case& c : cases) {
    auto device = makeDevice(GetParam());
    EXPECT_EQ(device->Open(nullptr, &target, "", c.width, c.height, c.bits, 0), c.expected)
        << c.width << "x" << c.height << "x" << c.bits;
  }
  // Re-opening at an odd width is refused too.
  auto device = makeDevice(GetParam());
  ASSERT_EQ(device->Open(nullptr, &target, "", 8, 4, 16, 0), 1);
  // A refused resize leaves the device without a draw buffer, so GetDrawBuffer returns null rather
  // than a buffer sized for the old mode.
  EXPECT_EQ(device->SetResolution(9, 4), 0);
  EXPECT_EQ(device->GetDrawBuffer(nullptr), nullptr);
}

// 0xFFFF00FF has full red and blue and no green, which becomes 0x7C1F in 555. ReadPixels is
// expected to return the row count, 3 here.
TEST_P(BothDevices, ClearFillsEveryPixelWithThe555Colour) {
  RecordingTarget target;
  auto device = makeDevice(GetParam());
  // 18 pixels: not a multiple of 4 or 8, so the tails are exercised.
  ASSERT_EQ(device->Open(nullptr, &target, "", 6, 3, 16, 0), 1);
  device->Clear(0xFFFF00FF, 1, 1);
  std::vector<uint16_t> pixels(18, 0);
  EXPECT_EQ(device->ReadPixels(0, 0, 6, 3, pixels.data()), 3);
  EXPECT_EQ(pixels, std::vector<uint16_t>(18, 0x7C1F));
  device->Clear(0x00123456, 0, 0);
  device->ReadPixels(0, 0, 6, 3, pixels.data());
  EXPECT_EQ(pixels, std::vector<uint16_t>(18, ZephSoftwareDevice::ColorTo555(0x123456)));
  // A pixel of two equal bytes takes the byte fill.
  device->Clear(0xFF004008, 0, 0);
  device->ReadPixels(0, 0, 6, 3, pixels.data());
  EXPECT_EQ(pixels, std::vector<uint16_t>(18, 0x0101));
}

// Widths 6, 10 and 16 leave different tails after whole blocks. Six bytes of pitch padding and, at
// width 10, a two-byte surface misalignment make sure the copy follows the surface pitch and start
// rather than the draw buffer's.
TEST_P(BothDevices, FullScreenCopiesConvertEveryPixelIncludingRowTails) {
  for (const bool rgb565 : {true, false}) {
    for (const int width : {6, 10, 16}) {
      dx6::DisplayConfig config;
      config.modes = {{width, 3, 16}};
      config.rgb565 = rgb565;
      config.pitchPadding = 6;
      config.surfaceMisalignment = width == 10 ? 2 : 0;
      dx6::Display::instance()->configure(config);
      auto device = makeDevice(GetParam());
      // The last argument 1 with no window target asks for full screen.
      ASSERT_EQ(device->Open(nullptr, nullptr, "", width, 3, 16, 1), 1);
      int pitch = 0;
      uint16_t* buffer = device->GetDrawBuffer(&pitch);
      // The draw buffer stays tightly packed at 2 bytes per pixel, whatever the surface pitch.
      ASSERT_EQ(pitch, width * 2);
      for (int i = 0; i < width * 3; ++i)
        buffer[i] = static_cast<uint16_t>(0x8000 | (i * 0x0421 + i * 7));
      ASSERT_EQ(device->EndFrame(), 1);
      const std::vector<uint16_t> screen = dx6::Display::instance()->primaryPixels();
      ASSERT_EQ(screen.size(), static_cast<size_t>(width * 3));
      for (int i = 0; i < width * 3; ++i)
        EXPECT_EQ(screen[i], rgb565 ? to565(buffer[i]) : buffer[i])
            << "pixel " << i << " width " << width << " 565 " << rgb565;
    }
  }
}

// The name generator gives the two runs the suffixes Plain and Wide instead of numbers.
INSTANTIATE_TEST_SUITE_P(Renderer, BothDevices, ::testing::Values(Kind::Plain, Kind::Wide),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::Wide ? "Wide" : "Plain";
                         });

// A windowed EndFrame presents once to the target, in 555 layout, with all 4x2 pixels.
TEST(SoftwareDevice, FrameGoesToTheWindowAndReadPixelsClipsToTheTarget) {
  RecordingTarget target;
  ZephSoftwareDevice device;
  ASSERT_EQ(device.Open(nullptr, &target, "", 4, 2, 16, 0), 1);
  device.Clear(0xFF0000FF, 1, 1);  // blue: 0x001F
  device.EndFrame();
  EXPECT_EQ(target.m_presents, 1);
  EXPECT_EQ(target.m_lastLayout, PresentLayout::Rgb555);
  EXPECT_EQ(target.m_frame, std::vector<uint16_t>(8, 0x001F));

  // A 4x4 rectangle from (2, 1) overlaps the 4x2 target in 2x1 pixels.
  std::vector<uint16_t> buffer(16, 0xAAAA);
  // Only the overlapping 2x1 pixels are written, at the start of the caller's 4-wide rows;
  // everything else keeps the 0xAAAA fill and the return is 1 row.
  EXPECT_EQ(device.ReadPixels(2, 1, 4, 4, buffer.data()), 1);
  const std::vector<uint16_t> expected{0x001F, 0x001F, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA,
                                       0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA,
                                       0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
  EXPECT_EQ(buffer, expected);
  // A rectangle wholly outside the target copies nothing and returns 0.
  EXPECT_EQ(device.ReadPixels(-10, -10, 4, 4, buffer.data()), 0);
}

TEST(SoftwareDevice, CapabilitiesAndWindowedModes) {
  ZephSoftwareDevice device;
  // Expected GetCaps values for codes 0 to 12, checked one by one.
  const int expected[13] = {0, 0, 0, 1, 0, 1, 1, 0x7FFFFFFF, 0x7FFFFFFF, 1, 1, 0x7FFFFFFF, 0};
  for (int code = 0; code <= 12; ++code) EXPECT_EQ(device.GetCaps(code), expected[code]) << code;

  dx6::DisplayConfig config;
  config.desktopWidth = 1024;
  config.desktopHeight = 768;
  dx6::Display::instance()->configure(config);
  RecordingTarget target;
  ASSERT_EQ(device.Open(nullptr, &target, "", 8, 8, 16, 0), 1);
  ZephDisplayMode modes[ZEPH_MAX_DISPLAY_MODES];
  // In windowed mode the sixth and last entry reports the configured desktop width at 16 bits.
  ASSERT_EQ(device.GetDisplayModes(modes), 6);
  EXPECT_EQ(modes[5].width, 1024);
  EXPECT_EQ(modes[5].bitsPerPixel, 16);
}

TEST(SoftwareDevice, FullScreenModesFitTheVideoMemoryBudget) {
  dx6::DisplayConfig config;
  config.modes = {{640, 480, 16}, {640, 480, 8}, {800, 600, 16}, {1024, 768, 16}, {1024, 768, 32}};
  // Free memory after the 640x480 flip chain (2 x 614400 bytes) is 1.4 MB; the
  // budget adds 614400 back: 800x600x4 fits, 1024x768x4 does not.
  config.videoMemory = 2 * 614400 + 1400000;
  dx6::Display::instance()->configure(config);
  ZephSoftwareDevice device;
  ASSERT_EQ(device.Open(nullptr, nullptr, "", 640, 480, 16, 1), 1);
  ZephDisplayMode modes[ZEPH_MAX_DISPLAY_MODES];
  // Only 16-bit modes are listed, and 1024x768 is left out by the memory check, which leaves two
  // modes.
  ASSERT_EQ(device.GetDisplayModes(modes), 2);
  EXPECT_EQ(modes[0].width, 640);
  EXPECT_EQ(modes[1].width, 800);

  config.enumerationFails = true;
  dx6::Display::instance()->configure(config);
  // When the display cannot enumerate modes, no modes are returned.
  EXPECT_EQ(device.GetDisplayModes(modes), 0);
}

// Each case breaks one step of full-screen setup. Open must return 0 and show exactly one box
// captioned Error, whose text is the step's message followed by the display error text in
// parentheses.
TEST(SoftwareDevice, FullScreenFailuresShowTheirMessages) {
  struct Case {
    void (*breakIt)(dx6::DisplayConfig&);
    const char* message;
  } cases[] = {
      {[](dx6::DisplayConfig& c) { c.directDraw2Fails = true; },
       "This Application requires DirectX 2.0 or later"},
      {[](dx6::DisplayConfig& c) { c.exclusiveFails = true; },
       "Could not gain exclusive access to the video device (The operation requires exclusive "
       "mode (NOEXCLUSIVEMODE))"},
      {[](dx6::DisplayConfig& c) { c.modes.clear(); },
       "Could not set the requested resolution (The display mode is not supported "
       "(INVALIDMODE))"},
      {[](dx6::DisplayConfig& c) { c.flipChainFails = c.primaryFails = true; },
       "Could not create a rendering surface (There is not enough video memory to perform the "
       "operation (OUTOFVIDEOMEMORY))"},
      {[](dx6::DisplayConfig& c) { c.backBufferFails = true; },
       "Could not gain access to the back buffer (The requested item was not found "
       "(NOTFOUND))"},
      {[](dx6::DisplayConfig& c) { c.pixelFormatFails = true; },
       "Could not query the surface pixel format (An undetermined error occurred inside the "
       "display object (GENERIC))"},
      {[](dx6::DisplayConfig& c) {
         c.modes = {{640, 480, 32}};
       },
       "Unknown pixel format!"},
  };
  for (const Case& c : cases) {
    dx6::DisplayConfig config;
    config.modes = {{640, 480, 16}};
    // Starts from a working single 16-bit mode and breaks just one thing.
    c.breakIt(config);
    dx6::Display::instance()->configure(config);
    testsupport::ScopedMessageBoxes boxes;
    ZephSoftwareDevice device;
    // Asks for the depth of the only configured mode, so the 32-bit case gets as far as the pixel
    // format check; the empty list asks for 16.
    const int bits = config.modes.empty() ? 16 : config.modes[0].bitsPerPixel;
    EXPECT_EQ(device.Open(nullptr, nullptr, "", 640, 480, bits, 1), 0) << c.message;
    ASSERT_EQ(boxes.count(), 1u) << c.message;
    EXPECT_EQ(boxes.shown()[0].text, c.message);
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
  }
  // A failed switch to an unusable depth leaves no draw buffer to overrun.
  {
    dx6::DisplayConfig modes;
    modes.modes = {{640, 480, 16}, {640, 480, 8}};
    dx6::Display::instance()->configure(modes);
    testsupport::ScopedMessageBoxes boxes;
    ZephSoftwareDevice device;
    // After the failed switch to 8 bits below, full screen is off and drawing, clearing and
    // EndFrame must do nothing harmful, with EndFrame reporting 0.
    ASSERT_EQ(device.Open(nullptr, nullptr, "", 640, 480, 16, 1), 1);
    EXPECT_EQ(device.SetDisplayMode(640, 480, 8), 0);
    EXPECT_EQ(device.GetDrawBuffer(nullptr), nullptr);
    EXPECT_FALSE(dx6::Display::instance()->fullScreenActive());
    const uint16_t pixel = 0x7FFF;
    ZephTexture texture = device.CreateTextureInPlace(ZEPH_FORMAT_ARGB1555, 1, 1,
                                                      const_cast<uint16_t*>(&pixel), nullptr);
    drawQuad(device, texture, 0, 0, 640, 480);
    device.Clear(0, 1, 1);
    EXPECT_EQ(device.EndFrame(), 0);
    device.ReleaseTexture(&texture);
  }
  // Without a flip chain the plain primary surface is used.
  dx6::DisplayConfig config;
  config.modes = {{640, 480, 16}};
  config.flipChainFails = true;
  dx6::Display::instance()->configure(config);
  ZephSoftwareDevice device;
  EXPECT_EQ(device.Open(nullptr, nullptr, "", 640, 480, 16, 1), 1);
  // Opaque white clears to 0x7FFF, which reaches the 565 primary as to565(0x7FFF).
  device.Clear(0xFFFFFFFF, 1, 1);
  device.EndFrame();
  EXPECT_EQ(dx6::Display::instance()->primaryPixels()[0], to565(0x7FFF));
}

// After the surfaces are lost, a restore that comes back in another mode makes EndFrame skip the
// flip. Once the restore gives the right mode, the next frame flips again and shows its clear.
TEST(SoftwareDevice, LostSurfaceWithAChangedModeDropsTheFrame) {
  dx6::DisplayConfig config;
  config.modes = {{8, 2, 16}};
  dx6::Display::instance()->configure(config);
  ZephSoftwareDevice device;
  ASSERT_EQ(device.Open(nullptr, nullptr, "", 8, 2, 16, 1), 1);
  dx6::Display& display = *dx6::Display::instance();
  device.EndFrame();
  const int flips = display.flipCount();

  display.loseSurfaces();
  config.restoreWrongMode = true;
  display.configure(config);
  device.EndFrame();
  EXPECT_EQ(display.flipCount(), flips);

  config.restoreWrongMode = false;
  display.configure(config);
  device.Clear(0xFFFFFFFF, 1, 1);
  device.EndFrame();
  EXPECT_EQ(display.flipCount(), flips + 1);
  EXPECT_EQ(display.primaryPixels()[0], to565(0x7FFF));
}

TEST(SoftwareDevice, SetFullScreenSwitchesAndTogglesTheTarget) {
  dx6::DisplayConfig config;
  config.modes = {{8, 4, 16}};
  dx6::Display::instance()->configure(config);
  RecordingTarget target;
  ZephSoftwareDevice device;
  ASSERT_EQ(device.Open(nullptr, &target, "", 8, 4, 16, 0), 1);
  EXPECT_EQ(device.SetFullScreen(2), 1);  // already windowed
  // A value of 5 is refused and leaves the display windowed.
  EXPECT_EQ(device.SetFullScreen(5), 0);
  EXPECT_FALSE(dx6::Display::instance()->fullScreenActive());

  EXPECT_EQ(device.SetFullScreen(1), 1);
  EXPECT_TRUE(device.isFullScreen());
  EXPECT_TRUE(dx6::Display::instance()->fullScreenActive());
  device.Clear(0xFFFFFFFF, 1, 1);
  device.EndFrame();
  EXPECT_EQ(dx6::Display::instance()->primaryPixels()[0], to565(0x7FFF));

  EXPECT_EQ(device.SetFullScreen(0), 1);  // toggles back to the window
  EXPECT_FALSE(device.isFullScreen());
  EXPECT_FALSE(dx6::Display::instance()->fullScreenActive());
  device.Clear(0xFFFFFFFF, 1, 1);
  device.EndFrame();
  // Back in the window, the frame reaches the target in 555 form, without the 565 conversion.
  EXPECT_EQ(target.m_frame[0], 0x7FFF);
}

TEST(SoftwareDevice, ReopeningResetsDrawModesButKeepsTheViewport) {
  RecordingTarget target;
  ZephSoftwareDevice device;
  ASSERT_EQ(device.Open(nullptr, &target, "", 4, 1, 16, 0), 1);
  uint16_t pixels[4] = {0x7C1F, 0x7C1F, 0x7C1F, 0x7C1F};
  ZephTexture texture = device.CreateTextureInPlace(ZEPH_FORMAT_ARGB1555, 4, 1, pixels, nullptr);
  // This key matches the texture's 0x7C1F pixels, so while keying is on the quad draws nothing
  // over the cleared 0.
  device.SetColorKey(0xFFFF00FF);
  device.SetDrawMode(ZEPH_DRAW_COLORKEY_ON);
  device.BeginFrame();
  // The same size returns 1 without reopening, so the colour key mode set above still applies.
  EXPECT_EQ(device.SetResolution(4, 1), 1);  // same size: nothing re-opened
  device.Clear(0, 1, 1);
  drawQuad(device, texture, 0, 0, 4, 1);
  uint16_t read[4];
  device.ReadPixels(0, 0, 4, 1, read);
  EXPECT_EQ(read[0], 0);  // keyed away

  // A new size reopens the device, which turns the colour key mode off again.
  EXPECT_EQ(device.SetResolution(6, 1), 1);
  device.BeginFrame();
  device.Clear(0, 1, 1);
  drawQuad(device, texture, 0, 0, 4, 1);
  device.ReadPixels(0, 0, 4, 1, read);
  EXPECT_EQ(read[0], 0x7C1F);  // colour key off after the re-open
  device.ReleaseTexture(&texture);
  // ReleaseTexture sets the caller's handle to null; the second call then gets a null handle and
  // must do nothing.
  EXPECT_EQ(texture, nullptr);
  device.ReleaseTexture(&texture);
}

TEST(SoftwareDevice, TexturesAndPalettesConvertAsStored) {
  ZephSoftwareDevice device;
  struct Case {
    int format;
    uint16_t in;
    uint16_t out;
  } cases[] = {
      {ZEPH_FORMAT_RGB565, 0xFFFF, 0x7FFF},   {ZEPH_FORMAT_RGB565, 0xF800, 0x7C00},
      {ZEPH_FORMAT_RGB565, 0x07E0, 0x03E0},   {ZEPH_FORMAT_ARGB1555, 0x8123, 0x8123},
      {ZEPH_FORMAT_ARGB4444, 0xFF00, 0xF800}, {ZEPH_FORMAT_ARGB4444, 0x00F0, 0x03C0},
      {ZEPH_FORMAT_ARGB4444, 0x000F, 0x001E}, {ZEPH_FORMAT_RGB332, 0xE0, 0xF000},
      {ZEPH_FORMAT_RGB332, 0x1C, 0x8380},     {ZEPH_FORMAT_RGB332, 0x03, 0x8018},
  };
  for (const Case& c : cases) {
    // The pixel is passed as little-endian bytes; 332 formats read only the first byte.
    const uint8_t bytes[2] = {static_cast<uint8_t>(c.in), static_cast<uint8_t>(c.in >> 8)};
    ZephTexture texture = device.CreateTexture(c.format, 1, 1, bytes, 0, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(static_cast<ZephSoftwareTexture*>(texture)->pixels[0], c.out)
        << c.format << " " << c.in;
    device.ReleaseTexture(&texture);
  }
  // A paletted texture with no palette is refused.
  EXPECT_EQ(device.CreateTexture(ZEPH_FORMAT_PAL8, 1, 1, "x", 0, nullptr), nullptr);

  // Palette entries are 4 bytes each, red first, and are cut to 5 bits per channel: green 0x84 >>
  // 3 = 16 gives 16 << 5 = 0x0200.
  uint8_t entries[256 * 4] = {};
  entries[4] = 0xFF;   // entry 1: red
  entries[9] = 0x84;   // entry 2: green 0x84
  entries[14] = 0x0F;  // entry 3: blue 0x0F
  ZephPalette palette = device.CreatePalette(entries);
  const uint16_t* colors = static_cast<ZephSoftwarePalette*>(palette)->colors;
  EXPECT_EQ(colors[1], 0x7C00);
  EXPECT_EQ(colors[2], 0x0200);
  EXPECT_EQ(colors[3], 0x0001);
  const uint8_t indices[2] = {3, 1};
  ZephTexture texture = device.CreateTexture(ZEPH_FORMAT_PAL8, 2, 1, indices, 0, palette);
  EXPECT_EQ(static_cast<ZephSoftwareTexture*>(texture)->indices[1], 1);
  // The indices are copied into memory the texture owns, not kept as the caller's array.
  EXPECT_EQ(static_cast<ZephSoftwareTexture*>(texture)->ownsPixels, 1);
  device.ReleaseTexture(&texture);
  // Coded rows are longer than width x height bytes can hold: only in place.
  const uint8_t rle[] = {0xFF, 0xFF, 0x00, 3};
  for (const int coded : {ZEPH_FORMAT_SKIPRLE8, ZEPH_FORMAT_RLE8})
    EXPECT_EQ(device.CreateTexture(coded, 2, 2, rle, 0, palette), nullptr) << coded;
  device.ReleasePalette(&palette);
  EXPECT_EQ(palette, nullptr);
  device.ReleasePalette(&palette);
}

TEST(SoftwareDevice, PointsAndLines) {
  RecordingTarget target;
  ZephSoftwareDevice device;
  ASSERT_EQ(device.Open(nullptr, &target, "", 8, 8, 16, 0), 1);
  device.BeginFrame();
  device.Clear(0, 1, 1);
  auto at = [&](int x, int y) {
    uint16_t p;
    device.ReadPixels(x, y, 1, 1, &p);
    return p;
  };
  // Three vertices: one line, coloured by its second vertex; the third is ignored.
  const ZephVertex lines[3] = {vertex(0, 0, 0xFF000000), vertex(7, 0, 0xFFFF0000),
                               vertex(7, 7, 0xFF00FF00)};
  // The line list takes vertex pairs, so the third vertex is dropped. 0xFFFF0000 becomes red
  // 0x7C00 plus the alpha bit, which gives 0xFC00.
  device.DrawPrimitive(ZEPH_PRIM_LINELIST, lines, 3);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x, 0), 0xFC00) << x;
  EXPECT_EQ(at(7, 7), 0);

  // A steep line from outside the viewport is clipped at the top edge.
  device.Clear(0, 1, 1);
  device.DrawLine(2, -4, 2, 20, 0x1234);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(at(2, y), 0x1234) << y;
  // A diagonal Bresenham walk: (0,0) to (6,3) moves y every other step.
  device.Clear(0, 1, 1);
  device.DrawLine(0, 0, 6, 3, 0x7FFF);
  const int ys[7] = {0, 1, 1, 2, 2, 3, 3};
  for (int x = 0; x <= 6; ++x) EXPECT_EQ(at(x, ys[x]), 0x7FFF) << x;
  // Lines entirely outside draw nothing.
  device.Clear(0, 1, 1);
  device.DrawLine(-5, -5, -1, 20, 0x7FFF);
  std::vector<uint16_t> all(64);
  device.ReadPixels(0, 0, 8, 8, all.data());
  EXPECT_EQ(all, std::vector<uint16_t>(64, 0));

  // Points need the top alpha bit and a place inside the viewport.
  const ZephVertex points[3] = {vertex(1, 1, 0x80FFFFFF), vertex(2, 2, 0x7FFFFFFF),
                                vertex(9, 1, 0xFFFFFFFF)};
  device.DrawPrimitive(ZEPH_PRIM_POINTLIST, points, 3);
  EXPECT_EQ(at(1, 1), 0xFFFF);  // the alpha bit becomes bit 15
  EXPECT_EQ(at(2, 2), 0);
  const uint16_t strip[3] = {0, 1, 2};
  // The strip's second segment runs down x = 7 and takes vertex 2's colour, opaque green: 0x8000 |
  // 0x03E0.
  device.DrawIndexedPrimitive(ZEPH_PRIM_LINESTRIP, lines, 3, strip, 3);
  EXPECT_EQ(at(7, 4), 0x83E0);
}

// The screenshot read back by an independent BMP reader.
TEST(SoftwareDevice, ScreenshotReadsBackPixelForPixel) {
  RecordingTarget target;
  ZephSoftwareDevice device;
  ASSERT_EQ(device.Open(nullptr, &target, "", 6, 3, 16, 0), 1);
  int pitch;
  uint16_t* buffer = device.GetDrawBuffer(&pitch);
  // Every pixel differs and uses all three channels, so swapped channels or rows fail the
  // comparison.
  for (int i = 0; i < 18; ++i) buffer[i] = static_cast<uint16_t>(i * 0x0843 + 0x1000 * (i % 3));
  testsupport::TempFolder folder;
  const std::string path = folder / "shot.bmp";
  ASSERT_EQ(device.SaveScreenshot(path.c_str()), 1);

  // The script checks the BMP signature and file size and that row padding is zero, then prints
  // the header fields and each row's pixels as red,green,blue. Rows are stored bottom-up, hence
  // the (h-1-y) index.
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "assert d[:2]==b'BM' and struct.unpack('<I',d[2:6])[0]==len(d)\n"
      "off,hs,w,h,pl,bpp,comp,isz=struct.unpack('<IIiiHHII',d[10:38])\n"
      "row=(w*3+3)&~3\n"
      "print(off,hs,w,h,pl,bpp,comp,isz,row)\n"
      "for y in range(h):\n"
      "  r=d[off+(h-1-y)*row:off+(h-y)*row]\n"
      "  assert all(b==0 for b in r[w*3:])\n"
      "  print(' '.join('%d,%d,%d'%(r[3*x+2],r[3*x+1],r[3*x]) for x in range(w)))\n";
  const std::string scriptPath = folder.write("shot.py", script);
  int exitCode = -1;
  const std::string output =
      testsupport::commandOutput("/usr/bin/python3 " + scriptPath + " " + path, &exitCode);
  ASSERT_EQ(exitCode, 0) << output;

  std::ostringstream expected;
  // 54-byte pixel offset, 40-byte info header, 6x3, one plane, 24 bits, no compression. Each row
  // is 18 bytes padded to 20, so the image is 60 bytes.
  expected << "54 40 6 3 1 24 0 60 20\n";
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      const uint16_t p = buffer[y * 6 + x];
      // Each 5-bit channel is moved to the top of its byte with zero low bits, for example red (p
      // >> 10) << 3.
      expected << ((p >> 7) & 0xF8) << "," << ((p >> 2) & 0xF8) << "," << ((p << 3) & 0xF8)
               << (x < 5 ? " " : "\n");
    }
  }
  EXPECT_EQ(output, expected.str());

  // An unwritable path makes SaveScreenshot return 0.
  EXPECT_EQ(device.SaveScreenshot("/proc/no-such-folder/shot.bmp"), 0);
}

// A cursor texture: a 3x2 arrow with a transparent pixel and a black one.
struct CursorTexture {
  // Opaque red, black, green and blue, one pixel with no alpha bit, and opaque white, in a 3x2
  // ARGB1555 texture.
  uint16_t pixels[6] = {0xFC00, 0x8000, 0x83E0, 0x801F, 0x0000, 0xFFFF};
  ZephSoftwareTexture texture{3, 2, ZEPH_FORMAT_ARGB1555, pixels, nullptr, 0, nullptr};
};

TEST(SoftwareDevice, WindowedCursorIsDrawnIntoTheFrame) {
  RecordingTarget target;
  ZephSoftwareDevice device;
  ASSERT_EQ(device.Open(nullptr, &target, "", 8, 4, 16, 0), 1);
  CursorTexture cursor;
  // With the 1, 1 arguments the cursor's top-left lands one pixel left of and above the mouse:
  // (2,1) for a mouse at (3,2).
  device.SetCursor(&cursor.texture, 3, 2, 1, 1, 1.0f, 1.0f);
  device.ShowCursor();
  target.m_mouseX = 3;
  target.m_mouseY = 2;
  device.Clear(0, 1, 1);
  device.EndFrame();
  std::vector<uint16_t> expected(32, 0);
  expected[1 * 8 + 2] = 0xFC00;
  expected[1 * 8 + 3] = 0x8000;
  expected[1 * 8 + 4] = 0x83E0;
  expected[2 * 8 + 2] = 0x801F;
  expected[2 * 8 + 4] = 0xFFFF;
  EXPECT_EQ(target.m_frame, expected);

  // A palettised texture has no 16-bit pixels to draw a cursor from.
  uint8_t index = 0;
  uint16_t palette[256] = {};
  // The paletted texture has no 16-bit pixel array, only an index and palette, so the frame stays
  // all zero.
  ZephSoftwareTexture paletted{1, 1, ZEPH_FORMAT_PAL8, nullptr, &index, 0, palette};
  ZephSoftwareDevice other;
  ASSERT_EQ(other.Open(nullptr, &target, "", 8, 4, 16, 0), 1);
  other.SetCursor(&paletted, 1, 1, 0, 0, 1.0f, 1.0f);
  other.ShowCursor();
  other.Clear(0, 1, 1);
  other.EndFrame();
  EXPECT_EQ(target.m_frame, std::vector<uint16_t>(32, 0));
}

// Full screen, the cursor thread moves the cursor on the visible surface. After
// every move the screen must be the frame plus the cursor at its last place only.
TEST(SoftwareDevice, FullScreenCursorLeavesOnlyTheBackgroundAndItsLastPlace) {
  dx6::DisplayConfig config;
  config.modes = {{16, 12, 16}};
  config.rgb565 = true;
  dx6::Display::instance()->configure(config);
  dx6::Display& display = *dx6::Display::instance();
  display.setMousePosition(5, 5);

  ZephSoftwareDevice device;
  ASSERT_EQ(device.Open(nullptr, nullptr, "", 16, 12, 16, 1), 1);
  CursorTexture cursor;
  device.SetCursor(&cursor.texture, 3, 2, 1, 1, 1.0f, 1.0f);
  device.ShowCursor();
  int pitch;
  uint16_t* buffer = device.GetDrawBuffer(&pitch);
  // A distinct value in each pixel, so any spot the cursor thread leaves behind differs from the
  // background.
  for (int i = 0; i < 16 * 12; ++i) buffer[i] = static_cast<uint16_t>(i * 37);
  std::vector<uint16_t> background(buffer, buffer + 16 * 12);
  for (uint16_t& p : background) p = to565(p);
  device.EndFrame();

  auto expectedAt = [&](int mx, int my) {
    std::vector<uint16_t> screen = background;
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 3; ++i) {
        const int x = mx - 1 + i;
        const int y = my - 1 + j;
        const uint16_t p = cursor.pixels[j * 3 + i];
        if (x < 0 || y < 0 || x >= 16 || y >= 12 || !(p & 0x8000)) continue;
        // Pixels without bit 15 are skipped and the cursor is clipped at the screen edges. Opaque
        // black is expected as 1, not 0, on screen, and the other pixels are converted to 565.
        screen[y * 16 + x] = (p & 0x7FFF) == 0 ? 1 : to565(p);
      }
    }
    return screen;
  };
  // The frame shows the cursor drawn from its texture; the thread's first step
  // redraws it from the cursor image (black stays visible there).
  const int moves[][2] = {{5, 5}, {6, 5}, {6, 6},  {15, 11}, {0, 0},
                          {1, 0}, {8, 3}, {-3, 4}, {9, 4}};
  for (const auto& move : moves) {
    display.setMousePosition(move[0], move[1]);
    const std::vector<uint16_t> expected = expectedAt(move[0], move[1]);
    // The thread picks the move up within a few of its 33 ms steps.
    std::vector<uint16_t> screen;
    // Polls for up to 500 x 10 ms, because the screen changes on the cursor thread's schedule, not
    // this one's.
    for (int attempt = 0; attempt < 500; ++attempt) {
      screen = display.primaryPixels();
      if (screen == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(screen, expected) << move[0] << "," << move[1];
  }
  device.HideCursor();
  // Hiding the cursor must put back the exact background under it.
  EXPECT_EQ(display.primaryPixels(), background);
}

// Library helpers beside the devices.

class PowerOfTwoDevice : public ZephSoftwareDevice {
 public:
  explicit PowerOfTwoDevice(int aspect) : m_aspect(aspect) {}
  int GetCaps(int code) override {
    switch (code) {
      case ZEPH_CAP_POW2: return 1;
      case ZEPH_CAP_MIN_WIDTH:
      case ZEPH_CAP_MIN_HEIGHT: return 1;
      case ZEPH_CAP_MAX_WIDTH:
      case ZEPH_CAP_MAX_HEIGHT: return 256;
      case ZEPH_CAP_MAX_ASPECT: return m_aspect;
      default: return 0;
    }
  }

 private:
  int m_aspect;
};

// With no current device the size is unchanged. Under the power-of-two device 100 rounds up to 128
// and 30 to 32; with aspect 2, 128/32 = 4 is too wide, so the height grows to 64.
TEST(ZephLibrary, FitTextureSizeFollowsTheCurrentDevice) {
  int w = 0;
  int h = 0;
  ZephFitTextureSize(100, 30, &w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 30);
  for (const auto& [aspect, height] : {std::pair{8, 32}, std::pair{2, 64}}) {
    PowerOfTwoDevice device(aspect);
    ZephCurrentDevice::Set(&device);
    ZephFitTextureSize(100, 30, &w, &h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, height);
    // Clears the current device so later tests do not use this local object after it is destroyed.
    ZephCurrentDevice::Set(nullptr);
  }
}

TEST(ZephLibrary, DownsampleAveragesTheBox) {
  // 4x4 format-1 texture: red 0..15 in the top five bits; average of 8-bit
  // widened reds (i << 3) is 60, so the result's red is 60 >> 3 = 7.
  uint16_t source[16];
  for (int i = 0; i < 16; ++i) source[i] = static_cast<uint16_t>(i << 11);
  uint16_t target = 0xFFFF;
  ZephDownsample(ZEPH_FORMAT_RGB565, 4, 4, source, 1, 1, 2, &target);
  EXPECT_EQ(target, 7 << 11);

  // 1555 keeps the alpha most of the box has; 332 bytes average per channel.
  const uint16_t alpha[4] = {0x8000, 0x8000, 0x8000, 0x0000};
  // Three of the four pixels are opaque, so the result is opaque.
  ZephDownsample(ZEPH_FORMAT_ARGB1555, 2, 2, alpha, 1, 1, 2, &target);
  EXPECT_EQ(target, 0x8000);
  const uint8_t rgb332[4] = {0xE0, 0xE0, 0x00, 0x00};
  uint8_t small = 0xFF;
  ZephDownsample(ZEPH_FORMAT_RGB332, 2, 2, rgb332, 1, 1, 1, &small);
  // The red fields 7, 7, 0 and 0 average to 3 after truncation, which gives 3 << 5 = 0x60; green
  // and blue stay 0.
  EXPECT_EQ(small, 0x60);
}

TEST(ZephLibrary, ErrorTextSearchesFromTheEnd) {
  EXPECT_STREQ(ZephErrorText(0x8007000E),
               "Returned if there was insufficient memory to perform the operation.");
  EXPECT_STREQ(ZephErrorText(0x88760005), "Object already initialized (ALREADYINITIALIZED)");
  EXPECT_STREQ(ZephErrorText(0x887602F9), "Not is Scene");
  EXPECT_STREQ(ZephErrorText(0x80040206),
               "Returned by functions that require DXMgr to be initialized.");
  // A code found in no table gives the fixed text Unknown Error.
  EXPECT_STREQ(ZephErrorText(0x12345678), "Unknown Error");
}

}  // namespace
