// The map view's start-up: fixed textures from the bitmap resources and a new map on
// a device the caller made.
#include "editor/resource.h"
#include "editor/tests/startedviewtest.h"
#include "editor/viewtextures.h"
#include "platform/afx/resources.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The four pixels are magenta, white, a colour whose channels are not multiples of 8, and black;
// each case below makes a different one of them transparent.
TEST(ViewTexturesTest, BitmapPixelsBecomeOpaque1555TexelsOrTheColourKey) {
  QImage bitmap(4, 1, QImage::Format_RGB32);
  bitmap.setPixel(0, 0, qRgb(255, 0, 255));
  bitmap.setPixel(1, 0, qRgb(255, 255, 255));
  bitmap.setPixel(2, 0, qRgb(15, 16, 31));
  bitmap.setPixel(3, 0, qRgb(0, 0, 0));
  struct Case {
    QRgb transparent;
    std::vector<uint16_t> texels;  // 4 x 4: the bitmap's row, then three rows outside it
  };
  const uint16_t key = kViewColorKey;
  // The opaque bit 0x8000 plus the three five-bit channels of (15, 16, 31), each the top five of
  // its eight bits: 15 >> 3 = 1, 16 >> 3 = 2, 31 >> 3 = 3.
  const uint16_t grey = 0x8000 | (1 << 10) | (2 << 5) | 3;
  // Only a pixel equal to the given transparent colour becomes the key. Magenta left opaque comes
  // out as 0xFC1F, with red and blue full and green zero.
  for (const Case& c : std::vector<Case>{
           {qRgb(255, 0, 255), {key, 0xFFFF, grey, 0x8000}},
           {qRgb(0, 0, 0), {0xFC1F, 0xFFFF, grey, key}},
       }) {
    // A square 4 texels on a side from column 0, taken from a bitmap one row high, so the texels
    // of the rows below the bitmap are all the key.
    const std::vector<uint16_t> texels = BitmapSquareTexels(bitmap, 0, 4, c.transparent);
    ASSERT_EQ(texels.size(), 16u);
    EXPECT_EQ(std::vector<uint16_t>(texels.begin(), texels.begin() + 4), c.texels);
    EXPECT_EQ(std::vector<uint16_t>(texels.begin() + 4, texels.end()),
              std::vector<uint16_t>(12, key));
  }
  // A square starting further right takes its columns from there.
  EXPECT_EQ(BitmapSquareTexels(bitmap, 2, 2, qRgb(0, 0, 0)),
            (std::vector<uint16_t>{grey, key, key, key}));
}

// Each pixel gives its blue, green and red bytes in that order, and row 0 comes first, so qRgb(1,
// 2, 3) opens the vector as 3, 2, 1.
TEST(ViewTexturesTest, BgrRowsRunTopDown) {
  QImage bitmap(2, 2, QImage::Format_RGB32);
  bitmap.setPixel(0, 0, qRgb(1, 2, 3));
  bitmap.setPixel(1, 0, qRgb(4, 5, 6));
  bitmap.setPixel(0, 1, qRgb(7, 8, 9));
  bitmap.setPixel(1, 1, qRgb(10, 11, 12));
  EXPECT_EQ(BitmapBgrRows(bitmap), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
}

using MapViewStartTest = StartedViewTest;

// The size is in units of 32 cells, so 3 x 2 units gives a map of 96 x 64 cells, shown at zoom
// 0.5.
TEST_F(MapViewStartTest, StartingOnADeviceMakesTheTexturesAndANewMap) {
  StartView("green", 3, 2);
  ASSERT_NE(m_view->GetDevice(), nullptr);
  // A set, so that two players sharing one texture would bring the count below kPlayerCount.
  std::set<ZephTexture> markers;
  for (int32_t player = 0; player < MapData::kPlayerCount; ++player)
    markers.insert(m_view->GetMarkerTexture(player));
  EXPECT_EQ(markers.size(), size_t(MapData::kPlayerCount));
  EXPECT_FALSE(markers.count(nullptr));
  // An index one past the last player gives no texture.
  EXPECT_EQ(m_view->GetMarkerTexture(MapData::kPlayerCount), nullptr);
  EXPECT_NE(m_view->GameData().DefaultFeatureTexture(), nullptr);
  // The default bitmap is the sprite resource as BGR rows: three bytes for each of its 64 x 64
  // pixels.
  EXPECT_EQ(m_view->DefaultBitmap(), BitmapBgrRows(afx::LoadBitmap(IDB_DEFAULT_SPRITE)));
  EXPECT_EQ(m_view->DefaultBitmap().size(), 64u * 64u * 3u);

  const MapData* map = m_view->GetMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Width(), 3 * 32);
  EXPECT_EQ(map->Height(), 2 * 32);
  EXPECT_EQ(map->Zoom(), 0.5f);
  EXPECT_STREQ(map->WorldName(), "green");
  EXPECT_STREQ(m_view->GetWorldName(), "green");
  EXPECT_EQ(m_view->WidthUnits(), 3);
  EXPECT_EQ(m_view->HeightUnits(), 2);
}

// A width of 0 and a height over kMaxUnits each fall back to 2 units, that is 64 cells.
TEST_F(MapViewStartTest, ASizeTheMapCannotTakeGivesTheDefaultSize) {
  StartView("green", 0, MapData::kMaxUnits + 1);
  EXPECT_EQ(m_view->GetMap()->Width(), 2 * 32);
  EXPECT_EQ(m_view->GetMap()->Height(), 2 * 32);
  EXPECT_EQ(m_view->WidthUnits(), 2);
  EXPECT_EQ(m_view->HeightUnits(), 2);
}

TEST_F(MapViewStartTest, MarkersAreMagentaAroundAndTheSpriteBlackAround) {
  // The corners are transparent in both; the marker's middle is the player's colour.
  const QImage markers = afx::LoadBitmap(IDB_PLAYER_MARKERS);
  // The players' 16 x 16 marker squares lie side by side along the bitmap, so player p's square
  // starts at column p * 16.
  ASSERT_EQ(markers.size(), QSize(128, 16));
  const QImage sprite = afx::LoadBitmap(IDB_DEFAULT_SPRITE);
  ASSERT_EQ(sprite.size(), QSize(64, 64));
  for (int32_t player = 0; player < MapData::kPlayerCount; ++player) {
    const std::vector<uint16_t> texels =
        BitmapSquareTexels(markers, player * 16, 16, qRgb(255, 0, 255));
    // Texel 0 is the top-left corner; texel 8 * 16 + 8 is row 8, column 8, in the middle of the
    // square.
    EXPECT_EQ(texels[0], kViewColorKey);
    EXPECT_NE(texels[8 * 16 + 8], kViewColorKey) << player;
  }
  // The sprite's transparent colour is black, so its corner becomes the key.
  EXPECT_EQ(BitmapSquareTexels(sprite, 0, 64, qRgb(0, 0, 0))[0], kViewColorKey);
}

}  // namespace
