#include "testsupport/mapfixture.h"
#include "testsupport/tntfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace maptest;

constexpr int32_t kMapCells = 64;

// A section parsed from a terrain file: heights 1 + column + 3 x row (mod 256), no
// features, tile (j, i) naming picture 0x10000 + 16 i + j. Its first picture is a
// 64 x 64 grey square written beside it.
struct Section {
  TntRecipe recipe;
  TntImage image;
  std::vector<uint8_t> file;

  Section(const MapFixture& f, int32_t width, int32_t height) {
    recipe = PatternedRecipe(width, height);
    for (int32_t r = 0; r < height; ++r) {
      for (int32_t c = 0; c < width; ++c)
        recipe.heights[size_t(r * width + c)] = uint8_t(1 + c + 3 * r);
    }
    for (size_t i = 0; i < recipe.tileIds.size(); ++i) {
      const size_t j = i % size_t(width / 2), row = i / size_t(width / 2);
      recipe.tileIds[i] = uint32_t(0x10000 + 16 * row + j);
    }
    WriteGreyTerrain(f.app, recipe.tileIds[0], 64, 64, [](int32_t, int32_t) { return 132; });
  }
  // Parses the file as the view does; features and names set on `recipe` go in too.
  const TntImage* parsed() {
    file = EncodeTnt(recipe);
    EXPECT_EQ(TntStatus::Ok, image.Parse(file));
    return &image;
  }
};

// Map cells and tiles with numbers of their own, so a paste shows where it wrote.
void numberTheMap(MapData& map) {
  ASSERT_TRUE(map.New(kMapCells, kMapCells));
  for (int32_t z = 0; z < kMapCells; ++z) {
    for (int32_t x = 0; x < kMapCells; ++x) map.SetCell(x, z, MapCell{200, kNoFeature, 0});
  }
  for (int32_t z = 0; z < kMapCells / 2; ++z) {
    for (int32_t x = 0; x < kMapCells / 2; ++x)
      map.SetTile(x, z, MapTile{uint32_t(0x900000 + z * 64 + x), 1, 2, {0, 0}});
  }
}

struct Snapshot {
  std::vector<MapCell> cells;
  std::vector<MapTile> tiles;
  size_t featureTypes;
  size_t tileTextures;
  explicit Snapshot(const MapData& map)
      : cells(map.Cells().begin(), map.Cells().end()),
        tiles(map.Tiles().begin(), map.Tiles().end()),
        featureTypes(map.FeatureTypes().size()),
        tileTextures(map.TileTextures().size()) {}
};

bool sameCell(const MapCell& a, const MapCell& b) {
  return a.height == b.height && a.featureId == b.featureId && a.zero == b.zero;
}
bool sameCells(std::span<const MapCell> a, std::span<const MapCell> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameCell);
}
bool sameTile(const MapTile& a, const MapTile& b) {
  return a.jpegId == b.jpegId && a.column == b.column && a.row == b.row;
}

// Every map cell and tile either comes from `from` moved by (dx, dz) cells (tiles by
// half that), or is as it was before. Returns how many cells changed.
template <typename Source>
int checkMoved(const MapData& map, const Snapshot& before, const Source& from, int32_t dx,
               int32_t dz) {
  int changed = 0;
  for (int32_t z = 0; z < map.Height(); ++z) {
    for (int32_t x = 0; x < map.Width(); ++x) {
      const size_t at = size_t(z * map.Width() + x);
      const MapCell* expected = from.cellAt(x - dx, z - dz);
      if (!expected) expected = &before.cells[at];
      EXPECT_TRUE(sameCell(*expected, map.Cells()[at])) << "cell " << x << ", " << z;
      changed += !sameCell(before.cells[at], map.Cells()[at]);
    }
  }
  for (int32_t z = 0; z < map.TilesDown(); ++z) {
    for (int32_t x = 0; x < map.TilesAcross(); ++x) {
      const size_t at = size_t(z * map.TilesAcross() + x);
      const MapTile* expected = from.tileAt(x - dx / 2, z - dz / 2);
      if (!expected) expected = &before.tiles[at];
      EXPECT_TRUE(sameTile(*expected, map.Tiles()[at])) << "tile " << x << ", " << z;
    }
  }
  return changed;
}

// What a section puts on the map, in section coordinates.
struct SectionCells {
  const TntImage& image;
  int32_t lift = 0;
  mutable MapCell cell{};
  const MapCell* cellAt(int32_t c, int32_t r) const {
    if (c < 0 || r < 0 || c >= image.width || r >= image.height) return nullptr;
    cell = image.cells[size_t(r * image.width + c)];
    cell.height = uint8_t(cell.height + lift);
    return &cell;
  }
  const MapTile* tileAt(int32_t j, int32_t i) const {
    if (j < 0 || i < 0 || j >= image.width / 2 || i >= image.height / 2) return nullptr;
    return &image.tiles[size_t(i * (image.width / 2) + j)];
  }
};

TEST(SectionPaste, CellsAndTilesLandClippedToTheMap) {
  struct Case {
    int32_t x, z;
    int changedCells;
  };
  const Case cases[] = {
      {0, 0, 32 * 32},    {-16, 0, 16 * 32},  // map columns 0-15 from section columns 16-31
      {48, 48, 16 * 16},                // the section's top-left 16 x 16 cells and 8 x 8 tiles
      {16, -16, 32 * 16}, {-32, 0, 0},  // entirely left of the map: nothing lands
      {-48, -48, 0},
  };
  MapFixture f;
  Section section(f, 32, 32);
  const TntImage* parsed = section.parsed();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
    numberTheMap(*f.map);
    const Snapshot before(*f.map);
    EXPECT_TRUE(f.map->PasteSection(parsed, c.x, c.z, 0));
    EXPECT_EQ(c.changedCells, checkMoved(*f.map, before, SectionCells{*parsed}, c.x, c.z));
  }
}

TEST(SectionPaste, HeightOffsetWrapsAndLeavesTheSectionAsItWas) {
  MapFixture f;
  Section section(f, 32, 32);
  const TntImage* parsed = section.parsed();
  const std::vector<MapCell> parsedCells = parsed->cells;
  for (int32_t offset : {300, -1, INT_MIN}) {
    SCOPED_TRACE(offset);
    numberTheMap(*f.map);
    const Snapshot before(*f.map);
    ASSERT_TRUE(f.map->PasteSection(parsed, 16, 16, offset));
    checkMoved(*f.map, before, SectionCells{*parsed, offset}, 16, 16);
  }
  // Pasting twice gives the same cells: the section's own are never raised.
  EXPECT_TRUE(sameCells(parsedCells, parsed->cells));
}

TEST(SectionPaste, RefusedPastesChangeNothing) {
  struct Case {
    const char* what;
    int32_t x, z;
    bool emptyMap = false;
    bool noTiles = false;
    bool shortCells = false;
    bool noCells = false;
  };
  const Case cases[] = {
      {"x at the width", kMapCells, 0},
      {"z at the height", 0, kMapCells},
      {"far beyond", INT_MAX, INT_MAX},
      {"zero-cell map", -8, 0, true},
      {"no tile grid (older version)", 0, 0, false, true},
      {"fewer cells than its size", 0, 0, false, false, true},
      {"empty section", 0, 0, false, false, false, true},
  };
  MapFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Section section(f, 32, 32);
    section.recipe.names = {{0, "tree"}};
    section.recipe.features.assign(section.recipe.features.size(), 0);
    TntImage image = *section.parsed();
    if (c.noTiles) image.tiles.clear();
    if (c.shortCells) image.cells.pop_back();
    if (c.noCells) image = TntImage{};
    f.FreshMap();
    if (!c.emptyMap) numberTheMap(*f.map);
    const Snapshot before(*f.map);
    EXPECT_FALSE(f.map->PasteSection(&image, c.x, c.z, 0));
    const Snapshot after(*f.map);
    EXPECT_EQ(before.featureTypes, after.featureTypes);
    EXPECT_EQ(0u, after.tileTextures);
    EXPECT_TRUE(sameCells(before.cells, after.cells));
  }
  EXPECT_FALSE(f.map->PasteSection(nullptr, 0, 0, 0));
}

TEST(SectionPaste, FeaturesBecomeTypesOfTheMapByName) {
  MapFixture f;
  numberTheMap(*f.map);
  ASSERT_EQ(0, f.map->FindOrLoadFeatureType("ROCK"));
  Section section(f, 32, 32);
  // Types are made in the order the pasted cells meet their names, not in table
  // order; the first record of an index wins, though both are made.
  section.recipe.names = {{0, "tree"},   {1, "rock"},  {2, "bush"},      {3, "first"},
                          {3, "second"}, {4, "stone"}, {0xFFFF, "ghost"}};
  auto put = [&](int32_t c, int32_t r, uint16_t index) {
    section.recipe.features[size_t(r * 32 + c)] = index;
  };
  put(0, 0, 1);       // a name the map already has, in another case
  put(1, 0, 0xFFFC);  // reserved values stay as they are
  put(2, 0, 65500);
  put(3, 0, 4);
  put(5, 5, 0);
  put(10, 10, 3);
  put(11, 10, 9);  // an index no record names
  put(20, 20, 2);  // outside the part that lands: "bush" is never made
  const TntImage* parsed = section.parsed();
  ASSERT_TRUE(f.map->PasteSection(parsed, 48, 48, 0));

  std::vector<std::string> names;
  for (const FeatureType& type : f.map->FeatureTypes()) names.push_back(type.name);
  EXPECT_EQ((std::vector<std::string>{"ROCK", "stone", "tree", "first", "second"}), names);
  const std::pair<int32_t, uint16_t> expected[] = {
      {0, 0},          {1, 0xFFFC}, {2, 65500},   {3, 1},
      {4, kNoFeature}, {5 * 33, 2}, {10 * 33, 3}, {10 * 33 + 1, kNoFeature}};
  for (const auto& [cell, id] : expected) {
    const int32_t c = cell % 32, r = cell / 32;
    EXPECT_EQ(id, f.map->GetCell(48 + c, 48 + r).featureId) << c << ", " << r;
  }
  // A second paste reuses the types it made, and makes the one it meets now.
  ASSERT_TRUE(f.map->PasteSection(parsed, 0, 0, 0));
  ASSERT_EQ(6u, f.map->FeatureTypes().size());
  EXPECT_STREQ("bush", f.map->FeatureTypes()[5].name);
  EXPECT_EQ(3, f.map->GetCell(10, 10).featureId);
  EXPECT_EQ(5, f.map->GetCell(20, 20).featureId);
}

TEST(SectionPaste, TheSectionPictureBecomesATextureOnce) {
  MapFixture f;
  numberTheMap(*f.map);
  Section section(f, 32, 32);
  const TntImage* parsed = section.parsed();
  ASSERT_TRUE(f.map->PasteSection(parsed, 0, 0, 0));
  ASSERT_EQ(1u, f.map->TileTextures().size());
  EXPECT_EQ(parsed->tiles[0].jpegId, f.map->TileTextures()[0].jpegId);
  EXPECT_EQ(32, f.map->TileTextures()[0].widthCells);
  ASSERT_TRUE(f.map->PasteSection(parsed, 32, 32, 0));
  EXPECT_EQ(1u, f.map->TileTextures().size());
}

// What the lasso copy puts on the map, in copy coordinates: the map as it was when
// copied, from cell (left, top) on.
struct CopiedArea {
  const Snapshot& map;
  int32_t mapWidth, left, top, width, height;
  const MapCell* cellAt(int32_t j, int32_t i) const {
    if (j < 0 || i < 0 || j >= width || i >= height) return nullptr;
    return &map.cells[size_t((top + i) * mapWidth + left + j)];
  }
  const MapTile* tileAt(int32_t j, int32_t i) const {
    if (j < 0 || i < 0 || j >= width / 2 || i >= height / 2) return nullptr;
    return &map.tiles[size_t((top / 2 + i) * (mapWidth / 2) + left / 2 + j)];
  }
};

// A map whose cells and tiles differ everywhere: a copy of any area shows where it
// came from.
void patternTheMap(MapData& map) {
  for (int32_t z = 0; z < map.Height(); ++z) {
    for (int32_t x = 0; x < map.Width(); ++x)
      map.SetCell(x, z, MapCell{uint8_t(x + 7 * z), uint16_t(x * 100 + z), 0});
  }
  for (int32_t z = 0; z < map.TilesDown(); ++z) {
    for (int32_t x = 0; x < map.TilesAcross(); ++x)
      map.SetTile(x, z, MapTile{uint32_t(0x5000 + z * 64 + x), uint8_t(x), uint8_t(z), {0, 0}});
  }
}

TEST(LandLasso, CopiesBlocksAndPastesThemClipped) {
  struct Case {
    int32_t left, top, right, bottom;  // blocks as the view passes them
    int32_t width, height;             // cells of the copy
    int32_t pasteX, pasteZ;            // block
    int changedCells;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 32, 16, 3, 3, 16 * 16},  // only the part inside the map lands
      {0, 0, 1, 0, 32, 16, 1, 2, 32 * 16},
      {2, 1, 3, 3, 32, 48, 0, 0, 32 * 48},
      {1, 1, 1, 1, 16, 16, -1, 0, 0},  // left of the map
      {0, 0, 3, 3, 64, 64, -2, -3, 32 * 16},
      {-5, -5, 99, 99, 64, 64, 0, 0, 0},  // corners clamped: the whole map onto itself
      {0, 0, 0, 0, 16, 16, INT_MAX, INT_MIN, 0},
  };
  MapFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + " - " +
                 std::to_string(c.right) + "," + std::to_string(c.bottom) + " to " +
                 std::to_string(c.pasteX) + "," + std::to_string(c.pasteZ));
    numberTheMap(*f.map);
    patternTheMap(*f.map);
    f.map->CopyLasso(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(c.width, f.map->LassoWidth());
    EXPECT_EQ(c.height, f.map->LassoHeight());
    const Snapshot before(*f.map);
    f.map->PasteLasso(c.pasteX, c.pasteZ);
    const CopiedArea copied{before,  kMapCells, std::max(c.left, 0) * 16, std::max(c.top, 0) * 16,
                            c.width, c.height};
    const int32_t dx = int32_t(std::clamp<int64_t>(int64_t(c.pasteX) * 16, -1 << 20, 1 << 20));
    const int32_t dz = int32_t(std::clamp<int64_t>(int64_t(c.pasteZ) * 16, -1 << 20, 1 << 20));
    EXPECT_EQ(c.changedCells, checkMoved(*f.map, before, copied, dx, dz));
  }
}

TEST(LandLasso, ACopyNeverReadsPastTheEdgeOfAMapOfAnyEvenSize) {
  MapFixture f;
  // Terrain files give sizes that are no multiple of a block: 40 x 34 cells.
  f.app.writeBytes("odd.tnt", EncodeTnt(PatternedRecipe(40, 34)));
  ASSERT_TRUE(f.map->ReadTnt("odd.tnt"));
  patternTheMap(*f.map);
  f.map->CopyLasso(1, 1, 5, 5);
  EXPECT_EQ(24, f.map->LassoWidth());
  EXPECT_EQ(18, f.map->LassoHeight());
  const Snapshot before(*f.map);
  f.map->PasteLasso(0, 0);
  const CopiedArea copied{before, 40, 16, 16, 24, 18};
  EXPECT_EQ(24 * 18, checkMoved(*f.map, before, copied, 0, 0));
}

TEST(LandLasso, ACopyLastsUntilReplacedOrTheMapIsCleared) {
  MapFixture f;
  numberTheMap(*f.map);
  patternTheMap(*f.map);
  f.map->CopyLasso(0, 0, 0, 0);
  // A resize keeps the copy, as a clipboard would.
  ASSERT_TRUE(f.map->Resize(3, 3));
  EXPECT_EQ(16, f.map->LassoWidth());
  // Corners the wrong way round leave no copy.
  f.map->CopyLasso(2, 0, 1, 0);
  EXPECT_EQ(0, f.map->LassoWidth());
  f.map->CopyLasso(0, 0, 0, 0);
  f.map->Clear();
  EXPECT_EQ(0, f.map->LassoWidth());
  EXPECT_EQ(0, f.map->LassoHeight());
  f.map->PasteLasso(0, 0);  // on the empty map
  numberTheMap(*f.map);
  const Snapshot before(*f.map);
  f.map->PasteLasso(0, 0);
  EXPECT_TRUE(sameCells(before.cells, f.map->Cells()));
}

}  // namespace
