/*
 * Tests TextureBank on GAF files built in a scratch folder, each entry made of 1 by 1 frames whose
 * single byte is a colour that identifies it. The bank is process-wide, so the fixture frees it
 * after every test. Lookups are checked by colour, with colourOf turning a missing frame into 0,
 * which no test colour uses.
 */
#include "engine/texturebank.h"

#include "testsupport/gafbytes.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using enginetest::TestEntry;

TestEntry entryOf(const std::string& name, std::vector<uint8_t> frameColours, uint8_t loop = 1) {
  TestEntry entry;
  entry.name = name;
  entry.loop = loop;
  // Each colour becomes one frame, so three colours give a three-frame animation.
  for (uint8_t colour : frameColours) entry.frames.push_back(enginetest::rawFrame(1, 1, {colour}));
  return entry;
}

struct TextureBankTest : ::testing::Test {
  testsupport::ScratchApp scratch;

  TextureBankTest() { std::filesystem::create_directory(scratch.folder / "textures"); }
  // Without this the next test would still find these entries.
  ~TextureBankTest() override { TextureBank::FreeAll(); }

  void writeGaf(const std::string& name, const std::vector<TestEntry>& entries) {
    scratch.writeBytes("textures/" + name, enginetest::buildGaf(entries));
  }
  static uint8_t colourOf(const GafFrame* frame) { return frame ? frame->data[0] : 0; }
};

TEST_F(TextureBankTest, FindsEntriesOfEveryFileWithoutRegardToCase) {
  writeGaf("metal.gaf", {entryOf("steel", {11}), entryOf("Copper", {12})});
  writeGaf("stone.gaf", {entryOf("granite", {21})});
  // A file that fails to load and a name not ending in .gaf both leave the file count at 2.
  scratch.writeBytes("textures/broken.gaf", {1, 2, 3});
  scratch.writeBytes("textures/notes.txt", {1});

  TextureBank::LoadFolder("textures\\");

  ASSERT_EQ(TextureBank::GetFileCount(), 2);
  EXPECT_EQ(colourOf(TextureBank::FindFrame("STEEL")), 11);
  EXPECT_EQ(colourOf(TextureBank::FindFrame("copper")), 12);
  EXPECT_EQ(colourOf(TextureBank::FindFrame("Granite")), 21);
  EXPECT_EQ(TextureBank::FindFrame("zzz"), nullptr);  // sorts after every name
  EXPECT_EQ(TextureBank::FindFrame("aaa"), nullptr);
  // A prefix of "steel" must not match.
  EXPECT_EQ(TextureBank::FindFrame("stee"), nullptr);
  ASSERT_NE(TextureBank::FindFile("METAL"), nullptr);
  EXPECT_STREQ(TextureBank::FindFile("METAL")->baseName, "metal");
  EXPECT_EQ(TextureBank::FindFile("metal")->entryCount, 2);
  EXPECT_EQ(TextureBank::FindFile("broken"), nullptr);
  EXPECT_EQ(TextureBank::GetFile(2), nullptr);
  EXPECT_EQ(TextureBank::GetFile(-1), nullptr);
}

TEST_F(TextureBankTest, AnimateMovesCursorsButNotTheFrameOfLoadTime) {
  writeGaf("water.gaf", {entryOf("wave", {1, 2, 3})});
  TextureBank::LoadFolder("textures\\");
  GafCursor* cursor = TextureBank::FindCursor("WAVE");
  ASSERT_NE(cursor, nullptr);
  TextureBankRecord* record = TextureBank::FindFile("water");
  ASSERT_NE(record, nullptr);

  // A tick of 0 stays on frame 0; one tick reaches colour 2 in both the cursor and currentFrames,
  // while FindFrame still returns the frame stored at load.
  TextureBank::Animate(0);
  EXPECT_EQ(colourOf(GafCursor::GetFrame(*cursor)), 1);
  EXPECT_EQ(colourOf(record->currentFrames[0]), 1);

  TextureBank::Animate(1);
  EXPECT_EQ(colourOf(GafCursor::GetFrame(*cursor)), 2);
  EXPECT_EQ(colourOf(record->currentFrames[0]), 2);
  EXPECT_EQ(colourOf(TextureBank::FindFrame("wave")), 1);
}

TEST_F(TextureBankTest, FreeAllEmptiesTheBankAndItFillsAgain) {
  writeGaf("metal.gaf", {entryOf("steel", {11})});
  TextureBank::LoadFolder("textures\\");
  TextureBank::FreeAll();
  EXPECT_EQ(TextureBank::GetFileCount(), 0);
  EXPECT_EQ(TextureBank::FindFrame("steel"), nullptr);
  EXPECT_EQ(TextureBank::FindCursor("steel"), nullptr);
  TextureBank::Animate(5);  // nothing left to touch

  TextureBank::LoadFolder("textures\\");
  EXPECT_EQ(colourOf(TextureBank::FindFrame("steel")), 11);
}

TEST_F(TextureBankTest, SecondFolderAddsAndTheIndexIsSortedAgain) {
  std::filesystem::create_directory(scratch.folder / "more");
  writeGaf("b.gaf", {entryOf("mmm", {1})});
  scratch.writeBytes("more/a.gaf",
                     enginetest::buildGaf({entryOf("AAA", {2}), entryOf("zzz", {3})}));
  TextureBank::LoadFolder("textures\\");
  TextureBank::LoadFolder("more\\");
  // A missing folder lists nothing and adds no file.
  TextureBank::LoadFolder("missing\\");
  EXPECT_EQ(TextureBank::GetFileCount(), 2);
  // "AAA" from the second folder sorts before "mmm", so the merged index was sorted again.
  EXPECT_EQ(colourOf(TextureBank::FindFrame("aaa")), 2);
  EXPECT_EQ(colourOf(TextureBank::FindFrame("MMM")), 1);
  EXPECT_EQ(colourOf(TextureBank::FindFrame("zzz")), 3);
}

TEST_F(TextureBankTest, OneFileLoadedOnItsOwnJoinsTheBank) {
  writeGaf("metal.gaf", {entryOf("steel", {11})});
  writeGaf("stone.gaf", {entryOf("granite", {21})});
  TextureBank::LoadFolder("textures\\");
  EXPECT_EQ(TextureBank::LoadGaf("textures\\missing.gaf"), nullptr);
  // Loading metal a second time appends a third record rather than replacing the first.
  TextureBankRecord* record = TextureBank::LoadGaf("textures\\metal.gaf");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(TextureBank::GetFileCount(), 3);
  EXPECT_EQ(TextureBank::GetFile(2), record);
  EXPECT_EQ(TextureBank::FindFile("metal"), record) << "the last loaded of equal names";
  EXPECT_EQ(colourOf(TextureBank::FindFrame("granite")), 21) << "the index is still sorted";
  EXPECT_EQ(colourOf(TextureBank::FindFrame("steel")), 11);
}

TEST_F(TextureBankTest, EntriesBeyondTheIndexCapacityAreNeverFound) {
  std::vector<TestEntry> entries;
  // Names t00000 to t05000 make kMaxIndexEntries + 1 entries; only the last in file order, t05000,
  // finds no index slot.
  for (int i = 0; i <= TextureBank::kMaxIndexEntries; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "t%05d", i);
    entries.push_back(entryOf(name, {uint8_t(i % 200 + 1)}));
  }
  writeGaf("many.gaf", entries);
  TextureBank::LoadFolder("textures\\");

  EXPECT_EQ(TextureBank::FindFrame("t05000"), nullptr);
  // Every 499th name, looked up with an upper-case T, checks case-free search across the full
  // index; colours stay within 1 to 200.
  for (int i = 0; i < TextureBank::kMaxIndexEntries; i += 499) {
    char name[16];
    std::snprintf(name, sizeof name, "T%05d", i);
    EXPECT_EQ(colourOf(TextureBank::FindFrame(name)), i % 200 + 1) << name;
  }
  EXPECT_EQ(colourOf(TextureBank::FindFrame("t04999")), 4999 % 200 + 1);
  // The record still counts all 5001 entries though only 5000 are indexed.
  EXPECT_EQ(TextureBank::FindFile("many")->entryCount, TextureBank::kMaxIndexEntries + 1);
}

}  // namespace
