// Textures the map makes: section pictures with their tiles moved into place, GAF
// feature sprites, and models rendered into the 512 x 512 buffer.
#include "engine/modeltree.h"
#include "engine/pcx.h"
#include "mapmodel/tntimage.h"
#include "renderer/softwaretexture.h"
#include "testsupport/gafbytes.h"
#include "testsupport/mapfixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace maptest;

constexpr uint32_t kSectionPicture = 0x400;
constexpr uint8_t kModelColour = 42;

struct TreeFree {
  void operator()(ModelNode* root) const { Model::Free(root); }
};
using Tree = std::unique_ptr<ModelNode, TreeFree>;

const ZephSoftwareTexture& Texels(ZephTexture texture) {
  return *static_cast<const ZephSoftwareTexture*>(texture);
}

ModelNode* MakeNode(const std::vector<ModelVertex>& vertices) {
  ModelNode* node = ModelNode::Create();
  modeltree::allocateArrays(*node, int32_t(vertices.size()), 0);
  std::copy(vertices.begin(), vertices.end(), node->vertices);
  return node;
}

// A flat square of half-size `half` on the ground (the x-z plane), wound both ways
// so that one of its two faces looks at the viewer, in one colour.
void WriteSquareModel(const testsupport::ScratchApp& app, const char* path, float half) {
  Tree root(ModelNode::Create());
  ModelNode& node = *root;
  modeltree::allocateArrays(node, 4, 2);
  node.vertices[0] = {-half, 0, -half};
  node.vertices[1] = {half, 0, -half};
  node.vertices[2] = {half, 0, half};
  node.vertices[3] = {-half, 0, half};
  const int32_t windings[2][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}};
  for (int p = 0; p < 2; ++p) {
    node.polygons[p].vertexCount = 4;
    std::copy_n(windings[p], 4, node.polygons[p].vertices);
    node.polygons[p].colourIndex = kModelColour;
  }
  std::filesystem::create_directories(app.folder / "objects3d");
  ASSERT_EQ(1, Model::Save3do(path, root.get()));
}

TEST(MapSprites, MeasureModelTakesEveryNodeByItsOwnVertices) {
  // The root alone: x' = 25.4, so a = 25 and hi = 25.4: f = 45, g = 45.4.
  Tree root(MakeNode({{10, 0, 0}}));
  // A child, far off by its offset, which is not counted: z' = -12.7, t = 10 >> 1:
  // b = trunc(-17.7), f = 37, g = 32.7.
  root->firstChild = MakeNode({{0, 4, -5}});
  root->firstChild->offsetX = 1000;
  // Its sibling lies low: t = trunc(-101.6) >> 1 = -51, so a = 51 and f = 71, g = 20.
  root->firstChild->nextSibling = MakeNode({{0, -40, 0}});
  int32_t size = 0, width = 0, height = 0;
  MapData::MeasureModel(root.get(), size, width, height);
  EXPECT_EQ(71, size);
  EXPECT_EQ(45, width);
  EXPECT_EQ(71, height);
  // The sizes only grow.
  width = 100;
  MapData::MeasureModel(root.get(), size, width, height);
  EXPECT_EQ(100, width);
  // Vertices beyond what a sprite size can hold saturate instead of overflowing.
  Tree huge(MakeNode({{3e38f, -3e38f, 0}}));
  size = width = height = 0;
  MapData::MeasureModel(huge.get(), size, width, height);
  EXPECT_EQ(INT32_MAX, height);
}

TEST(MapSprites, ModelsRenderCentredAndCutToTheirMeasure) {
  MapFixture f;
  WriteSquareModel(f.app, "objects3d\\flat.3do", 10);
  const std::optional<IndexedSprite> sprite = MapData::RenderModel("objects3d\\flat.3do");
  ASSERT_TRUE(sprite);
  // Half-size 10 measures 70 x 70 (see the measure above: 25.4 either side).
  ASSERT_EQ(70, sprite->width);
  ASSERT_EQ(70, sprite->height);
  EXPECT_EQ(5, sprite->transparentIndex);
  const auto at = [&](int x, int y) { return sprite->pixels[size_t(y * 70 + x)]; };
  // Seen tilted, the square spans 256 -/+ 25 across and 256 -/+ 23 down in the
  // buffer: columns 10 to 60 and rows 12 to 58 of the sprite cut at (221, 221).
  EXPECT_EQ(kModelColour, at(35, 35));
  EXPECT_EQ(kModelColour, at(11, 13));
  EXPECT_EQ(kModelColour, at(59, 57));
  EXPECT_EQ(5, at(0, 0));
  EXPECT_EQ(5, at(8, 35));
  EXPECT_EQ(5, at(35, 10));
  EXPECT_EQ(5, at(69, 69));

  // A model measuring more than the buffer is cut to the buffer.
  WriteSquareModel(f.app, "objects3d\\large.3do", 150);
  const std::optional<IndexedSprite> large = MapData::RenderModel("objects3d\\large.3do");
  ASSERT_TRUE(large);
  EXPECT_EQ(512, large->width);
  EXPECT_EQ(512, large->height);
  EXPECT_EQ(kModelColour, large->pixels[256 * 512 + 256]);

  EXPECT_FALSE(MapData::RenderModel("objects3d\\missing.3do"));
  EXPECT_FALSE(MapData::RenderModel(nullptr));
}

TEST(MapSprites, UnitAndFeatureModelsTakeTheirPalettes) {
  MapFixture f;
  WriteSquareModel(f.app, "objects3d\\armtank.3do", 10);
  f.gameData.sidePalettes.push_back(Palette16("Arm Side", "ARM"));
  const SpriteTexture unit = f.map->CreateUnitTexture("objects3d\\armtank.3do", "arm");
  ASSERT_NE(nullptr, unit.texture);
  EXPECT_EQ(70, unit.width);
  EXPECT_EQ(70, unit.height);
  const ZephSoftwareTexture& texels = Texels(unit.texture);
  EXPECT_EQ(Palette16("").colors[kModelColour], texels.pixels[35 * 70 + 35]);
  EXPECT_EQ(0x7C1F, texels.pixels[0]);  // the background: the device's colour key

  // Placing the unit makes the same sprite.
  f.map->New(64, 64);
  f.map->PlaceUnit("objects3d\\armtank.3do", "Arm Side", 10, 10, 2, 2, 0, 1, 0);
  ASSERT_EQ(1u, f.map->Units().size());
  EXPECT_EQ(70, f.map->Units()[0].width);
  EXPECT_NE(nullptr, f.map->Units()[0].texture);

  for (const auto& [model, side] :
       {std::pair{"objects3d\\armtank.3do", "Core"}, std::pair{"objects3d\\missing.3do", "Arm"}}) {
    const SpriteTexture none = f.map->CreateUnitTexture(model, side);
    EXPECT_EQ(nullptr, none.texture) << model << " " << side;
    EXPECT_EQ(0, none.width);
  }
  EXPECT_EQ(nullptr, f.map->CreateUnitTexture(nullptr, "Arm").texture);

  // A feature model is coloured by "palettes\<first three letters>_textures.pcx".
  WriteSquareModel(f.app, "objects3d\\gretree.3do", 10);
  EXPECT_EQ(nullptr, f.map->CreateFeatureModelTexture("objects3d\\gretree.3do").texture);
  std::filesystem::create_directories(f.app.folder / "palettes");
  std::vector<uint8_t> palette(768, 0);
  palette[3 * kModelColour] = 255;
  const uint8_t pixel = 0;
  ASSERT_EQ(1, Pcx::Write("palettes\\gre_textures.pcx", &pixel, 1, 1, palette.data()));
  const SpriteTexture feature = f.map->CreateFeatureModelTexture("objects3d\\gretree.3do");
  ASSERT_NE(nullptr, feature.texture);
  EXPECT_EQ(0x7C00, Texels(feature.texture).pixels[35 * 70 + 35]);
  ZephTexture textures[] = {unit.texture, feature.texture};
  for (ZephTexture& texture : textures) f.device.ReleaseTexture(&texture);
}

struct GafFixture : MapFixture {
  GafFixture() {
    gameData.featurePalettes.push_back(Palette16("Greenworld"));
    enginetest::TestFrame bush;
    bush.width = 3;
    bush.height = 2;
    bush.originX = 2;
    bush.originY = -1;
    bush.transparentIndex = 4;
    bush.data = {4, 9, 4, 9, 9, 9};
    enginetest::TestFrame dot;
    dot.width = dot.height = 1;
    dot.data = {1};
    // 3000 rows of nothing in run-length form: 6 KB claiming 3000 x 3000 pixels.
    enginetest::TestFrame vast;
    vast.width = vast.height = 3000;
    vast.compression = 1;
    vast.data.assign(2 * 3000, 0);
    std::filesystem::create_directories(app.folder / "anims");
    app.writeBytes(
        "anims/plants.gaf",
        enginetest::buildGaf({{"bush", 0, {bush}}, {"dot", 0, {dot}}, {"vast", 0, {vast}}}));
  }
};

TEST(MapSprites, GafSpritesTakeTheWorldsFeaturePalette) {
  GafFixture f;
  const SpriteTexture bush = f.map->CreateGafTexture("anims\\plants.gaf", "BUSH", "greenworld");
  ASSERT_NE(nullptr, bush.texture);
  EXPECT_EQ(3, bush.width);
  EXPECT_EQ(2, bush.height);
  EXPECT_EQ(2, bush.anchorX);
  EXPECT_EQ(-1, bush.anchorY);
  EXPECT_FALSE(bush.shared);
  const uint16_t green = Palette16("").colors[9];
  const std::vector<uint16_t> expected = {0x7C1F, green, 0x7C1F, green, green, green};
  EXPECT_EQ(expected,
            std::vector<uint16_t>(Texels(bush.texture).pixels, Texels(bush.texture).pixels + 6));
  ZephTexture made = bush.texture;
  f.device.ReleaseTexture(&made);

  // Without the world's feature palette the sprite keeps its size but has no texture.
  const SpriteTexture plain = f.map->CreateGafTexture("anims\\plants.gaf", "bush", "Desert");
  EXPECT_EQ(nullptr, plain.texture);
  EXPECT_EQ(3, plain.width);
  const SpriteTexture none = f.map->CreateGafTexture("anims\\plants.gaf", "tree", "Greenworld");
  EXPECT_EQ(nullptr, none.texture);
  EXPECT_EQ(0, none.width);
  EXPECT_EQ(0, none.anchorX);
  EXPECT_EQ(0, f.map->CreateGafTexture("anims\\plants.gaf", "vast", "Greenworld").width);
  EXPECT_EQ(nullptr, MapData::ReadGafFrame("anims\\plants.gaf", "vast"));
}

TEST(MapSprites, AOnePixelFrameStandsForTheSharedDefaultSprite) {
  GafFixture f;
  f.gameData.defaultSprite = f.MakeTexture();
  const int created = f.device.created;
  const SpriteTexture dot = f.map->CreateGafTexture("anims\\plants.gaf", "dot", "Greenworld");
  EXPECT_EQ(f.gameData.defaultSprite, dot.texture);
  EXPECT_EQ(64, dot.width);
  EXPECT_EQ(64, dot.height);
  EXPECT_EQ(32, dot.anchorX);
  EXPECT_EQ(32, dot.anchorY);
  EXPECT_TRUE(dot.shared);
  EXPECT_EQ(created, f.device.created);
  // A feature type holding it never releases it.
  ASSERT_TRUE(f.map->New(32, 32));
  const int live = f.device.live();
  f.map->PlaceFeature(1, 1, "anims\\plants.gaf", "dot", "dot", "Greenworld", 1, 1);
  ASSERT_EQ(1u, f.map->FeatureTypes().size());
  EXPECT_FALSE(f.map->FeatureTypes()[0].ownsTexture);
  f.map->Clear();
  EXPECT_EQ(live, f.device.live());
  f.device.ReleaseTexture(&f.gameData.defaultSprite);
}

TEST(MapSprites, SectionTexturesMoveTheirTilesInPlaceAndInOrder) {
  MapFixture f;
  // Quarters of grey 64, 128 / 192, 32.
  WriteGreyTerrain(f.app, kSectionPicture, 64, 64, [](int32_t x, int32_t y) {
    return y < 32 ? (x < 32 ? 68 : 132) : (x < 32 ? 196 : 36);
  });
  TntImage section;
  section.width = 4;
  section.height = 4;
  // Block (1, 0) takes tile (0, 0); block (0, 1) takes (1, 1); block (1, 1) takes
  // (0, 1), which by then already holds the copy of (1, 1).
  section.tiles = {{kSectionPicture, 0, 0, {}},
                   {kSectionPicture, 0, 0, {}},
                   {kSectionPicture, 1, 1, {}},
                   {kSectionPicture, 0, 1, {}}};
  ZephTexture texture = f.map->CreateSectionTexture(section);
  ASSERT_NE(nullptr, texture);
  const ZephSoftwareTexture& texels = Texels(texture);
  ASSERT_EQ(64, texels.width);
  const auto grey = [](uint8_t level) { return TerrainPixel(level, level, level); };
  const uint16_t expected[4] = {grey(64), grey(64), grey(32), grey(32)};
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      ASSERT_EQ(expected[(y / 32) * 2 + x / 32], texels.pixels[y * 64 + x]) << x << "," << y;
    }
  }
  f.device.ReleaseTexture(&texture);

  // As a tile texture its grid is the section's, its pixels the picture's.
  section.width = 8;
  f.map->AddSectionTexture(section);
  const TileTexture* tile = f.map->FindTileTexture(kSectionPicture);
  ASSERT_NE(nullptr, tile);
  EXPECT_EQ(128, tile->width);
  EXPECT_EQ(64, tile->height);
  EXPECT_EQ(8, tile->widthCells);
  EXPECT_EQ(64, tile->image.width);
  EXPECT_EQ(grey(32), tile->image.pixels[63 * 64 + 63]);
  EXPECT_TRUE(tile->HoldsTile(1, 1));
  EXPECT_FALSE(tile->HoldsTile(2, 0));  // inside the grid, beyond the picture
  EXPECT_FALSE(tile->HoldsTile(0, 2));
  const int created = f.device.created;
  f.map->AddSectionTexture(section);
  EXPECT_EQ(created, f.device.created);

  TntImage empty;
  EXPECT_EQ(nullptr, f.map->CreateSectionTexture(empty));
  section.tiles[0].jpegId = 0x401;  // no such picture
  EXPECT_EQ(nullptr, f.map->CreateSectionTexture(section));
}

}  // namespace
