/*
 * Unit tests of MapData's grids, unit placement, feature types, start positions, use-only list and
 * clearing, each on a fresh MapFixture that supplies the map, a fake device and a catalogue. The
 * fake device counts live textures, so tests can check that removed units and cleared maps give
 * theirs back. ScopedMessageBoxes records message boxes instead of showing them, so the tests can
 * check what was said. Cells are filled with distinct heights and feature ids so a result shows
 * which source cell it came from.
 */
#include "mapmodel/scenarioscript.h"
#include "testsupport/mapfixture.h"
#include "testsupport/messagebox_fake.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

using maptest::MapFixture;

// Compares all three fields, the zero field included.
bool SameCell(const MapCell& a, const MapCell& b) {
  return a.height == b.height && a.featureId == b.featureId && a.zero == b.zero;
}

// Builds the cell form every expected value here takes, with the third field 0.
MapCell Cell(uint8_t height, uint16_t feature) {
  return MapCell{height, feature, 0};
}

// At one tile per 2 x 2 cells, 64 x 64 cells give 4096 cells and 32 x 32 = 1024 tiles.
TEST(MapData, NewMakesEmptyCellsAndZeroedTiles) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  EXPECT_EQ(64, f.map->Width());
  EXPECT_EQ(64, f.map->Height());
  ASSERT_EQ(4096u, f.map->Cells().size());
  for (const MapCell& cell : f.map->Cells()) ASSERT_TRUE(SameCell(Cell(0, kNoFeature), cell));
  ASSERT_EQ(1024u, f.map->Tiles().size());
  for (const MapTile& tile : f.map->Tiles()) {
    ASSERT_EQ(0u, tile.jpegId);
    ASSERT_EQ(0, tile.column | tile.row | tile.zero[0] | tile.zero[1]);
  }
}

TEST(MapData, SizesOutsideTheEditorsRangeChangeNothing) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 32));
  f.map->SetCell(1, 1, Cell(9, kNoFeature));
  // Pairs are width x height. A refused New must leave the existing 64 x 32 map as it was, which
  // cell (1, 1) checks below.
  const int32_t refused[][2] = {{0, 64},  {16, 64},   {64, 30},   {-32, 64},    {33, 64},
                                {64, 63}, {2050, 64}, {64, 4096}, {INT_MAX, 64}};
  for (const auto& size : refused) {
    EXPECT_FALSE(f.map->New(size[0], size[1])) << size[0] << " x " << size[1];
  }
  // Resize counts in units of 32 cells, as Resize(2, 2) giving 64 x 64 shows below. So 65 units
  // would be 2080 cells, past the 2048 of kMaxCells, and zero, negative and INT_MAX counts are
  // refused too.
  const int32_t refusedUnits[][2] = {{0, 1}, {1, 0}, {-1, 2}, {65, 1}, {1, INT_MAX}};
  for (const auto& units : refusedUnits) {
    EXPECT_FALSE(f.map->Resize(units[0], units[1])) << units[0] << " x " << units[1];
  }
  EXPECT_EQ(64, f.map->Width());
  EXPECT_EQ(32, f.map->Height());
  EXPECT_EQ(9, f.map->GetCell(1, 1).height);
  // The largest map is accepted.
  EXPECT_TRUE(f.map->New(MapData::kMaxCells, MapData::kMaxCells));
  EXPECT_EQ(size_t(2048) * 2048, f.map->Cells().size());
}

// Reads clamp a coordinate below zero to 0 but return an empty cell past the far edge. Writes
// clamp on both sides, as the next lines show.
TEST(MapData, CellAccessClampsOrIgnoresCoordinatesOutsideTheMap) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  f.map->SetCell(0, 5, Cell(42, 7));
  EXPECT_TRUE(SameCell(Cell(42, 7), f.map->GetCell(-3, 5)));
  EXPECT_TRUE(SameCell(MapCell{}, f.map->GetCell(64, 0)));
  EXPECT_TRUE(SameCell(MapCell{}, f.map->GetCell(0, 64)));
  // (-1, 100000) clamps to (0, 63), and (INT_MAX, INT_MIN) below clamps to (63, 0).
  f.map->SetCell(-1, 100000, Cell(3, 4));
  EXPECT_TRUE(SameCell(Cell(3, 4), f.map->GetCell(0, 63)));
  f.map->SetCell(INT_MAX, INT_MIN, Cell(5, 6));
  EXPECT_TRUE(SameCell(Cell(5, 6), f.map->GetCell(63, 0)));
  // A 64-cell map has 32 tiles per row, so tile (3, 2) is index 2 * 32 + 3 = 67.
  f.map->SetTile(3, 2, MapTile{0x1234, 5, 6, {}});
  // (INT_MAX, -1) clamps to tile (31, 0), which is index 31.
  f.map->SetTile(INT_MAX, -1, MapTile{7, 1, 2, {}});
  EXPECT_EQ(0x1234u, f.map->Tiles()[2 * 32 + 3].jpegId);
  EXPECT_EQ(6, f.map->Tiles()[2 * 32 + 3].row);
  EXPECT_EQ(7u, f.map->Tiles()[31].jpegId);
}

// No New call, so the map has no cells: each edit returns without effect, and no feature type or
// unit is made.
TEST(MapData, EditsOnAnEmptyMapDoNothing) {
  MapFixture f;
  f.map->SetCell(0, 0, Cell(1, 2));
  f.map->SetCell(-5, 7, Cell(1, 2));
  f.map->SetTile(0, 0, MapTile{1, 2, 3, {}});
  EXPECT_TRUE(SameCell(MapCell{}, f.map->GetCell(0, 0)));
  f.map->PlaceFeature(0, 0, "anims\\trees.gaf", "tree", "tree1", "Greenworld", 1, 1);
  EXPECT_TRUE(f.map->FeatureTypes().empty());
  EXPECT_FALSE(f.map->CanPlaceUnit(0, 0, 1, 1, 1, 255));
  f.map->PlaceUnit("objects3d\\tank.3do", "arm", 0, 0, 1, 1, 0, 1, 255);
  EXPECT_TRUE(f.map->Units().empty());
  EXPECT_TRUE(f.map->Cells().empty());
}

TEST(MapData, ResizeKeepsTheSharedCornerAndDropsWhatFallsOutside) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(128, 128));
  for (int32_t z = 0; z < 128; ++z) {
    // Cell (x, z) gets height x + z and feature x, so each value shows which old cell it was.
    for (int32_t x = 0; x < 128; ++x) f.map->SetCell(x, z, Cell(uint8_t(x + z), uint16_t(x)));
  }
  // At x = 70 this unit's reference cell falls outside the 64-cell map after the shrink, and it
  // carries a texture so its release can be counted.
  f.map->Units().push_back(PlacedUnit{.x = 70, .z = 3, .texture = f.MakeTexture()});
  // Its footprint reaches past the new edge, but its reference cell stays inside.
  f.map->Units().push_back(PlacedUnit{.x = 63, .z = 63, .footprintX = 8, .footprintZ = 8});
  // The first position, at z = 100, falls outside after the shrink; the second stays.
  f.map->SetStartPosition(10, 100, 0);
  f.map->SetStartPosition(5, 5, 1);
  const int before = f.device.live();

  ASSERT_TRUE(f.map->Resize(2, 2));
  EXPECT_EQ(64, f.map->Width());
  EXPECT_EQ(64, f.map->Height());
  // (63, 17) keeps height 80 and feature 63: shrinking keeps the top-left corner where it was.
  EXPECT_TRUE(SameCell(Cell(63 + 17, 63), f.map->GetCell(63, 17)));
  EXPECT_TRUE(SameCell(Cell(126, 63), f.map->GetCell(63, 63)));
  ASSERT_EQ(1u, f.map->Units().size());
  EXPECT_EQ(63, f.map->Units()[0].x);
  EXPECT_EQ(before - 1, f.device.live());  // the removed unit's texture went back
  ASSERT_EQ(1u, f.map->StartPositions().size());
  // SetStartPosition takes a 0-based index and stores player numbers from 1, so index 1 is player
  // 2.
  EXPECT_EQ(2, f.map->StartPositions()[0].player);

  // Growing again fills the new part with empty cells and keeps the old corner.
  ASSERT_TRUE(f.map->Resize(3, 1));
  EXPECT_EQ(96, f.map->Width());
  EXPECT_EQ(32, f.map->Height());
  // Cell (31, 31) kept its old height 62, while (80, 0) lies in the new part and is empty.
  EXPECT_TRUE(SameCell(Cell(31 + 31, 31), f.map->GetCell(31, 31)));
  EXPECT_TRUE(SameCell(Cell(0, kNoFeature), f.map->GetCell(80, 0)));
  EXPECT_EQ(size_t(48 * 16), f.map->Tiles().size());
}

TEST(MapData, BuildingsNeedFlatGroundAndOneCellBetweenFootprints) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  f.map->PlaceUnit("objects3d\\ARMLAB.3do", "arm", 10, 10, 4, 4, 0, 0, 10);
  ASSERT_EQ(1u, f.map->Units().size());
  // Shared edge at column 12: overlapping; at x = 15 one cell lies between them.
  EXPECT_FALSE(f.map->CanPlaceUnit(14, 10, 4, 4, 0, 10));
  f.map->PlaceUnit("objects3d\\ARMLAB.3do", "arm", 14, 10, 4, 4, 0, 0, 10);
  EXPECT_EQ(1u, f.map->Units().size());
  f.map->PlaceUnit("objects3d\\ARMLAB.3do", "arm", 15, 10, 4, 4, 0, 0, 10);
  EXPECT_EQ(2u, f.map->Units().size());

  // Heights 10 and 30 under one footprint: too steep for maxslope 15, not for a
  // mobile unit.
  // The 2 x 2 footprint at (41, 41) covers columns and rows 40 and 41.
  f.map->SetCell(40, 40, Cell(10, kNoFeature));
  f.map->SetCell(41, 40, Cell(10, kNoFeature));
  f.map->SetCell(40, 41, Cell(10, kNoFeature));
  f.map->SetCell(41, 41, Cell(30, kNoFeature));
  // Only (41, 41) is raised, so the spread is 30 - 10 = 20. That is over 15 but not over 20, and
  // skipSlope 1 skips the test.
  EXPECT_FALSE(f.map->CanPlaceUnit(41, 41, 2, 2, 0, 15));
  EXPECT_TRUE(f.map->CanPlaceUnit(41, 41, 2, 2, 0, 20));
  EXPECT_TRUE(f.map->CanPlaceUnit(41, 41, 2, 2, 1, 15));

  // A building's footprint must lie inside the map; a mobile unit's need not.
  EXPECT_FALSE(f.map->CanPlaceUnit(0, 0, 4, 4, 0, 255));
  EXPECT_TRUE(f.map->CanPlaceUnit(0, 0, 4, 4, 1, 255));
  // The reference cell itself must be inside the map, even for a mobile unit.
  EXPECT_FALSE(f.map->CanPlaceUnit(64, 0, 1, 1, 1, 255));
  EXPECT_FALSE(f.map->CanPlaceUnit(-1, 0, 1, 1, 1, 255));
  // Absurd footprints from the catalogue's data are refused without overflow.
  EXPECT_FALSE(f.map->CanPlaceUnit(30, 30, INT_MAX, INT_MIN, 0, 255));
  EXPECT_FALSE(f.map->CanPlaceUnit(30, 30, INT_MAX, INT_MAX, 1, 255));  // covers the others
}

// A refused place says why, for the status bar.
TEST(MapData, ARefusedUnitPlaceSaysWhy) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  f.map->PlaceUnit("objects3d\\armlab.3do", "arm", 10, 10, 4, 4, 0, 0, 10);
  f.map->PlaceUnit("objects3d\\armlab.3do", "arm", 30, 10, 4, 4, 0, 0, 10);
  ASSERT_EQ(2u, f.map->Units().size());
  f.map->SetCell(41, 41, Cell(30, kNoFeature));
  using Refusal = MapData::UnitPlacement::Refusal;
  // overlapped is the index of the unit that is in the way, or -1 when none is.
  struct Case {
    int32_t x, z, skipSlope;
    Refusal refusal;
    int32_t overlapped;
  };
  // The 2 x 2 footprint at (12, 12) covers columns and rows 11 and 12, inside the first lab's
  // columns and rows 8 to 11. The one at (31, 12) meets the lab at 30, whose columns are 28 to 31.
  // At (0, 0) a building's footprint would start at -1.
  const Case cases[] = {
      {50, 50, 0, Refusal::None, -1},     {64, 10, 1, Refusal::OutsideMap, -1},
      {0, 0, 0, Refusal::OutsideMap, -1}, {41, 41, 0, Refusal::TooSteep, -1},
      {41, 41, 1, Refusal::None, -1},     {12, 12, 1, Refusal::Overlaps, 0},
      {31, 12, 0, Refusal::Overlaps, 1},
  };
  for (const Case& c : cases) {
    const MapData::UnitPlacement placement =
        f.map->CheckUnitPlacement(c.x, c.z, 2, 2, c.skipSlope, 15);
    EXPECT_EQ(c.refusal, placement.refusal) << c.x << "," << c.z;
    EXPECT_EQ(c.overlapped, placement.overlappedUnit) << c.x << "," << c.z;
    // CanPlaceUnit must be true exactly when the refusal is None.
    EXPECT_EQ(c.refusal == Refusal::None, f.map->CanPlaceUnit(c.x, c.z, 2, 2, c.skipSlope, 15));
  }
}

TEST(MapData, PlacedUnitsCarryTheirDefaults) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  f.map->SetCell(20, 21, Cell(77, kNoFeature));
  f.map->PlaceUnit("objects3d\\armcom.3do", "arm", 20, 21, 2, 3, 4, 1, 0);
  ASSERT_EQ(1u, f.map->Units().size());
  const PlacedUnit& unit = f.map->Units()[0];
  // The unit name is the model path's file name without folder or extension.
  EXPECT_STREQ("armcom", unit.unitName);
  EXPECT_STREQ("", unit.uniqueName);
  EXPECT_EQ(20, unit.x);
  // y is the height of the cell under the unit, 77.
  EXPECT_EQ(77, unit.y);
  EXPECT_EQ(21, unit.z);
  EXPECT_EQ(4, unit.player);
  EXPECT_EQ(100, unit.health);
  EXPECT_EQ(100, unit.armor);
  EXPECT_EQ(100, unit.weapon);
  EXPECT_EQ(180, unit.angle);
  EXPECT_EQ(0, unit.veteran);
  EXPECT_EQ(2, unit.footprintX);
  EXPECT_EQ(3, unit.footprintZ);

  // Without a model file or a side nothing is placed, and nothing is said.
  testsupport::ScopedMessageBoxes boxes;
  f.map->PlaceUnit(nullptr, "arm", 40, 40, 1, 1, 0, 1, 0);
  f.map->PlaceUnit("objects3d\\armcom.3do", nullptr, 40, 40, 1, 1, 0, 1, 0);
  EXPECT_EQ(1u, f.map->Units().size());
  EXPECT_EQ(0u, boxes.count());
}

// Player index -1 is refused, and each refusal shows its own message box.
TEST(MapData, PlacingWithoutAPlayerAsksForOne) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  testsupport::ScopedMessageBoxes boxes;
  f.map->PlaceUnit("objects3d\\armcom.3do", "arm", 20, 20, 2, 2, -1, 1, 0);
  f.map->SetStartPosition(3, 4, -1);
  EXPECT_TRUE(f.map->Units().empty());
  EXPECT_TRUE(f.map->StartPositions().empty());
  const auto shown = boxes.shown();
  ASSERT_EQ(2u, shown.size());
  EXPECT_EQ("Please select a Player before placing units", shown[0].text);
  EXPECT_EQ("Please select a Player before placing start positions", shown[1].text);
  // Both boxes use the default caption and an OK button; one field of each is checked.
  EXPECT_EQ(std::string(os::kDefaultCaption), shown[0].caption);
  EXPECT_EQ(uint32_t(os::kButtonsOk), shown[1].style);
}

// {0,0,4,4} and {4,2,8,9} meet along x = 4, which gives the zero-width rectangle from (4, 2) to
// (4, 4). A gap of one column or row gives no intersection.
TEST(MapData, IntersectRectCountsTouchingEdgesAsOverlap) {
  const auto touching = MapData::IntersectRect({0, 0, 4, 4}, {4, 2, 8, 9});
  ASSERT_TRUE(touching.has_value());
  EXPECT_EQ(4, touching->left);
  EXPECT_EQ(2, touching->top);
  EXPECT_EQ(4, touching->right);
  EXPECT_EQ(4, touching->bottom);
  EXPECT_FALSE(MapData::IntersectRect({0, 0, 4, 4}, {5, 0, 8, 4}).has_value());
  EXPECT_FALSE(MapData::IntersectRect({0, 0, 4, 4}, {0, 5, 4, 8}).has_value());
}

TEST(MapData, StartPositionsOnePerPlayer) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  f.map->SetStartPosition(1, 2, 3);
  f.map->SetStartPosition(5, 6, 0);
  // Setting index 3 again moves the existing entry rather than adding one, so it stays first.
  f.map->SetStartPosition(7, 8, 3);
  f.map->SetStartPosition(9, 9, 8);  // no ninth player
  ASSERT_EQ(2u, f.map->StartPositions().size());
  const StartPosition& moved = f.map->StartPositions()[0];
  EXPECT_EQ(4, moved.player);
  EXPECT_EQ(7, moved.x);
  EXPECT_EQ(8, moved.z);
  EXPECT_EQ(maptest::FakeMarker(3), moved.marker);
  // Index 7 adds player 8. RemoveStartPosition takes the player number, so 4 removes the entry set
  // with index 3, leaving players 1 and 8.
  f.map->SetStartPosition(1, 1, 7);
  f.map->RemoveStartPosition(4);
  f.map->RemoveStartPosition(2);  // none for player 2
  ASSERT_EQ(2u, f.map->StartPositions().size());
  EXPECT_EQ(1, f.map->StartPositions()[0].player);
  EXPECT_EQ(8, f.map->StartPositions()[1].player);
}

TEST(MapData, FeatureTypesGetIdsInOrderAndAreFoundByNameWithoutCase) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  // Ids are handed out in creation order. "TREE" below returns the existing id 0, because names
  // match ignoring case.
  EXPECT_EQ(0, f.map->AddFeatureType("anims\\trees.gaf", "Tree", "tree1", "Greenworld", 1, 1));
  EXPECT_EQ(1, f.map->AddFeatureType("objects3d\\rock.3do", "Rock", nullptr, nullptr, 2, 3));
  // A name the map and the catalogue do not know still gets a type, here id 2.
  EXPECT_EQ(2, f.map->FindOrLoadFeatureType("wreck"));
  EXPECT_EQ(0, f.map->AddFeatureType("anims\\other.gaf", "TREE", "x", "Greenworld", 9, 9));
  EXPECT_EQ(1, f.map->FindOrLoadFeatureType("rOCK"));
  ASSERT_EQ(3u, f.map->FeatureTypes().size());

  const FeatureType* rock = f.map->FindFeatureType(1);
  ASSERT_NE(nullptr, rock);
  EXPECT_STREQ("Rock", rock->name);
  EXPECT_EQ(2, rock->footprintX);
  EXPECT_EQ(3, rock->footprintZ);
  // A model's sprite stands centred over its footprint (no model here: size 0).
  EXPECT_EQ((rock->width + 2 * 16) / 2, rock->anchorX);
  EXPECT_EQ((rock->height + 3 * 16) / 2, rock->anchorY);
  EXPECT_EQ(nullptr, f.map->FindFeatureType(3));
  EXPECT_EQ(nullptr, f.map->FindFeatureType(-1));
  EXPECT_EQ(nullptr, f.map->FindFeatureType(kNoFeature));
}

TEST(MapData, CatalogueFeaturesGiveTheirFootprintAndUnknownNamesAnEmptyType) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  CatalogFeatureSource first;
  first.modelPath = "objects3d\\b1.3do";
  first.footprintX = 1;
  CatalogFeatureSource last = first;
  last.footprintX = 4;
  f.gameData.features.push_back({"Boulder", first});
  f.gameData.features.push_back({"boulder", last});
  const uint16_t boulder = f.map->FindOrLoadFeatureType("BOULDER");
  const FeatureType* type = f.map->FindFeatureType(boulder);
  ASSERT_NE(nullptr, type);
  // Both catalogue entries match "BOULDER" ignoring case, and the later one's footprint is used.
  // The type keeps the name as asked.
  EXPECT_EQ(4, type->footprintX);  // the last catalogue entry of that name
  EXPECT_STREQ("BOULDER", type->name);
  const FeatureType* unknown = f.map->FindFeatureType(f.map->FindOrLoadFeatureType("nothing"));
  ASSERT_NE(nullptr, unknown);
  EXPECT_EQ(0, unknown->width | unknown->height | unknown->anchorX | unknown->anchorY |
                   unknown->footprintX | unknown->footprintZ);
  EXPECT_EQ(nullptr, unknown->texture);
  // A name longer than the type's field is refused rather than cut.
  EXPECT_EQ(kNoFeature, f.map->FindOrLoadFeatureType(std::string(256, 'n')));
  EXPECT_EQ(2u, f.map->FeatureTypes().size());
}

TEST(MapData, PlaceFeatureReplacesTheCellsFeatureAndKeepsItsHeight) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  f.map->SetCell(5, 6, Cell(33, kNoFeature));
  f.map->PlaceFeature(5, 6, "objects3d\\rock.3do", "rock", nullptr, nullptr, 1, 1);
  f.map->PlaceFeature(5, 6, "objects3d\\tree.3do", "tree", nullptr, nullptr, 1, 1);
  // The second placement makes a second type, id 1, and replaces the cell's feature while its
  // height of 33 stays.
  EXPECT_TRUE(SameCell(Cell(33, 1), f.map->GetCell(5, 6)));

  f.map->SetCell(7, 7, Cell(12, kNoPlacementFeatureId));
  f.map->PlaceFeature(7, 7, "objects3d\\rock.3do", "rock", nullptr, nullptr, 1, 1);
  // A cell holding kNoPlacementFeatureId is left as it was.
  EXPECT_TRUE(SameCell(Cell(12, kNoPlacementFeatureId), f.map->GetCell(7, 7)));
  // Outside the map or without a sprite source: nothing, and no type is made.
  f.map->PlaceFeature(64, 0, "objects3d\\bush.3do", "bush", nullptr, nullptr, 1, 1);
  f.map->PlaceFeature(-1, 0, "objects3d\\bush.3do", "bush", nullptr, nullptr, 1, 1);
  f.map->PlaceFeature(1, 1, nullptr, "bush", nullptr, nullptr, 1, 1);
  EXPECT_EQ(2u, f.map->FeatureTypes().size());
}

TEST(MapData, RemovedFeatureTypesFreeTheirIdsWithoutReusingThemFirst) {
  MapFixture f;
  for (const char* name : {"a", "b", "c"}) f.map->FindOrLoadFeatureType(name);
  // Types a, b and c have ids 0, 1 and 2; removing 1 leaves two types.
  f.map->RemoveFeatureType(1);
  EXPECT_EQ(nullptr, f.map->FindFeatureType(1));
  ASSERT_NE(nullptr, f.map->FindFeatureType(2));
  EXPECT_STREQ("c", f.map->FindFeatureType(2)->name);
  // The smallest free id from the number of types up: 2 is taken, so 3.
  EXPECT_EQ(3, f.map->FindOrLoadFeatureType("d"));
  // After d the ids are {0, 2, 3}, so with three types the search starts at 3, which is taken, and
  // gives 4. Id 1 stays unused.
  EXPECT_EQ(4, f.map->FindOrLoadFeatureType("e"));
  // The removed name can be made again, under a new id.
  EXPECT_EQ(5, f.map->FindOrLoadFeatureType("B"));
}

TEST(MapData, FeatureIdsNeverReachTheReservedRange) {
  MapFixture f;
  // Every id below the reserved range is used, ids 0 upward in order.
  for (int32_t i = 0; i < kFirstReservedFeatureId; ++i) {
    ASSERT_EQ(i, f.map->FindOrLoadFeatureType("f" + std::to_string(i)));
  }
  EXPECT_EQ(kNoFeature, f.map->FindOrLoadFeatureType("one more"));
  EXPECT_EQ(kNoFeature, f.map->AddFeatureType("x.3do", "and another", nullptr, nullptr, 1, 1));
  // Once a type is gone its id is the only one left, below the number of types.
  f.map->RemoveFeatureType(10);
  EXPECT_EQ(10, f.map->FindOrLoadFeatureType("one more"));
  // Id 10 is filled again, so the type count is back at kFirstReservedFeatureId.
  EXPECT_EQ(size_t(kFirstReservedFeatureId), f.map->FeatureTypes().size());
}

TEST(MapData, ClearKeepsTheUseOnlyListAllowedAndEmptiesTheRest) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  UseOnlyEntry entries[2];
  std::strcpy(entries[0].unitName, "armcom");
  std::strcpy(entries[1].unitName, "corlab");
  f.map->AddUseOnlyEntries(entries);
  f.map->SetUseAllUnits(false);
  // "CORLAB" finds "corlab" ignoring case.
  f.map->SetUseOnlyAllowed("CORLAB", false);
  ASSERT_EQ(0, f.map->UseOnly()[1].allowed);
  f.map->FindOrLoadFeatureType("rock");
  f.map->Units().push_back(PlacedUnit{.texture = f.MakeTexture()});
  f.map->SetStartPosition(1, 1, 0);
  std::strcpy(f.map->Mission().briefing, "Hold the ridge.");
  f.map->SetZoom(0.5f);
  theScenarioScript.AddRule(2);
  theScenarioScript.AddTrigger("gate", 1, 2, 3, 4);
  EXPECT_TRUE(f.map->HasScenario());

  // Clear keeps the use-only entries but sets each back to allowed and UseAllUnits back to true.
  // It also empties theScenarioScript and resets the zoom to 1.
  f.map->Clear();
  EXPECT_EQ(0, f.map->Width());
  EXPECT_TRUE(f.map->Cells().empty());
  EXPECT_TRUE(f.map->Tiles().empty());
  EXPECT_TRUE(f.map->FeatureTypes().empty());
  EXPECT_TRUE(f.map->Units().empty());
  EXPECT_TRUE(f.map->StartPositions().empty());
  EXPECT_STREQ("", f.map->Mission().briefing);
  EXPECT_EQ(1.0f, f.map->Zoom());
  EXPECT_TRUE(f.map->UseAllUnits());
  ASSERT_EQ(2u, f.map->UseOnly().size());
  EXPECT_EQ(1, f.map->UseOnly()[1].allowed);
  EXPECT_TRUE(theScenarioScript.triggers.empty());
  EXPECT_TRUE(theScenarioScript.rules[2].empty());
  EXPECT_FALSE(f.map->HasScenario());
  EXPECT_EQ(1, f.device.live());  // only the seam texture is left
  f.map.reset();
  EXPECT_EQ(0, f.device.live());
}

TEST(MapData, UseOnlyFlagsChangeOnlyWhileTheListApplies) {
  MapFixture f;
  UseOnlyEntry entry;
  std::strcpy(entry.unitName, "ArmCom");
  f.map->AddUseOnlyEntries({&entry, 1});
  // While UseAllUnits is true, which is the start state, the flag does not change.
  f.map->SetUseOnlyAllowed("armcom", false);
  EXPECT_EQ(1, f.map->UseOnly()[0].allowed);
  f.map->SetUseAllUnits(false);
  f.map->SetUseOnlyAllowed("armcom", false);
  EXPECT_EQ(0, f.map->UseOnly()[0].allowed);
  // The name must match whole, ignoring case, so "armco" does not find "ArmCom".
  f.map->SetUseOnlyAllowed("armco", true);
  EXPECT_EQ(0, f.map->UseOnly()[0].allowed);
}

TEST(MapData, RemovingAUnitReleasesItsTexture) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(32, 32));
  f.map->Units().push_back(PlacedUnit{.x = 1, .texture = f.MakeTexture()});
  f.map->Units().push_back(PlacedUnit{.x = 2});
  const int before = f.device.live();
  f.map->RemoveUnit(0);
  // Index 5 is out of range and changes nothing. Only unit 0 had a texture, so the live count
  // drops by one.
  f.map->RemoveUnit(5);
  EXPECT_EQ(before - 1, f.device.live());
  ASSERT_EQ(1u, f.map->Units().size());
  EXPECT_EQ(2, f.map->Units()[0].x);
}

TEST(MapData, DumpHeightsWritesRowsOfDecimalHeights) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(32, 32));
  f.map->SetCell(1, 0, Cell(7, kNoFeature));
  f.map->SetCell(0, 1, Cell(255, kNoFeature));
  ASSERT_TRUE(f.map->DumpHeights("heights.txt"));
  const std::vector<uint8_t> bytes = f.app.readBytes("heights.txt");
  const std::string text(bytes.begin(), bytes.end());
  // Heights are written in decimal with no separator and a newline after each row. Row 0 is "0",
  // "7" and thirty "0"s, 33 characters; row 1 starts with "255", 35 characters.
  EXPECT_EQ("0" + std::string("7") + std::string(30, '0') + "\n", text.substr(0, 33));
  EXPECT_EQ("255" + std::string(31, '0') + "\n", text.substr(33, 35));
  EXPECT_EQ(size_t(33 + 35 + 30 * 33), text.size());
}

}  // namespace
