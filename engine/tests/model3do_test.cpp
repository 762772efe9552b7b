/*
 * Exercises the 3DO writer and readers of Model by building small node trees in memory, saving
 * them as scratch files and reading them back with Load3do or Parse3do. Helpers build nodes and
 * polygons from vectors and compare a read node with its written twin field by field. Other
 * helpers read or patch little-endian words in saved bytes, so that damaged copies of a good file
 * can be fed to the parser. Tests that load a GAF put textures into TextureBank, which the
 * fixture's destructor empties after each test.
 */
#include "engine/model.h"
#include "engine/texturebank.h"

#include "platform/os/bytes.h"
#include "support/heap.h"
#include "testsupport/gafbytes.h"
#include "testsupport/locale.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Tolerance for coordinates and offsets compared after a trip through a saved file.
constexpr double kStep = 1.0 / 163840.0;

ModelNode* makeNode(const char* name, std::vector<ModelVertex> vertices,
                    std::vector<ModelPolygon> polygons) {
  ModelNode* node = ModelNode::Create();
  std::strcpy(node->name, name);
  node->vertexCount = int32_t(vertices.size());
  // Each array gets one zeroed element more than the vector holds, so an empty list such as the
  // wreck's polygons still asks for one element; vertexCount and polygonCount carry the real
  // lengths.
  node->vertices =
      static_cast<ModelVertex*>(Vendrak_Calloc(vertices.size() + 1, sizeof(ModelVertex)));
  std::copy(vertices.begin(), vertices.end(), node->vertices);
  node->polygonCount = int32_t(polygons.size());
  node->polygons =
      static_cast<ModelPolygon*>(Vendrak_Calloc(polygons.size() + 1, sizeof(ModelPolygon)));
  std::copy(polygons.begin(), polygons.end(), node->polygons);
  return node;
}

// A null texture makes the polygon untextured and leaves its name zeroed; the colour index is
// stored either way, and the indices fill the front of the polygon's fixed vertex array.
ModelPolygon polygon(std::vector<int32_t> indices, const char* texture, uint32_t colour = 0) {
  ModelPolygon p{};
  p.vertexCount = int32_t(indices.size());
  std::copy(indices.begin(), indices.end(), p.vertices);
  p.textured = texture ? 1 : 0;
  if (texture) std::strcpy(p.textureName, texture);
  p.colourIndex = colour;
  return p;
}

// A root with two textured polygons naming one texture in different case and an
// untextured one, a child and a sibling with offsets.
ModelNode* sampleTree() {
  ModelNode* root = makeNode(
      "hull", {{0, 0, 0}, {1, 0, 0}, {0, 1.5f, 0}, {0, 0, -2.25f}},
      {polygon({0, 1, 2}, "Steel"), polygon({0, 2, 3}, "STEEL"), polygon({1, 2, 3}, nullptr, 77)});
  root->selectionPolygon = 2;
  ModelNode* turret = makeNode("turret", {{0.1f, 0.2f, 0.3f}, {-4, 5, 6}, {7, 8, 9}},
                               {polygon({2, 1, 0}, "glass")});
  turret->offsetX = 1.5f;
  turret->offsetY = -2.25f;
  turret->offsetZ = 0.1f;
  ModelNode* wreck = makeNode("wreck", {{3, 3, 3}}, {});
  wreck->offsetZ = -7;
  root->firstChild = turret;
  root->nextSibling = wreck;
  return root;
}

// The destructor empties TextureBank so that a GAF loaded by one test does not carry into the
// next.
struct Model3doTest : ::testing::Test {
  testsupport::ScratchApp scratch;
  ~Model3doTest() override { TextureBank::FreeAll(); }

  // Saves the sample tree, frees it and returns the file's bytes, giving later tests a known-good
  // file to compare with or to damage.
  std::vector<uint8_t> savedSample() {
    ModelNode* tree = sampleTree();
    EXPECT_EQ(Model::Save3do("sample.3do", tree), 1);
    Model::Free(tree);
    return scratch.readBytes("sample.3do");
  }
};

// Compares one node without following its links. Texture names are compared ignoring case because
// the file keeps one spelling per name, so "STEEL" may come back as "Steel".
void expectSameNode(const ModelNode& read, const ModelNode& written) {
  EXPECT_STREQ(read.name, written.name);
  EXPECT_EQ(read.selectionPolygon, written.selectionPolygon);
  EXPECT_NEAR(read.offsetX, written.offsetX, kStep);
  EXPECT_NEAR(read.offsetY, written.offsetY, kStep);
  EXPECT_NEAR(read.offsetZ, written.offsetZ, kStep);
  ASSERT_EQ(read.vertexCount, written.vertexCount);
  for (int32_t i = 0; i < read.vertexCount; ++i) {
    EXPECT_NEAR(read.vertices[i].x, written.vertices[i].x, kStep);
    EXPECT_NEAR(read.vertices[i].y, written.vertices[i].y, kStep);
    EXPECT_NEAR(read.vertices[i].z, written.vertices[i].z, kStep);
  }
  ASSERT_EQ(read.polygonCount, written.polygonCount);
  for (int32_t i = 0; i < read.polygonCount; ++i) {
    const ModelPolygon& a = read.polygons[i];
    const ModelPolygon& b = written.polygons[i];
    EXPECT_EQ(a.textured, b.textured);
    EXPECT_EQ(a.colourIndex, b.colourIndex);
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    EXPECT_TRUE(std::equal(a.vertices, a.vertices + a.vertexCount, b.vertices));
    if (b.textured) {
      EXPECT_STRCASEEQ(a.textureName, b.textureName);
    }
  }
}

TEST_F(Model3doTest, RoundTripKeepsTreeAndStoresEachTextureNameOnce) {
  ModelNode* written = sampleTree();
  ASSERT_EQ(Model::Save3do("tank.3do", written), 1);
  ModelNode* read = Model::Load3do("tank.3do");
  ASSERT_NE(read, nullptr);
  expectSameNode(*read, *written);
  ASSERT_NE(read->firstChild, nullptr);
  expectSameNode(*read->firstChild, *written->firstChild);
  ASSERT_NE(read->nextSibling, nullptr);
  expectSameNode(*read->nextSibling, *written->nextSibling);
  EXPECT_EQ(read->firstChild->nextSibling, nullptr);
  EXPECT_EQ(read->nextSibling->firstChild, nullptr);
  // The texture name from the table, not the polygon's own spelling.
  EXPECT_STREQ(read->polygons[1].textureName, "Steel");
  // World vertices of the child include the parent's offset.
  ASSERT_NE(read->firstChild->transformed, nullptr);
  // Turret vertex 1 has x = −4 and the turret's own offsetX is 1.5; the root's offset is zero, so
  // the expected world x is −2.5.
  EXPECT_NEAR(read->firstChild->transformed[1].x, -4 + 1.5, 1e-4);

  const std::vector<uint8_t> bytes = scratch.readBytes("tank.3do");
  std::string text(bytes.begin(), bytes.end());
  // Lowercasing the whole file lets one search find "steel" in any case; the root's "Steel" and
  // "STEEL" must share a single stored name.
  std::transform(text.begin(), text.end(), text.begin(), ::tolower);
  size_t count = 0;
  for (size_t at = text.find("steel"); at != std::string::npos; at = text.find("steel", at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
  // The table sits right behind the root header.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 52), "Steel");
  Model::Free(read);
  Model::Free(written);
}

TEST_F(Model3doTest, FailedSaveLeavesPreviousFile) {
  const std::vector<uint8_t> before = savedSample();
  ModelNode* bad = sampleTree();
  // Save3do must return 0 on a vertex index past the node's vertex count, and again below on an
  // offset too large to store.
  bad->firstChild->polygons[0].vertices[1] = 3;  // the turret has three vertices
  EXPECT_EQ(Model::Save3do("sample.3do", bad), 0);
  bad->firstChild->polygons[0].vertices[1] = 1;
  bad->offsetX = 1e9f;  // beyond the file's fixed point
  EXPECT_EQ(Model::Save3do("sample.3do", bad), 0);
  // Neither failed save may change the file: its bytes must still equal those of the earlier good
  // save.
  EXPECT_EQ(scratch.readBytes("sample.3do"), before);
  EXPECT_EQ(Model::Save3do("missing\\folder.3do", bad), 0);
  EXPECT_EQ(Model::Save3do("sample.3do", nullptr), 0);
  Model::Free(bad);
}

// A GAF entry with the given name and that many 1×1 raw frames.
enginetest::TestEntry entry(const std::string& name, size_t frames) {
  enginetest::TestEntry e;
  e.name = name;
  for (size_t i = 0; i < frames; ++i) e.frames.push_back(enginetest::rawFrame(1, 1, {1}));
  return e;
}

TEST_F(Model3doTest, LogoFlagNeedsLogoInNameAndTenFrames) {
  scratch.writeBytes("logos.gaf", enginetest::buildGaf({entry("armlogo", 10), entry("corelogo", 9),
                                                        entry("plain", 10)}));
  ASSERT_NE(TextureBank::LoadGaf("logos.gaf"), nullptr);
  ModelNode* tree = makeNode("m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                             {polygon({0, 1, 2}, "ArmLOGO"), polygon({0, 1, 2}, "CoreLogo"),
                              polygon({0, 1, 2}, "plain"), polygon({0, 1, 2}, nullptr)});
  ASSERT_EQ(Model::Save3do("logo.3do", tree), 1);
  ModelNode* read = Model::Parse3do(scratch.readBytes("logo.3do"));
  ASSERT_NE(read, nullptr);
  // Only "armlogo" both contains "logo" and has ten frames; "corelogo" has nine, "plain" lacks the
  // word, and the untextured polygon has no name. "ArmLOGO" still matches its entry, so the match
  // ignores case.
  EXPECT_EQ(read->polygons[0].logo, 1u);
  EXPECT_EQ(read->polygons[1].logo, 0u);
  EXPECT_EQ(read->polygons[2].logo, 0u);
  EXPECT_EQ(read->polygons[3].logo, 0u);
  Model::Free(read);
  Model::Free(tree);
}

// Texture names fold A to Z only: a single-byte Turkish locale folds 'I' to a
// dotless i in the C library, and a name with an I would stop matching its
// texture and its own entry in the name table.
TEST_F(Model3doTest, TextureNamesMatchUnderATurkishLocale) {
  const testsupport::ScopedLocale turkish("tr_TR", "ISO-8859-9");
  if (!turkish.active()) GTEST_SKIP() << "no Turkish locale could be made";
  ASSERT_NE(std::tolower('I'), 'i');  // the locale is really in force
  scratch.writeBytes("logos.gaf", enginetest::buildGaf({entry("unitlogo", 10)}));
  ASSERT_NE(TextureBank::LoadGaf("logos.gaf"), nullptr);
  ModelNode* tree = makeNode(
      "m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {polygon({0, 1, 2}, "UNITLOGO"), polygon({0, 1, 2}, "Iron"), polygon({0, 1, 2}, "IRON")});
  ASSERT_EQ(Model::Save3do("iron.3do", tree), 1);
  ModelNode* read = Model::Parse3do(scratch.readBytes("iron.3do"));
  ASSERT_NE(read, nullptr);
  // "UNITLOGO" must still match the entry "unitlogo" although the C library's tolower no longer
  // maps 'I' to 'i'.
  EXPECT_EQ(read->polygons[0].logo, 1u);
  EXPECT_STREQ(read->polygons[2].textureName, "Iron");  // one table entry for both
  Model::Free(read);
  Model::Free(tree);
}

// Reads the little-endian 32-bit word at offset; the tests use it on header and primitive fields
// of the saved sample.
uint32_t field(const std::vector<uint8_t>& bytes, uint32_t offset) {
  os::ByteReader reader(bytes);
  reader.seek(offset);
  return reader.u32le();
}

// Overwrites the little-endian 32-bit word at offset in place.
void setField(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value) {
  os::ByteWriter(bytes).patchU32le(offset, value);
}

TEST_F(Model3doTest, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = savedSample();
  ModelNode* check = Model::Parse3do(good);
  ASSERT_NE(check, nullptr);
  Model::Free(check);
  // In the root header, word 40 holds the primitive array's offset, 44 the sibling header's and 48
  // the child header's; in the first primitive, +12 points at its index list and +16 at its
  // texture name.
  const uint32_t primitives = field(good, 40);
  const uint32_t sibling = field(good, 44);
  const uint32_t child = field(good, 48);
  const uint32_t indexList = field(good, primitives + 12);
  const uint32_t size = uint32_t(good.size());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // In these cases 51 bytes is one short of a 52-byte header. Word 4 is the vertex count, 8 the
  // primitive count, 28 the name offset and 36 the vertex array offset. The self-links turn the
  // sibling and child lists into loops, and index 4 is past the root's four vertices.
  const Case cases[] = {
      {"short header", [](auto& b) { b.resize(51); }},
      {"vertex count past the file", [](auto& b) { setField(b, 4, 0x7FFFFFFF); }},
      {"negative primitive count", [](auto& b) { setField(b, 8, 0xFFFFFFFF); }},
      {"vertex array past the end", [=](auto& b) { setField(b, 36, size - 8); }},
      {"primitive array offset huge", [](auto& b) { setField(b, 40, 0xFFFFFFF0); }},
      {"name without terminator",
       [=](auto& b) {
         // The last byte becomes a non-zero character and the name offset points at it, so no
         // terminator follows before the end of the file.
         b.back() = 'x';
         setField(b, 28, size - 1);
       }},
      {"sibling outside the file", [=](auto& b) { setField(b, 44, size); }},
      {"sibling is its own sibling", [=](auto& b) { setField(b, sibling + 44, sibling); }},
      {"child is its own child", [=](auto& b) { setField(b, child + 48, child); }},
      {"seventeen-vertex primitive", [=](auto& b) { setField(b, primitives + 4, 17); }},
      {"index list outside", [=](auto& b) { setField(b, primitives + 12, size - 1); }},
      {"vertex index past the count", [=](auto& b) { b[indexList] = 4; }},
      {"texture name outside", [=](auto& b) { setField(b, primitives + 16, size + 100); }},
  };
  // Each case damages a fresh copy of the good bytes, so only one fault is present at a time.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_EQ(Model::Parse3do(bytes), nullptr) << c.what;
  }
}

TEST_F(Model3doTest, DeepChainsAndSharedArraysAreRefused) {
  // Headers of vertex- and primitive-free objects, each the child of the one before.
  auto chain = [](uint32_t length) {
    // Each header is 52 bytes: the word 1, 44 zero bytes, then the child offset at byte 48
    // pointing at the next header, or 0 for the last.
    std::vector<uint8_t> bytes;
    os::ByteWriter out(bytes);
    for (uint32_t i = 0; i < length; ++i) {
      out.u32le(1);
      out.zeros(44);
      out.u32le(i + 1 < length ? (i + 1) * 52 : 0);
    }
    return bytes;
  };
  ModelNode* shallow = Model::Parse3do(chain(Model::kMaxDepth));
  EXPECT_NE(shallow, nullptr);
  Model::Free(shallow);
  // A chain of kMaxDepth headers parses; one of kMaxDepth + 2 is refused.
  EXPECT_EQ(Model::Parse3do(chain(Model::kMaxDepth + 2)), nullptr);

  // Objects that all name one large vertex array would make the tree many times
  // the file's size.
  auto sharing = [](uint32_t objects) {
    // Each header gives a vertex count of 200 and the same vertex array offset, just past all the
    // headers, and links the next header as its sibling. With 40 objects the file is 40 × 52 +
    // 2400 = 4480 bytes, yet the tree would need 40 × 200 = 8000 vertices.
    const uint32_t vertices = 200;
    std::vector<uint8_t> bytes;
    os::ByteWriter out(bytes);
    for (uint32_t i = 0; i < objects; ++i) {
      out.u32le(1);
      out.u32le(vertices);
      out.zeros(28);
      out.u32le(objects * 52);
      out.u32le(0);
      out.u32le(i + 1 < objects ? (i + 1) * 52 : 0);
      out.u32le(0);
    }
    out.zeros(vertices * 12);
    return bytes;
  };
  // Three objects sharing the array are accepted; forty are refused.
  ModelNode* few = Model::Parse3do(sharing(3));
  EXPECT_NE(few, nullptr);
  Model::Free(few);
  EXPECT_EQ(Model::Parse3do(sharing(40)), nullptr);
}

}  // namespace
