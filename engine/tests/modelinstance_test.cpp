#include "engine/modelinstance.h"

#include "engine/gameapp.h"
#include "engine/modeltree.h"
#include "engine/surface.h"
#include "engine/tests/rastertestcanvas.h"
#include "engine/texturebank.h"
#include "testsupport/gafbytes.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using enginetest::GuardedCanvas;

struct PolygonRecipe {
  std::vector<int32_t> vertices;
  uint32_t colour = 1;
  const char* texture = nullptr;  // textured when given
  uint32_t logo = 0;
};

// A node of the given vertices and polygons; a polygon listing more vertices
// than a polygon holds keeps its count but only the first indices.
ModelNode* makeNode(const std::vector<ModelVertex>& vertices,
                    const std::vector<PolygonRecipe>& polygons) {
  ModelNode* node = ModelNode::Create();
  modeltree::allocateArrays(*node, int32_t(vertices.size()), int32_t(polygons.size()));
  for (size_t i = 0; i < vertices.size(); ++i) node->vertices[i] = vertices[i];
  for (size_t p = 0; p < polygons.size(); ++p) {
    ModelPolygon& polygon = node->polygons[p];
    const PolygonRecipe& recipe = polygons[p];
    polygon.vertexCount = int32_t(recipe.vertices.size());
    for (size_t i = 0; i < recipe.vertices.size() && i < ModelPolygon::kMaxVertices; ++i)
      polygon.vertices[i] = recipe.vertices[i];
    polygon.colourIndex = recipe.colour;
    polygon.textured = recipe.texture != nullptr;
    if (recipe.texture)
      std::snprintf(polygon.textureName, sizeof polygon.textureName, "%s", recipe.texture);
    polygon.logo = recipe.logo;
  }
  return node;
}

struct TreeDeleter {
  void operator()(ModelNode* root) const { Model::Free(root); }
};
using Tree = std::unique_ptr<ModelNode, TreeDeleter>;

// A handle freed when the test ends.
struct Instance {
  int32_t handle;
  explicit Instance(ModelNode* root) : handle(ModelInstance::Create(root)) {}
  ~Instance() { ModelInstance::Free(handle); }
};

constexpr ModelNodeParams kFilled{0, 1, 0, 0, 0, 0, 0};

ModelView orthographic(double f) {
  ModelView view{};
  view.scale = f;
  view.zoom = 1;
  return view;
}

// Create, switches, Transform, Draw: what the editor does for one sprite.
void drawOnce(const Instance& instance, Surface& surface, const ModelView& view,
              const ModelNodeParams& params = kFilled) {
  ModelInstance::SetNodeParams(instance.handle, params);
  ModelInstance::Transform(instance.handle);
  ModelInstance::Draw(instance.handle, surface, view);
}

int32_t countColour(GuardedCanvas& canvas, uint8_t colour) {
  int32_t count = 0;
  for (int32_t y = 0; y < canvas.height; ++y)
    for (int32_t x = 0; x < canvas.width; ++x) count += canvas.at(x, y) == colour;
  return count;
}

// --- The instance table ---

TEST(ModelInstanceTest, HandlesAreReusedAndTheTableGoesWithTheLastInstance) {
  Tree tree(makeNode({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}}));
  EXPECT_EQ(ModelInstance::Create(nullptr), 0);
  const int32_t first = ModelInstance::Create(tree.get());
  const int32_t second = ModelInstance::Create(tree.get());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  ModelInstance::Free(first);
  EXPECT_EQ(ModelInstance::Create(tree.get()), 1);  // the free record is taken
  EXPECT_EQ(ModelInstance::Create(tree.get()), 3);  // none free: the table grows
  for (int32_t handle : {1, 2, 3}) ModelInstance::Free(handle);
  EXPECT_EQ(ModelInstance::Create(tree.get()), 1);  // a new table
  ModelInstance::Free(1);
}

TEST(ModelInstanceTest, RebuildLeavesHiddenNodesOut) {
  ModelNode* root = makeNode({{-4, 4, 0}, {4, 4, 0}, {4, -4, 0}, {-4, -4, 0}}, {{{0, 1, 2, 3}, 1}});
  root->firstChild =
      makeNode({{-2, 2, -1}, {2, 2, -1}, {2, -2, -1}, {-2, -2, -1}}, {{{0, 1, 2, 3}, 2}});
  Tree tree(root);
  Instance instance(root);
  GuardedCanvas canvas(16, 16);
  drawOnce(instance, canvas.surface, orthographic(1));
  EXPECT_EQ(canvas.at(8, 8), 2);
  root->firstChild->hidden = 1;
  ModelInstance::Rebuild(instance.handle, root);
  drawOnce(instance, canvas.surface, orthographic(1));
  EXPECT_EQ(canvas.at(8, 8), 1);
}

TEST(ModelInstanceTest, BadHandlesAreIgnoredByEveryCall) {
  ModelNode* node = makeNode({{-4, 4, 0}, {4, 4, 0}, {4, -4, 0}, {-4, -4, 0}}, {{{0, 1, 2, 3}, 7}});
  Tree tree(node);
  Instance live(node);
  const int32_t freed = ModelInstance::Create(node);
  ModelInstance::Free(freed);
  GuardedCanvas canvas(16, 16);
  const ModelView view = orthographic(1);
  const ModelNodeParams outlined{1, 1, 1, 1, 1, 9, 9};
  for (int32_t handle : {0, -1, freed, 3, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(handle);
    ModelInstance::SetNodeParams(handle, outlined);
    ModelInstance::Transform(handle);
    ModelInstance::Draw(handle, canvas.surface, view);
    ModelInstance::SortPolygons(handle, 0);
    ModelInstance::Render(handle, canvas.surface, view);
    ModelDrawItem item{};
    item.polygonIndex = 42;
    EXPECT_EQ(ModelInstance::Pick(handle, 8, 8, &item, 0), 0);
    EXPECT_EQ(item.polygonIndex, 42);
    ModelInstance::Rebuild(handle, nullptr);
    ModelInstance::Free(handle);
    EXPECT_EQ(node->params.outline, 0);
    EXPECT_EQ(node->transformed, nullptr);
    EXPECT_EQ(countColour(canvas, 0), 16 * 16);
  }
  // The live instance is untouched by all of it.
  drawOnce(live, canvas.surface, view);
  EXPECT_EQ(countColour(canvas, 7), 8 * 8);
}

// --- Placing vertices ---

TEST(ModelInstanceTest, TransformAppliesEachNodeAndThenItsAncestors) {
  constexpr double kQuarter = std::numbers::pi / 2;
  struct Case {
    const char* what;
    double rotationX, rotationY, rotationZ;
    int32_t rotationOrder;
    ModelVertex vertex;
    double x, y, z;
  };
  const Case cases[] = {
      {"about z, then the offset", 0, 0, kQuarter, 0, {1, 0, 0}, 10, 1, 0},
      {"z, x, y: x leaves a point on its axis", kQuarter, kQuarter, 0, 0, {1, 0, 0}, 10, 0, -1},
      {"y, x, z", kQuarter, kQuarter, 0, 1, {1, 0, 0}, 10, 1, 0},
      {"a point on the axis stays", 0, 0, kQuarter, 0, {0, 0, 4}, 10, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelNode* root = makeNode({c.vertex}, {});
    root->rotationX = c.rotationX;
    root->rotationY = c.rotationY;
    root->rotationZ = c.rotationZ;
    root->offsetX = 10;
    Tree tree(root);
    Instance instance(root);
    ModelInstance::SetNodeParams(instance.handle, {0, 1, 0, 0, c.rotationOrder, 0, 0});
    ModelInstance::Transform(instance.handle);
    EXPECT_NEAR(root->transformed[0].x, c.x, 1e-9);
    EXPECT_NEAR(root->transformed[0].y, c.y, 1e-9);
    EXPECT_NEAR(root->transformed[0].z, c.z, 1e-9);
  }
}

TEST(ModelInstanceTest, ChildrenTakeTheirParentsTransformButTheRootsSiblingsDoNot) {
  ModelNode* root = makeNode({{0, 0, 0}}, {});
  root->rotationZ = std::numbers::pi / 2;
  root->offsetZ = 5;
  ModelNode* child = makeNode({{1, 0, 0}}, {});
  child->offsetX = 2;
  root->firstChild = child;
  ModelNode* sibling = makeNode({{1, 0, 0}}, {});
  sibling->offsetX = 7;
  sibling->rotationZ = 1;
  root->nextSibling = sibling;
  Tree tree(root);
  Instance instance(root);
  ModelInstance::Transform(instance.handle);
  // The child's offset first, then the root's quarter turn and offset.
  EXPECT_NEAR(child->transformed[0].x, 0, 1e-9);
  EXPECT_NEAR(child->transformed[0].y, 3, 1e-9);
  EXPECT_NEAR(child->transformed[0].z, 5, 1e-9);
  // The root's own sibling chain keeps its vertices as stored.
  EXPECT_EQ(sibling->transformed[0].x, 1);
  EXPECT_EQ(sibling->transformed[0].y, 0);
  EXPECT_EQ(sibling->transformed[0].z, 0);
}

TEST(ModelInstanceTest, ProjectionCentresOnTheSurface) {
  constexpr int32_t kUnset = -77;
  struct Case {
    const char* what;
    int32_t perspective;
    int32_t depthMode;
    ModelVertex vertex;
    int32_t screenX, screenY, depth;
  };
  // f = scale 2 x zoom 5 = 10 on a 64 x 48 Surface: centre (32, 24).
  const Case cases[] = {
      {"orthographic", 0, 0, {1, 2, 0}, 42, 4, kUnset},
      {"truncated toward zero", 0, 0, {-1.55f, -0.35f, 0}, 17, 27, kUnset},
      // 250 x 10 x 1 / (100 + 25) = 20.
      {"perspective", 1, 0, {1, -1, 25}, 52, 44, kUnset},
      {"at the viewer's distance: kept as it was", 1, 0, {1, 1, -100}, kUnset, kUnset, kUnset},
      // 3 x 10 x 256 / (2 x 64) = 60.
      {"depth", 0, 1, {0, 0, 3}, 32, 24, 60},
      {"far outside: held within 2^30", 0, 0, {1e30f, -1e30f, 0}, 1 << 30, 1 << 30, kUnset},
      {"no number: on the origin", 0, 0, {NAN, 0, 0}, 0, 24, kUnset},
  };
  Surface surface;
  std::vector<uint8_t> pixels(64 * 48);
  Surface::Attach(surface, 64, 48, 64, pixels.data());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelNode* root = makeNode({c.vertex}, {});
    Tree tree(root);
    Instance instance(root);
    ModelInstance::Transform(instance.handle);
    root->transformed[0].screenX = root->transformed[0].screenY = root->transformed[0].depth =
        kUnset;
    ModelView view{};
    view.scale = 2;
    view.zoom = 5;
    view.perspective = c.perspective;
    view.perspectiveDistance = 100;
    view.depthMode = c.depthMode;
    ModelNode::Project(root, surface, view);
    EXPECT_EQ(root->transformed[0].screenX, c.screenX);
    EXPECT_EQ(root->transformed[0].screenY, c.screenY);
    EXPECT_EQ(root->transformed[0].depth, c.depth);
  }
}

// --- Drawing ---

// A cube of half-size 1 whose faces wind clockwise seen from outside, with the
// viewer on the near side (smaller z) looking toward larger z: near 1, top 2,
// right 3, far 4, bottom 5, left 6.
ModelNode* makeCube() {
  return makeNode({{-1, 1, -1},
                   {1, 1, -1},
                   {1, -1, -1},
                   {-1, -1, -1},  // near: 0 1 2 3
                   {-1, 1, 1},
                   {1, 1, 1},
                   {1, -1, 1},
                   {-1, -1, 1}},  // far: 4 5 6 7
                  {{{0, 1, 2, 3}, 1},
                   {{4, 5, 1, 0}, 2},
                   {{1, 5, 6, 2}, 3},
                   {{5, 4, 7, 6}, 4},
                   {{3, 2, 6, 7}, 5},
                   {{4, 0, 3, 7}, 6}});
}

TEST(ModelInstanceTest, CubeSeenOrthographicallyDrawsOnlyItsFrontFaces) {
  Tree cube(makeCube());
  Instance instance(cube.get());

  // Face on: the near face is the square from (22, 22) to (42, 42); the four
  // side faces stand edge-on and the far face looks away.
  GuardedCanvas straight(64, 64);
  drawOnce(instance, straight.surface, orthographic(10));
  EXPECT_EQ(countColour(straight, 1), 20 * 20);
  EXPECT_EQ(straight.at(22, 22), 1);
  EXPECT_EQ(straight.at(41, 41), 1);
  EXPECT_EQ(straight.at(42, 41), 0);
  EXPECT_EQ(straight.at(41, 42), 0);

  // Turned by -30 degrees about x and then 30 degrees about y, the near, top and
  // right faces look toward the viewer. Their centres, the unit normals turned
  // the same way, project with f = 20 about (48, 48):
  //   near (-0.433, -0.5, -0.75)  -> (48 - 8, 48 + 10) = (40, 58)
  //   top (-0.25, 0.866, -0.433)  -> (48 - 5, 48 - 17) = (43, 31)
  //   right (0.866, 0, -0.5)      -> (48 + 17, 48)     = (65, 48)
  cube->rotationX = -std::numbers::pi / 6;
  cube->rotationY = std::numbers::pi / 6;
  GuardedCanvas turned(96, 96);
  drawOnce(instance, turned.surface, orthographic(20));
  EXPECT_EQ(turned.at(40, 58), 1);
  EXPECT_EQ(turned.at(43, 31), 2);
  EXPECT_EQ(turned.at(65, 48), 3);
  for (uint8_t back : {4, 5, 6}) EXPECT_EQ(countColour(turned, back), 0) << int(back);
  EXPECT_EQ(turned.at(2, 2), 0);
  EXPECT_TRUE(turned.guardIntact());
}

// Two quads of rows 2 to 5 on a 16 x 8 Surface (f = 2, centre (8, 4)): quad 0
// (colour 1) covers columns 2 to 9, quad 1 (colour 2) columns 6 to 13. The colour
// of the quad Pick finds at (7, 3) comes back in pickedColour.
std::vector<std::string> drawTwoQuads(float z0, float z1, bool secondListedFirst, int32_t depthMode,
                                      uint32_t& pickedColour) {
  const std::vector<ModelVertex> vertices{{-3, 1, z0}, {1, 1, z0}, {1, -1, z0}, {-3, -1, z0},
                                          {-1, 1, z1}, {3, 1, z1}, {3, -1, z1}, {-1, -1, z1}};
  const PolygonRecipe first{{0, 1, 2, 3}, 1}, second{{4, 5, 6, 7}, 2};
  Tree tree(makeNode(vertices,
                     secondListedFirst ? std::vector{second, first} : std::vector{first, second}));
  Instance instance(tree.get());
  GuardedCanvas canvas(16, 8);
  ModelView view = orthographic(2);
  view.depthMode = depthMode;
  drawOnce(instance, canvas.surface, view);
  ModelDrawItem picked{};
  EXPECT_EQ(ModelInstance::Pick(instance.handle, 7, 3, &picked, 0), 1);
  pickedColour = picked.polygon ? picked.polygon->colourIndex : 0;
  EXPECT_TRUE(canvas.guardIntact());
  return canvas.picture();
}

const std::vector<std::string> kSecondQuadNearer{
    "................", "................", "..111122222222..", "..111122222222..",
    "..111122222222..", "..111122222222..", "................", "................"};
const std::vector<std::string> kFirstQuadNearer{
    "................", "................", "..111111112222..", "..111111112222..",
    "..111111112222..", "..111111112222..", "................", "................"};

TEST(ModelInstanceTest, OverlappingQuadsAreDrawnFartherFirst) {
  struct Case {
    float z0, z1;
    bool secondListedFirst;
    const std::vector<std::string>& picture;
    uint32_t pickedColour;
  };
  const Case cases[] = {
      {5, 1, false, kSecondQuadNearer, 2},
      {5, 1, true, kSecondQuadNearer, 2},
      {1, 5, false, kFirstQuadNearer, 1},
      {1, 5, true, kFirstQuadNearer, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.z0 << " " << c.z1 << " " << c.secondListedFirst);
    uint32_t picked = 0;
    EXPECT_EQ(drawTwoQuads(c.z0, c.z1, c.secondListedFirst, 0, picked), c.picture);
    EXPECT_EQ(picked, c.pickedColour);  // the one drawn last
  }
}

// Quads whose transformed x ranges are apart are never compared, so they are drawn
// in the order the back faces' removal leaves them. In perspective the far quad
// 2 (x 10 to 20 at z 300) lands inside the near quad 1 (x 0 to 8 at z 0) on the
// screen: columns 38 to 44 of 32 to 52, around (40, 32).
TEST(ModelInstanceTest, QuadsApartKeepTheOrderTheBackFacesLeave) {
  const std::vector<ModelVertex> vertices{
      {0, 4, 0},    {8, 4, 0},     {8, -4, 0},    {0, -4, 0},     // near
      {10, 8, 300}, {20, 8, 300},  {20, -8, 300}, {10, -8, 300},  // far
      {-10, -6, 0}, {-10, -10, 0}, {-6, -6, 0}};                  // counter-clockwise
  const PolygonRecipe near{{0, 1, 2, 3}, 1}, far{{4, 5, 6, 7}, 2}, back{{8, 9, 10}, 3};
  struct Case {
    const char* what;
    std::vector<PolygonRecipe> polygons;
    uint8_t seen;
  };
  const Case cases[] = {
      {"listed near, far", {near, far}, 2},
      {"listed far, near", {far, near}, 1},
      // The back face trades places with the last front face: far, near, back.
      {"listed back, near, far", {back, near, far}, 1},
  };
  ModelView view{};
  view.scale = view.zoom = 1;
  view.perspective = 1;
  view.perspectiveDistance = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree(makeNode(vertices, c.polygons));
    Instance instance(tree.get());
    GuardedCanvas canvas(64, 64);
    drawOnce(instance, canvas.surface, view);
    EXPECT_EQ(canvas.at(40, 32), c.seen);
    EXPECT_EQ(canvas.at(34, 32), 1);
    EXPECT_EQ(countColour(canvas, 3), 0);
    ModelDrawItem picked{};
    ASSERT_EQ(ModelInstance::Pick(instance.handle, 40, 32, &picked, 0), 1);
    EXPECT_EQ(picked.polygon->colourIndex, c.seen);
  }
}

TEST(ModelInstanceTest, SelectionPolygonIsOutlinedOnlyWhenAsked) {
  // Polygon 0, the selection, under polygon 1 which covers its middle.
  ModelNode* node = makeNode({{-3, 3, 5},
                              {3, 3, 5},
                              {3, -3, 5},
                              {-3, -3, 5},
                              {-1, 1, 1},
                              {1, 1, 1},
                              {1, -1, 1},
                              {-1, -1, 1}},
                             {{{0, 1, 2, 3}, 4}, {{4, 5, 6, 7}, 6}});
  node->selectionPolygon = 0;
  Tree tree(node);
  Instance instance(node);
  ModelView view = orthographic(1);
  view.selectionColour = 9;
  GuardedCanvas hidden(12, 12);
  drawOnce(instance, hidden.surface, view);
  EXPECT_EQ(countColour(hidden, 4) + countColour(hidden, 9), 0);
  EXPECT_EQ(countColour(hidden, 6), 2 * 2);

  view.drawSelection = 1;
  GuardedCanvas shown(12, 12);
  drawOnce(instance, shown.surface, view);
  // The square (3, 3) to (9, 9) outlined, never filled.
  EXPECT_EQ(countColour(shown, 9), 6 * 4);
  EXPECT_EQ(countColour(shown, 4), 0);
  EXPECT_EQ(shown.at(3, 3), 9);
  EXPECT_EQ(shown.at(9, 9), 9);
  EXPECT_EQ(shown.at(4, 4), 0);

  ModelDrawItem picked{};
  ASSERT_EQ(ModelInstance::Pick(instance.handle, 6, 6, &picked, 0), 1);
  EXPECT_EQ(picked.polygonIndex, 1);
  ASSERT_EQ(ModelInstance::Pick(instance.handle, 6, 6, &picked, 1), 1);
  EXPECT_EQ(picked.polygonIndex, 0);
  EXPECT_EQ(ModelInstance::Pick(instance.handle, 1, 1, &picked, 0), 0);
}

// Textures from a GAF file in the texture bank, drawn with index 5 transparent.
struct TexturedModelTest : ::testing::Test {
  testsupport::ScratchApp scratch;

  TexturedModelTest() {
    enginetest::TestEntry plain{"Plain", 0, {}};
    // Texels 10 to 25, row by row; texel (1, 1) is transparent.
    std::vector<uint8_t> texels;
    for (uint8_t t = 10; t < 26; ++t) texels.push_back(t);
    texels[5] = 5;
    plain.frames.push_back(enginetest::rawFrame(4, 4, texels));
    enginetest::TestEntry logo{"ArmLogo", 0, {}};
    for (uint8_t frame = 0; frame < 10; ++frame)
      logo.frames.push_back(
          enginetest::rawFrame(4, 4, std::vector<uint8_t>(16, uint8_t(30 + frame))));
    scratch.writeBytes("skins.gaf", enginetest::buildGaf({plain, logo}));
    TextureBank::LoadGaf("skins.gaf");
    GameApp::SetTransparentIndex(5);
  }
  ~TexturedModelTest() override { TextureBank::FreeAll(); }
};

TEST_F(TexturedModelTest, TexturedPolygonsTakeTheirLookFromTheBank) {
  // The quad (4, 4) to (8, 8) on a 16 x 16 Surface (f = 1, centre (8, 8)); the
  // pentagon adds a fifth point on its left edge.
  const std::vector<ModelVertex> vertices{{-4, 4, 0}, {0, 4, 0}, {0, 0, 0}, {-4, 0, 0}, {-4, 2, 0}};
  const std::vector<int32_t> quad{0, 1, 2, 3}, pentagon{0, 1, 2, 3, 4};
  struct Case {
    const char* what;
    PolygonRecipe polygon;
    ModelNodeParams params;
    uint8_t atTopLeft, atTexelOneOne, atBottomRight;
  };
  const ModelNodeParams outlined{1, 1, 0, 0, 0, 7, 0}, flat{0, 1, 1, 0, 0, 0, 8};
  const Case cases[] = {
      {"mapped by its corners, index 5 left out", {quad, 3, "plain"}, kFilled, 10, 0, 25},
      {"five points: its colour", {pentagon, 3, "PLAIN"}, kFilled, 3, 3, 3},
      {"unknown texture: open, outlined", {quad, 3, "nothing"}, outlined, 7, 0, 0},
      {"logo: the view's frame", {quad, 3, "armlogo", 1}, kFilled, 33, 33, 33},
      {"flat colour wins", {quad, 3, "plain"}, flat, 8, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree(makeNode(vertices, {c.polygon}));
    Instance instance(tree.get());
    GuardedCanvas canvas(16, 16);
    ModelView view = orthographic(1);
    view.logoFrame = 3;
    drawOnce(instance, canvas.surface, view, c.params);
    EXPECT_EQ(canvas.at(4, 4), c.atTopLeft);
    EXPECT_EQ(canvas.at(5, 5), c.atTexelOneOne);
    EXPECT_EQ(canvas.at(7, 7), c.atBottomRight);
    EXPECT_TRUE(canvas.guardIntact());
  }
}

// --- Depth mode ---

TEST(ModelInstanceDepthTest, NearerPixelsWinWhateverTheOrder) {
  // Listed second first and drawn in that order: the depth bytes (127 - 16 z,
  // so 111 at z 1 and 47 at z 5) keep the nearer.
  uint32_t picked = 0;
  EXPECT_EQ(drawTwoQuads(5, 1, true, 1, picked), kSecondQuadNearer);
  EXPECT_EQ(drawTwoQuads(1, 5, true, 1, picked), kFirstQuadNearer);
}

TEST(ModelInstanceDepthTest, DepthNodesAreShadedByTheLight) {
  enginetest::TabledApp tables;  // SHADE[row][p] = row + 1
  const std::vector<ModelVertex> vertices{
      {-4, 4, 0}, {0, 4, 0}, {4, 4, 0}, {4, -4, 0}, {-4, -4, 0}};
  struct Case {
    const char* what;
    std::vector<int32_t> polygon;
    float lightZ;
    uint8_t expected;
  };
  const Case cases[] = {
      // Normal (P0 - P1) x (P2 - P1) of a face-on quad is (0, 0, -1): row 10.
      {"facing the light", {0, 2, 3, 4}, -1, 11},
      {"facing away", {0, 2, 3, 4}, 1, 1},
      {"first three points in a line: no normal, row 0", {0, 1, 2, 3, 4}, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree(makeNode(vertices, {{c.polygon, 0}}));
    Instance instance(tree.get());
    GuardedCanvas canvas(16, 16);
    ModelView view = orthographic(1);
    view.depthMode = 1;
    view.lightZ = c.lightZ;
    drawOnce(instance, canvas.surface, view, {0, 1, 0, 1, 0, 0, 0});
    EXPECT_EQ(canvas.at(8, 8), c.expected);
  }
}

TEST(ModelInstanceDepthTest, DepthPlaneCoversEveryRowOfAPaddedSurface) {
  // A quad larger than the Surface, whose rows are 8 bytes longer than wide:
  // the depth plane must span pitch x height for the frame over these pixels.
  constexpr int32_t kWidth = 24, kHeight = 16, kPitch = 32;
  std::vector<uint8_t> pixels(kPitch * kHeight, 0);
  Surface surface;
  Surface::Attach(surface, kWidth, kHeight, kPitch, pixels.data());
  Tree tree(
      makeNode({{-20, 20, 0}, {20, 20, 0}, {20, -20, 0}, {-20, -20, 0}}, {{{0, 1, 2, 3}, 4}}));
  Instance instance(tree.get());
  ModelView view = orthographic(1);
  view.depthMode = 1;
  drawOnce(instance, surface, view);
  EXPECT_EQ(pixels[0], 4);
  EXPECT_EQ(pixels[(kHeight - 1) * kPitch + kWidth - 1], 4);
}

// --- Degenerate geometry ---

TEST(ModelInstanceTest, DegenerateGeometryDrawsWhatItCanAndNothingElse) {
  constexpr float kHuge = 1e30f;
  struct Case {
    const char* what;
    std::vector<ModelVertex> vertices;
    std::vector<int32_t> polygon;
    int32_t painted;  // pixels of colour 7 (outline), -1: not counted
  };
  const std::vector<int32_t> seventeen(17, 0);
  const Case cases[] = {
      {"no points", {{0, 0, 0}}, {}, 0},
      {"one point: outlined as a pixel", {{0, 0, 0}}, {0}, 1},
      {"two points: a line", {{-2, 0, 0}, {2, 0, 0}}, {0, 1}, 5},
      {"three points in a line: no face", {{-2, 0, 0}, {0, 0, 0}, {2, 0, 0}}, {0, 1, 2}, 0},
      {"a vertex the node lacks: left out", {{0, 0, 0}, {1, 0, 0}}, {0, 1, 2}, 0},
      {"a negative vertex index: left out", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, -1, 2}, 0},
      {"more points than a polygon holds: left out", {{0, 0, 0}}, seventeen, 0},
      {"far outside the Surface", {{0, 0, 0}, {kHuge, 0, 0}, {0, -kHuge, 0}}, {0, 1, 2}, -1},
      {"no number", {{NAN, 0, 0}, {1, NAN, 0}, {0, 1, NAN}}, {0, 1, 2}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree(makeNode(c.vertices, {{c.polygon, 3}}));
    Instance instance(tree.get());
    GuardedCanvas canvas(16, 16);
    drawOnce(instance, canvas.surface, orthographic(1), {1, 1, 0, 0, 0, 7, 0});
    if (c.painted >= 0) {
      EXPECT_EQ(countColour(canvas, 7) + countColour(canvas, 3), c.painted);
    }
    EXPECT_TRUE(canvas.guardIntact());
    ModelDrawItem picked{};
    ModelInstance::Pick(instance.handle, 8, 8, &picked, 0);  // finds or not, never faults
  }
}

TEST(ModelInstanceTest, ANodeNeverTransformedDrawsNothing) {
  ModelNode* node = makeNode({{-4, 4, 0}, {4, 4, 0}, {4, -4, 0}, {-4, -4, 0}}, {{{0, 1, 2, 3}, 7}});
  Tree tree(node);
  Instance instance(node);
  GuardedCanvas canvas(16, 16);
  for (int32_t depthMode : {0, 1}) {
    ModelView view = orthographic(1);
    view.depthMode = depthMode;
    ModelInstance::SetNodeParams(instance.handle, kFilled);
    ModelInstance::Draw(instance.handle, canvas.surface, view);
    EXPECT_EQ(countColour(canvas, 0), 16 * 16);
    EXPECT_EQ(ModelInstance::Pick(instance.handle, 8, 8, nullptr, 0), 0);
  }
}

// --- Threads ---

// The editor serialises model drawing with its mutex; the table must stay whole
// even without it, each thread drawing its own tree.
TEST(ModelInstanceTest, ThreadsDrawingTheirOwnTreesKeepTheTableWhole) {
  constexpr int32_t kThreads = 4, kRounds = 200;
  std::vector<int32_t> good(kThreads, 0);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &good] {
      const auto colour = uint32_t(t + 1);
      Tree tree(
          makeNode({{-4, 4, 0}, {4, 4, 0}, {4, -4, 0}, {-4, -4, 0}}, {{{0, 1, 2, 3}, colour}}));
      for (int32_t round = 0; round < kRounds; ++round) {
        Instance instance(tree.get());
        GuardedCanvas canvas(16, 16);
        drawOnce(instance, canvas.surface, orthographic(1));
        ModelDrawItem picked{};
        good[size_t(t)] += countColour(canvas, uint8_t(colour)) == 64 &&
                           ModelInstance::Pick(instance.handle, 8, 8, &picked, 0) == 1 &&
                           picked.node == tree.get();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int32_t t = 0; t < kThreads; ++t) EXPECT_EQ(good[size_t(t)], kRounds) << t;
}

}  // namespace
