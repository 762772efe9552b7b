/*
 * Tests the LightWave and 3DS importers on byte images built in memory, plus one file exported by
 * the assimp command-line tool when it is installed. lightWave writes a FORM with a skipped chunk,
 * points and polygons, then patches its sizes. ChunkWriter nests 3DS chunks on a stack of open
 * size fields, and threeDs uses it to lay out the chunk tree for each mesh or light recipe. Each
 * damage test starts from a file that parses and expects null from one fault.
 */
#include "engine/model.h"

#include "platform/os/bytes.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// --- LightWave objects ---

struct LightWavePolygonRecipe {
  std::vector<uint16_t> indices;
  // Surface word written after the indices; the damage test shows that −1 is refused.
  int16_t surface = 1;
};

std::vector<uint8_t> lightWave(const std::vector<ModelVertex>& points,
                               const std::vector<LightWavePolygonRecipe>& polygons) {
  std::vector<uint8_t> bytes;
  os::ByteWriter out(bytes);
  out.bytes("FORM", 4);
  // Placeholder, patched once the whole form is written.
  out.u32be(0);
  out.bytes("LWOB", 4);
  out.bytes("SRFS", 4);  // a chunk the reader skips
  out.u32be(4);
  out.bytes("Hul\0", 4);
  out.bytes("PNTS", 4);
  out.u32be(uint32_t(points.size() * 12));
  for (const ModelVertex& p : points) {
    out.f32be(p.x);
    out.f32be(p.y);
    out.f32be(p.z);
  }
  // Position of the POLS size field: four bytes past where the "POLS" tag is about to go.
  const size_t polsSize = bytes.size() + 4;
  out.bytes("POLS", 4);
  out.u32be(0);
  for (const LightWavePolygonRecipe& polygon : polygons) {
    out.u16be(uint16_t(polygon.indices.size()));
    for (uint16_t index : polygon.indices) out.u16be(index);
    out.u16be(uint16_t(polygon.surface));
  }
  // The POLS size counts only the bytes after its size field; the form size counts everything
  // after the first 8 bytes.
  out.patchU32be(polsSize, uint32_t(bytes.size() - polsSize - 4));
  out.patchU32be(4, uint32_t(bytes.size() - 8));
  return bytes;
}

TEST(ModelLightWaveTest, ReadsPointsAndPolygonsAndRecentresOnOnePointPolygon) {
  const std::vector<ModelVertex> points{{1, 2, 3}, {4, 2, 3}, {1, 6, 3}, {10, 20, 30}};
  ModelNode* node =
      Model::ParseLightWave(lightWave(points, {{{0, 1, 2}}, {{3}}, {{2, 1, 0, 3}}, {{1}}}));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->selectionPolygon, -1);
  ASSERT_EQ(node->vertexCount, 4);
  ASSERT_EQ(node->polygonCount, 2);
  EXPECT_EQ(node->polygons[1].vertexCount, 4);
  EXPECT_EQ(node->polygons[1].vertices[3], 3);
  EXPECT_EQ(node->polygons[0].textured, 0u);
  EXPECT_EQ(node->polygons[0].colourIndex, 0u);
  // The last one-point polygon (vertex 1) is the pivot.
  EXPECT_FLOAT_EQ(node->offsetX, 4);
  // Vertices shift by the pivot (4, 2, 3): (10, 20, 30) becomes (6, 18, 27) and the pivot becomes
  // the origin, while world x adds the offset back, 6 + 4 = 10.
  EXPECT_FLOAT_EQ(node->vertices[3].x, 6);
  EXPECT_FLOAT_EQ(node->vertices[3].y, 18);
  EXPECT_FLOAT_EQ(node->vertices[1].x, 0);
  EXPECT_FLOAT_EQ(node->transformed[3].x, 10);
  Model::Free(node);
}

TEST(ModelLightWaveTest, DamagedObjectsAreRefused) {
  const std::vector<ModelVertex> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<uint8_t> good = lightWave(points, {{{0, 1, 2}}});
  ModelNode* check = Model::ParseLightWave(good);
  ASSERT_NE(check, nullptr);
  Model::Free(check);
  const std::vector<uint16_t> seventeen(17, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> wrongType = good;
  // Byte 8 is the first letter of the "LWOB" form type.
  wrongType[8] = 'X';
  std::vector<uint8_t> formTooLong = good;
  // A form size equal to the whole file overshoots by the 8-byte FORM header.
  os::ByteWriter(formTooLong).patchU32be(4, uint32_t(good.size()));
  std::vector<uint8_t> chunkTooLong = good;
  // Byte 16 is the size field of the SRFS chunk.
  os::ByteWriter(chunkTooLong).patchU32be(16, 0xFFFFFFF0u);
  const Case cases[] = {
      {"empty", {}},
      {"not a form", std::vector<uint8_t>(good.begin() + 1, good.end())},
      {"not an object", wrongType},
      {"form size past the file", formTooLong},
      {"chunk size past the form", chunkTooLong},
      {"cut inside a chunk", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"index past the points", lightWave(points, {{{0, 1, 3}}})},
      {"pivot past the points", lightWave(points, {{{3}}})},
      {"detail surface", lightWave(points, {{{0, 1, 2}, -1}})},
      {"seventeen vertices", lightWave(points, {{seventeen}})},
  };
  for (const Case& c : cases) EXPECT_EQ(Model::ParseLightWave(c.bytes), nullptr) << c.what;
}

TEST(ModelLightWaveTest, OddSizedChunksAreFollowedByAPadByte) {
  // Written by hand the way modellers write them: the odd-sized "SRFS" and
  // "SURF" chunks each carry a pad byte their size does not count.
  const std::vector<uint8_t> file{
      'F',  'O',  'R', 'M', 0,    0,    0, 92, 'L', 'W', 'O', 'B',                    //
      'S',  'R',  'F', 'S', 0,    0,    0, 5,  'H', 'u', 'l', 'l', 0, 0,              // + pad
      'P',  'N',  'T', 'S', 0,    0,    0, 36,                                        //
      0,    0,    0,   0,   0,    0,    0, 0,  0,   0,   0,   0,                      // (0, 0, 0)
      0x3F, 0x80, 0,   0,   0,    0,    0, 0,  0,   0,   0,   0,                      // (1, 0, 0)
      0,    0,    0,   0,   0x3F, 0x80, 0, 0,  0,   0,   0,   0,                      // (0, 1, 0)
      'P',  'O',  'L', 'S', 0,    0,    0, 10, 0,   3,   0,   0,   0, 1, 0, 2, 0, 1,  //
      'S',  'U',  'R', 'F', 0,    0,    0, 3,  'H', 'u', 'l', 0,                      // + pad
  };
  // The size 92 counts LWOB 4, SRFS 8 + 5 + 1, PNTS 8 + 36, POLS 8 + 10 and SURF 8 + 3 + 1.
  ModelNode* node = Model::ParseLightWave(file);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->vertexCount, 3);
  ASSERT_EQ(node->polygonCount, 1);
  EXPECT_FLOAT_EQ(node->vertices[1].x, 1);
  EXPECT_FLOAT_EQ(node->vertices[2].y, 1);
  EXPECT_EQ(node->polygons[0].vertexCount, 3);
  EXPECT_EQ(node->polygons[0].vertices[2], 2);
  Model::Free(node);

  // A form that ends right after an odd-sized chunk, without the pad, still reads.
  std::vector<uint8_t> unpadded(file.begin(), file.end() - 1);
  // Dropping the final pad byte makes the form one byte shorter, 91.
  os::ByteWriter(unpadded).patchU32be(4, 91);
  node = Model::ParseLightWave(unpadded);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->polygonCount, 1);
  Model::Free(node);
}

// --- 3DS files ---

struct ChunkWriter {
  std::vector<uint8_t> bytes;
  std::vector<size_t> open;

  // Writes the chunk id and a placeholder size and remembers where the size sits; each begin must
  // be paired with an end.
  void begin(uint16_t id) {
    os::ByteWriter(bytes).u16le(id);
    open.push_back(bytes.size());
    os::ByteWriter(bytes).u32le(0);
  }
  void end() {
    const size_t at = open.back();
    open.pop_back();
    // The stored length covers the whole chunk, including its 2-byte id and 4-byte size: from at −
    // 2 to the current end.
    os::ByteWriter(bytes).patchU32le(at, uint32_t(bytes.size() - at + 2));
  }
  os::ByteWriter out() { return os::ByteWriter(bytes); }
};

struct MeshRecipe {
  std::vector<ModelVertex> vertices;
  std::vector<std::array<uint16_t, 3>> faces;
  bool isLight = false;
};

std::vector<uint8_t> threeDs(const std::vector<MeshRecipe>& objects) {
  ChunkWriter w;
  w.begin(0x4D4D);
  w.begin(0x0002);  // version, skipped
  w.out().u32le(3);
  w.end();
  w.begin(0x3D3D);
  for (const MeshRecipe& object : objects) {
    w.begin(0x4000);
    // Four bytes: "obj" and its terminator.
    w.out().bytes("obj", 4);
    // A light recipe still gets vertex and face lists, but inside a 0x4600 chunk in place of a
    // mesh chunk.
    w.begin(object.isLight ? 0x4600 : 0x4100);
    w.begin(0x4110);
    w.out().u16le(uint16_t(object.vertices.size()));
    for (const ModelVertex& v : object.vertices) {
      w.out().f32le(v.x);
      w.out().f32le(v.y);
      w.out().f32le(v.z);
    }
    w.end();
    w.begin(0x4120);
    w.out().u16le(uint16_t(object.faces.size()));
    for (const auto& face : object.faces) {
      for (uint16_t index : face) w.out().u16le(index);
      // Each face ends with a flag word after its three indices.
      w.out().u16le(7);
    }
    w.end();
    // Closes the mesh or light chunk, then the object chunk.
    w.end();
    w.end();
  }
  w.end();
  w.end();
  return w.bytes;
}

const MeshRecipe kTriangle{{{20, 40, -60}, {0, 0, 0}, {20, 0, 0}}, {{0, 1, 2}}};

TEST(Model3dsTest, ScalesVerticesAndChainsLaterObjectsBehindTheRoot) {
  const MeshRecipe second{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {1, 2, 3}}};
  const MeshRecipe third{{{0, 0, 0}}, {}};
  // The recipes are a triangle, a four-vertex two-face mesh, a one-vertex mesh, a light, then the
  // triangle again.
  ModelNode* root = Model::Parse3ds(threeDs({kTriangle, second, third, {{}, {}, true}, kTriangle}));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->selectionPolygon, -1);
  ASSERT_EQ(root->vertexCount, 3);
  // Here and in the assimp test, coordinates read back divided by 20: (20, 40, −60) becomes (1, 2,
  // −3).
  EXPECT_FLOAT_EQ(root->vertices[0].x, 1);
  EXPECT_FLOAT_EQ(root->vertices[0].y, 2);
  EXPECT_FLOAT_EQ(root->vertices[0].z, -3);
  ASSERT_EQ(root->polygonCount, 1);
  EXPECT_EQ(root->polygons[0].vertexCount, 3);
  EXPECT_EQ(root->polygons[0].vertices[2], 2);
  EXPECT_EQ(root->polygons[0].textured, 0u);
  // The light ends the list; the objects read after the root follow it newest first.
  ASSERT_NE(root->nextSibling, nullptr);
  // Next comes the one-vertex mesh read third, then the two-face mesh; the triangle after the
  // light is not read.
  EXPECT_EQ(root->nextSibling->vertexCount, 1);
  ASSERT_NE(root->nextSibling->nextSibling, nullptr);
  EXPECT_EQ(root->nextSibling->nextSibling->polygonCount, 2);
  EXPECT_EQ(root->nextSibling->nextSibling->nextSibling, nullptr);
  Model::Free(root);
}

TEST(Model3dsTest, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = threeDs({kTriangle});
  ModelNode* check = Model::Parse3ds(good);
  ASSERT_NE(check, nullptr);
  Model::Free(check);
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    os::ByteWriter(bytes).patchU32le(at, value);
    return bytes;
  };
  // The vertex list's count field, behind main(6) version(10) editor(6) object(6+4) mesh(6)
  // list(6).
  const size_t vertexCount = 6 + 10 + 6 + 10 + 6 + 6;
  std::vector<uint8_t> wrongCount = good;
  // Sets the count to 4 while the list holds the bytes of three vertices.
  wrongCount[vertexCount] = 4;
  std::vector<uint8_t> badIndex = good;
  // Past the count (2), three vertices (36), the face chunk header (6) and the face count (2) lies
  // the first index; 3 is past the three vertices.
  badIndex[vertexCount + 2 + 36 + 6 + 2] = 3;
  // Position of the face list's 4-byte size field, just after its 2-byte id.
  const size_t faceListLength = vertexCount + 2 + 36 + 2;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"no objects", threeDs({})},
      {"only a light", threeDs({{{}, {}, true}})},
      {"main chunk longer than the file", patched(2, uint32_t(good.size() + 1))},
      {"main chunk shorter than its header", patched(2, 5)},
      {"vertex count against list size", wrongCount},
      {"face index past the vertices", badIndex},
      // Six bytes per face would fit the count but not the flag word.
      {"face list shorter than its faces", patched(faceListLength, 6 + 2 + 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(Model::Parse3ds(c.bytes), nullptr) << c.what;
}

// An outside tool's 3DS file: the triangles of a small OBJ, exported by assimp.
TEST(Model3dsPeerTest, LoadsFileWrittenByOutsideTool) {
  // Skipped when the shell finds no assimp command.
  if (std::system("command -v assimp > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "assimp is not installed";
  testsupport::ScratchApp scratch;
  const std::string obj =
      "o box\nv 0 0 0\nv 20 0 0\nv 20 20 0\nv 0 20 0\nv 0 0 20\nv 20 0 20\n"
      "f 1 2 3\nf 1 3 4\nf 1 2 6\nf 1 6 5\n";
  scratch.writeBytes("box.obj", std::vector<uint8_t>(obj.begin(), obj.end()));
  // The six points reach 20 on each axis and all four faces are triangles, so the box must read as
  // a single object.
  ASSERT_EQ(std::system("assimp export box.obj box.3ds > /dev/null 2>&1"), 0);
  ModelNode* root = Model::Load3ds("box.3ds");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->nextSibling, nullptr);
  ASSERT_EQ(root->vertexCount, 6);
  ASSERT_EQ(root->polygonCount, 4);
  float largest = 0;
  for (int32_t i = 0; i < root->vertexCount; ++i)
    largest = std::max({largest, root->vertices[i].x, root->vertices[i].y, root->vertices[i].z});
  // The largest coordinate, 20, reads as 1.
  EXPECT_FLOAT_EQ(largest, 1);
  for (int32_t i = 0; i < root->polygonCount; ++i) EXPECT_EQ(root->polygons[i].vertexCount, 3);
  Model::Free(root);
}

}  // namespace
