/*
 * Tests the tree helpers of Model on hand-built nodes, and the loader's choice of format on small
 * scratch files. nodeAt makes a node with an offset and zeroed vertices, and Tree links four of
 * them into a root with a child chain and a sibling. SaveOffsets is called before
 * MakeOffsetRelative so that RestoreOffsets can bring the offsets back.
 */
#include "engine/model.h"

#include "platform/os/bytes.h"
#include "support/heap.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Allocates one zeroed vertex more than vertexCount, so a count of zero still asks for one
// element.
ModelNode* nodeAt(float x, float y, float z, int32_t vertexCount = 0) {
  ModelNode* node = ModelNode::Create();
  node->offsetX = x;
  node->offsetY = y;
  node->offsetZ = z;
  node->vertexCount = vertexCount;
  node->vertices =
      static_cast<ModelVertex*>(Vendrak_Calloc(size_t(vertexCount) + 1, sizeof(ModelVertex)));
  return node;
}

// root (1,2,3) -> child (10,0,0) -> grandchild (0,100,0); the root's sibling (5,5,5).
struct Tree {
  ModelNode* root = nodeAt(1, 2, 3, 1);
  ModelNode* child = nodeAt(10, 0, 0, 1);
  ModelNode* grandchild = nodeAt(0, 100, 0, 2);
  ModelNode* sibling = nodeAt(5, 5, 5, 1);

  Tree() {
    root->firstChild = child;
    child->firstChild = grandchild;
    root->nextSibling = sibling;
    grandchild->vertices[1] = {0.5f, 0.25f, 2};
  }
  // Only the root is passed to Model::Free; the child chain and the sibling are reached only
  // through the root's links.
  ~Tree() { Model::Free(root); }
};

TEST(ModelTreeTest, CreateGivesZeroedNodeWithoutSelection) {
  ModelNode* node = ModelNode::Create();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->selectionPolygon, -1);
  EXPECT_EQ(node->vertexCount, 0);
  EXPECT_EQ(node->vertices, nullptr);
  EXPECT_EQ(node->name[0], '\0');
  Model::Free(node);
  Model::Free(nullptr);
}

TEST(ModelTreeTest, WorldVerticesAddEveryAncestorOffset) {
  Tree tree;
  Model::ComputeWorldVertices(tree.root);
  const ModelTransformedVertex& v = tree.grandchild->transformed[1];
  // Grandchild vertex 1 is (0.5, 0.25, 2); adding the grandchild, child and root offsets gives
  // (11.5, 102.25, 5).
  EXPECT_DOUBLE_EQ(v.x, 0.5 + 0 + 10 + 1);
  EXPECT_DOUBLE_EQ(v.y, 0.25 + 100 + 0 + 2);
  EXPECT_DOUBLE_EQ(v.z, 2 + 0 + 0 + 3);
  // A sibling of the root is not its descendant.
  EXPECT_DOUBLE_EQ(tree.sibling->transformed[0].x, 5);
}

TEST(ModelTreeTest, OffsetsSaveRestoreAndBecomeRelative) {
  Tree tree;
  Model::SaveOffsets(tree.root);
  // The grandchild's ancestors sum to (11, 2, 3), so its offset (0, 100, 0) becomes (−11, 98, −3).
  Model::MakeOffsetRelative(tree.root, tree.grandchild);
  EXPECT_FLOAT_EQ(tree.grandchild->offsetX, -11);
  EXPECT_FLOAT_EQ(tree.grandchild->offsetY, 98);
  EXPECT_FLOAT_EQ(tree.grandchild->offsetZ, -3);
  Model::MakeOffsetRelative(tree.root, tree.sibling);  // no ancestors
  EXPECT_FLOAT_EQ(tree.sibling->offsetX, 5);
  ModelNode* stranger = nodeAt(7, 7, 7);
  Model::MakeOffsetRelative(tree.root, stranger);
  // A node outside the tree keeps its offset.
  EXPECT_FLOAT_EQ(stranger->offsetX, 7);
  Model::Free(stranger);
  // RestoreOffsets brings back the offsets SaveOffsets stored, undoing the relative change.
  Model::RestoreOffsets(tree.root);
  EXPECT_FLOAT_EQ(tree.grandchild->offsetX, 0);
  EXPECT_FLOAT_EQ(tree.grandchild->offsetY, 100);
}

std::vector<uint8_t> lightWaveTriangle() {
  std::vector<uint8_t> bytes;
  os::ByteWriter out(bytes);
  out.bytes("FORM", 4);
  // The form size counts "LWOB", the PNTS header and three points, and the POLS header and one
  // polygon: 4 + 8 + 36 + 8 + 10 = 66.
  out.u32be(4 + 8 + 36 + 8 + 10);
  out.bytes("LWOBPNTS", 8);
  out.u32be(36);
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) out.f32be(f);
  out.bytes("POLS", 4);
  out.u32be(10);
  // One polygon: count 3, indices 0, 1 and 2, then surface 1; all words are big-endian.
  for (uint16_t v : {3, 0, 1, 2, 1}) out.u16be(v);
  return bytes;
}

struct ModelLoadTest : ::testing::Test {
  testsupport::ScratchApp scratch;
};

TEST_F(ModelLoadTest, DetectTypeLooksAtTheFirstBytes) {
  scratch.writeBytes("form.3do", lightWaveTriangle());
  scratch.writeBytes("mesh.3ds", {0x4D, 0x4D, 6, 0, 0, 0});
  scratch.writeBytes("other.3do", {1, 0, 0, 0, 9});
  scratch.writeBytes("empty.3do", {});
  // The type comes from content, not the extension: a FORM gives 3, leading bytes 0x4D 0x4D give
  // 4, other bytes give 2, and an empty or missing file gives 0.
  EXPECT_EQ(Model::DetectType("form.3do"), 3);
  EXPECT_EQ(Model::DetectType("mesh.3ds"), 4);
  EXPECT_EQ(Model::DetectType("other.3do"), 2);
  EXPECT_EQ(Model::DetectType("empty.3do"), 0);
  EXPECT_EQ(Model::DetectType("missing.3do"), 0);
}

TEST_F(ModelLoadTest, LoadPicksReaderByContentAndNamesTheRootAfterTheFile) {
  scratch.writeBytes("Lander.3do", lightWaveTriangle());
  // LightWave bytes under a .3do name are still read by content, and the root is named after the
  // file without its extension.
  ModelNode* root = Model::Load("Lander.3do", Model::kDetect);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name, "Lander");
  EXPECT_EQ(root->polygonCount, 1);
  Model::Free(root);

  ModelNode* saved = nodeAt(2, 3, 4);
  std::strcpy(saved->name, "kept");
  saved->rotationX = 1;
  ModelNode* unnamed = nodeAt(0, 0, 0);
  saved->firstChild = unnamed;
  ASSERT_EQ(Model::Save3do("unit.3do", saved), 1);
  saved->name[0] = '\0';
  ASSERT_EQ(Model::Save3do("anon.3do", saved), 1);
  Model::Free(saved);

  root = Model::Load("unit.3do", Model::kDetect);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name, "kept");
  // The rotation does not survive the save, and loading copies each offset into its saved field.
  EXPECT_EQ(root->rotationX, 0);
  EXPECT_FLOAT_EQ(root->savedOffsetY, 3);
  ASSERT_NE(root->firstChild, nullptr);
  // Only the root takes the file's name; the unnamed child stays empty.
  EXPECT_STREQ(root->firstChild->name, "");
  Model::Free(root);
  root = Model::Load("anon.3do", Model::k3do);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name, "anon");
  Model::Free(root);

  // Type 5 selects no reader, so Load returns null; saving a null tree returns 0.
  EXPECT_EQ(Model::Load("unit.3do", 5), nullptr);
  EXPECT_EQ(Model::Load("missing.3do", Model::kDetect), nullptr);
  EXPECT_EQ(Model::Save("other.3do", nullptr, Model::k3do), 0);
}

}  // namespace
