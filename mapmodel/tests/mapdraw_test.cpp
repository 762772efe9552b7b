// Drawing the map: through the real software device with its pixels read back, and
// through the device's recorded calls for order and coordinates.
#include "testsupport/gafbytes.h"
#include "testsupport/mapfixture.h"
#include "testsupport/tntfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

using namespace maptest;

constexpr uint32_t kPicture = 0x300;
constexpr uint8_t kBushColour = 9;

uint16_t Grey555(int level) {
  return TerrainPixel(uint8_t(level), uint8_t(level), uint8_t(level)) & 0x7FFF;
}

// A map of 2 x 2 units whose tiles all show the picture's plain grey-64 tile, except
// tile (3, 2), which shows its patterned tile.
struct DrawFixture : MapFixture {
  DrawFixture() {
    WriteTwoTilePicture(app, kPicture);
    TntRecipe recipe = PatternedRecipe(64, 64);
    recipe.features.assign(recipe.features.size(), kNoFeature);
    std::fill(recipe.heights.begin(), recipe.heights.end(), 0);
    for (size_t i = 0; i < recipe.tileIds.size(); ++i) {
      recipe.tileIds[i] = kPicture;
      recipe.tileColumns[i] = i == 2 * 32 + 3 ? 0 : 1;
      recipe.tileRows[i] = 0;
    }
    app.writeBytes("draw.tnt", EncodeTnt(recipe));
    EXPECT_TRUE(map->ReadTnt("draw.tnt"));
    gameData.featurePalettes.push_back(Palette16("Greenworld"));
  }

  // A 4 x 3 sprite, anchor (1, 1), transparent where it holds 0.
  void WriteBush() {
    enginetest::TestFrame frame;
    frame.width = 4;
    frame.height = 3;
    frame.originX = 1;
    frame.originY = 1;
    frame.data = {0, 9, 9, 0, 9, 9, 9, 9, 0, 9, 0, 0};
    std::filesystem::create_directories(app.folder / "anims");
    app.writeBytes("anims/bush.gaf", enginetest::buildGaf({{"bush", 0, {frame}}}));
  }

  // One frame as the map view paints it, read back from the draw buffer.
  std::vector<uint16_t> Frame(int32_t width, int32_t height, int32_t scrollX, int32_t scrollY) {
    device.BeginFrame();
    device.Clear(0, 1, 1);
    device.BeginScene();
    map->Draw(scrollX, scrollY, width, height);
    map->DrawHeightSeams(scrollX, scrollY, width, height);
    device.EndScene();
    std::vector<uint16_t> pixels(size_t(width) * size_t(height));
    device.ReadPixels(0, 0, width, height, pixels.data());
    for (uint16_t& p : pixels) p &= 0x7FFF;
    return pixels;
  }
};

// The quad's corners in the map's order: top-left, top-right, bottom-right,
// bottom-left.
void ExpectQuad(const DrawCall& call, float left, float top, float right, float bottom,
                float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
  const float expected[4][4] = {
      {left, top, u0, v0}, {right, top, u1, v0}, {right, bottom, u1, v1}, {left, bottom, u0, v1}};
  for (int i = 0; i < 4; ++i) {
    const ZephVertex& v = call.corners[i];
    EXPECT_EQ(expected[i][0], v.x) << i;
    EXPECT_EQ(expected[i][1], v.y) << i;
    EXPECT_EQ(expected[i][2], v.u) << i;
    EXPECT_EQ(expected[i][3], v.v) << i;
    EXPECT_EQ(0.0f, v.z);
    EXPECT_EQ(1.0f, v.rhw);
    EXPECT_EQ(0xFFFFFFFFu, v.diffuse);
  }
}

TEST(MapDraw, TilesAndFeaturesThroughTheSoftwareDevice) {
  DrawFixture f;
  StillTarget target(320, 96);
  ASSERT_EQ(1, f.device.Open(nullptr, &target, "", 320, 96, 16, 0));
  f.WriteBush();
  f.map->SetCell(2, 1, MapCell{20, kNoFeature, 0});
  f.map->PlaceFeature(2, 1, "anims\\bush.gaf", "bush", "bush", "Greenworld", 2, 2);

  f.map->SetZoom(0.5f);
  std::vector<uint16_t> frame = f.Frame(320, 96, 0, 0);
  // At zoom 0.5 tile (3, 2) covers (48, 32) to (64, 48), one pixel per two texels.
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      ASSERT_EQ(Grey555(TwoTileGrey(2 * x, 2 * y)), frame[size_t((32 + y) * 320 + 48 + x)])
          << x << "," << y;
    }
  }
  EXPECT_EQ(Grey555(68), frame[32 * 320 + 47]);
  EXPECT_EQ(Grey555(68), frame[48 * 320 + 48]);

  // At zoom 1 the bush's anchor stands on the middle of its 2 x 2 footprint, raised by
  // half the cell height: top-left (2 x 16 + 16 - 1, 16 + 16 - 1 - 10).
  f.map->SetZoom(1.0f);
  frame = f.Frame(320, 96, 0, 0);
  const uint16_t bush = Palette16("").colors[kBushColour];
  const uint8_t shape[3][4] = {{0, 1, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 0}};
  for (int32_t y = -1; y <= 3; ++y) {
    for (int32_t x = -1; x <= 4; ++x) {
      const bool inside = x >= 0 && x < 4 && y >= 0 && y < 3 && shape[y][x];
      EXPECT_EQ(inside ? bush : Grey555(68), frame[size_t((21 + y) * 320 + 47 + x)])
          << x << "," << y;
    }
  }
}

TEST(MapDraw, HeightSeamsThroughTheSoftwareDevice) {
  DrawFixture f;
  StillTarget target(320, 96);
  ASSERT_EQ(1, f.device.Open(nullptr, &target, "", 320, 96, 16, 0));
  // Columns 15 and 16 of the first block row average 10 and 50: a seam on the block
  // edge at x = 256. In the second block row they average 10 and 42: none.
  for (int32_t z = 0; z < 32; ++z) {
    f.map->SetCell(15, z, MapCell{10, kNoFeature, 0});
    f.map->SetCell(16, z, MapCell{uint8_t(z < 16 ? 50 : 42), kNoFeature, 0});
  }
  const std::vector<uint16_t> frame = f.Frame(320, 96, 0, 0);
  for (int32_t y = 0; y < 96; ++y) {
    ASSERT_EQ(0x7C00, frame[size_t(y * 320 + 255)]) << y;
    ASSERT_EQ(0x7C00, frame[size_t(y * 320 + 256)]) << y;
    ASSERT_EQ(Grey555(68), frame[size_t(y * 320 + 254)]) << y;
    ASSERT_EQ(Grey555(68), frame[size_t(y * 320 + 257)]) << y;
  }
}

TEST(MapDraw, LayersComeInOrderWithTheirQuads) {
  DrawFixture f;
  f.WriteBush();
  f.map->SetCell(2, 1, MapCell{20, kNoFeature, 0});
  f.map->PlaceFeature(2, 1, "anims\\bush.gaf", "bush", "bush", "Greenworld", 2, 2);
  f.map->SetCell(5, 5, MapCell{0, 77, 0});                     // names no feature type
  f.map->SetCell(6, 5, MapCell{0, kNoPlacementFeatureId, 0});  // reserved: never drawn
  f.map->SetCell(10, 10, MapCell{40, kNoFeature, 0});
  std::vector<PlacedUnit>& units = f.map->Units();
  units.resize(3);
  units[0] = {{}, {}, 10, 0, 10, 2};  // player 3
  units[1] = {{}, {}, 12, 0, 12, 9};  // a player without marker
  units[2] = {{}, {}, 1, 0, 1, 0};    // left of a scrolled view
  for (PlacedUnit& unit : units) {
    unit.texture = f.MakeTexture();
    unit.width = unit.height = 32;
  }
  units[1].width = units[1].height = 16;
  f.map->SetStartPosition(4, 3, 0);

  f.map->SetZoom(0.5f);
  f.map->Draw(0, 0, 128, 96);
  ASSERT_GE(f.device.calls.size(), 2u);
  EXPECT_EQ(DrawCall::Mode, f.device.calls[0].kind);
  EXPECT_EQ(uint32_t(ZEPH_DRAW_COLORKEY_ON), f.device.calls[0].value);
  EXPECT_EQ(DrawCall::ColorKey, f.device.calls[1].kind);
  EXPECT_EQ(0xFFFF00FFu, f.device.calls[1].value);
  std::vector<DrawCall> sprites = f.device.Sprites();
  // Tiles: 128 / 16 + 1 columns and 96 / 16 + 1 rows, row by row, where tile (3, 2)
  // and its right neighbour, the picture's two tiles side by side, make one quad; then
  // the bush, the units with their markers (the second has none), the start position.
  const size_t tileQuads = 9 * 7 - 1;
  ASSERT_EQ(tileQuads + 7, sprites.size());
  const ZephTexture picture = f.map->FindTileTexture(kPicture)->texture;
  ExpectQuad(sprites[0], 0, 0, 16, 16, 0.5f, 0, 1, 1);
  // Tile (3, 2) shows the picture's first tile: u from 0 across the texture two tiles
  // wide, on through tile (4, 2).
  ExpectQuad(sprites[2 * 9 + 3], 48, 32, 80, 48, 0, 0, 1, 1);
  EXPECT_EQ(picture, sprites[2 * 9 + 3].texture);
  ExpectQuad(sprites[2 * 9 + 4], 80, 32, 96, 48, 0.5f, 0, 1, 1);
  EXPECT_EQ(f.map->FeatureTypes()[0].texture, sprites[tileQuads].texture);
  ExpectQuad(sprites[tileQuads], 23.5f, 10.5f, 25.5f, 12);
  // A unit stands centred on its cell, raised by half the cell height; its marker
  // covers 16 map pixels at the same corner.
  EXPECT_EQ(units[0].texture, sprites[tileQuads + 1].texture);
  ExpectQuad(sprites[tileQuads + 1], 72, 62, 88, 78);
  EXPECT_EQ(FakeMarker(2), sprites[tileQuads + 2].texture);
  ExpectQuad(sprites[tileQuads + 2], 72, 62, 80, 70);
  EXPECT_EQ(units[1].texture, sprites[tileQuads + 3].texture);
  ExpectQuad(sprites[tileQuads + 3], 92, 92, 100, 100);
  EXPECT_EQ(units[2].texture, sprites[tileQuads + 4].texture);
  ExpectQuad(sprites[tileQuads + 4], 0, 0, 16, 16);
  EXPECT_EQ(FakeMarker(0), sprites[tileQuads + 5].texture);
  ExpectQuad(sprites[tileQuads + 5], 0, 0, 8, 8);
  EXPECT_EQ(FakeMarker(0), sprites[tileQuads + 6].texture);
  ExpectQuad(sprites[tileQuads + 6], 32, 24, 48, 40);

  EXPECT_EQ(kNoFeature, f.map->GetCell(5, 5).featureId);
  EXPECT_EQ(kNoPlacementFeatureId, f.map->GetCell(6, 5).featureId);

  // Scrolled: tiles start at the scroll position; the unit at cell (1, 1) lies left
  // of it and is left out.
  f.device.calls.clear();
  f.map->Draw(32, 16, 128, 96);
  sprites = f.device.Sprites();
  ASSERT_EQ(tileQuads + 1 + 2 + 1 + 1, sprites.size());
  ExpectQuad(sprites[0], 0, -8, 16, 8, 0.5f, 0, 1, 1);  // tile (1, 0)
  EXPECT_EQ(units[1].texture, sprites[tileQuads + 3].texture);
  EXPECT_EQ(FakeMarker(0), sprites[tileQuads + 4].texture);
}

// Drawing visits the feature cells in view, yet a feature id that names no type is
// forgotten by the next drawing wherever it lies: one set on a cell, one left by a
// removed type, one pasted back from a lasso copy.
TEST(MapDraw, UnknownFeatureIdsAreForgottenByTheNextDrawingWhereverTheyLie) {
  DrawFixture f;
  f.WriteBush();
  f.map->SetZoom(0.5f);
  f.map->PlaceFeature(60, 2, "anims\\bush.gaf", "bush", "bush", "Greenworld", 2, 2);
  f.map->PlaceFeature(20, 50, "anims\\bush.gaf", "keep", "bush", "Greenworld", 2, 2);
  f.map->CopyLasso(3, 0, 3, 0);  // the block holding (60, 2)
  const uint16_t bush = f.map->GetCell(60, 2).featureId;
  const uint16_t kept = f.map->GetCell(20, 50).featureId;
  f.map->SetCell(50, 60, MapCell{3, 77, 0});
  f.map->Draw(0, 0, 128, 96);
  EXPECT_EQ(kNoFeature, f.map->GetCell(50, 60).featureId);
  EXPECT_EQ(3, f.map->GetCell(50, 60).height);

  f.map->RemoveFeatureType(bush);
  f.map->Draw(0, 0, 128, 96);
  EXPECT_EQ(kNoFeature, f.map->GetCell(60, 2).featureId);
  EXPECT_EQ(kept, f.map->GetCell(20, 50).featureId);

  f.map->PasteLasso(2, 2);  // (60, 2) lands on (44, 34)
  ASSERT_EQ(bush, f.map->GetCell(44, 34).featureId);
  f.device.calls.clear();
  f.map->Draw(0, 0, 128, 96);
  EXPECT_EQ(kNoFeature, f.map->GetCell(44, 34).featureId);
  EXPECT_EQ(kept, f.map->GetCell(20, 50).featureId);
  // Neither feature lies in view.
  for (const DrawCall& sprite : f.device.Sprites())
    EXPECT_NE(f.map->FeatureTypes()[0].texture, sprite.texture);
}

// Neighbouring tiles that show neighbouring squares of one picture are drawn as one
// quad where a tile is a whole number of texels per pixel, and paint exactly what the
// tiles drawn one by one paint: at every zoom, scrolled by amounts that put tile edges
// on fractions of a pixel and left of the window.
// A map of 2 x 2 units whose tiles make runs of a wide picture's squares, broken by
// a repeated square, another picture and tiles without a picture.
void ReadTileRuns(MapFixture& f) {
  constexpr uint32_t kWide = 0x400;  // eight tiles by two, a different grey every texel
  constexpr uint32_t kOther = 0x401;
  WriteGreyTerrain(f.app, kWide, 256, 64,
                   [](int32_t x, int32_t y) { return (x * 7 + y * 13) % 256; });
  WriteTwoTilePicture(f.app, kOther);
  TntRecipe recipe = PatternedRecipe(64, 64);
  for (size_t i = 0; i < recipe.tileIds.size(); ++i) {
    const size_t x = i % 32, z = i / 32;
    recipe.tileIds[i] = x % 11 == 10 ? kOther : x % 13 == 12 ? 0x999 : kWide;
    recipe.tileColumns[i] = uint8_t((x + z) % 9 == 4 ? 0 : x % 8);
    recipe.tileRows[i] = uint8_t(z % 2);
  }
  f.app.writeBytes("wide.tnt", EncodeTnt(recipe));
  ASSERT_TRUE(f.map->ReadTnt("wide.tnt"));
}

TEST(MapDraw, JoinedTilesPaintWhatTheTilesPaintOneByOne) {
  MapFixture f;
  ReadTileRuns(f);
  StillTarget target(200, 120);
  ASSERT_EQ(1, f.device.Open(nullptr, &target, "", 200, 120, 16, 0));

  // The tiles one quad each, as the map drew them before it joined any.
  const auto tileByTile = [&](float zoom, int64_t sx, int64_t sy) {
    f.device.BeginFrame();
    f.device.Clear(0, 1, 1);
    f.device.SetDrawMode(ZEPH_DRAW_COLORKEY_ON);
    f.device.SetColorKey(0xFFFF00FF);
    const int64_t step = std::max<int64_t>(1, int64_t(32.0f * zoom));
    for (int64_t row = sy / 32; row < std::min<int64_t>(120 / step + sy / 32 + 1, 32); ++row) {
      for (int64_t column = sx / 32; column < std::min<int64_t>(200 / step + sx / 32 + 1, 32);
           ++column) {
        const MapTile& tile = f.map->Tiles()[size_t(row * 32 + column)];
        const TileTexture* texture = f.map->FindTileTexture(tile.jpegId);
        if (!texture || !texture->HoldsTile(tile.column, tile.row)) continue;
        const float left = float(int64_t(float(column * 32 - sx) * zoom));
        const float top = float(int64_t(float(row * 32 - sy) * zoom));
        const float right = left + float(step), bottom = top + float(step);
        const float a = float(texture->widthCells / 2), d = float(texture->heightCells / 2);
        const float u0 = float(tile.column) / a, u1 = float(tile.column + 1) / a;
        const float v0 = float(tile.row) / d, v1 = float(tile.row + 1) / d;
        const ZephVertex corners[4] = {{left, top, 0, 1, 0xFFFFFFFF, 0, u0, v0},
                                       {right, top, 0, 1, 0xFFFFFFFF, 0, u1, v0},
                                       {right, bottom, 0, 1, 0xFFFFFFFF, 0, u1, v1},
                                       {left, bottom, 0, 1, 0xFFFFFFFF, 0, u0, v1}};
        f.device.DrawSprite(texture->texture, corners);
      }
    }
    std::vector<uint16_t> pixels(200 * 120);
    f.device.ReadPixels(0, 0, 200, 120, pixels.data());
    return pixels;
  };
  const auto joinedFrame = [&](int64_t sx, int64_t sy) {
    f.device.BeginFrame();
    f.device.Clear(0, 1, 1);
    f.map->Draw(int32_t(sx), int32_t(sy), 200, 120);
    std::vector<uint16_t> pixels(200 * 120);
    f.device.ReadPixels(0, 0, 200, 120, pixels.data());
    return pixels;
  };
  const std::pair<int64_t, int64_t> scrolls[] = {{0, 0}, {37, 11}, {45, 101}, {300, 200}};
  for (float zoom : {1.0f, 0.75f, 0.5f, 0.25f, 0.125f, 0.0625f}) {
    for (const auto& [sx, sy] : scrolls) {
      SCOPED_TRACE(::testing::Message() << "zoom " << zoom << " at " << sx << ", " << sy);
      const std::vector<uint16_t> expected = tileByTile(zoom, sx, sy);
      const size_t oneByOne = f.device.Sprites().size();
      f.device.calls.clear();
      f.map->SetZoom(zoom);
      EXPECT_EQ(expected, joinedFrame(sx, sy));
      const size_t joined = f.device.Sprites().size();
      if (zoom == 0.75f)
        EXPECT_EQ(oneByOne, joined);  // 24 pixels a tile: 32 texels do not divide evenly
      else
        EXPECT_LT(joined, oneByOne);
      f.device.calls.clear();
    }
  }
}

// What the tiles are said to cover, the drawn frame shows tiles on, pixel for pixel:
// not where a tile has no picture, nor beyond the map, nor past the target.
TEST(MapDraw, TheTilesCoverOnlyPixelsTheyPaint) {
  MapFixture f;
  ReadTileRuns(f);
  StillTarget target(200, 120);
  ASSERT_EQ(1, f.device.Open(nullptr, &target, "", 200, 120, 16, 0));
  constexpr uint16_t kUntouched = 0x7C1F;  // no terrain texel is this magenta
  const std::pair<int32_t, int32_t> scrolls[] = {{0, 0}, {37, 11}, {45, 101}, {900, 950}};
  for (float zoom : {1.0f, 0.75f, 0.5f, 0.125f}) {
    for (const auto& [sx, sy] : scrolls) {
      SCOPED_TRACE(::testing::Message() << "zoom " << zoom << " at " << sx << ", " << sy);
      f.map->SetZoom(zoom);
      f.device.BeginFrame();
      f.device.Clear(0xFFFF00FF, 1, 1);
      f.map->Draw(sx, sy, 200, 120);
      std::vector<uint16_t> frame(200 * 120);
      f.device.ReadPixels(0, 0, 200, 120, frame.data());
      const MapData::TileCover cover = f.map->TilesInView(sx, sy, 200, 120);
      int covered = 0;
      for (int32_t size : {1, 7, 32, 64}) {
        for (int32_t top = -size / 2; top < 120 + size / 2; top += 5) {
          for (int32_t left = -size / 2; left < 200 + size / 2; left += 3) {
            if (!cover.Covers(left, top, left + size, top + size)) continue;
            ++covered;
            for (int32_t y = std::max(top, 0); y < std::min(top + size, 120); ++y)
              for (int32_t x = std::max(left, 0); x < std::min(left + size, 200); ++x)
                ASSERT_NE(kUntouched, frame[size_t(y) * 200 + size_t(x)])
                    << "(" << x << ", " << y << ") in the " << size << "-pixel square at (" << left
                    << ", " << top << ")";
          }
        }
      }
      if (sx == 0) {
        EXPECT_GT(covered, 0);
      }
    }
  }
}

TEST(MapDraw, ATinyZoomStillStepsOnePixelPerTile) {
  DrawFixture f;
  f.map->SetZoom(0.01f);
  f.map->Draw(0, 0, 128, 96);
  // The tile step is at least 1, so the visible range reaches past the map: every
  // tile is drawn, each on one pixel (tile (3, 2) and its neighbour in one quad).
  const std::vector<DrawCall> sprites = f.device.Sprites();
  ASSERT_EQ(32u * 32u - 1, sprites.size());
  ExpectQuad(sprites[33], 0, 0, 1, 1, 0.5f, 0, 1, 1);
}

TEST(MapDraw, TilesNamingSquaresOutsideTheirPictureAreNotDrawn) {
  MapFixture f;
  WriteTwoTilePicture(f.app, kPicture);
  TntRecipe recipe = PatternedRecipe(32, 32);
  for (size_t i = 0; i < recipe.tileIds.size(); ++i) {
    recipe.tileIds[i] = kPicture;
    recipe.tileColumns[i] = i == 0 ? 2 : 1;  // the picture is two tiles wide
    recipe.tileRows[i] = i == 1 ? 1 : 0;     // and one high
  }
  f.app.writeBytes("outside.tnt", EncodeTnt(recipe));
  ASSERT_TRUE(f.map->ReadTnt("outside.tnt"));
  f.map->Draw(0, 0, 64, 32);
  const std::vector<DrawCall> sprites = f.device.Sprites();
  // Columns 0 to 2 of rows 0 and 1 are visible; the first two tiles name squares
  // outside the picture.
  ASSERT_EQ(4u, sprites.size());
  ExpectQuad(sprites[0], 64, 0, 96, 32, 0.5f, 0, 1, 1);
  ExpectQuad(sprites[1], 0, 32, 32, 64, 0.5f, 0, 1, 1);
}

TEST(MapDraw, SeamsAreJudgedByBlockMeansAndFirstColumnSteps) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  for (int32_t z = 0; z < 64; ++z) {
    f.map->SetCell(15, z, MapCell{10, kNoFeature, 0});
    f.map->SetCell(16, z, MapCell{uint8_t(z < 16 ? 50 : 42), kNoFeature, 0});
  }
  f.map->SetCell(32, 16, MapCell{40, kNoFeature, 0});  // 40 above its neighbour: a seam
  f.map->SetCell(48, 16, MapCell{32, kNoFeature, 0});  // 32: none
  f.map->DrawHeightSeams(0, 0, 1024, 1024);
  ASSERT_EQ(2u, f.device.calls.size());
  ExpectQuad(f.device.calls[0], 255, 0, 257, 256);
  ExpectQuad(f.device.calls[1], 512, 255, 768, 257);
  // Blocks whose right edge lies left of the scroll position are skipped.
  f.device.calls.clear();
  f.map->DrawHeightSeams(513, 0, 1024, 1024);
  ASSERT_EQ(1u, f.device.calls.size());
  ExpectQuad(f.device.calls[0], -1, 255, 255, 257);
}

}  // namespace
