#include "engine/jpegimage.h"
#include "testsupport/command.h"
#include "testsupport/files.h"
#include "testsupport/mapfixture.h"
#include "testsupport/tntfiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

using namespace maptest;

constexpr uint32_t kRedJpeg = 0x100;

// A 64 x 32 solid red terrain picture: 4 x 2 cells, 2 x 1 tiles.
void WriteRedTerrain(const MapFixture& f) {
  std::filesystem::create_directories(f.app.folder / "terrain");
  std::vector<uint8_t> rgb(64 * 32 * 3, 0);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 255;
  ASSERT_EQ(1, JpegImage::WriteFile("terrain\\00000100.jpg", rgb.data(), 64, 32, 95, nullptr));
  // Listed, but not a picture: gives no texture.
  f.app.writeBytes("terrain/00000101.jpg", testsupport::bytesOf("not a JPEG"));
}

void WriteSides(const MapFixture& f) {
  std::filesystem::create_directories(f.app.folder / "gamedata");
  f.app.writeBytes("gamedata/sidedata.tdf",
                   testsupport::bytesOf("[SIDE0]\n{\nname=Arm;\nwaterheight=3;\n}\n"
                                        "[SIDE1]\n{\nname=GREENWORLD;\nwaterheight=17;\n}\n"));
}

void AddCatalogueFeature(MapFixture& f, const std::string& name, bool model) {
  CatalogFeatureSource source;
  if (model) {
    source.modelPath = "objects3d\\" + name + ".3do";
  } else {
    source.gafPath = "anims\\" + name + ".gaf";
    source.sequence = name;
    source.world = "Greenworld";
  }
  source.footprintX = 2;
  source.footprintZ = 2;
  f.gameData.features.push_back({name, source});
}

// A 128 x 96 cell file whose cells use every kind of feature value: three named
// types (one known to no catalogue), a second record for index 0, an index no record
// names, "no feature" and reserved ids. Of its pictures only 0x100 can be decoded.
TntRecipe RoundTripRecipe() {
  TntRecipe recipe = PatternedRecipe(128, 96);
  recipe.names = {{0, "Tree"}, {1, "Rock"}, {2, "Mystery"}, {0, "Shadow"}};
  const uint16_t kinds[] = {0, 1, 2, 0xFFFF, 0xFFFC, 65500, 7, 0xFFFE, 0xFFFF};
  for (size_t i = 0; i < recipe.features.size(); ++i)
    recipe.features[i] = kinds[(i * 5 + i / 128) % 9];
  return recipe;
}

// The feature of a cell as a name, or the value itself when it names no type.
std::string FeatureOf(const MapData& map, const MapCell& cell) {
  if (const FeatureType* type = map.FindFeatureType(cell.featureId)) return type->name;
  return std::to_string(cell.featureId);
}

template <typename Range>
std::string Numbers(const Range& values) {
  std::ostringstream text;
  bool first = true;
  for (const auto& v : values) {
    text << (first ? "" : " ") << uint64_t(v);
    first = false;
  }
  return text.str();
}

// What the independent reader must print for a file the map wrote: the name table in
// list order, and every cell's feature as the position of its type in that table.
std::string ExpectedLayout(const MapData& map) {
  std::ostringstream text;
  text << "size " << map.Width() << " " << map.Height() << "\n";
  text << "water " << map.WaterHeight() << "\n";
  std::vector<uint8_t> heights;
  std::vector<uint32_t> features;
  for (const MapCell& cell : map.Cells()) {
    heights.push_back(cell.height);
    uint32_t value = cell.featureId;
    if (cell.featureId < kFirstReservedFeatureId) {
      const FeatureType* type = map.FindFeatureType(cell.featureId);
      value = type ? uint32_t(type - map.FeatureTypes().data()) : kNoFeature;
    }
    features.push_back(value);
  }
  for (size_t i = 0; i < map.FeatureTypes().size(); ++i)
    text << "name " << i << " " << map.FeatureTypes()[i].name << "\n";
  std::vector<uint32_t> ids;
  std::vector<uint8_t> columns, rows;
  for (const MapTile& tile : map.Tiles()) {
    ids.push_back(tile.jpegId);
    columns.push_back(tile.column);
    rows.push_back(tile.row);
  }
  text << "heights " << Numbers(heights) << "\n";
  text << "features " << Numbers(features) << "\n";
  text << "tileids " << Numbers(ids) << "\n";
  text << "tilecolumns " << Numbers(columns) << "\n";
  text << "tilerows " << Numbers(rows) << "\n";
  text << "minimap " << Numbers(map.Minimap()) << "\n";
  std::vector<uint8_t> radar;
  for (int32_t row = 0; row < map.RadarHeight(); ++row) {
    const auto line =
        map.Radar().subspan(size_t(row) * MapData::kRadarWidth, size_t(map.RadarWidth()));
    radar.insert(radar.end(), line.begin(), line.end());
  }
  text << "radar " << map.RadarWidth() << " " << map.RadarHeight() << " " << Numbers(radar) << "\n";
  return text.str();
}

void ExpectLayout(const MapFixture& f, const std::string& file) {
  std::string printed;
  ASSERT_EQ(0, testsupport::runPython(
                   {std::string(VENDRAK_SOURCE_DIR) + "/mapmodel/tests/peers/tnt_layout.py",
                    (f.app.folder / file).string()},
                   &printed))
      << printed;
  // Line by line, so a difference names its field rather than printing the map.
  std::istringstream expected(ExpectedLayout(*f.map)), actual(printed);
  std::string want, got;
  while (std::getline(expected, want)) {
    ASSERT_TRUE(std::getline(actual, got)) << "missing: " << want.substr(0, 40);
    if (want == got) continue;
    const size_t at = size_t(std::mismatch(want.begin(), want.end(), got.begin(), got.end()).first -
                             want.begin());
    ADD_FAILURE() << want.substr(0, want.find(' ')) << " differs at character " << at << ": "
                  << want.substr(at, 40) << " / " << got.substr(at, 40);
  }
  EXPECT_FALSE(std::getline(actual, got)) << "extra: " << got.substr(0, 40);
}

TEST(TerrainFile, WholeMapRoundTrip) {
  MapFixture source;
  WriteRedTerrain(source);
  WriteSides(source);
  AddCatalogueFeature(source, "Tree", true);
  AddCatalogueFeature(source, "Rock", false);
  // Red, black and white at 1, 2 and 3 for the minimap and radar; green elsewhere.
  source.gameData.worldPalettes.push_back(PaletteRGBA(
      "Greenworld", {0, 0, 255, 0}, {{1, 248, 0, 0}, {2, 0, 0, 0}, {3, 255, 255, 255}}));
  const TntRecipe recipe = RoundTripRecipe();
  source.app.writeBytes("in.tnt", EncodeTnt(recipe));
  // The map information file comes first when a package loads: its start positions
  // must survive the terrain.
  source.map->SetStartPosition(10, 20, 1);
  source.map->SetStartPosition(30, 40, 6);
  ASSERT_TRUE(source.map->ReadTnt("in.tnt"));

  const MapData& map = *source.map;
  EXPECT_EQ(128, map.Width());
  EXPECT_EQ(96, map.Height());
  EXPECT_EQ(9, map.WaterHeight());
  ASSERT_EQ(4u, map.FeatureTypes().size());
  const char* names[] = {"Tree", "Rock", "Mystery", "Shadow"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(names[i], map.FeatureTypes()[size_t(i)].name);
    EXPECT_EQ(i, map.FeatureTypes()[size_t(i)].id);
  }
  EXPECT_EQ(2, map.FeatureTypes()[0].footprintX);  // from the catalogue
  EXPECT_EQ(0, map.FeatureTypes()[2].footprintX);  // known to no catalogue
  for (size_t i = 0; i < recipe.features.size(); ++i) {
    const MapCell cell = map.Cells()[i];
    ASSERT_EQ(recipe.heights[i], cell.height) << i;
    const uint16_t file = recipe.features[i];
    // Index 0 names Tree (the first record wins), 7 names nothing: no feature.
    const uint16_t expected = file < 3 ? file : file == 7 ? kNoFeature : file;
    ASSERT_EQ(expected, cell.featureId) << i;
  }
  ASSERT_EQ(recipe.tileIds.size(), map.Tiles().size());
  for (size_t i = 0; i < recipe.tileIds.size(); ++i) {
    ASSERT_EQ(recipe.tileIds[i], map.Tiles()[i].jpegId);
    ASSERT_EQ(recipe.tileColumns[i], map.Tiles()[i].column);
    ASSERT_EQ(recipe.tileRows[i], map.Tiles()[i].row);
  }
  ASSERT_EQ(2u, map.StartPositions().size());
  EXPECT_EQ(7, map.StartPositions()[1].player);

  ASSERT_EQ(1u, map.TileTextures().size());  // the other pictures are missing or broken
  const TileTexture& red = map.TileTextures()[0];
  EXPECT_EQ(kRedJpeg, red.jpegId);
  EXPECT_EQ(64, red.width);
  EXPECT_EQ(32, red.height);
  EXPECT_EQ(4, red.widthCells);
  EXPECT_EQ(2, red.heightCells);
  ASSERT_NE(nullptr, red.texture);
  ASSERT_EQ(size_t(64 * 32), red.image.pixels.size());
  const auto* device = static_cast<const ZephSoftwareTexture*>(red.texture);
  EXPECT_EQ(64, device->width);
  for (size_t i = 0; i < red.image.pixels.size(); ++i) {
    const uint16_t p = red.image.pixels[i];
    ASSERT_EQ(0x8000, p & 0x8000) << i;
    ASSERT_GE((p >> 10) & 31, 30) << i;
    ASSERT_LE(p & 0x3FF, 0x21) << i;
    ASSERT_EQ(p, device->pixels[i]) << i;
  }

  ASSERT_TRUE(source.map->WriteTnt("out.tnt"));
  EXPECT_EQ(17, map.WaterHeight());  // from the side named like the world
  // The file carries the images built from the terrain: red where a tile shows the
  // red picture (tile 0 does), black on the minimap and white on the radar where a
  // tile has no texture. 64 x 48 tiles give the radar scale 63 x 32 / 512.
  EXPECT_EQ(1, map.Minimap()[0]);
  EXPECT_EQ(1, map.Radar()[0]);
  EXPECT_EQ(511, map.RadarWidth());
  EXPECT_EQ(357, map.RadarHeight());
  EXPECT_GT(std::count(map.Minimap().begin(), map.Minimap().end(), 2), 4000);
  EXPECT_GT(std::count(map.Radar().begin(), map.Radar().end(), 3), 100000);
  ExpectLayout(source, "out.tnt");

  // A second map of the same editor run reads it back.
  MapData back(&source.device, "", "Greenworld", source.markers, &source.gameData);
  ASSERT_TRUE(back.ReadTnt("out.tnt"));
  EXPECT_EQ(map.Width(), back.Width());
  EXPECT_EQ(map.Height(), back.Height());
  EXPECT_EQ(17, back.WaterHeight());
  ASSERT_EQ(map.Cells().size(), back.Cells().size());
  for (size_t i = 0; i < map.Cells().size(); ++i) {
    ASSERT_EQ(map.Cells()[i].height, back.Cells()[i].height) << i;
    ASSERT_EQ(FeatureOf(map, map.Cells()[i]), FeatureOf(back, back.Cells()[i])) << i;
  }
  for (size_t i = 0; i < map.Tiles().size(); ++i) {
    ASSERT_EQ(map.Tiles()[i].jpegId, back.Tiles()[i].jpegId);
    ASSERT_EQ(map.Tiles()[i].column, back.Tiles()[i].column);
    ASSERT_EQ(map.Tiles()[i].row, back.Tiles()[i].row);
  }
}

// A map read again after it was cleared fills the grids of the map before where they
// fit: whatever they held, every byte comes from the new file, for a map of the same
// size and of others; a new map after a read starts empty.
TEST(TerrainFile, ReadingAgainFillsEveryByteOfTheGrids) {
  MapFixture f;
  const TntRecipe small = PatternedRecipe(64, 64);
  TntRecipe large = PatternedRecipe(128, 96);
  for (uint8_t& height : large.heights) height = uint8_t(height ^ 0x5A);
  for (uint8_t& column : large.tileColumns) column = uint8_t(column + 3);
  f.app.writeBytes("small.tnt", EncodeTnt(small));
  f.app.writeBytes("large.tnt", EncodeTnt(large));
  const auto expectGrids = [&](const TntRecipe& recipe) {
    ASSERT_EQ(recipe.width, f.map->Width());
    ASSERT_EQ(recipe.heights.size(), f.map->Cells().size());
    for (size_t i = 0; i < recipe.heights.size(); ++i) {
      const MapCell expected{recipe.heights[i], kNoFeature, 0};
      ASSERT_EQ(0, std::memcmp(&expected, &f.map->Cells()[i], sizeof expected)) << i;
    }
    ASSERT_EQ(recipe.tileIds.size(), f.map->Tiles().size());
    for (size_t i = 0; i < recipe.tileIds.size(); ++i) {
      const MapTile expected{recipe.tileIds[i], recipe.tileColumns[i], recipe.tileRows[i], {}};
      ASSERT_EQ(0, std::memcmp(&expected, &f.map->Tiles()[i], sizeof expected)) << i;
    }
  };
  for (const char* file : {"small.tnt", "small.tnt", "large.tnt", "small.tnt", "large.tnt"}) {
    SCOPED_TRACE(file);
    // Leave marks in every byte the grids have, the records' padding included.
    for (int32_t z = 0; z < f.map->Height(); ++z)
      for (int32_t x = 0; x < f.map->Width(); ++x) f.map->SetCell(x, z, MapCell{1, 2, 3});
    for (int32_t z = 0; z < f.map->TilesDown(); ++z)
      for (int32_t x = 0; x < f.map->TilesAcross(); ++x)
        f.map->SetTile(x, z, MapTile{9, 9, 9, {9, 9}});
    f.map->Clear();
    ASSERT_TRUE(f.map->ReadTnt(file));
    expectGrids(std::string(file) == "small.tnt" ? small : large);
  }
  f.map->Clear();
  ASSERT_TRUE(f.map->New(64, 32));
  for (const MapCell& cell : f.map->Cells()) ASSERT_EQ(kNoFeature, cell.featureId);
  for (const MapTile& tile : f.map->Tiles()) ASSERT_EQ(0u, tile.jpegId);
}

TEST(TerrainFile, AMapWithoutFeatureTypesWritesNoNameTable) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  f.map->SetCell(3, 0, MapCell{1, 5, 0});       // an id without a type
  f.map->SetCell(4, 0, MapCell{2, 0xFFFC, 0});  // reserved: kept
  ASSERT_TRUE(f.map->WriteTnt("plain.tnt"));
  const std::vector<uint8_t> file = f.app.readBytes("plain.tnt");
  EXPECT_EQ(0, Field(file, kNamesField));
  EXPECT_EQ(0, Field(file, kNameCountField));
  EXPECT_EQ(0, Field(file, kWaterField));  // no side data: the water height stays
  const size_t features = size_t(Field(file, kFeaturesField));
  EXPECT_EQ(0xFF, file[features + 6]);
  EXPECT_EQ(0xFF, file[features + 7]);
  EXPECT_EQ(0xFC, file[features + 8]);
  EXPECT_EQ(Field(file, kTileIdsField), Field(file, kFeaturesField) + 64 * 64 * 2);
  ExpectLayout(f, "plain.tnt");  // 1024 tile ids, columns and rows
}

TEST(TerrainFile, FeatureIndicesArePositionsInTheNameTable) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(32, 32));
  for (const char* name : {"a", "b", "c"}) f.map->FindOrLoadFeatureType(name);
  f.map->RemoveFeatureType(1);
  f.map->SetCell(0, 0, MapCell{0, 0, 0});
  f.map->SetCell(1, 0, MapCell{0, 2, 0});  // c: second in the list
  f.map->SetCell(2, 0, MapCell{0, 1, 0});  // b is gone
  ASSERT_TRUE(f.map->WriteTnt("ids.tnt"));
  const std::vector<uint8_t> file = f.app.readBytes("ids.tnt");
  const size_t features = size_t(Field(file, kFeaturesField));
  EXPECT_EQ(0, file[features]);
  EXPECT_EQ(1, file[features + 2]);
  EXPECT_EQ(0xFF, file[features + 4]);
  ExpectLayout(f, "ids.tnt");
}

TEST(TerrainFile, NamesMapToTheIdsTheyHaveInTheCurrentMap) {
  MapFixture f;
  for (const char* name : {"rock", "tree"}) f.map->FindOrLoadFeatureType(name);
  TntRecipe recipe = PatternedRecipe(32, 32);
  recipe.names = {{0, "TREE"}};
  recipe.features[0] = 0;
  recipe.features[1] = 0xFFFF;
  recipe.features[2] = 1;
  f.app.writeBytes("named.tnt", EncodeTnt(recipe));
  ASSERT_TRUE(f.map->ReadTnt("named.tnt"));
  EXPECT_EQ(1, f.map->GetCell(0, 0).featureId);
  EXPECT_EQ(kNoFeature, f.map->GetCell(1, 0).featureId);
  EXPECT_EQ(kNoFeature, f.map->GetCell(2, 0).featureId);  // index 1 is named by no record
  EXPECT_EQ(2u, f.map->FeatureTypes().size());
}

TEST(TerrainFile, FilesThatCannotBeUsedLeaveTheMapAsItWas) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 32));
  f.map->SetCell(1, 1, MapCell{50, kNoFeature, 0});
  std::vector<uint8_t> damaged = EncodeTnt(PatternedRecipe(32, 32));
  damaged.pop_back();
  f.app.writeBytes("damaged.tnt", damaged);
  f.app.writeBytes("older.tnt",
                   testsupport::readBytes(std::string(VENDRAK_SOURCE_DIR) +
                                          "/mapmodel/fuzz/corpus/tnt_parse/v2010.tnt"));
  for (const char* path : {"damaged.tnt", "older.tnt", "missing.tnt"}) {
    EXPECT_FALSE(f.map->ReadTnt(path)) << path;
    EXPECT_EQ(64, f.map->Width()) << path;
    EXPECT_EQ(50, f.map->GetCell(1, 1).height) << path;
    EXPECT_TRUE(f.map->FeatureTypes().empty()) << path;
  }
  EXPECT_FALSE(f.map->WriteTnt("no such folder\\out.tnt"));
  f.map->Clear();
  EXPECT_FALSE(f.map->WriteTnt("empty.tnt"));
  EXPECT_FALSE(std::filesystem::exists(f.app.folder / "empty.tnt"));
}

TEST(TerrainFile, AWriteTheDiskRefusesKeepsThePreviousFile) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(512, 512));  // a file of over a megabyte: several buffers
  f.app.writeBytes("kept.tnt", testsupport::bytesOf("previous"));
  signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  limited.rlim_cur = 300000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
  const bool written = f.map->WriteTnt("kept.tnt");
  setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(testsupport::bytesOf("previous"), f.app.readBytes("kept.tnt"));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(f.app.folder),
                             std::filesystem::directory_iterator()));
}

// A terrain file comes from another user's package: a version the editor does not
// know is refused like a damaged file, and the program goes on.
TEST(TerrainFile, AnUnknownVersionIsRefusedAndTheMapStays) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 32));
  std::vector<uint8_t> file = EncodeTnt(PatternedRecipe(32, 32));
  SetField(file, kVersionField, 0x3000);
  f.app.writeBytes("future.tnt", file);
  EXPECT_FALSE(f.map->ReadTnt("future.tnt"));
  EXPECT_EQ(64, f.map->Width());
  const LoadedTnt loaded = LoadTnt("future.tnt");
  EXPECT_EQ(TntStatus::UnknownVersion, loaded.status);
  EXPECT_EQ(0x3000, loaded.image.version);
  EXPECT_EQ(TntStatus::Missing, LoadTnt("absent.tnt").status);
}

TEST(TerrainFile, ResizeKeepsTheTilesInsideBothGrids) {
  MapFixture f;
  f.app.writeBytes("big.tnt", EncodeTnt(PatternedRecipe(128, 64)));
  ASSERT_TRUE(f.map->ReadTnt("big.tnt"));
  const std::vector<MapTile> before(f.map->Tiles().begin(), f.map->Tiles().end());
  ASSERT_TRUE(f.map->Resize(1, 3));
  ASSERT_EQ(size_t(16 * 48), f.map->Tiles().size());
  for (size_t z = 0; z < 48; ++z) {
    for (size_t x = 0; x < 16; ++x) {
      const MapTile& tile = f.map->Tiles()[z * 16 + x];
      const uint32_t expected = z < 32 ? before[z * 64 + x].jpegId : 0;
      ASSERT_EQ(expected, tile.jpegId) << x << "," << z;
    }
  }
}

}  // namespace
