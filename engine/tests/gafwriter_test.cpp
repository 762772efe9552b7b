/*
 * Checks that GafWriter output reads back through GafFile. Frames made by MakeFrame in each
 * compression form are put into sequences and either built in memory or written with WriteFile,
 * then loaded back and found by sequence name. Each frame is drawn into a guarded Target, and the
 * whole buffer is compared with a keyed reference draw. The lookups use a different letter case
 * from the names that were written, so the tests expect names to match regardless of case. The
 * last test checks that inputs the format cannot hold are refused and that a refused write leaves
 * no file.
 */
#include "engine/gafwriter.h"
#include "engine/gaffile.h"
#include "engine/tests/guardedtarget.h"
#include "support/heap.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::kBackground;
using enginetest::Target;

// Loaded GafFile objects are released with Vendrak_Free rather than delete, so every GafPtr needs
// this deleter.
struct GafDeleter {
  void operator()(GafFile* file) const { Vendrak_Free(file); }
};
using GafPtr = std::unique_ptr<GafFile, GafDeleter>;

// Colour index treated as transparent both by MakeFrame and by keyedDraw; picture also fills its
// background with it.
constexpr uint8_t kKey = 9;

// 300 x 4: a transparent stretch of 260 (longer than one form-2 run), an opaque
// stretch of 270 (longer than one literal run), a row with nothing to draw, and
// mixed single pixels, so rows need two-byte counts in form 2.
std::vector<uint8_t> picture(int width, int height) {
  // Every pixel starts as the key, so any pixel no row loop writes stays transparent; row 2 is
  // never written and has nothing to draw.
  std::vector<uint8_t> pixels(size_t(width) * height, kKey);
  // Row 0: x 0..259 stay key, then x 260..299 get 200 where x is a multiple of 7 and 40 + x % 3
  // elsewhere (x 266 gives 200, x 261 gives 40).
  for (int x = 260; x < width; ++x) pixels[x] = uint8_t(x % 7 == 0 ? 200 : 40 + x % 3);
  // Row 1: the first 270 pixels take x / 16 + 1, a value that changes every 16 pixels; x 270..299
  // stay key.
  for (int x = 0; x < 270; ++x) pixels[width + x] = uint8_t(x / 16 + 1);
  // Row 3: every x divisible by 3 is the key and the rest take x % 250, so single pixels alternate
  // with single skips.
  for (int x = 0; x < width; ++x) pixels[3 * width + x] = x % 3 == 0 ? kKey : uint8_t(x % 250);
  return pixels;
}

// What drawing the pixels keyed at their origin must leave in a fresh target.
std::vector<uint8_t> keyedDraw(const std::vector<uint8_t>& pixels, int width, int height) {
  // Target starts all kBackground, and only non-key pixels are written, so key positions stay
  // background as a keyed draw leaves them.
  Target expected(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[size_t(y) * width + x] != kKey) expected.at(x, y) = pixels[size_t(y) * width + x];
  // Returns the whole guarded buffer, so a comparison also checks that the padding and the rows
  // above and below were not touched.
  return expected.bytes;
}

TEST(GafWriter, EveryFormReadsBackAsThePixelsItWasMadeFrom) {
  const int width = 300, height = 4;
  const std::vector<uint8_t> pixels = picture(width, height);
  std::vector<GafSequenceRecord> sequences(1);
  sequences[0].name = "Forms";
  sequences[0].loop = 1;
  // One frame for each form 0, 1 and 2 in this order, so frame index i later equals its
  // compression value.
  for (uint8_t compression : {GafFrame::kRaw, GafFrame::kRunLength, GafFrame::kRunLength2}) {
    std::optional<GafFrameRecord> frame =
        GafWriter::MakeFrame(pixels.data(), width, height, kKey, compression);
    ASSERT_TRUE(frame) << int(compression);
    // Delays 3, 4 and 5 make each frame distinct, so the delay read back at index i can be checked
    // as 3 + i.
    frame->delay = 3u + compression;
    sequences[0].frames.push_back(*frame);
  }
  // Build returns the file image in memory; LoadFromMemory parses it without going through the
  // file system.
  const std::vector<uint8_t> bytes = GafWriter::Build(sequences);
  GafPtr file(GafFile::LoadFromMemory(bytes.data(), bytes.size()));
  ASSERT_NE(file, nullptr);
  // Written as "Forms" and looked up as "FORMS".
  GafEntry* entry = GafFile::FindEntry(file.get(), "FORMS");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->loop, 1);
  ASSERT_EQ(entry->frameCount, 3);
  for (int i = 0; i < 3; ++i) {
    const GafFrame* frame = GafEntry::GetFrame(entry, i);
    EXPECT_EQ(frame->compression, i);
    EXPECT_EQ(entry->frames[i].delay, 3u + i);
    Target drawn(width, height);
    // Each form is drawn at the origin of a fresh target, so all three must give the same bytes.
    GafFrame::Draw(drawn.surface, *frame, 0, 0, 0);
    EXPECT_EQ(drawn.bytes, keyedDraw(pixels, width, height)) << "form " << i;
  }
}

TEST(GafWriter, SubFramesAndHotSpotsReadBackThroughTheFileSystem) {
  testsupport::ScratchApp scratch;
  // left is a 2 x 2 block {1,2 / 3,4}; right is {5,key / key,6}, so two of its pixels must stay
  // undrawn.
  const std::vector<uint8_t> left = {1, 2, 3, 4}, right = {5, kKey, kKey, 6};
  GafFrameRecord composite;
  composite.width = 4;
  composite.height = 2;
  composite.originX = 1;
  composite.subFrames = {*GafWriter::MakeFrame(left.data(), 2, 2, kKey, GafFrame::kRaw),
                         *GafWriter::MakeFrame(right.data(), 2, 2, kKey, GafFrame::kRunLength2)};
  // The expected rows below put left in columns 0..1 and right in columns 2..3 of the 4 x 2
  // target.
  composite.subFrames[1].originX = -2;
  // 32 characters is the longest name accepted; the 33-character name in the next test is refused.
  const std::string longest(32, 'n');
  // The second sequence has no frames and is there only to carry the longest name.
  const std::vector<GafSequenceRecord> sequences = {{"tree", 0, {composite}}, {longest, 0, {}}};
  ASSERT_TRUE(GafWriter::WriteFile("trees.gaf", sequences));

  GafPtr file(GafFile::Load("trees.gaf"));
  ASSERT_NE(file, nullptr);
  EXPECT_NE(GafFile::FindEntry(file.get(), longest.c_str()), nullptr);
  Target drawn(4, 2);
  GafFrame::Draw(drawn.surface, *GafEntry::GetFrame(GafFile::FindEntry(file.get(), "tree"), 0), 0,
                 0, 0);
  // '.' is kBackground: right's two key pixels are skipped, and left's raw pixels are all drawn.
  EXPECT_EQ(drawn.row(0), "125.");
  EXPECT_EQ(drawn.row(1), "34.6");
  // A single-frame read takes the first sub-frame.
  GafFrame* first = GafFile::ReadFrame("trees.gaf", "Tree");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 2);
  // data[3] is left's last pixel, 4, which puts the raw data row by row at a stride of its width
  // 2.
  EXPECT_EQ(first->data[3], 4);
  // Frames from ReadFrame are released with FreeFrame.
  GafFile::FreeFrame(first);
}

TEST(GafWriter, RefusesWhatTheFormatCannotHold) {
  testsupport::ScratchApp scratch;
  // Every refused case tries the same path, so one existence check at the end covers them all.
  const auto written = [](std::vector<GafSequenceRecord> sequences) {
    return GafWriter::WriteFile("bad.gaf", sequences);
  };
  EXPECT_FALSE(written({{std::string(33, 'n'), 0, {}}}));
  GafFrameRecord crowded;
  // 256 sub-frames in one frame are refused.
  crowded.subFrames.resize(256);
  EXPECT_FALSE(written({{"crowded", 0, {crowded}}}));
  // 32768 empty sequences are refused.
  EXPECT_FALSE(written(std::vector<GafSequenceRecord>(32768)));
  EXPECT_FALSE(std::filesystem::exists(scratch.folder / "bad.gaf"));

  // Rows whose codes outgrow their byte count: single pixels between skips.
  std::vector<uint8_t> row(43692);
  // Even x is opaque value 1 and odd x is the key, so a row alternates one pixel and one skip.
  for (size_t x = 0; x < row.size(); ++x) row[x] = x % 2 ? kKey : 1;
  EXPECT_FALSE(GafWriter::EncodePixels(row.data(), 43692, 1, kKey, GafFrame::kRunLength2));
  // In form 1 the limit lies between 43690 pixels, which encode, and 43691, which are refused.
  EXPECT_FALSE(GafWriter::EncodePixels(row.data(), 43691, 1, kKey, GafFrame::kRunLength));
  EXPECT_TRUE(GafWriter::EncodePixels(row.data(), 43690, 1, kKey, GafFrame::kRunLength));
  // Compression 3 is none of the three forms and is refused even for a two-pixel row.
  EXPECT_FALSE(GafWriter::EncodePixels(row.data(), 2, 1, kKey, 3));
}

}  // namespace
