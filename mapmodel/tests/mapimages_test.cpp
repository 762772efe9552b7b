// The minimap and radar image against colours worked out by hand from the terrain
// pictures, the palette and the sampling rules.
#include "testsupport/mapfixture.h"
#include "testsupport/tntfiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace maptest;

constexpr uint32_t kPicture = 0x300;
constexpr uint32_t kMissingPicture = 0x3FF;

// Palette indices of the test world. Every other entry is (0, 0, 255), whose
// brightness lies in no colour's window here.
enum : uint8_t {
  kUntouched = 0,
  kGrey128 = 3,
  kGrey64 = 4,
  kGrey192 = 5,
  kBlack = 6,
  kWhite = 7,
  kGrey144 = 8,
};

NamedPaletteRGBA TestWorldPalette() {
  return PaletteRGBA("Greenworld", {0, 0, 0, 255},
                     {{kGrey128, 128, 128, 128},
                      {kGrey64, 64, 64, 64},
                      {kGrey192, 192, 192, 192},
                      {kBlack, 0, 0, 0},
                      {kWhite, 255, 255, 255},
                      {kGrey144, 144, 144, 144}});
}

// A map 126 cells wide and 64 high: 63 x 32 tiles, so the minimap's scale is exactly
// 16 map pixels (a sample averages a 16 x 16 quarter of a tile) and the radar's
// exactly 3.875 (3 x 3 texels). Every tile shows the grey-64 tile, except in the top
// row: tile 1 shows the patterned tile, tile 2 names a square beyond its picture, and
// tile 3 a picture that does not exist.
struct ImageFixture : MapFixture {
  ImageFixture() {
    gameData.worldPalettes.push_back(TestWorldPalette());
    WriteTwoTilePicture(app, kPicture);
    TntRecipe recipe = PatternedRecipe(126, 64);
    for (size_t i = 0; i < recipe.tileIds.size(); ++i) {
      recipe.tileIds[i] = kPicture;
      recipe.tileColumns[i] = 1;
      recipe.tileRows[i] = 0;
    }
    recipe.tileColumns[1] = 0;
    recipe.tileColumns[2] = 2;
    recipe.tileIds[3] = kMissingPicture;
    app.writeBytes("images.tnt", EncodeTnt(recipe));
    EXPECT_TRUE(map->ReadTnt("images.tnt"));
  }
  uint8_t Minimap(int r, int c) const { return map->Minimap()[size_t(r * 126 + c)]; }
  uint8_t Radar(int i, int j) const { return map->Radar()[size_t(i * 512 + j)]; }
};

TEST(MapImages, TheTerrainPictureComesThroughTheJpegExactly) {
  ImageFixture f;
  const TileTexture* texture = f.map->FindTileTexture(kPicture);
  ASSERT_NE(nullptr, texture);
  ASSERT_EQ(64, texture->image.width);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const uint8_t grey = uint8_t(TwoTileGrey(x, y));
      ASSERT_EQ(TerrainPixel(grey, grey, grey), texture->image.pixels[size_t(y * 64 + x)])
          << x << "," << y;
    }
  }
}

TEST(MapImages, TheAveragedMinimapTakesTheMeanOfEachSquare) {
  ImageFixture f;
  ASSERT_TRUE(f.map->BuildMinimap("greenworld", false));
  EXPECT_EQ(126, f.map->MinimapWidth());
  EXPECT_EQ(126, f.map->MinimapHeight());
  std::vector<uint8_t> expected(126 * 126, kUntouched);
  // Rows 64 and below lie beyond the map's 32 tile rows and keep what they held.
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 126; ++c) expected[size_t(r * 126 + c)] = kGrey64;
  }
  // Tile 1: its top-left quarter averages three blocks of 128 and one of 192 (144);
  // the top-right quarter two of each (160: no entry within 40, so the first one
  // brighter, 192); the bottom-left one only 128; the bottom-right one 160 again.
  expected[2] = kGrey144;
  expected[3] = kGrey192;
  expected[126 + 2] = kGrey128;
  expected[126 + 3] = kGrey192;
  // Tiles 2 and 3 have no texture: black.
  for (int c : {4, 5, 6, 7}) expected[size_t(c)] = expected[size_t(126 + c)] = kBlack;
  EXPECT_EQ(expected, std::vector<uint8_t>(f.map->Minimap().begin(), f.map->Minimap().end()));
}

TEST(MapImages, TheFastMinimapTakesOneTexelPerPixel) {
  ImageFixture f;
  ASSERT_TRUE(f.map->BuildMinimap("Greenworld", true));
  EXPECT_EQ(kGrey192, f.Minimap(0, 2));  // texel (0, 0): the light corner block
  EXPECT_EQ(kGrey128, f.Minimap(0, 3));  // texel (16, 0)
  EXPECT_EQ(kGrey128, f.Minimap(1, 2));
  EXPECT_EQ(kGrey64, f.Minimap(0, 0));
  EXPECT_EQ(kBlack, f.Minimap(0, 4));
}

TEST(MapImages, AnotherPaletteGivesTheFastMinimapItsOwnIndices) {
  ImageFixture f;
  f.gameData.worldPalettes.push_back(PaletteRGBA(
      "Otherworld", {0, 0, 0, 255}, {{9, 192, 192, 192}, {10, 128, 128, 128}, {11, 64, 64, 64}}));
  // Each build answers with the palette it was given, not with what an earlier one
  // found for the same texels.
  for (const char* world : {"Greenworld", "Otherworld", "Greenworld"}) {
    SCOPED_TRACE(world);
    const bool other = world[0] == 'O';
    ASSERT_TRUE(f.map->BuildMinimap(world, true));
    EXPECT_EQ(other ? 9 : kGrey192, f.Minimap(0, 2));
    EXPECT_EQ(other ? 10 : kGrey128, f.Minimap(0, 3));
    EXPECT_EQ(other ? 11 : kGrey64, f.Minimap(0, 0));
  }
}

TEST(MapImages, TheRadarSamplesInsideTheTileAndSkipsTheMapsEdge) {
  ImageFixture f;
  ASSERT_TRUE(f.map->BuildRadarImage("Greenworld"));
  // The largest indices that got a colour: 511 x 3.875 lies in tile 61, the last one
  // before the left-out column; 231 x 3.875 in tile row 27, the last before the four
  // left-out rows.
  EXPECT_EQ(511, f.map->RadarWidth());
  EXPECT_EQ(231, f.map->RadarHeight());
  for (int i = 0; i < 432; ++i) {
    for (int j = 0; j < 512; ++j) {
      const bool topTiles = i <= 8 && j >= 9 && j <= 33;  // tiles 1 to 3 of row 0
      if (topTiles) continue;
      ASSERT_EQ(i <= 231 ? kGrey64 : kUntouched, f.Radar(i, j)) << i << "," << j;
    }
  }
  // Tile 1 spans radar columns 9 (pixel 34) to 16 (pixel 62).
  EXPECT_EQ(kGrey192, f.Radar(0, 9));   // texels 2-4 of the light block
  EXPECT_EQ(kGrey192, f.Radar(0, 10));  // texels 6-8: 170, the first entry brighter
  EXPECT_EQ(kGrey128, f.Radar(0, 12));  // texels 14-16
  // Texel 30 leaves two columns inside the tile, both light; the picture's grey 64
  // beyond them would pull the mean to 144.
  EXPECT_EQ(kGrey192, f.Radar(0, 16));
  // Pixel row 31 leaves one texel row, grey 128, at the picture's last row.
  EXPECT_EQ(kGrey128, f.Radar(8, 9));
  // No texture: white on the radar.
  for (int j = 17; j <= 33; ++j) EXPECT_EQ(kWhite, f.Radar(0, j)) << j;
}

TEST(MapImages, RadarSizesAreLargestIndicesForATwoByTwoUnitMap) {
  MapFixture f;
  f.gameData.worldPalettes.push_back(TestWorldPalette());
  ASSERT_TRUE(f.map->New(64, 64));
  ASSERT_TRUE(f.map->BuildRadarImage("Greenworld"));
  // Scale max(31 x 32 / 512, 28 x 32 / 432) = 2.074.
  EXPECT_EQ(478, f.map->RadarWidth());
  EXPECT_EQ(431, f.map->RadarHeight());
  EXPECT_EQ(kWhite, f.map->Radar()[0]);        // tiles without texture
  EXPECT_EQ(kUntouched, f.map->Radar()[479]);  // the left-out tile column
  ASSERT_TRUE(f.map->BuildMinimap("Greenworld", false));
  EXPECT_EQ(kBlack, f.map->Minimap()[126 * 126 - 1]);
}

TEST(MapImages, TheColourSearchKeepsTheExchangeSortsTieOrder) {
  MapFixture f;
  // Entries 0 and 1 are the same grey; entry 2 is darker and the rest brighter. The
  // exchange sort moves 2 to the front by swapping it with 0, which leaves 1 before
  // 0: a stable sort would give 0.
  f.gameData.worldPalettes.push_back(PaletteRGBA(
      "Greenworld", {0, 250, 250, 250}, {{0, 100, 100, 100}, {1, 100, 100, 100}, {2, 50, 50, 50}}));
  f.map->LoadRadarPalette("Greenworld");
  EXPECT_EQ(1, f.map->FindNearestColour(100, 100, 100));
  EXPECT_EQ(1, f.map->FindNearestColour(110, 100, 90));
  EXPECT_EQ(2, f.map->FindNearestColour(0, 0, 0));        // nothing within 40: the next brighter
  EXPECT_EQ(3, f.map->FindNearestColour(255, 255, 255));  // the first of the equal brightest
  EXPECT_EQ(2, f.map->FindNearestColour(40, 60, 50));
}

TEST(MapImages, AWorldWithoutPaletteGivesIndexZero) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(32, 32));
  f.map->LoadRadarPalette("Nowhere");
  // Every entry is black and darker than the window: the darkest entry, index 0.
  EXPECT_EQ(0, f.map->FindNearestColour(255, 255, 255));
  ASSERT_TRUE(f.map->BuildMinimap("Nowhere", false));
  ASSERT_TRUE(f.map->BuildRadarImage("Nowhere"));
  EXPECT_TRUE(std::all_of(f.map->Minimap().begin(), f.map->Minimap().end(),
                          [](uint8_t index) { return index == 0; }));
  EXPECT_EQ(126, f.map->MinimapWidth());
}

TEST(MapImages, AnEmptyMapLeavesBothImagesAsTheyWere) {
  MapFixture f;
  f.gameData.worldPalettes.push_back(TestWorldPalette());
  ASSERT_TRUE(f.map->BuildMinimap("Greenworld", false));
  ASSERT_TRUE(f.map->BuildRadarImage("Greenworld"));
  EXPECT_EQ(0, f.map->RadarWidth());
  EXPECT_EQ(0, f.map->RadarHeight());
  EXPECT_TRUE(std::all_of(f.map->Radar().begin(), f.map->Radar().end(),
                          [](uint8_t index) { return index == kUntouched; }));
  EXPECT_TRUE(std::all_of(f.map->Minimap().begin(), f.map->Minimap().end(),
                          [](uint8_t index) { return index == kUntouched; }));
}

}  // namespace
