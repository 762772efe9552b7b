/*
 * Loads hand-built GAF images through GafFile and checks the records it builds: entries, frames,
 * composite frames with sub-frames, and pointers shared between repeated offsets. Damaged images
 * are fed to the loader, which must refuse them. GafCursor is driven by Init, Step, SetFrame and
 * Advance against known delay tables, including a step-by-step model of Advance in 16-bit
 * arithmetic. The path-based calls GetFrameSize, ReadFrame and Load read the same bytes from a
 * file written into a ScratchApp.
 */
#include "engine/gaffile.h"
#include "platform/os/bytes.h"
#include "support/heap.h"
#include "testsupport/gafbytes.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <memory>

using namespace enginetest;
using testsupport::ScratchApp;

namespace {

// Deleter that hands a loaded file to Vendrak_Free, so each GafPtr releases it on every exit path,
// including a failed ASSERT.
struct FreeGaf {
  void operator()(GafFile* file) const { Vendrak_Free(file); }
};
using GafPtr = std::unique_ptr<GafFile, FreeGaf>;

// A null result from LoadFromMemory becomes an empty GafPtr, so tests can compare the result with
// nullptr.
GafPtr load(const std::vector<uint8_t>& bytes) {
  return GafPtr(GafFile::LoadFromMemory(bytes.data(), bytes.size()));
}

TestFrame withDelay(TestFrame frame, uint32_t delay) {
  frame.delay = delay;
  return frame;
}

// An entry of frames 1 x 1 whose pixel is the frame number, with the delays given.
TestEntry sequence(const char* name, uint8_t loop, std::vector<uint32_t> delays) {
  // Pixel values are the frame index cut to 8 bits, so each frame's one pixel tells which frame it
  // is.
  TestEntry entry{name, loop, {}};
  for (size_t i = 0; i < delays.size(); ++i)
    entry.frames.push_back(withDelay(rawFrame(1, 1, {uint8_t(i)}), delays[i]));
  return entry;
}

// "Tank" loops and holds a raw 2 x 2 frame and a packed 3 x 1 frame with set origins, key and
// bytes. "Smoke" does not loop and holds one composite frame over a raw 2 x 3 sub-frame and a
// translucent 1 x 1 one. The tests below read these exact values back.
std::vector<uint8_t> twoEntries() {
  TestFrame packed;
  packed.width = 3;
  packed.height = 1;
  packed.originX = -2;
  packed.originY = 5;
  packed.transparentIndex = 9;
  packed.compression = 1;
  packed.data = {2, 0, 0x08, 4};
  TestFrame composite;
  composite.width = 4;
  composite.height = 4;
  composite.subFrames = {rawFrame(2, 3, {1, 2, 3, 4, 5, 6}), rawFrame(1, 1, {7})};
  composite.subFrames[1].translucent = 1;
  return buildGaf({{"Tank", 1, {rawFrame(2, 2, {1, 2, 3, 4}), packed}}, {"Smoke", 0, {composite}}});
}

}  // namespace

// FindEntry matches whole names without regard to case ("SMOKE" and "tank" match, the prefix
// "Smok" does not), and it returns null for a null file. GetFrame returns null for indices outside
// 0..count-1.
TEST(GafFile, LoadTurnsEveryOffsetIntoARecord) {
  GafPtr file = load(twoEntries());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->entryCount, 2);
  EXPECT_EQ(GafFile::FindEntry(file.get(), "SMOKE"), &file->entries[1]);
  EXPECT_EQ(GafFile::FindEntry(file.get(), "Smok"), nullptr);
  EXPECT_EQ(GafFile::FindEntry(nullptr, "Tank"), nullptr);

  const GafEntry* tank = GafFile::FindEntry(file.get(), "tank");
  ASSERT_NE(tank, nullptr);
  EXPECT_EQ(tank->loop, 1);
  EXPECT_EQ(GafEntry::GetFrameCount(tank), 2);
  EXPECT_EQ(GafEntry::GetFrame(tank, 2), nullptr);
  EXPECT_EQ(GafEntry::GetFrame(tank, -1), nullptr);
  const GafFrame* raw = GafEntry::GetFrame(tank, 0);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->data[3], 4);
  const GafFrame* packed = GafEntry::GetFrame(tank, 1);
  EXPECT_EQ(packed->originX, -2);
  EXPECT_EQ(packed->originY, 5);
  EXPECT_EQ(packed->transparentIndex, 9);
  EXPECT_EQ(packed->compression, 1);
  EXPECT_EQ(packed->data[2], 0x08);

  const GafFrame* composite = GafEntry::GetFrame(&file->entries[1], 0);
  ASSERT_EQ(composite->subFrameCount, 2);
  ASSERT_NE(composite->subFrames, nullptr);
  EXPECT_EQ(composite->subFrames[0]->height, 3);
  EXPECT_EQ(composite->subFrames[0]->data[5], 6);
  EXPECT_EQ(composite->subFrames[1]->translucent, 1);
  // The reserved header words are cleared in memory.
  EXPECT_EQ(file->bytes[6], 0);
  EXPECT_EQ(file->bytes[11], 0);
}

TEST(GafFile, AFrameListedTwiceIsOneRecord) {
  std::vector<uint8_t> bytes = buildGaf({sequence("a", 0, {1, 1})});
  // Point the second slot at the first frame's header.
  const uint32_t entry = bytes[12];
  std::copy(bytes.begin() + entry + 40, bytes.begin() + entry + 44, bytes.begin() + entry + 48);
  GafPtr file = load(bytes);
  ASSERT_NE(file, nullptr);
  // Both slots give the same pointer, so the loader builds one record per distinct offset.
  EXPECT_EQ(GafEntry::GetFrame(&file->entries[0], 0), GafEntry::GetFrame(&file->entries[0], 1));
}

TEST(GafFile, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = twoEntries();
  GafPtr reference = load(good);
  ASSERT_NE(reference, nullptr);
  // Sixteen bits of each offset are enough here; firstFrame is the header of the Tank entry's raw
  // frame.
  const size_t tank = good[12] | good[13] << 8;
  const size_t firstFrame = good[tank + 40] | good[tank + 41] << 8;

  struct Case {
    const char* name;
    size_t offset;
    std::vector<uint8_t> patch;
    size_t cutTo = 0;  // 0: no cut
  };
  // Each case patches bytes of a copy of the good file, or cuts it short, and the load must fail.
  // "entry offset near 4 GiB" puts 0xFFFFFFFC in the entry table, where adding any entry size
  // wraps a 32-bit sum. The raw-pixels case sets width and height to 255, which needs 65025 pixel
  // bytes. The data-offset case sets the offset at +16 to 65536.
  const Case cases[] = {
      {"shorter than its header", 0, {}, 11},
      {"entry table past the end", 4, {0x20, 0x00}},
      {"entry offset past the end", 12, {0xF0, 0xFF, 0xFF, 0xFF}},
      {"entry offset near 4 GiB", 12, {0xFC, 0xFF, 0xFF, 0xFF}},
      {"frame table past the end", tank, {0xFF, 0xFF}},
      {"frame header past the end", tank + 40, {0xFF, 0xFF, 0x00, 0x00}},
      {"raw pixels past the end", firstFrame, {0xFF, 0x00, 0xFF, 0x00}},
      {"data offset past the end", firstFrame + 16, {0x00, 0x00, 0x01, 0x00}},
      {"sub-frame table past the end", good.size() - 1, {}, good.size() - 30},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // The last case's patch is empty; its offset size-1 only keeps the copy in range. The
    // composite frame and its sub-frames are written last, so cutting 30 bytes from the end
    // removes data they point to.
    std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + c.offset);
    if (c.cutTo) bytes.resize(c.cutTo);
    EXPECT_EQ(load(bytes), nullptr) << c.name;
  }
  EXPECT_EQ(GafFile::LoadFromMemory(nullptr, 0), nullptr);
}

TEST(GafFile, ManyListingsOfOneSubFrameTableCannotAskForAHugeBlock) {
  // One 24-byte header claiming 255 sub-frames whose table is the header
  // itself, listed by 60000 slots of one entry: the file is refused or stays
  // small in memory, and either way it loads without a fault.
  std::vector<uint8_t> bytes;
  os::ByteWriter out(bytes);
  out.u32le(0);
  out.u16le(1);
  out.zeros(6);
  out.u32le(16);
  const uint16_t slots = 60000;
  out.u16le(slots);
  out.zeros(38);
  // 16 header bytes, then the 40-byte entry head, then 8 bytes per slot, so the frame header
  // starts at 480056 for 60000 slots.
  const uint32_t header = uint32_t(16 + 40 + 8 * slots);
  for (int i = 0; i < slots; ++i) {
    // i % 8 gives eight distinct offsets, 0 to 7 bytes past the header, and each one is read as
    // its own shifted header.
    out.u32le(header + uint32_t(i % 8));
    out.u32le(1);
  }
  out.u16le(1);
  out.u16le(1);
  out.zeros(6);
  // A count of 255 sub-frames, with the data offset pointing back at the header, so the sub-frame
  // table is read from the header's own bytes.
  out.u8(255);
  out.zeros(5);
  out.u32le(header);
  // The trailing zeros give every shifted header, and a table of 255 offsets, bytes to read inside
  // the file.
  out.zeros(4 + 255 * 4 + 32);
  GafPtr file = load(bytes);
  // Either outcome is accepted; when the file loads, all 60000 slots must still be there.
  if (file) {
    EXPECT_EQ(file->entries[0].frameCount, slots);
  }
}

TEST(GafCursor, InitStepAndSetFrame) {
  GafPtr file = load(buildGaf({sequence("walk", 1, {3, 1, 2})}));
  ASSERT_NE(file, nullptr);
  const GafEntry* walk = &file->entries[0];
  GafCursor cursor;
  // Init clamps an out-of-range start to frame 0, then loads ticksLeft from that frame's delay and
  // copies the entry's loop flag.
  GafCursor::Init(cursor, walk, 7);  // beyond the last: frame 0
  EXPECT_EQ(cursor.frame, 0);
  EXPECT_EQ(cursor.ticksLeft, 3);
  EXPECT_EQ(cursor.loop, 1);
  // Step counts ticksLeft down and returns 1 only when it moves to another frame, which reloads
  // ticksLeft. Here 3 goes to 2 and then 1, and the third Step reaches 0 and moves to frame 1.
  EXPECT_EQ(GafCursor::Step(cursor), 0);
  EXPECT_EQ(GafCursor::Step(cursor), 0);
  EXPECT_EQ(GafCursor::Step(cursor), 1);
  EXPECT_EQ(cursor.frame, 1);
  EXPECT_EQ(GafCursor::Step(cursor), 1);
  EXPECT_EQ(cursor.frame, 2);
  EXPECT_EQ(GafCursor::GetDelay(cursor), 2u);
  EXPECT_EQ(GafCursor::Step(cursor), 0);
  EXPECT_EQ(GafCursor::Step(cursor), 1);  // wraps
  EXPECT_EQ(GafCursor::GetFrame(cursor), GafEntry::GetFrame(walk, 0));

  // SetFrame returns 1 for an index in range. ticksLeft keeps frame 0's 3 instead of frame 2's
  // delay of 2.
  EXPECT_EQ(GafCursor::SetFrame(cursor, 2), 1);
  EXPECT_EQ(cursor.ticksLeft, 3);  // not reloaded
  EXPECT_EQ(GafCursor::SetFrame(cursor, 3), 0);
  EXPECT_EQ(GafCursor::SetFrame(cursor, -1), 0);
  EXPECT_EQ(cursor.frame, 2);
}

TEST(GafCursor, ANonLoopingCursorDetachesAfterItsLastFrame) {
  GafPtr file = load(buildGaf({sequence("once", 0, {1, 1})}));
  GafCursor cursor;
  // The cursor starts on the last frame with 1 tick, so the first Step runs off the end and,
  // without looping, clears entry.
  GafCursor::Init(cursor, &file->entries[0], 1);
  EXPECT_EQ(GafCursor::Step(cursor), 1);
  EXPECT_EQ(cursor.entry, nullptr);
  EXPECT_EQ(GafCursor::GetFrame(cursor), nullptr);
  // With no entry, GetDelay gives 0xFFFF, and Step and SetFrame both return 0.
  EXPECT_EQ(GafCursor::GetDelay(cursor), 0xFFFFu);
  EXPECT_EQ(GafCursor::Step(cursor), 0);
  EXPECT_EQ(GafCursor::SetFrame(cursor, 0), 0);
}

TEST(GafCursor, AdvanceMovesByTicks) {
  GafPtr file = load(buildGaf({sequence("loop", 1, {2, 3, 4}), sequence("single", 1, {2}),
                               sequence("once", 0, {2, 3}), sequence("still", 1, {0, 0, 0})}));
  GafCursor cursor;
  GafCursor::Init(cursor, &file->entries[0], 0);
  // Init left 2 ticks on frame 0, so 1 tick leaves 1 on the same frame.
  GafCursor::Advance(cursor, 1);
  EXPECT_EQ(cursor.frame, 0);
  EXPECT_EQ(cursor.ticksLeft, 1);
  GafCursor::Advance(cursor, 5);  // 1 - 5 = -4, +3 = -1, +4 = 3
  EXPECT_EQ(cursor.frame, 2);
  EXPECT_EQ(cursor.ticksLeft, 3);
  // From 3 left on frame 2: 3 - 9 = -6, then +2 = -4, +3 = -1 and +4 = 3, back on frame 2.
  GafCursor::Advance(cursor, 3 + 2 + 3 + 1);  // round to frame 2 again, 3 left
  EXPECT_EQ(cursor.frame, 2);
  EXPECT_EQ(cursor.ticksLeft, 3);

  GafCursor::Init(cursor, &file->entries[1], 0);
  // A one-frame looping entry ends on frame 0 with its full delay of 2.
  GafCursor::Advance(cursor, 100);
  EXPECT_EQ(cursor.frame, 0);
  EXPECT_EQ(cursor.ticksLeft, 2);

  GafCursor::Init(cursor, &file->entries[2], 0);
  GafCursor::Advance(cursor, 50);
  EXPECT_EQ(cursor.entry, nullptr);

  // Frames without time: the cursor stops after one round instead of spinning.
  GafCursor::Init(cursor, &file->entries[3], 1);
  // Init on frame 1 leaves 0 ticks, and 1 tick makes it -1. A full round of zero delays gains
  // nothing, so the cursor stops back on frame 1.
  GafCursor::Advance(cursor, 1);
  EXPECT_EQ(cursor.frame, 1);
  EXPECT_NE(cursor.entry, nullptr);
}

TEST(GafCursor, LongAdvancesOverSmallGainsEndWhereSingleMovesWould) {
  // Read as int16, 0xFFFF is -1, 0xFFFE is -2 and 0x8000 is -32768, so some rounds lose time.
  // 40000 ticks wraps to -25536.
  const std::vector<std::vector<uint32_t>> delayTables = {
      {1, 0, 0, 0, 0}, {3, 0xFFFF, 1}, {5, 0, 2, 0xFFFE}, {1, 0xFFFF}, {0x8000, 0x8000}, {2, 7, 1}};
  for (const auto& delays : delayTables)
    for (int32_t ticks : {1, 9, 1000, 32767, 40000}) {
      GafPtr file = load(buildGaf({sequence("walk", 1, delays)}));
      GafCursor cursor;
      GafCursor::Init(cursor, &file->entries[0], 0);
      GafCursor::Advance(cursor, ticks);

      // One move at a time, for as long as the rounds gain time.
      int32_t left = int16_t(int16_t(delays[0]) - int16_t(ticks));
      size_t frame = 0;
      int32_t roundStart = left;
      for (size_t moves = 1; left <= 0; ++moves) {
        frame = (frame + 1) % delays.size();
        left = int16_t(left + int16_t(delays[frame]));
        // Rounds are checked only at whole multiples of the frame count. A round that ends no
        // higher than it began stops the model with 0 left.
        if (moves % delays.size() == 0 && left <= 0) {
          // For {1, 0xFFFF} and 1 tick: left 0, then frame 1 gives -1, then frame 0 gives 0 again.
          // The round gained nothing, so the result is frame 0 with 0 left.
          if (left <= roundStart) {
            left = 0;
            break;
          }
          roundStart = left;
        }
      }
      EXPECT_EQ(cursor.frame, frame) << delays.size() << " frames, " << ticks << " ticks";
      EXPECT_EQ(cursor.ticksLeft, uint16_t(left))
          << delays.size() << " frames, " << ticks << " ticks";
    }
}

TEST(GafFile, SizeAndSingleFrameAreReadThroughTheFile) {
  ScratchApp scratch;
  scratch.writeBytes("units.gaf", twoEntries());
  int32_t height = -1, width = -1;
  // GetFrameSize writes height before width, and it gives 0 for both when the entry or the file is
  // missing.
  GafFile::GetFrameSize("units.gaf", "TANK", &height, &width);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(width, 2);
  // Smoke's first frame is composite, so the size comes from its first sub-frame: 2 wide, 3 high.
  GafFile::GetFrameSize("units.gaf", "smoke", &height, &width);  // its first sub-frame
  EXPECT_EQ(height, 3);
  EXPECT_EQ(width, 2);
  GafFile::GetFrameSize("units.gaf", "none", &height, &width);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(width, 0);
  GafFile::GetFrameSize("missing.gaf", "tank", &height, &width);
  EXPECT_EQ(width, 0);

  // For a composite frame, ReadFrame returns a frame with the first sub-frame's width and pixels
  // and no sub-frames. It is released with FreeFrame, not Vendrak_Free.
  GafFrame* frame = GafFile::ReadFrame("units.gaf", "smoke");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, 2);
  EXPECT_EQ(frame->subFrameCount, 0);
  ASSERT_GE(frame->dataSize, 6u);
  EXPECT_EQ(frame->data[5], 6);
  GafFile::FreeFrame(frame);
  EXPECT_EQ(GafFile::ReadFrame("units.gaf", "none"), nullptr);
  EXPECT_EQ(GafFile::ReadFrame("missing.gaf", "tank"), nullptr);

  GafPtr loaded(GafFile::Load("units.gaf"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->entryCount, 2);
  EXPECT_EQ(GafFile::Load("missing.gaf"), nullptr);

  // A raw frame whose pixels the file lacks is not read.
  std::vector<uint8_t> cut = twoEntries();
  const size_t tank = cut[12];
  const size_t firstFrame = cut[tank + 40] | cut[tank + 41] << 8;
  // The low bytes of the raw frame's width and height become 255, so its pixels reach far past the
  // file's end.
  cut[firstFrame] = 0xFF;
  cut[firstFrame + 2] = 0xFF;
  scratch.writeBytes("cut.gaf", cut);
  EXPECT_EQ(GafFile::ReadFrame("cut.gaf", "tank"), nullptr);
}
