/*
 * Checks Surface against small buffers read back as text: LocalSurface attaches a header to a
 * vector it owns, and rows() prints each row's visible pixels, so an expected picture can be
 * written as a string. The cases cover Create and Attach, Clear, the plain, keyed, rectangle and
 * 32 by 32 tile copies, and Save and Load through a QovaBank box.
 */
#include "engine/surface.h"
#include "gamefs/qovabank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A Surface over a local buffer, filled with a background colour.
struct LocalSurface {
  std::vector<uint8_t> bytes;
  Surface surface;

  // A pitch of zero means rows lie back to back; a larger pitch leaves pitch minus width padding
  // bytes at the end of each row.
  LocalSurface(int32_t width, int32_t height, uint8_t fill, uint32_t pitch = 0) {
    pitch = pitch ? pitch : uint32_t(width);
    bytes.assign(size_t(pitch) * height, fill);
    Surface::Attach(surface, width, height, pitch, bytes.data());
  }
  // Rows as text, one character per pixel ('.' for 0, else 'a' + value - 1).
  std::string rows() const {
    std::string text;
    for (int32_t y = 0; y < surface.height; ++y) {
      for (int32_t x = 0; x < surface.width; ++x) {
        // Only the first width bytes of a row are read, so padding never shows; a value of 3
        // prints as 'c'.
        const uint8_t v = bytes[size_t(y) * surface.pitch + x];
        text += v == 0 ? '.' : char('a' + v - 1);
      }
      text += '|';
    }
    return text;
  }
};

// Every byte, padding included, gets its position plus one, so a 2 by 2 surface reads "ab|cd|".
LocalSurface numbered(int32_t width, int32_t height) {
  LocalSurface s(width, height, 0);
  for (size_t i = 0; i < s.bytes.size(); ++i) s.bytes[i] = uint8_t(i + 1);
  return s;
}

}  // namespace

TEST(Surface, CreateAndAttachFillTheHeader) {
  Surface* made = Surface::Create("Test Surface", 5, 3);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->pitch, 5u);
  EXPECT_EQ(made->pixels, reinterpret_cast<uint8_t*>(made) + sizeof(Surface));
  EXPECT_EQ(made->reserved[0], 10000);
  EXPECT_EQ(made->reserved[1], -1);
  EXPECT_EQ(made->flags & 3u, 1u);
  // Clip edges are inclusive: width 5 gives right 4 and height 3 gives bottom 2, just as index 14
  // is the last pixel.
  EXPECT_EQ(made->clip.right, 4);
  EXPECT_EQ(made->clip.bottom, 2);
  EXPECT_EQ(Surface::Clear(*made, 7), 1);
  EXPECT_EQ(made->pixels[14], 7);
  Surface::Free(made);

  EXPECT_EQ(Surface::Create("Test Surface", -1, 3), nullptr);
  EXPECT_EQ(Surface::Create("Test Surface", 0x7FFFFFFF, 0x7FFFFFFF), nullptr);

  uint8_t pixels[16] = {};
  Surface attached;
  attached.flags = 0xF2;  // other bits stay, bit 1 clears
  attached.originX = 3;
  Surface::Attach(attached, 2, 2, 8, pixels);
  // Attach sets bit 0 and clears bit 1 of 0xF2, giving 0xF1, resets the origin and keeps the pitch
  // of 8 even though the width is 2.
  EXPECT_EQ(attached.flags, 0xF1u);
  EXPECT_EQ(attached.originX, 0);
  EXPECT_EQ(attached.pitch, 8u);
}

TEST(Surface, ClearOfAnInvalidHeaderWritesNothing) {
  LocalSurface s(4, 2, 9, 6);
  s.surface.flags = 0;
  EXPECT_EQ(Surface::Clear(s.surface, 1), 0);
  EXPECT_EQ(s.bytes, std::vector<uint8_t>(12, 9));
  s.surface.flags = Surface::kFlagValid;
  EXPECT_EQ(Surface::Clear(s.surface, 1), 1);
  EXPECT_EQ(s.bytes, std::vector<uint8_t>(12, 1));  // the whole pitch
}

TEST(Surface, BlitPlacesTheSourceLessItsOriginAndClipsOnlyToTheBuffer) {
  struct Case {
    int32_t x, y;
    std::string expected;
  };
  // Each case gives where the source's top-left corner goes and the 5 by 3 result, with whatever
  // falls outside the buffer dropped: at (4,2) only 'a' fits.
  const Case cases[] = {
      {0, 0, "ab...|cd...|.....|"},   {3, 1, ".....|...ab|...cd|"},
      {4, 2, ".....|.....|....a|"},    // overlaps the right and bottom edges
      {-1, -1, "d....|.....|.....|"},  // only the last pixel lands
      {-2, 0, ".....|.....|.....|"},   // wholly left
      {0, -2, ".....|.....|.....|"},   // wholly above
      {5, 0, ".....|.....|.....|"},    // at the right edge
  };
  for (const Case& c : cases) {
    LocalSurface dst(5, 3, 0);
    dst.surface.SetClipRect(0, 0, 0, 0);  // the plain copies ignore it
    LocalSurface src = numbered(2, 2);
    Surface::Blit(dst.surface, src.surface, c.x, c.y);
    EXPECT_EQ(dst.rows(), c.expected) << c.x << "," << c.y;
  }

  LocalSurface dst(5, 3, 0);
  LocalSurface src = numbered(2, 2);
  // The origin is subtracted from the target position: (1,0) less (1,-1) puts the corner at (0,1).
  src.surface.originX = 1;
  src.surface.originY = -1;
  Surface::Blit(dst.surface, src.surface, 1, 0);
  EXPECT_EQ(dst.rows(), ".....|ab...|cd...|");
}

TEST(Surface, TransparentCopiesKeepTheDestinationUnderTheKey) {
  LocalSurface dst(4, 2, 9);
  LocalSurface src(3, 2, 0);
  // Source rows read 1 5 2 and 5 3 5; with key 5 and x = 1 they give "iaib" and "iici", the 9s
  // kept under each 5.
  src.bytes = {1, 5, 2, 5, 3, 5};
  Surface::BlitTransparent(dst.surface, src.surface, 1, 0, 5);
  EXPECT_EQ(dst.rows(), "iaib|iici|");

  LocalSurface rectDst(4, 3, 9);
  // The source rectangle acts as inclusive left, top, right, bottom, here columns 1 to 2 of rows 0
  // to 1, and only the destination's top-left corner (0,1) sets where it lands.
  Surface::BlitRectTransparent(rectDst.surface, src.surface, SurfaceRect{1, 0, 2, 1},
                               SurfaceRect{0, 1, 1, 2}, 5);
  EXPECT_EQ(rectDst.rows(), "iiii|ibii|ciii|");
}

TEST(Surface, BlitRectCopiesTheSourceRectangleToTheDestinationCorner) {
  for (int32_t width : {1, 2, 3, 4}) {
    // The destination pitch of 8 differs from the source's 6, so each side must step by its own
    // pitch; widths 1 to 4 vary the copy length, and the byte just past the span must stay 0.
    LocalSurface dst(6, 4, 0, 8);
    LocalSurface src = numbered(6, 3);
    Surface::BlitRect(dst.surface, src.surface, SurfaceRect{1, 1, width, 2},
                      SurfaceRect{2, 2, 0, 0});
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < width; ++x)
        EXPECT_EQ(dst.bytes[(2 + y) * 8 + 2 + x], src.bytes[(1 + y) * 6 + 1 + x]) << width;
    EXPECT_EQ(dst.bytes[2 * 8 + 2 + width], 0) << width;
  }
}

TEST(Surface, BlitTile32CopiesA32By32Block) {
  LocalSurface dst(40, 34, 0);
  std::vector<uint8_t> tile(32 * 32);
  for (size_t i = 0; i < tile.size(); ++i) tile[i] = uint8_t(i % 251 + 1);
  Surface::BlitTile32(dst.surface, 3, 1, tile.data());
  // At (3,1) the first tile byte lands at row 1 column 3 and the last at row 32 column 34; column
  // 35 and row 33 stay 0.
  EXPECT_EQ(dst.bytes[1 * 40 + 3], tile[0]);
  EXPECT_EQ(dst.bytes[32 * 40 + 34], tile[32 * 32 - 1]);
  EXPECT_EQ(dst.bytes[1 * 40 + 35], 0);
  EXPECT_EQ(dst.bytes[33 * 40 + 3], 0);
}

TEST(SurfaceBox, SaveAndLoadRoundTripThroughABank) {
  LocalSurface source(3, 2, 0, 5);  // rows lie 5 bytes apart; only 3 are saved
  for (size_t i = 0; i < source.bytes.size(); ++i) source.bytes[i] = uint8_t(i + 1);
  QovaBank bank;
  bank.SelectAccount("Pictures");
  bank.SelectBox("minimap");
  bank.WriteBox("old contents that are longer than the picture", 46);
  Surface::Save(source.surface, bank);
  EXPECT_EQ(bank.GetBoxSize(), 46) << "bytes after the picture stay";
  // Width and height come first as little-endian 32-bit values, then width bytes per row: row 1
  // starts at offset 5, so 6 7 8 are stored and the padding is skipped.
  const uint8_t expected[] = {3, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 6, 7, 8};
  std::vector<uint8_t> stored(sizeof(expected));
  bank.SeekBox(0);
  bank.ReadBox(stored.data(), int32_t(stored.size()));
  EXPECT_EQ(stored, std::vector<uint8_t>(std::begin(expected), std::end(expected)));

  // Load still finds the picture with the position left at the box end.
  bank.SeekBoxEnd();
  Surface* loaded = Surface::Load(bank);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->width, 3);
  EXPECT_EQ(loaded->height, 2);
  EXPECT_EQ(std::vector<uint8_t>(loaded->pixels, loaded->pixels + 6),
            std::vector<uint8_t>(expected + 8, expected + 14));
  Surface::Free(loaded);
}

TEST(SurfaceBox, LoadRefusesShortOrImpossibleBoxes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> box;
  };
  // Refused in turn: only a width, rows shorter than the width, a width of -1, and a 0x40000000 by
  // 0x40000000 size far beyond the one pixel byte present.
  const Case cases[] = {
      {"no size", {3, 0, 0, 0}},
      {"a short row", {2, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3}},
      {"negative width", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}},
      {"more pixels than the box holds", {0, 0, 0, 0x40, 0, 0, 0, 0x40, 1}},
  };
  for (const Case& c : cases) {
    QovaBank bank;
    bank.SelectAccount("A");
    bank.SelectBox(1);
    bank.WriteBox(c.box.data(), int32_t(c.box.size()));
    EXPECT_EQ(Surface::Load(bank), nullptr) << c.what;
  }
  QovaBank noBox;
  EXPECT_EQ(Surface::Load(noBox), nullptr);
}
