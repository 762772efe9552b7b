/*
 * Checks how GafFrame draws raw and both packed forms onto a Surface against a pixel-by-pixel
 * reference: keyed or opaque, clipped, offset by origins, with composite and translucent frames
 * blended through the app's alpha table. Damaged packed data is drawn into guarded targets, which
 * must stay untouched past their bounds. Compress is checked against exact code streams. Frames
 * made with or without depth, Surface/GafFrame header conversion and ClipDrawRects are also
 * covered.
 */
#include "engine/gafframe.h"
#include "engine/gafwriter.h"
#include "engine/gameapp.h"
#include "engine/surface.h"
#include "engine/tests/guardedtarget.h"
#include "support/heap.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using enginetest::kBackground;
using enginetest::Target;

// The frame points at the vector's bytes without copying them, so the vector must outlive the
// frame and must not be resized while it is in use.
GafFrame frameOver(std::vector<uint8_t>& data, uint16_t width, uint16_t height, uint8_t compression,
                   uint8_t key = 0) {
  GafFrame frame;
  frame.width = width;
  frame.height = height;
  frame.compression = compression;
  frame.transparentIndex = key;
  frame.data = data.data();
  frame.dataSize = data.size();
  return frame;
}

// The first call, given nullptr, only measures. The second must write exactly that many bytes.
std::vector<uint8_t> compressed(const GafFrame& raw) {
  std::vector<uint8_t> out(GafFrame::Compress(nullptr, raw));
  EXPECT_EQ(GafFrame::Compress(out.data(), raw), out.size());
  return out;
}

// What a keyed draw must produce, pixel by pixel.
void drawReference(Target& target, const std::vector<uint8_t>& pixels, int width, int height, int x,
                   int y, uint8_t key) {
  // x and y are already the frame's top-left. Clip edges count as inside, and pixels equal to key
  // are skipped.
  const SurfaceRect& clip = target.surface.clip;
  for (int fy = 0; fy < height; ++fy)
    for (int fx = 0; fx < width; ++fx) {
      const int dx = x + fx, dy = y + fy;
      const uint8_t v = pixels[fy * width + fx];
      if (v != key && dx >= clip.left && dx <= clip.right && dy >= clip.top && dy <= clip.bottom)
        target.surface.pixels[size_t(dy) * target.surface.pitch + dx] = v;
    }
}

}  // namespace

TEST(GafDraw, EveryFormDrawsAsTheKeyedPixelsWithinTheClip) {
  // A fixed seed makes every run draw the same image.
  std::mt19937 random(7);
  const int width = 37, height = 9;
  const uint8_t key = 4;
  std::vector<uint8_t> pixels(width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // One kind in four is the key. Another gives the same value to every such pixel within a
      // group of eight columns, so neighbours often repeat and form runs.
      const int kind = int(random() % 4);
      // Long runs, transparent stretches and noise across every row.
      pixels[y * width + x] = kind == 0   ? key
                              : kind == 1 ? uint8_t(x / 8 + 1)
                                          : uint8_t(random() % 200);
    }
  for (int x = 0; x < width; ++x) pixels[4 * width + x] = key;  // a row with nothing to draw
  std::vector<uint8_t> rawData = pixels;
  GafFrame raw = frameOver(rawData, width, height, GafFrame::kRaw, key);
  std::vector<uint8_t> form1 = compressed(raw);
  std::vector<uint8_t> form2 =
      *GafWriter::EncodePixels(pixels.data(), width, height, key, GafFrame::kRunLength2);

  // Rects are inclusive on a 30 x 12 target: the whole surface, an inner box, one pixel, one
  // column and the bottom-right corner.
  const SurfaceRect clips[] = {
      {0, 0, 29, 11}, {5, 2, 20, 6}, {0, 0, 0, 0}, {13, 0, 13, 11}, {29, 11, 29, 11}};
  const int positions[][2] = {{0, 0}, {-7, -3}, {10, 5}, {-36, 0}, {25, -8}, {30, 0}, {-37, 0}};
  for (const SurfaceRect& clip : clips)
    for (const auto& position : positions)
      for (uint8_t compression : {GafFrame::kRaw, GafFrame::kRunLength, GafFrame::kRunLength2}) {
        // The compression value picks which buffer the frame views: raw pixels, the Compress
        // output or the GafWriter output.
        std::vector<uint8_t>& data = compression == 0 ? rawData : compression == 1 ? form1 : form2;
        GafFrame frame = frameOver(data, width, height, compression, key);
        // Draw places the top-left at position minus origin, which is why the reference uses x - 2
        // and y + 1; position (10, 5) starts at (8, 6).
        frame.originX = 2;
        frame.originY = -1;
        Target drawn(30, 12), expected(30, 12);
        drawn.surface.clip = expected.surface.clip = clip;
        GafFrame::Draw(drawn.surface, frame, position[0], position[1], 0);
        drawReference(expected, pixels, width, height, position[0] - 2, position[1] + 1, key);
        EXPECT_EQ(drawn.bytes, expected.bytes)
            << "form " << int(compression) << " at " << position[0] << "," << position[1]
            << " clip " << clip.left << "," << clip.top;
      }
}

TEST(GafDraw, Form1RunCrossingTheLeftEdgeDrawsItsRemainder) {
  // skip 1, repeat 5 x 4, copy 7 8, one skipped pixel at the end of the row.
  std::vector<uint8_t> data = {7, 0, 0x03, 0x0E, 5, 0x04, 7, 8, 0x03};
  GafFrame frame = frameOver(data, 8, 1, GafFrame::kRunLength);
  Target target(8, 1);
  target.surface.SetClipRect(3, 0, 6, 0);
  GafFrame::Draw(target.surface, frame, 0, 0, 0);
  EXPECT_EQ(target.row(0), "...5578.");
}

TEST(GafDraw, Form2CountsOfTwoBytesAndAClippedLiteral) {
  std::vector<uint8_t> row = {1, 3, 1, 2, 3, 2, 2, 4, 5};
  std::vector<uint8_t> data = {0x80, uint8_t(row.size())};
  data.insert(data.end(), row.begin(), row.end());
  GafFrame frame = frameOver(data, 9, 1, GafFrame::kRunLength2);
  Target target(9, 1);
  // Only columns 2 to 7 may change; columns 0, 1 and 8 keep the background.
  target.surface.SetClipRect(2, 0, 7, 0);
  GafFrame::Draw(target.surface, frame, 0, 0, 0);
  EXPECT_EQ(target.row(0), "..23..45.");
}

TEST(GafDraw, DamagedPackedDataDrawsOnlyWhatIsThere) {
  // Row counts and runs that reach past the data: nothing outside the frame's
  // bytes is read (the sanitizers check) and nothing outside the Surface written.
  const std::vector<std::vector<uint8_t>> form1Cases = {
      {0xFF, 0xFF, 0x00, 1}, {3, 0, 0xFC, 1, 2}, {2, 0, 0x0E}, {1}, {}};
  for (const auto& bytes : form1Cases)
    for (uint8_t compression : {GafFrame::kRunLength, GafFrame::kRunLength2, uint8_t(7)}) {
      std::vector<uint8_t> data = bytes;
      GafFrame frame = frameOver(data, 300, 3, compression);
      Target target(10, 3);
      GafFrame::Draw(target.surface, frame, -2, 0, 0);
      EXPECT_TRUE(target.guardIntact());
    }
  std::vector<uint8_t> shortRaw(5, 1);
  // A 3 x 3 raw frame needs 9 bytes. Row 0 stays empty even though its 3 bytes exist, so a short
  // raw frame is not drawn at all.
  GafFrame raw = frameOver(shortRaw, 3, 3, GafFrame::kRaw);
  Target target(4, 4);
  GafFrame::Draw(target.surface, raw, 0, 0, 0);
  EXPECT_EQ(target.row(0), "....");
}

TEST(GafDraw, AClipLargerThanTheSurfaceStaysInsideIt) {
  std::vector<uint8_t> data(40 * 40, 3);
  GafFrame frame = frameOver(data, 40, 40, GafFrame::kRaw);
  Target target(10, 6);
  // The clip reaches outside the 10 x 6 surface. The frame at -8 covers up to 31, so pixel (9, 5)
  // is set, yet nothing is written past the surface.
  target.surface.SetClipRect(-5, -5, 100, 100);
  GafFrame::Draw(target.surface, frame, -8, -8, 0);
  GafFrame::DrawOpaque(target.surface, frame, -8, -8);
  EXPECT_EQ(target.at(9, 5), 3);
  EXPECT_TRUE(target.guardIntact());
}

TEST(GafDraw, OpaqueDrawCopiesTheKeyToo) {
  std::vector<uint8_t> data = {0, 1, 0, 2};
  GafFrame frame = frameOver(data, 2, 2, GafFrame::kRaw);
  frame.originX = 1;
  Target target(3, 2);
  // originX 1 at x 2 puts the left edge at column 1. The opaque draw copies the 0 pixels too.
  GafFrame::DrawOpaque(target.surface, frame, 2, 0);
  EXPECT_EQ(target.row(0), ".01");
  EXPECT_EQ(target.row(1), ".02");
  // At x 1 the left edge is column 0. The key 0 pixels are skipped, so column 2 keeps the 1 from
  // before.
  GafFrame::Draw(target.surface, frame, 1, 0, 0);
  EXPECT_EQ(target.row(0), ".11");  // the key is skipped again
}

TEST(GafDraw, SubFramesDrawAtTheirOwnOriginsAndTranslucentOnesThroughAlpha) {
  testsupport::StartedGameApp started;
  // Entry i holds its high byte plus its low byte, wrapped to 8 bits, so a blend gives the sum of
  // its two pixels.
  std::vector<uint8_t> alpha(65536);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t((i >> 8) + (i & 0xFF));  // s + d
  std::vector<uint8_t> first = {1, 1, 1, 1};
  std::vector<uint8_t> second = {5, 0, 5};
  // At parent x 1, a's originX 1 puts it at column 0. Its key 9 never occurs, so all four pixels
  // draw.
  GafFrame a = frameOver(first, 2, 2, GafFrame::kRaw, 9);
  a.originX = 1;
  GafFrame b = frameOver(second, 3, 1, GafFrame::kRaw, 0);
  // originY -1 puts b on row 1 at column 1, over a's second row.
  b.originY = -1;
  b.translucent = 1;
  GafFrame* subs[] = {&a, &b};
  GafFrame parent;
  // Only the sub-frames are drawn, each placed by its own origin.
  parent.width = parent.height = 50;  // its own size plays no part
  parent.subFrameCount = 2;
  parent.subFrames = subs;

  Target target(4, 3);
  GafFrame::Draw(target.surface, parent, 1, 0, 0);
  EXPECT_EQ(target.row(0), "11..");
  EXPECT_EQ(target.row(1), "11..");
  EXPECT_EQ(target.row(2), "....") << "no alpha table yet: the translucent sub-frame is not drawn";

  started.app.alphaTable = alpha.data();
  started.app.flags |= GameApp::kTableAlpha;
  GafFrame::Draw(target.surface, parent, 1, 0, 0);
  EXPECT_EQ(target.row(1), "16.3");         // 5 + 1, then 5 + 238 in 8 bits
  EXPECT_EQ(target.at(2, 1), kBackground);  // the translucent frame's key

  // Every sub-frame of a translucent draw goes through the table.
  GafFrame::DrawTranslucent(target.surface, parent, 1, 0);
  // DrawTranslucent blends a's 1 with the 1 already at (0, 0), giving 2.
  EXPECT_EQ(target.at(0, 0), 2);

  // Packed frames blend their runs and keep their skips.
  std::vector<uint8_t> packed = {4, 0, 0x03, 0x02, 2};
  GafFrame run = frameOver(packed, 3, 1, GafFrame::kRunLength);
  Target blended(3, 1);
  // The run's first pixel is skipped and keeps the background; the second is blended with the
  // background.
  GafFrame::DrawTranslucent(blended.surface, run, 0, 0);
  EXPECT_EQ(blended.at(0, 0), kBackground);
  EXPECT_EQ(blended.at(1, 0), uint8_t(2 + kBackground));
  // alphaTable points into a local vector, so it is cleared along with the flag before the vector
  // is destroyed.
  started.app.alphaTable = nullptr;
  started.app.flags &= ~GameApp::kTableAlpha;
}

TEST(GafFrame, CompressWritesRepeatTransparentAndLiteralCodes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> row;
    std::vector<uint8_t> expected;  // count, then codes
  };
  const std::vector<uint8_t> equal200(200, 6);
  std::vector<uint8_t> literal130;
  for (int i = 0; i < 130; ++i) literal130.push_back(uint8_t(i % 2 + 1));
  std::vector<uint8_t> literalCodes = {0xFC};
  for (int i = 0; i < 64; ++i) literalCodes.push_back(uint8_t(i % 2 + 1));
  // Each expected stream starts with a 2-byte little-endian count of the code bytes after it; for
  // 200 equal bytes that count is 8, and 8 code bytes follow.
  const Case cases[] = {
      {"all transparent", {0, 0, 0}, {0, 0}},
      {"200 equal bytes", equal200, {8, 0, 254, 6, 254, 6, 254, 6, 30, 6}},
      {"transparent then literal", {0, 0, 3, 4}, {4, 0, 0x05, 0x04, 3, 4}},
      {"three equal end a literal stretch", {1, 2, 2, 2, 0}, {5, 0, 0x00, 1, 0x0A, 2, 0x03}},
      {"two equal bytes start a repeat", {7, 7, 8}, {4, 0, 0x06, 7, 0x00, 8}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels = c.row;
    GafFrame frame = frameOver(pixels, uint16_t(pixels.size()), 1, GafFrame::kRaw, 0);
    EXPECT_EQ(compressed(frame), c.expected) << c.name;
  }

  // 130 alternating bytes: 128 written in two 64-byte codes, then 2 more.
  GafFrame frame = frameOver(literal130, 130, 1, GafFrame::kRaw, 0);
  const std::vector<uint8_t> out = compressed(frame);
  // 2 count bytes, two 65-byte literal codes (one code byte and 64 pixels each), then one code and
  // the last 2 pixels.
  ASSERT_EQ(out.size(), 2u + 65 + 65 + 3);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 2, out.begin() + 67), literalCodes);
  EXPECT_EQ(out[132], 0x04);

  // 300 transparent pixels after one opaque one: runs of at most 128, written
  // as codes of at most 127.
  std::vector<uint8_t> sparse(301, 0);
  sparse[0] = 1;
  GafFrame skips = frameOver(sparse, 301, 1, GafFrame::kRaw, 0);
  EXPECT_EQ(compressed(skips), (std::vector<uint8_t>{7, 0, 0x00, 1, 255, 3, 255, 3, 89}));
}

TEST(GafFrame, MadeFramesAndHeadersOverSurfaces) {
  // One block holds the header, then width x height pixels, then the depth bytes, so a 3 x 2
  // frame's depth starts 6 bytes after its pixels.
  GafFrame* frame = GafFrame::CreateWithDepth("Test Frame", 3, 2);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->data, reinterpret_cast<uint8_t*>(frame) + sizeof(GafFrame));
  EXPECT_EQ(frame->depth, frame->data + 6);
  frame->depth[5] = 9;
  // Clear fills the pixels with the given value and zeroes the depth bytes.
  GafFrame::Clear(*frame, 4);
  EXPECT_EQ(frame->data[5], 4);
  EXPECT_EQ(frame->depth[5], 0);
  frame->originX = -3;

  Surface over;
  // The surface views the frame's pixels with pitch equal to width, takes its origin, and has a
  // clip of 0..width-1.
  Surface::FromFrame(over, *frame);
  EXPECT_EQ(over.width, 3);
  EXPECT_EQ(over.pitch, 3u);
  EXPECT_EQ(over.pixels, frame->data);
  EXPECT_EQ(over.originX, -3);
  EXPECT_EQ(over.reserved[0], 10000);
  EXPECT_EQ(over.clip.right, 2);

  GafFrame back;
  over.pitch = 4;
  // FromSurface takes the width from the pitch, so setting pitch to 4 gives width 4, and it sets
  // the key to 255.
  GafFrame::FromSurface(back, over);
  EXPECT_EQ(back.width, 4);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.transparentIndex, 255);
  EXPECT_EQ(back.originX, -3);
  Vendrak_Free(frame);

  GafFrame* plain = GafFrame::Create("Test Frame", 2, 2);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->depth, nullptr);
  plain->compression = GafFrame::kRunLength;
  plain->data[0] = 8;
  // Clear leaves packed frames alone, so the first data byte keeps its 8.
  GafFrame::Clear(*plain, 1);  // a packed frame is left alone
  EXPECT_EQ(plain->data[0], 8);
  Vendrak_Free(plain);
  // A negative width is refused with nullptr.
  EXPECT_EQ(GafFrame::Create("Test Frame", -1, 2), nullptr);
}

TEST(GafDraw, ClipDrawRectsMovesSourceEdgesWithTheDestination) {
  struct Case {
    SurfaceRect source, destination, clip, expectedSource, expectedDestination;
  };
  // Rects are inclusive. Clipping the destination moves the matching source edge by the same
  // amount: cutting 14 to 9 moves source right from 9 to 4, and cutting -3 to 0 moves source left
  // from 0 to 3. A destination wholly outside ends with right = left - 1, which leaves both rects
  // empty.
  const Case cases[] = {
      {{0, 0, 9, 9}, {5, 5, 14, 14}, {0, 0, 9, 9}, {0, 0, 4, 4}, {5, 5, 9, 9}},
      {{0, 0, 9, 9}, {-3, -2, 6, 7}, {0, 0, 9, 9}, {3, 2, 9, 9}, {0, 0, 6, 7}},
      {{2, 2, 5, 5},
       {10, 10, 13, 13},
       {0, 0, 9, 9},
       {2, 2, 1, 1},
       {10, 10, 9, 9}},  // wholly outside: empty
  };
  for (const Case& c : cases) {
    SurfaceRect source = c.source, destination = c.destination;
    ClipDrawRects(source, destination, c.clip);
    EXPECT_EQ(source.left, c.expectedSource.left);
    EXPECT_EQ(source.top, c.expectedSource.top);
    EXPECT_EQ(source.right, c.expectedSource.right);
    EXPECT_EQ(source.bottom, c.expectedSource.bottom);
    EXPECT_EQ(destination.left, c.expectedDestination.left);
    EXPECT_EQ(destination.right, c.expectedDestination.right);
    EXPECT_EQ(destination.bottom, c.expectedDestination.bottom);
  }
}
