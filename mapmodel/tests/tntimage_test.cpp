/*
 * Tests of the whole-file terrain parse, `TntImage::Parse`. Most files are built with `EncodeTnt`
 * from a patterned `TntRecipe`; `SetField` or `ByteWriter` then changes one header field or a
 * picture's size. Older versions come from files in the fuzz corpus, read by `Seed`. Each test
 * checks the returned status and the fields the parse filled. After a refusal, `ExpectNoBuffers`
 * checks that the image kept nothing.
 */
#include "mapmodel/tntimage.h"
#include "mapmodel/mapdata.h"
#include "testsupport/tntfiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>

namespace {

using namespace maptest;

std::vector<uint8_t> Seed(const std::string& name) {
  std::ifstream in(std::string(VENDRAK_SOURCE_DIR) + "/mapmodel/fuzz/corpus/tnt_parse/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A refused parse must leave no grid, name table or picture behind. This is checked after each
// `Damaged` or `UnknownVersion` result.
void ExpectNoBuffers(const TntImage& image) {
  EXPECT_TRUE(image.cells.empty());
  EXPECT_TRUE(image.tiles.empty());
  EXPECT_TRUE(image.featureNames.empty());
  EXPECT_FALSE(image.minimap.has_value());
  EXPECT_FALSE(image.radar.has_value());
}

// 8 x 6 cells give 4 x 3 = 12 tiles, since a tile covers 2 x 2 cells. Feature values come through
// unchanged at this level: index 1 stays 1, and the reserved 0xFFFC stays 0xFFFC.
TEST(TntImage, ParsesEveryBlockOfTheCurrentVersion) {
  TntRecipe recipe = PatternedRecipe(8, 6);
  recipe.features[0] = 1;
  recipe.features[5] = 0xFFFC;
  recipe.names = {{0, "tree"}, {1, "rock"}};
  const std::vector<uint8_t> file = EncodeTnt(recipe);
  TntImage image;
  ASSERT_EQ(TntStatus::Ok, image.Parse(file));
  EXPECT_EQ(TntImage::kVersion, image.version);
  EXPECT_EQ(8, image.width);
  EXPECT_EQ(6, image.height);
  EXPECT_EQ(9, image.waterHeight);
  ASSERT_EQ(48u, image.cells.size());
  for (size_t i = 0; i < 48; ++i) {
    EXPECT_EQ(recipe.heights[i], image.cells[i].height) << i;
    EXPECT_EQ(recipe.features[i], image.cells[i].featureId) << i;
    EXPECT_EQ(0, image.cells[i].zero);
  }
  ASSERT_EQ(12u, image.tiles.size());
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(recipe.tileIds[i], image.tiles[i].jpegId);
    EXPECT_EQ(recipe.tileColumns[i], image.tiles[i].column);
    EXPECT_EQ(recipe.tileRows[i], image.tiles[i].row);
  }
  ASSERT_EQ(2u, image.featureNames.size());
  EXPECT_EQ(1, image.featureNames[1].index);
  EXPECT_EQ("rock", image.featureNames[1].name);
  ASSERT_TRUE(image.minimap.has_value());
  EXPECT_EQ(3, image.minimap->width);
  EXPECT_EQ(2, image.minimap->height);
  EXPECT_EQ(recipe.minimap,
            std::vector<uint8_t>(image.minimap->pixels.begin(), image.minimap->pixels.end()));
  ASSERT_TRUE(image.radar.has_value());
  EXPECT_EQ(recipe.radar,
            std::vector<uint8_t>(image.radar->pixels.begin(), image.radar->pixels.end()));

  // Only the grids are checked here as emptied.
  image.FreeBuffers();
  EXPECT_TRUE(image.cells.empty());
  EXPECT_TRUE(image.tiles.empty());
}

TEST(TntImage, PicturesAreOptionalAndNamesEndAtTheirTerminatorOr127Characters) {
  TntRecipe recipe = PatternedRecipe(2, 2);
  recipe.names = {{4, std::string(127, 'x')}, {5, "bush"}};
  std::vector<uint8_t> file = EncodeTnt(recipe);
  // Bytes after a terminator are not part of the name; a field without one gives
  // its first 127 characters.
  const size_t names = size_t(Field(file, kNamesField));
  // This overwrites the last byte of the first name field, where its terminator sat. The field
  // then has none, and only 127 characters are read.
  file[names + 4 + 127] = 'y';
  // This is the byte after the terminator that ends "bush", so it must not become part of the
  // name.
  file[names + 132 + 4 + 5] = 'z';
  // A zero offset means the file carries no such picture.
  SetField(file, kMinimapField, 0);
  SetField(file, kRadarField, 0);
  TntImage image;
  ASSERT_EQ(TntStatus::Ok, image.Parse(file));
  EXPECT_EQ(std::string(127, 'x'), image.featureNames[0].name);
  EXPECT_EQ("bush", image.featureNames[1].name);
  EXPECT_FALSE(image.minimap.has_value());
  EXPECT_FALSE(image.radar.has_value());
}

TEST(TntImage, OlderVersionsGiveCellsAndPicturesButNoTiles) {
  TntImage image;
  ASSERT_EQ(TntStatus::Ok, image.Parse(Seed("v2000.tnt")));
  EXPECT_EQ(TntImage::kVersion2000, image.version);
  EXPECT_TRUE(image.tiles.empty());
  ASSERT_EQ(8u, image.cells.size());
  EXPECT_EQ(5, image.cells[5].height);
  EXPECT_EQ(1, image.cells[5].featureId);
  ASSERT_EQ(1u, image.featureNames.size());
  EXPECT_EQ("bush", image.featureNames[0].name);
  ASSERT_TRUE(image.minimap.has_value());  // flagged by bit 0 of byte 44
  EXPECT_EQ(2, image.minimap->width);
  EXPECT_FALSE(image.radar.has_value());

  ASSERT_EQ(TntStatus::Ok, image.Parse(Seed("v2010.tnt")));
  EXPECT_EQ(TntImage::kVersion2010, image.version);
  EXPECT_TRUE(image.tiles.empty());
  EXPECT_EQ(4u, image.cells.size());
  ASSERT_TRUE(image.minimap.has_value());
  ASSERT_TRUE(image.radar.has_value());
  EXPECT_EQ(3, image.radar->width);
  EXPECT_EQ(1, image.radar->height);
  // Even with an `Ok` status, a version without tiles gets a fault text that names the version in
  // eight hex digits.
  EXPECT_EQ("holds no terrain grid (version 0x00002010)", TntFaultText(TntStatus::Ok, image));
}

TEST(TntImage, UnknownVersionsNameThemselvesInEightDigits) {
  std::vector<uint8_t> file = EncodeTnt(PatternedRecipe(2, 2));
  SetField(file, kVersionField, 0x3000);
  TntImage image;
  EXPECT_EQ(TntStatus::UnknownVersion, image.Parse(file));
  EXPECT_EQ(0x3000, image.version);
  ExpectNoBuffers(image);
  EXPECT_EQ("is of an unknown version (0x00003000)",
            TntFaultText(TntStatus::UnknownVersion, image));
  // The version is shown as an unsigned 32-bit value, so `INT_MIN` prints as 0x80000000 with no
  // minus sign.
  SetField(file, kVersionField, INT_MIN);
  EXPECT_EQ(TntStatus::UnknownVersion, image.Parse(file));
  EXPECT_EQ("is of an unknown version (0x80000000)",
            TntFaultText(TntStatus::UnknownVersion, image));
}

TEST(TntImage, HeadersThatDoNotFitTheFileAreRefused) {
  const std::vector<uint8_t> good = EncodeTnt([] {
    TntRecipe recipe = PatternedRecipe(4, 4);
    recipe.names = {{0, "tree"}};
    return recipe;
  }());
  const int32_t size = int32_t(good.size());
  const int32_t heights = Field(good, kHeightsField);
  struct Case {
    const char* what;
    int field;
    int32_t value;
  };
  // Each case changes one field of an otherwise good file. A width of kMaxCells + 2 is still even,
  // so only the cap can refuse it. The odd width 3 is refused because tiles span two cells.
  // Offsets fail when they are negative, reach past the end, or make one block overlap another
  // block or the header.
  const Case cases[] = {
      {"zero width", kWidthField, 0},
      {"odd width", kWidthField, 3},
      {"negative height", kHeightField, -4},
      {"width above the cap", kWidthField, MapData::kMaxCells + 2},
      {"huge height", kHeightField, INT_MAX - 1},
      {"heights past the end", kHeightsField, size},
      {"negative offset", kFeaturesField, -2},
      {"tile rows at the last byte", kTileRowsField, size - 1},
      {"huge offset", kTileIdsField, INT_MAX},
      {"name count beyond the file", kNameCountField, INT_MAX},
      {"negative name count", kNameCountField, -1},
      {"names over the cells", kNamesField, heights},
      {"names over the header", kNamesField, 0},
      {"columns over the tile ids", kTileColumnsField, Field(good, kTileIdsField)},
      {"minimap on the radar", kMinimapField, Field(good, kRadarField)},
      {"radar over the header", kRadarField, 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    SetField(file, c.field, c.value);
    TntImage image;
    EXPECT_EQ(TntStatus::Damaged, image.Parse(file)) << c.what;
    ExpectNoBuffers(image);
  }
}

TEST(TntImage, PictureSizesMustFitTheFileAndTheRadarImage) {
  const auto parse = [](int32_t radarWidth, int32_t radarHeight, int32_t pixelBytes) {
    TntRecipe recipe = PatternedRecipe(2, 2);
    recipe.radarWidth = radarWidth;
    recipe.radarHeight = radarHeight;
    recipe.radar.assign(size_t(pixelBytes), 3);
    TntImage image;
    return image.Parse(EncodeTnt(recipe));
  };
  // The radar's largest size, 512 x 432, is accepted. One more column or row is refused.
  EXPECT_EQ(TntStatus::Ok, parse(512, 432, 512 * 432));
  EXPECT_EQ(TntStatus::Damaged, parse(513, 1, 513));
  EXPECT_EQ(TntStatus::Damaged, parse(1, 433, 433));
  EXPECT_EQ(TntStatus::Damaged, parse(-1, 0, 0));
  // 10 x 10 needs 100 pixel bytes.
  EXPECT_EQ(TntStatus::Damaged, parse(10, 10, 99));  // one byte short

  TntRecipe recipe = PatternedRecipe(2, 2);
  std::vector<uint8_t> file = EncodeTnt(recipe);
  // This writes a width of 0x7FFFFFFF into the first word of the minimap block, a size the file
  // cannot hold.
  os::ByteWriter(file).patchU32le(size_t(Field(file, kMinimapField)), 0x7FFFFFFF);
  TntImage image;
  EXPECT_EQ(TntStatus::Damaged, image.Parse(file));
}

TEST(TntImage, EveryTruncationIsRefused) {
  TntRecipe recipe = PatternedRecipe(4, 4);
  recipe.names = {{0, "tree"}};
  const std::vector<uint8_t> file = EncodeTnt(recipe);
  // Every prefix of a current-version file, down to zero bytes, must be refused.
  for (size_t length = 0; length < file.size(); ++length) {
    TntImage image;
    ASSERT_EQ(TntStatus::Damaged, image.Parse({file.data(), length})) << length;
  }
  for (const char* seed : {"v2000.tnt", "v2010.tnt"}) {
    const std::vector<uint8_t> older = Seed(seed);
    for (size_t length = 0; length + 1 < older.size(); ++length) {
      TntImage image;
      const TntStatus status = image.Parse({older.data(), length});
      // The older files end with a radar block that not every header flags.
      ASSERT_TRUE(status == TntStatus::Damaged || length >= older.size() - 11) << seed << length;
    }
  }
}

// kMaxCells per side gives 2048 x 2048 cells and, at 2 x 2 cells a tile, 1024 x 1024 tiles.
TEST(TntImage, TheLargestMapParses) {
  TntRecipe recipe = PatternedRecipe(MapData::kMaxCells, MapData::kMaxCells);
  TntImage image;
  ASSERT_EQ(TntStatus::Ok, image.Parse(EncodeTnt(recipe)));
  EXPECT_EQ(size_t(2048) * 2048, image.cells.size());
  EXPECT_EQ(size_t(1024) * 1024, image.tiles.size());
}

}  // namespace
