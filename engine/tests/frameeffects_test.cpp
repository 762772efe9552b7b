/*
 * Tests GafFrame's effect draws and frame edits on guarded 8-bit targets, each against a result
 * computed pixel by pixel. TablesApp starts the framework with chosen colour tables and fills them
 * with simple formulas, so each expected pixel is plain arithmetic. The draws read those tables
 * from the started framework, which is why each test builds TablesApp before drawing; an effect
 * whose table's flag is clear leaves everything as it was. patternTarget gives destinations whose
 * neighbouring pixels differ, and guardIntact shows that no write left the buffer. frameOver wraps
 * test vectors as frame headers, and the vectors must outlive them.
 */
#include "engine/gaffile.h"
#include "engine/gafframe.h"
#include "engine/gameapp.h"
#include "engine/surface.h"
#include "engine/tests/guardedtarget.h"
#include "support/heap.h"
#include "testsupport/gafbytes.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace enginetest;
using testsupport::StartedGameApp;

namespace {

// A guarded target whose pixels start as a pattern, so that table rules reading
// the destination have something to read.
Target patternTarget(int32_t width, int32_t height) {
  // Each pixel is x * 5 + y * 11 + 20, wrapped as a byte, so a write to the wrong place or a
  // missed write changes the bytes compared.
  Target target(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) target.at(x, y) = uint8_t(x * 5 + y * 11 + 20);
  return target;
}

// A started framework whose tables hold simple patterns the expectations can compute.
struct TablesApp {
  StartedGameApp started;
  // The mask picks which tables exist; a table left out stays null, and the loops below skip it.
  // Alpha s * 3 + d, gray s ^ 0x40, blue s + 1 and light row * 7 + c are the formulas the rules
  // and helpers below compute again.
  explicit TablesApp(uint16_t tables = GameApp::kTableMask) : started(tables) {
    GameApp& app = started.app;
    for (int s = 0; s < 256; ++s) {
      for (int d = 0; d < 256 && app.alphaTable; ++d)
        app.alphaTable[s * 256 + d] = uint8_t(s * 3 + d);
      if (app.grayTable) app.grayTable[s] = uint8_t(s ^ 0x40);
      if (app.blueTable) app.blueTable[s] = uint8_t(s + 1);
    }
    // Light has 32 rows of 256 colours, one row per level.
    for (int row = 0; row < 32 && app.lightTable; ++row)
      for (int c = 0; c < 256; ++c) app.lightTable[row * 256 + c] = uint8_t(row * 7 + c);
  }
  // Both wrap as bytes, like the table entries: alpha(90, 50) is 320, stored as 64.
  static uint8_t alpha(uint8_t s, uint8_t d) { return uint8_t(s * 3 + d); }
  static uint8_t light(int row, uint8_t c) { return uint8_t(row * 7 + c); }
};

// The header points into the vector without owning it, so the vector must stay alive and unresized
// while the frame is in use.
GafFrame frameOver(std::vector<uint8_t>& data, uint16_t width, uint16_t height, uint8_t compression,
                   uint8_t key) {
  GafFrame frame;
  frame.width = width;
  frame.height = height;
  frame.compression = compression;
  frame.transparentIndex = key;
  frame.data = data.data();
  frame.dataSize = data.size();
  return frame;
}

// Compress with a null buffer returns the size its output needs; the second call fills a buffer of
// that size.
std::vector<uint8_t> compressed(const GafFrame& raw) {
  std::vector<uint8_t> out(GafFrame::Compress(nullptr, raw));
  GafFrame::Compress(out.data(), raw);
  return out;
}

// Loaded files and lens frames are released through the engine heap's free, used as the unique_ptr
// deleter.
struct FreeBlock {
  void operator()(void* block) const { Vendrak_Free(block); }
};
using GafPtr = std::unique_ptr<GafFile, FreeBlock>;
using FramePtr = std::unique_ptr<GafFrame, FreeBlock>;

// Null when the bytes do not load; tests assert on the pointer before using it.
GafPtr load(const std::vector<TestEntry>& entries) {
  const std::vector<uint8_t> bytes = buildGaf(entries);
  return GafPtr(GafFile::LoadFromMemory(bytes.data(), bytes.size()));
}

// Source pixel s over destination d at Surface column x, row y; false leaves d.
using PixelRule = std::function<bool(uint8_t s, uint8_t& d, int32_t x, int32_t y)>;

// Draws pixel by pixel, with the frame's top-left at left, top already less the origin. Key pixels
// are skipped, and only positions inside the inclusive clip rectangle reach the rule; the rule's
// result is ignored here.
void drawReference(Target& target, const std::vector<uint8_t>& pixels, int width, int height,
                   int64_t left, int64_t top, uint8_t key, const PixelRule& rule) {
  const SurfaceRect& clip = target.surface.clip;
  for (int fy = 0; fy < height; ++fy)
    for (int fx = 0; fx < width; ++fx) {
      // 64-bit, so that positions near INT32_MAX or INT32_MIN plus a frame offset cannot overflow;
      // such pixels simply fall outside the clip.
      const int64_t x = left + fx, y = top + fy;
      const uint8_t s = pixels[fy * width + fx];
      if (s != key && x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
        rule(s, target.at(int32_t(x), int32_t(y)), int32_t(x), int32_t(y));
    }
}

// drawsRunLength says whether the effect draws form-1 run-length frames; for an effect that does
// not, the expected target stays as it was.
struct Effect {
  const char* name;
  bool drawsRunLength;
  std::function<void(Surface&, const GafFrame&, int32_t, int32_t)> draw;
  PixelRule rule;
};

std::vector<Effect> colourEffects() {
  return {
      {"lit", true,
       [](Surface& s, const GafFrame& f, int32_t x, int32_t y) {
         GafFrame::DrawLit(s, f, x, y, 5);
       },
       [](uint8_t s, uint8_t& d, int32_t, int32_t) { return d = TablesApp::light(5, s), true; }},
      {"shadow", false,
       [](Surface& s, const GafFrame& f, int32_t x, int32_t y) {
         // Shadow ignores the source colour and passes the destination through the gray table, s ^
         // 0x40 here.
         GafFrame::DrawShadow(s, f, x, y);
       },
       [](uint8_t, uint8_t& d, int32_t, int32_t) { return d = uint8_t(d ^ 0x40), true; }},
      {"stipple", false,
       [](Surface& s, const GafFrame& f, int32_t x, int32_t y) {
         GafFrame::DrawStipple(s, f, x, y, 3);
       },
       [](uint8_t, uint8_t& d, int32_t x, int32_t y) {
         // Phase 3 and the surface column and row give a checkerboard: (1, 0) sums to 4 and turns
         // 0, while (0, 0) sums to 3 and stays.
         if ((x + y + 3) % 2 == 0) d = 0;
         return true;
       }},
      {"light", true,
       [](Surface& s, const GafFrame& f, int32_t x, int32_t y) { GafFrame::DrawLight(s, f, x, y); },
       [](uint8_t s, uint8_t& d, int32_t, int32_t) {
         // Source colours from 79 upward pick the light row applied to the destination: source 83
         // over 40 uses row 4 and gives 68.
         return d = TablesApp::light(s - 79, d), true;
       }},
  };
}

}  // namespace

// Runs each effect in each of the three compression forms, with four clips and seven positions,
// and compares the result byte for byte with the reference.
TEST(FrameEffects, ColourTableDrawsApplyTheirRuleToVisiblePixelsInsideTheClip) {
  TablesApp tables;
  const int width = 11, height = 5;
  const uint8_t key = 0;
  std::mt19937 random(3);
  std::vector<uint8_t> pixels(width * height);
  // About a third of the pixels are the key. The rest are 83 or any of 79 to 110, so every visible
  // colour selects one of light's 32 rows, and runs of 83 exercise repeat codes.
  for (uint8_t& p :
       pixels)  // transparent holes, runs of one colour and noise within LIGHT's colours
    p = random() % 3 == 0 ? key : uint8_t(79 + (random() % 2 ? 4 : random() % 32));
  GafFrame raw = frameOver(pixels, width, height, GafFrame::kRaw, key);
  // Form 1 is compressed from the raw frame; form 2 reuses those bytes under the other compression
  // value.
  std::vector<uint8_t> form1 = compressed(raw);

  // The clips are the whole target, an inner box, the single corner pixel (13, 7), and an empty
  // box whose left edge lies right of its right edge.
  const SurfaceRect clips[] = {{0, 0, 13, 7}, {3, 2, 9, 5}, {13, 7, 13, 7}, {5, 0, 4, 7}};
  // Some positions lie far off the target and some at the int32 limits, where the position less
  // the origin must not wrap back onto the surface.
  const int positions[][2] = {
      {2, 2}, {-6, -3}, {10, 5}, {-12, 0}, {14, 8}, {INT32_MAX, 0}, {INT32_MIN, INT32_MIN}};
  for (const Effect& effect : colourEffects())
    for (uint8_t compression : {GafFrame::kRaw, GafFrame::kRunLength, GafFrame::kRunLength2})
      for (const SurfaceRect& clip : clips)
        for (const auto& position : positions) {
          GafFrame frame = compression == GafFrame::kRaw
                               ? raw
                               : frameOver(form1, width, height, compression, key);
          // Origin (1, -1) shifts the frame one column left and one row down, hence the
          // reference's - 1 and + 1.
          frame.originX = 1;
          frame.originY = -1;
          Target drawn = patternTarget(14, 8);
          Target expected = patternTarget(14, 8);
          drawn.surface.clip = expected.surface.clip = clip;
          effect.draw(drawn.surface, frame, position[0], position[1]);
          // Form 2 is for the plain draw alone.
          if (compression == GafFrame::kRaw ||
              (compression == GafFrame::kRunLength && effect.drawsRunLength))
            drawReference(expected, pixels, width, height, int64_t(position[0]) - 1,
                          int64_t(position[1]) + 1, key, effect.rule);
          EXPECT_EQ(drawn.bytes, expected.bytes)
              << effect.name << " form " << int(compression) << " at " << position[0] << ","
              << position[1] << " clip " << clip.left << "," << clip.top;
        }
}

// The row is 8 pixels wide. Columns 0 and 1 are skipped, 2 to 4 come from the repeat, 5 and 6 are
// copied, and column 7 is never reached; skipped columns act as holes that keep the destination.
TEST(FrameEffects, LitAndLightOfForm1TreatRepeatRunsPixelByPixelAndSkipsAsHoles) {
  TablesApp tables;
  // skip 2, repeat 80 x 3, copy 81 90
  std::vector<uint8_t> data = {6, 0, 0x05, 0x0A, 80, 0x04, 81, 90};
  GafFrame frame = frameOver(data, 8, 1, GafFrame::kRunLength, 0);
  Target target = patternTarget(8, 1);
  const uint8_t before[] = {target.at(0, 0), target.at(1, 0), target.at(7, 0)};
  GafFrame::DrawLight(target.surface, frame, 0, 0);
  EXPECT_EQ(target.at(0, 0), before[0]);
  EXPECT_EQ(target.at(1, 0), before[1]);
  EXPECT_EQ(target.at(7, 0), before[2]);
  // The repeat applies the rule at each column with that column's own destination: source 80 uses
  // row 1 over 2 * 5 + 20, and separately over 4 * 5 + 20.
  EXPECT_EQ(target.at(2, 0), TablesApp::light(1, uint8_t(2 * 5 + 20)));
  EXPECT_EQ(target.at(4, 0), TablesApp::light(1, uint8_t(4 * 5 + 20)));
  // Source 90 selects row 11, that is 90 - 79.
  EXPECT_EQ(target.at(6, 0), TablesApp::light(11, uint8_t(6 * 5 + 20)));
  GafFrame::DrawLit(target.surface, frame, 0, 0, 40);  // levels past the table use its last row
  EXPECT_EQ(target.at(3, 0), TablesApp::light(31, 80));
}

// The form-1 frame is compressed from a 2 x 2 raw frame with no key pixels, so any draw at all
// would change the target.
TEST(FrameEffects, ShadowAndStippleOfRunLengthFramesLeaveTheSurface) {
  TablesApp tables;
  std::vector<uint8_t> pixels = {1, 2, 3, 4};
  GafFrame raw = frameOver(pixels, 2, 2, GafFrame::kRaw, 0);
  std::vector<uint8_t> form1 = compressed(raw);
  GafFrame frame = frameOver(form1, 2, 2, GafFrame::kRunLength, 0);
  Target target = patternTarget(4, 4);
  const std::vector<uint8_t> before = target.bytes;
  GafFrame::DrawShadow(target.surface, frame, 1, 1);
  GafFrame::DrawStipple(target.surface, frame, 1, 1, 0);
  EXPECT_EQ(target.bytes, before);
}

// The 5 x 5 pattern runs from 20 to 84 and is never 0, so a zero proves a stipple write. The two
// phases cover complementary halves of the checkerboard, and key pixels stay untouched in both.
TEST(FrameEffects, StipplePhasesZeroAndOneTogetherBlackenEveryOpaquePixel) {
  std::vector<uint8_t> pixels = {1, 0, 2, 3, 4, 5, 0, 6, 7};
  GafFrame frame = frameOver(pixels, 3, 3, GafFrame::kRaw, 0);
  Target target = patternTarget(5, 5);
  GafFrame::DrawStipple(target.surface, frame, 1, 2, 0);
  GafFrame::DrawStipple(target.surface, frame, 1, 2, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(target.at(1 + x, 2 + y) == 0, pixels[y * 3 + x] != 0) << x << "," << y;
}

TEST(FrameEffects, MissingTablesDrawAndEditNothing) {
  // Each table's flag clear in turn: only the effects needing it must stop.
  std::vector<uint8_t> pixels = {80, 81, 82, 83};
  std::vector<uint8_t> depth = {0, 0, 0, 0};
  struct Case {
    uint16_t missing;
    std::function<void(Surface&, GafFrame&)> run;
  };
  // Depth edits need a depth plane and Halve needs a destination, so each case gets a frame with a
  // zero depth plane and, for Halve, a frame made from the target.
  const Case cases[] = {
      {GameApp::kTableLight, [](Surface& s, GafFrame& f) { GafFrame::DrawLit(s, f, 0, 0, 3); }},
      {GameApp::kTableLight, [](Surface& s, GafFrame& f) { GafFrame::DrawLight(s, f, 0, 0); }},
      {GameApp::kTableGray, [](Surface& s, GafFrame& f) { GafFrame::DrawShadow(s, f, 0, 0); }},
      {GameApp::kTableAlpha,
       [](Surface& s, GafFrame& f) { GafFrame::DrawScaledTranslucent(s, f, 0, 0, 2, 2); }},
      {GameApp::kTableAlpha,
       [](Surface& s, GafFrame& f) {
         GafFrame half;
         // The comma expression first fills half from the surface and then passes it as Halve's
         // destination.
         GafFrame::Halve(f, (GafFrame::FromSurface(half, s), half));
       }},
      {GameApp::kTableBlue, [](Surface&, GafFrame& f) { GafFrame::TintBelowDepth(f, 255); }},
  };
  for (const Case& c : cases) {
    // All tables except the one the case needs, so only that one missing table can stop it.
    TablesApp tables(uint16_t(GameApp::kTableMask & ~c.missing));
    GafFrame frame = frameOver(pixels, 2, 2, GafFrame::kRaw, 0);
    frame.depth = depth.data();
    Target target = patternTarget(4, 4);
    const std::vector<uint8_t> before = target.bytes;
    c.run(target.surface, frame);
    EXPECT_EQ(target.bytes, before);
    // TintBelowDepth edits the frame's own pixels, so these are checked as well as the target.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{80, 81, 82, 83}));
  }
}

TEST(FrameEffects, SubFramesFollowEachDrawsOwnRule) {
  TablesApp tables;
  TestFrame parent;
  parent.width = 2;
  parent.height = 1;
  parent.subFrames = {rawFrame(2, 1, {90, 0}), rawFrame(2, 1, {0, 91})};
  // Only the second sub-frame is marked translucent.
  parent.subFrames[1].translucent = 1;
  GafPtr file = load({{"parent", 0, {parent}}});
  ASSERT_TRUE(file);
  // Entry 0's frame 0 is the parent, whose pixels come from its two sub-frames.
  const GafFrame& frame = *GafEntry::GetFrame(&file->entries[0], 0);

  Target lit = patternTarget(2, 1);
  const uint8_t d0 = lit.at(0, 0), d1 = lit.at(1, 0);
  GafFrame::DrawLit(lit.surface, frame, 0, 0, 2);  // sub-frames go through the alpha table
  // Both sub-frames blend, including the one not marked translucent, and the lit level is not
  // applied to them.
  EXPECT_EQ(lit.at(0, 0), TablesApp::alpha(90, d0));
  EXPECT_EQ(lit.at(1, 0), TablesApp::alpha(91, d1));

  Target scaled = patternTarget(4, 2);
  const uint8_t under = scaled.at(2, 1);
  GafFrame::DrawScaled(scaled.surface, frame, 0, 0, 2.0, 2.0);
  // At scale 2, frame column 0 covers target columns 0 and 1 in rows 0 and 1; column 1, from the
  // second sub-frame, covers columns 2 and 3.
  EXPECT_EQ(scaled.at(1, 1), 90);                           // plain sub-frame copied
  EXPECT_EQ(scaled.at(2, 1), TablesApp::alpha(91, under));  // translucent one blended

  Target light = patternTarget(2, 1);
  GafFrame::DrawLight(light.surface, frame, 0, 0);
  // Light still uses the source colour to pick a row: 90 gives row 11 over the destination.
  EXPECT_EQ(light.at(0, 0), TablesApp::light(11, d0));
}

// Each case is too short, stops in the middle of a code, or claims more than the 300-wide frame
// and the 10-wide target hold; drawing at -2 also clips the first columns. The test checks only
// that no write leaves the buffer.
TEST(FrameEffects, DamagedForm1DataDrawsOnlyWhatIsThere) {
  TablesApp tables;
  const std::vector<std::vector<uint8_t>> cases = {
      {0xFF, 0xFF, 0x00, 80},      {3, 0, 0xFE, 80}, {2, 0, 0x0C}, {1}, {},
      {4, 0, 0x7F, 0x7F, 0x02, 85}};
  for (const auto& bytes : cases) {
    std::vector<uint8_t> data = bytes;
    GafFrame frame = frameOver(data, 300, 3, GafFrame::kRunLength, 0);
    Target target = patternTarget(10, 3);
    GafFrame::DrawLit(target.surface, frame, -2, 0, 1);
    GafFrame::DrawLight(target.surface, frame, -2, 0);
    EXPECT_TRUE(target.guardIntact());
  }
  // Random bytes of random lengths as frames of random sizes and places.
  std::mt19937 random(5);
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> data(random() % 64);
    for (uint8_t& b : data) b = uint8_t(random());
    GafFrame frame =
        frameOver(data, uint16_t(random() % 40), uint16_t(random() % 12), GafFrame::kRunLength, 0);
    Target target = patternTarget(10, 6);
    const int32_t x = int32_t(random() % 30) - 15, y = int32_t(random() % 20) - 10;
    GafFrame::DrawLit(target.surface, frame, x, y, 1);
    GafFrame::DrawLight(target.surface, frame, x, y);
    ASSERT_TRUE(target.guardIntact()) << "round " << round;
  }
}

namespace {

// The scaled draw computed per destination pixel from the description of the
// draw, independent of how the implementation walks the rectangle.
void scaledReference(Target& target, const std::vector<uint8_t>& pixels, const GafFrame& frame,
                     int32_t x, int32_t y, double sx, double sy) {
  // The scaled size truncates width times factor; a size of 0 or less draws nothing.
  const int64_t sw = int64_t(frame.width * sx), sh = int64_t(frame.height * sy);
  if (sw <= 0 || sh <= 0) return;
  // The origin scales with the frame and is truncated: origin 3 at factor 1.5 shifts the frame by
  // 4 pixels.
  const int64_t left = x - int64_t(sx * frame.originX), top = y - int64_t(sy * frame.originY);
  const SurfaceRect& clip = target.surface.clip;
  // Drawing starts at the first pixel that lies inside the frame, the clip and the surface at
  // once.
  const int64_t visibleLeft = std::max<int64_t>({left, clip.left, 0});
  const int64_t visibleTop = std::max<int64_t>({top, clip.top, 0});
  // Steps are 16.16 source units per destination pixel: width 2 scaled to 4 gives a step of 32768,
  // half a source pixel.
  const int64_t stepX = frame.width * 65536LL / sw, stepY = frame.height * 65536LL / sh;
  for (int64_t py = visibleTop; py < top + sh && py <= clip.bottom && py < target.surface.height;
       ++py)
    for (int64_t px = visibleLeft; px < left + sw && px <= clip.right && px < target.surface.width;
         ++px) {
      // The start column is the skipped distance divided by the factor, and each further pixel
      // adds one step. For width 2 at scale 2 with nothing skipped, pixel 3 samples (3 x 32768) >>
      // 16 = 1.
      const int64_t fx =
          ((int64_t((visibleLeft - left) / sx) << 16) + (px - visibleLeft) * stepX) >> 16;
      const int64_t fy =
          ((int64_t((visibleTop - top) / sy) << 16) + (py - visibleTop) * stepY) >> 16;
      // ASSERT in a void function returns from it on failure, which leaves the reference short so
      // that the comparison also fails.
      ASSERT_TRUE(fx < frame.width && fy < frame.height);  // the sampling never leaves the frame
      const uint8_t s = pixels[fy * frame.width + fx];
      // Key pixels leave the destination as it was; other pixels replace it.
      if (s != frame.transparentIndex) target.at(int32_t(px), int32_t(py)) = s;
    }
}

}  // namespace

// Sizes run from 1 to 12, factors from 0.05 to 4.04 and positions from -15 to 24. Clips may reach
// past the surface, so the surface edge as well as the clip must limit drawing.
TEST(FrameEffects, ScaledDrawMatchesThePerPixelSamplingForRandomSizesAndClips) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    const uint16_t width = uint16_t(1 + random() % 12), height = uint16_t(1 + random() % 12);
    std::vector<uint8_t> pixels(width * height);
    for (uint8_t& p : pixels) p = uint8_t(random() % 4 == 0 ? 0 : 1 + random() % 200);
    GafFrame frame = frameOver(pixels, width, height, GafFrame::kRaw, 0);
    frame.originX = int16_t(int(random() % 7) - 3);
    frame.originY = int16_t(int(random() % 7) - 3);
    const double sx = 0.05 + (random() % 400) / 100.0, sy = 0.05 + (random() % 400) / 100.0;
    const int32_t x = int32_t(random() % 40) - 15, y = int32_t(random() % 40) - 15;
    Target drawn = patternTarget(20, 16);
    Target expected = patternTarget(20, 16);
    const int32_t cl = int32_t(random() % 20), ct = int32_t(random() % 16);
    drawn.surface.clip =
        expected.surface.clip = {cl, ct, cl + int32_t(random() % 25), ct + int32_t(random() % 20)};
    GafFrame::DrawScaled(drawn.surface, frame, x, y, sx, sy);
    scaledReference(expected, pixels, frame, x, y, sx, sy);
    ASSERT_EQ(drawn.bytes, expected.bytes)
        << "round " << round << " " << width << "x" << height << " scale " << sx << "," << sy
        << " at " << x << "," << y;
  }
}

// At factor 1 each destination pixel samples its own frame pixel, so the scaled draw must match
// Draw with 0 as its last argument byte for byte, origin and clip included. The three positions
// put the frame inside, across the top-left of the clip, and past the bottom-right.
TEST(FrameEffects, ScaledDrawAtUnitScaleEqualsThePlainDraw) {
  std::vector<uint8_t> pixels = {1, 0, 2, 3, 4, 0, 5, 6, 7, 8, 0, 9};
  GafFrame frame = frameOver(pixels, 4, 3, GafFrame::kRaw, 0);
  frame.originX = 2;
  frame.originY = 1;
  for (const auto& at : {std::pair{3, 2}, std::pair{0, 0}, std::pair{6, 5}}) {
    Target scaled = patternTarget(7, 6);
    Target plain = patternTarget(7, 6);
    scaled.surface.SetClipRect(1, 0, 5, 4);
    plain.surface.SetClipRect(1, 0, 5, 4);
    GafFrame::DrawScaled(scaled.surface, frame, at.first, at.second, 1.0, 1.0);
    GafFrame::Draw(plain.surface, frame, at.first, at.second, 0);
    EXPECT_EQ(scaled.bytes, plain.bytes);
  }
}

TEST(FrameEffects, ScaledDrawModesAndDegenerateFactors) {
  TablesApp tables;
  std::vector<uint8_t> pixels = {7, 0};
  GafFrame frame = frameOver(pixels, 2, 1, GafFrame::kRaw, 0);
  Target opaque = patternTarget(4, 2);
  Target translucent = patternTarget(4, 2);
  const uint8_t under = translucent.at(0, 0);
  GafFrame::DrawScaledOpaque(opaque.surface, frame, 0, 0, 2.0, 2.0);
  GafFrame::DrawScaledTranslucent(translucent.surface, frame, 0, 0, 2.0, 2.0);
  EXPECT_EQ(opaque.at(1, 1), 7);
  EXPECT_EQ(opaque.at(3, 1), 0);  // the transparent index is written too
  // Translucent blends the visible 7 with what lay under it and leaves key pixels as they were.
  EXPECT_EQ(translucent.at(0, 0), TablesApp::alpha(7, under));
  EXPECT_EQ(translucent.at(3, 1), patternTarget(4, 2).at(3, 1));

  // 2 x 0.4 truncates to width 0. A zero, negative, NaN or infinite factor, or one whose product
  // is huge, must also draw nothing.
  const double factors[][2] = {{0.4, 1.0}, {1.0, 0.0},      {-2.0, 1.0},
                               {NAN, 1.0}, {INFINITY, 1.0}, {1e300, 1e300}};
  for (const auto& f : factors) {
    Target target = patternTarget(4, 2);
    const std::vector<uint8_t> before = target.bytes;
    GafFrame::DrawScaledOpaque(target.surface, frame, 0, 0, f[0], f[1]);
    EXPECT_EQ(target.bytes, before) << f[0] << "," << f[1];
  }
  Target far = patternTarget(4, 2);
  const std::vector<uint8_t> before = far.bytes;
  // Positions at the int32 limits with a large factor must not wrap back onto the surface.
  GafFrame::DrawScaledOpaque(far.surface, frame, INT32_MAX, INT32_MIN, 1e6, 1e6);
  // Origin INT16_MIN at factor 60000 is a shift of about -1.97e9, which added to INT32_MAX passes
  // the int32 range.
  frame.originX = INT16_MIN;
  GafFrame::DrawScaledOpaque(far.surface, frame, INT32_MAX, 0, 60000.0, 1.0);
  EXPECT_EQ(far.bytes, before);
  EXPECT_TRUE(far.guardIntact());
}

namespace {

// A raw frame with a depth plane over vectors the test owns.
struct DepthFrame {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> depth;
  GafFrame frame;
  DepthFrame(uint16_t width, uint16_t height, std::vector<uint8_t> p, std::vector<uint8_t> d,
             uint8_t key = 0)
      : pixels(std::move(p)), depth(std::move(d)) {
    frame = frameOver(pixels, width, height, GafFrame::kRaw, key);
    frame.depth = depth.data();
  }
};

}  // namespace

TEST(FrameEffects, DepthCopyKeepsNearerPixelsAndRefusesSourcesOutsideTheDestination) {
  // The source is 2 x 2 with origin column 1. Its depths are all 10 except the last pixel's, which
  // is 3.
  DepthFrame source(2, 2, {5, 0, 6, 7}, {10, 10, 10, 3});
  source.frame.originX = 1;
  const auto destination = [] {
    return DepthFrame(4, 3, std::vector<uint8_t>(12, 1), {9, 10, 11, 0, 0, 0, 12, 0, 0, 0, 0, 0});
  };

  DepthFrame d = destination();
  GafFrame::DrawDepth(source.frame, d.frame, 2, 0, 0);  // lands at column 1, row 0
  // Equal depth: the source wins; the deeper 7 stays behind the destination's 12.
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{1, 5, 1, 1, 1, 6, 1, 1, 1, 1, 1, 1}));
  // Depths are copied along with the pixels: only index 5 changes, from 0 to 10.
  EXPECT_EQ(d.depth, (std::vector<uint8_t>{9, 10, 11, 0, 0, 10, 12, 0, 0, 0, 0, 0}));
  GafFrame::DrawDepth(source.frame, d.frame, 2, 0, 250);  // depth stored as a byte
  // The offset is added to the source depth before the comparison: 10 + 250 = 260 beats 10 even
  // though it is stored as 4, and 3 + 250 = 253 beats 12 at index 6.
  EXPECT_EQ(d.depth[1], uint8_t(260));
  EXPECT_EQ(d.depth[6], uint8_t(253));

  // Each position puts part of the source outside the 4 x 3 destination, at column -1, row -1,
  // column 4 or row 3, and then nothing at all is drawn.
  for (const auto& at : {std::pair{0, 0}, std::pair{1, -1}, std::pair{4, 0}, std::pair{1, 2},
                         std::pair{INT32_MAX, 0}, std::pair{INT32_MIN, 0}}) {
    DepthFrame untouched = destination();
    GafFrame::DrawDepth(source.frame, untouched.frame, at.first, at.second, 0);
    EXPECT_EQ(untouched.pixels, std::vector<uint8_t>(12, 1)) << at.first << "," << at.second;
  }
}

// The origin is the centre, half of 40 and half of 30. Each slot is an int16 offset, read by
// memcpy, from the slot to the pixel it shows, or else kLensOutside.
TEST(FrameEffects, LensSlotsPointInsideTheFrameAndOutsideTheRadiusShowNothing) {
  for (const double strength : {1.0, 4.0, 10.0, 40.0, -3.0, 0.0, double(NAN)}) {
    FramePtr lens(GafFrame::CreateLens(40, 30, strength));
    ASSERT_TRUE(lens);
    EXPECT_EQ(lens->width, 40);
    EXPECT_EQ(lens->originX, 20);
    EXPECT_EQ(lens->originY, 15);
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 40; ++c) {
        int16_t slot;
        std::memcpy(&slot, lens->data + 2 * (r * 40 + c), 2);
        // For this 40 x 30 lens the radius checked is 10 from the centre, and every slot inside it
        // must point into the frame. A NaN strength leaves even the centre showing nothing.
        const bool outsideRadius =
            int(std::sqrt(double((c - 20) * (c - 20) + (r - 15) * (r - 15)))) >= 10;
        if (outsideRadius) {
          EXPECT_EQ(slot, GafFrame::kLensOutside);
        } else if (slot != GafFrame::kLensOutside) {
          const int target = r * 40 + c + slot;
          EXPECT_TRUE(target >= 0 && target < 40 * 30) << strength;
        }
      }
    int16_t centre;
    std::memcpy(&centre, lens->data + 2 * (15 * 40 + 20), 2);
    EXPECT_EQ(centre, std::isnan(strength) ? GafFrame::kLensOutside : 0);
  }
  // Strength 4 at (21, 15): f = (20 - 1) / 4, dx / f truncates to 0, so the slot shows the centre.
  FramePtr lens(GafFrame::CreateLens(40, 30, 4.0));
  int16_t slot;
  std::memcpy(&slot, lens->data + 2 * (15 * 40 + 21), 2);
  // Offset -1 is the neighbour to the left, column 20, which is the centre.
  EXPECT_EQ(slot, -1);
  // Zero or negative sizes and a width of 40000 give null.
  for (const auto& size : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, 5}, std::pair{40000, 2}})
    EXPECT_EQ(GafFrame::CreateLens(size.first, size.second, 2.0), nullptr);
}

// A 16 x 12 lens at four positions on a 20 x 16 target, ranging from fully inside to partly off
// and wholly off.
TEST(FrameEffects, LensDrawsTheBackgroundPixelEachSlotPointsAt) {
  FramePtr lens(GafFrame::CreateLens(16, 12, 4.0));
  ASSERT_TRUE(lens);
  lens->transparentIndex = 255;
  uint8_t* const slots = lens->data;
  const size_t slotBytes = lens->dataSize;
  for (const auto& at :
       {std::pair{10, 9}, std::pair{3, 2}, std::pair{24, 20}, std::pair{-100, 4}}) {
    Target target = patternTarget(20, 16);
    Target original = patternTarget(20, 16);
    GafFrame::DrawLens(target.surface, *lens, at.first, at.second);
    EXPECT_TRUE(target.guardIntact());
    // The draw only reads the slots; the lens data pointer and size stay as they were.
    EXPECT_EQ(lens->data, slots);
    EXPECT_EQ(lens->dataSize, slotBytes);
    for (int r = 0; r < 12; ++r)
      for (int c = 0; c < 16; ++c) {
        // The lens origin is (8, 6), half its size, so slot column c, row r lands on x - 8 + c, y
        // - 6 + r.
        const int x = at.first - 8 + c, y = at.second - 6 + r;
        if (x < 0 || y < 0 || x >= 20 || y >= 16) continue;
        int16_t slot;
        std::memcpy(&slot, slots + 2 * (r * 16 + c), 2);
        uint8_t expected = original.at(x, y);
        if (slot != GafFrame::kLensOutside) {
          // The slot's target index i is taken in lens-rectangle coordinates and mapped back onto
          // the surface. When that position falls off the target, the destination keeps its own
          // pixel, as it does for a slot marked outside.
          const int i = r * 16 + c + slot, bx = at.first - 8 + i % 16, by = at.second - 6 + i / 16;
          if (bx >= 0 && by >= 0 && bx < 20 && by < 16) expected = original.at(bx, by);
        }
        EXPECT_EQ(target.at(x, y), expected)
            << at.first << "," << at.second << " slot " << c << "," << r;
      }
  }
}

TEST(FrameEffects, GrabBackgroundCopiesOnlyThePartOnTheSurface) {
  Target target = patternTarget(5, 4);
  std::vector<uint8_t> pixels(9, 3);
  GafFrame frame = frameOver(pixels, 3, 3, GafFrame::kRaw, 0);
  frame.originX = 1;
  frame.originY = 1;
  GafFrame::GrabBackground(target.surface, frame, 0, 3);  // rectangle (-1, 2) to (1, 4)
  // Only columns 0 and 1 of rows 2 and 3 lie on the 5 x 4 target; the frame's left column and
  // bottom row keep their 3.
  EXPECT_EQ(pixels, (std::vector<uint8_t>{3, target.at(0, 2), target.at(1, 2), 3, target.at(0, 3),
                                          target.at(1, 3), 3, 3, 3}));
  // A rectangle at the int32 limits must not reach outside the target.
  GafFrame::GrabBackground(target.surface, frame, INT32_MIN, INT32_MAX);
  EXPECT_TRUE(target.guardIntact());
}

TEST(FrameEffects, HalveBlendsEachTwoByTwoBlock) {
  TablesApp tables;
  const uint8_t k = 9;
  // Blocks: all transparent; one visible; a visible row pair; four visible.
  std::vector<uint8_t> source = {k, k, k, 4, 1, 2, 5, 6, 9, k, k, k, k, k, k, 7, 8, 9};
  // The 9 x 2 source halves to 4 x 1; the ninth column has no partner and is dropped.
  GafFrame from = frameOver(source, 9, 2, GafFrame::kRaw, k);
  std::vector<uint8_t> half(4, 0xAA);
  GafFrame to = frameOver(half, 4, 1, GafFrame::kRaw, 0);
  GafFrame::Halve(from, to);
  const auto a = TablesApp::alpha;
  // A lone visible pixel is copied without blending. Four visible pixels blend each row pair and
  // then row with row, a(a(5, 6), a(7, 8)).
  EXPECT_EQ(half, (std::vector<uint8_t>{k, 4, a(1, 2), a(a(5, 6), a(7, 8))}));

  std::vector<uint8_t> tooSmall(1,
                                0xAA);  // a destination smaller than half writes only what it holds
  GafFrame small = frameOver(tooSmall, 1, 1, GafFrame::kRaw, 0);
  // dataSize 1 caps what Halve writes: only the first block's result, the key, lands.
  small.dataSize = 1;
  GafFrame::Halve(from, small);
  EXPECT_EQ(tooSmall[0], k);
}

TEST(FrameEffects, PixelEditsBySilhouetteAndDepth) {
  TablesApp tables;
  DepthFrame frame(3, 2, {4, 0, 6, 7, 0, 9}, {1, 1, 5, 2, 9, 3});
  // Visible pixels with depth up to 2 pass through the blue table, s + 1: the 4 at depth 1 and the
  // 7 at depth 2. The key pixel and deeper pixels stay.
  GafFrame::TintBelowDepth(frame.frame, 2);
  EXPECT_EQ(frame.pixels, (std::vector<uint8_t>{5, 0, 6, 8, 0, 9}));
  // Pixels with depth up to 3 are cleared to 0; only the 6 at depth 5 survives.
  GafFrame::ClearBelowDepth(frame.frame, 3);
  EXPECT_EQ(frame.pixels, (std::vector<uint8_t>{0, 0, 6, 0, 0, 0}));
  // Every pixel other than the key becomes 0.
  GafFrame::MakeSilhouette(frame.frame);
  EXPECT_EQ(frame.pixels, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));

  DepthFrame shape(3, 1, {4, 0, 6}, {0, 0, 0}, 6);
  // With key 6, the 4 becomes 0 and the key pixel keeps its 6.
  GafFrame::MakeSilhouette(shape.frame);
  EXPECT_EQ(shape.pixels, (std::vector<uint8_t>{0, 0, 6}));
  shape.frame.depth = nullptr;  // depth edits need the plane
  GafFrame::ClearBelowDepth(shape.frame, 255);
  EXPECT_EQ(shape.pixels, (std::vector<uint8_t>{0, 0, 6}));
}

TEST(FrameEffects, CutoutClearsOtherUnderVisiblePixelsWithinBothFrames) {
  std::vector<uint8_t> mask = {1, 0, 1, 1};
  GafFrame frame = frameOver(mask, 2, 2, GafFrame::kRaw, 0);
  struct Case {
    int32_t x, y;
    std::vector<uint8_t> expected;
  };
  // other pixel = frame pixel + (other origin - frame origin - x, y); other origin (1, 0).
  const Case cases[] = {
      {0, 0, {3, 7, 3, 3, 7, 7, 3, 3, 3}},
      {-1, -1, {3, 3, 3, 3, 3, 7, 3, 3, 7}},
      {2, 0, {3, 3, 3, 7, 3, 3, 3, 3, 3}},
      {INT32_MIN, INT32_MAX, {3, 3, 3, 3, 3, 3, 3, 3, 3}},
  };
  // For (0, 0), mask pixels (0, 0), (0, 1) and (1, 1) clear other's (1, 0), (1, 1) and (2, 1).
  // Mappings that fall past other's edge are skipped; at (2, 0) only mask pixel (1, 1) lands, on
  // (0, 1).
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(9, 3);
    // Cleared pixels take other's transparent index, 7, rather than 0.
    GafFrame other = frameOver(pixels, 3, 3, GafFrame::kRaw, 7);
    other.originX = 1;
    GafFrame::Cutout(frame, other, c.x, c.y);
    EXPECT_EQ(pixels, c.expected) << c.x << "," << c.y;
  }
}
