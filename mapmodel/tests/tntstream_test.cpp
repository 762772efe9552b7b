// The terrain reader that takes a file as it unpacks: whatever the pieces, it reads
// what the whole-file parse reads, and nothing that parse refuses.
#include "mapmodel/tntstream.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/tntimage.h"
#include "testsupport/tntfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace maptest;

// The file handed over in pieces of `piece` bytes; true when the reader finished it.
bool ReadInPieces(const std::vector<uint8_t>& file, size_t piece, TntStreamReader& reader) {
  for (size_t at = 0; at < file.size(); at += piece) {
    if (!reader.take({file.data() + at, std::min(piece, file.size() - at)})) return false;
  }
  return reader.finished();
}

// Features of every kind: indices of the name table, one beyond it, and reserved ids.
TntRecipe FeaturedRecipe(int32_t width, int32_t height) {
  TntRecipe recipe = PatternedRecipe(width, height);
  recipe.names = {{0, "tree1"}, {1, "rock"}, {2, "ruin"}};
  const uint16_t features[] = {0, 2, kNoFeature, 1, kFirstReservedFeatureId, 7, 0xFFFE};
  for (size_t i = 0; i < recipe.features.size(); ++i) recipe.features[i] = features[i % 7];
  return recipe;
}

struct Layout {
  const char* what;
  std::vector<uint8_t> file;
  bool streams;  // laid out as the writer lays it
};

std::vector<Layout> Layouts() {
  std::vector<Layout> layouts;
  layouts.push_back({"patterned", EncodeTnt(PatternedRecipe(8, 6)), true});
  layouts.push_back({"features and names", EncodeTnt(FeaturedRecipe(34, 18)), true});
  TntRecipe noNames = FeaturedRecipe(16, 16);
  noNames.names.clear();
  layouts.push_back({"no name table", EncodeTnt(noNames), true});
  TntRecipe noPixels = PatternedRecipe(4, 4);
  noPixels.minimapWidth = noPixels.minimapHeight = 0;
  noPixels.minimap.clear();
  layouts.push_back({"empty pictures", EncodeTnt(noPixels), true});
  std::vector<uint8_t> noPictures = EncodeTnt(PatternedRecipe(4, 4));
  SetField(noPictures, kMinimapField, 0);
  SetField(noPictures, kRadarField, 0);
  layouts.push_back({"no pictures", noPictures, true});
  // Bytes between and after the blocks belong to none of them.
  std::vector<uint8_t> gaps = EncodeTnt(FeaturedRecipe(8, 8));
  const int32_t rows = Field(gaps, kTileRowsField);
  gaps.insert(gaps.begin() + rows, 5, 0xEE);
  for (int field : {kTileRowsField, kMinimapField, kRadarField})
    SetField(gaps, field, Field(gaps, field) + 5);
  gaps.insert(gaps.end(), 3, 0xEE);
  layouts.push_back({"gaps", gaps, true});
  // Laid out otherwise: the parse takes these, the reader leaves them to it.
  std::vector<uint8_t> swapped = EncodeTnt(PatternedRecipe(8, 6));
  const int32_t minimap = Field(swapped, kMinimapField);
  SetField(swapped, kMinimapField, Field(swapped, kRadarField));
  SetField(swapped, kRadarField, minimap);
  layouts.push_back({"radar before minimap", swapped, false});
  return layouts;
}

TEST(TntStreamReader, ReadsWhatTheWholeParseReadsInPiecesOfAnySize) {
  for (const Layout& layout : Layouts()) {
    TntImage image;
    ASSERT_EQ(TntStatus::Ok, image.Parse(layout.file)) << layout.what;
    for (const size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), size_t(4096),
                               layout.file.size()}) {
      SCOPED_TRACE(std::string(layout.what) + ", pieces of " + std::to_string(piece));
      // Grids of another map, to be reused; whatever they held is overwritten.
      TntStreamReader reader(layout.file.size(), std::vector<MapCell>(999, MapCell{1, 2, 3}),
                             std::vector<MapTile>(3, MapTile{9, 9, 9, {9, 9}}));
      ASSERT_EQ(ReadInPieces(layout.file, piece, reader), layout.streams);
      if (!layout.streams) continue;
      EXPECT_EQ(reader.width(), image.width);
      EXPECT_EQ(reader.height(), image.height);
      EXPECT_EQ(reader.waterHeight(), image.waterHeight);
      ASSERT_EQ(reader.featureNames().size(), image.featureNames.size());
      for (size_t i = 0; i < image.featureNames.size(); ++i) {
        EXPECT_EQ(reader.featureNames()[i].index, image.featureNames[i].index);
        EXPECT_EQ(reader.featureNames()[i].name, image.featureNames[i].name);
      }
      int32_t largest = -1;
      for (const MapCell& cell : image.cells)
        if (cell.featureId < kFirstReservedFeatureId)
          largest = std::max<int32_t>(largest, cell.featureId);
      EXPECT_EQ(reader.largestFeatureIndex(), largest);
      const std::vector<MapCell> cells = reader.takeCells();
      const std::vector<MapTile> tiles = reader.takeTiles();
      ASSERT_EQ(cells.size(), image.cells.size());
      EXPECT_EQ(0, std::memcmp(cells.data(), image.cells.data(), cells.size() * sizeof(MapCell)));
      ASSERT_EQ(tiles.size(), image.tiles.size());
      EXPECT_EQ(0, std::memcmp(tiles.data(), image.tiles.data(), tiles.size() * sizeof(MapTile)));
    }
  }
}

// Whatever the parse refuses, the reader refuses too: it never finishes a file that
// is cut short, too long, of another version, or whose header does not fit it.
TEST(TntStreamReader, FinishesNothingTheParseRefuses) {
  TntRecipe recipe = FeaturedRecipe(8, 8);
  const std::vector<uint8_t> good = EncodeTnt(recipe);
  const int32_t size = int32_t(good.size());
  std::vector<std::vector<uint8_t>> damaged;
  for (size_t length = 0; length < good.size(); length += 7)
    damaged.emplace_back(good.begin(), good.begin() + ptrdiff_t(length));
  const std::pair<int, int32_t> fields[] = {
      {kVersionField, 0x2010},
      {kWidthField, 0},
      {kWidthField, 3},
      {kHeightField, MapData::kMaxCells + 2},
      {kHeightsField, size},
      {kFeaturesField, -2},
      {kFeaturesField, 52},
      {kNameCountField, INT_MAX},
      {kNameCountField, -1},
      {kNamesField, 0},
      {kTileColumnsField, Field(good, kTileIdsField)},
      {kTileRowsField, size - 1},
      {kMinimapField, Field(good, kRadarField)},
      {kRadarField, 8},
      {kRadarField, size - 4},
  };
  for (const auto& [field, value] : fields) {
    damaged.push_back(good);
    SetField(damaged.back(), field, value);
  }
  for (const int32_t pictureWidth : {-1, 513, 0x7FFFFFFF}) {
    damaged.push_back(good);
    os::ByteWriter(damaged.back())
        .patchU32le(size_t(Field(good, kRadarField)), uint32_t(pictureWidth));
  }
  damaged.push_back(good);
  os::ByteWriter(damaged.back()).patchU32le(size_t(Field(good, kMinimapField)) + 4, 400);
  for (size_t i = 0; i < damaged.size(); ++i) {
    const std::vector<uint8_t>& file = damaged[i];
    TntImage image;
    ASSERT_NE(TntStatus::Ok, image.Parse(file)) << i;
    for (const size_t piece : {size_t(1), size_t(5), size_t(4096)}) {
      // Told the size the file claims to have, the reader of a cut file waits for more.
      TntStreamReader reader(file.size(), {}, {});
      EXPECT_FALSE(ReadInPieces(file, piece, reader)) << i << " in pieces of " << piece;
      TntStreamReader expectingMore(good.size(), {}, {});
      EXPECT_FALSE(ReadInPieces(file, piece, expectingMore)) << i;
    }
  }
  // More bytes than the file was said to have.
  TntStreamReader reader(good.size() - 1, {}, {});
  EXPECT_FALSE(ReadInPieces(good, 4096, reader));
}

}  // namespace
