/*
 * Tests the Glide renderer: ZephGlideSplit cuts primitives into pieces of at most 64 vertices,
 * ZephGlideFreeList hands out and merges address ranges, ZephGlideTextureCache places textures
 * into per-TMU free lists and evicts the least recently selected ones, and ZephGlideDevice draws
 * on a board set up through the Glide library. The split and cache tests run against a plain
 * FakeMemory that only records downloads. The device tests load the library in SetUp and set its
 * board through the exported GlideConfigureBoard before opening a device.
 */
#include "renderer/glidedevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/glide3/glide3board.h"
#include "platform/os/paths.h"
#include "renderer/zephmanager.h"
#include "testsupport/zephtestsupport.h"

namespace {

// Pieces as "first-last" runs, fans with their repeated vertex 0.
std::string describe(const std::vector<std::vector<uint32_t>>& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (!out.empty()) out += ' ';
    // A fan piece after the first starts with vertex 0 followed by a rim vertex other than 1. For
    // {0, 63, 64, ..., 125} this gives "0+63-125", while the first piece {0, 1, ..., 63} prints as
    // "0-63". A one-vertex piece such as {64} prints "64-64".
    if (piece.size() > 1 && piece[0] == 0 && piece[1] != 1) out += "0+";
    const size_t first = piece.size() > 1 && piece[0] == 0 && piece[1] != 1 ? 1 : 0;
    out += std::to_string(piece[first]) + "-" + std::to_string(piece.back());
  }
  return out;
}

TEST(GlideSplit, PiecesOfAtMost64VerticesOnPrimitiveBoundaries) {
  const struct {
    int type;
    uint32_t count;
    const char* pieces;
  } cases[] = {
      {ZEPH_PRIM_TRIANGLEFAN, 130, "0-63 0+63-125 0+125-129"},
      {ZEPH_PRIM_TRIANGLEFAN, 64, "0-63"},
      {ZEPH_PRIM_TRIANGLEFAN, 2, ""},
      {ZEPH_PRIM_TRIANGLESTRIP, 130, "0-63 62-125 124-129"},
      {ZEPH_PRIM_TRIANGLESTRIP, 126, "0-63 62-125"},
      {ZEPH_PRIM_TRIANGLELIST, 130, "0-62 63-125 126-128"},  // vertex 129 makes no triangle
      {ZEPH_PRIM_LINELIST, 131, "0-63 64-127 128-129"},
      {ZEPH_PRIM_LINESTRIP, 128, "0-63 63-126 126-127"},
      {ZEPH_PRIM_POINTLIST, 65, "0-63 64-64"},
      {7, 10, ""},
  };
  // Fans repeat vertex 0 and the last rim vertex of the previous piece, strips overlap by two
  // vertices, and line strips by one. Triangle lists use pieces of 63 vertices, a multiple of 3,
  // and line lists pieces of 64. Too few vertices, or the unknown type 7, give no pieces.
  for (const auto& c : cases)
    EXPECT_EQ(describe(ZephGlideSplit(c.type, c.count)), c.pieces) << c.type << " " << c.count;
  // Every fan piece is a fan of the whole list's triangles: 128 for 130 vertices.
  uint32_t triangles = 0;
  // The pieces hold 64, 64 and 6 vertices, so 62 + 62 + 4 = 128 triangles, the same as 130 - 2 for
  // the whole fan.
  for (const auto& piece : ZephGlideSplit(ZEPH_PRIM_TRIANGLEFAN, 130))
    triangles += piece.size() - 2;
  EXPECT_EQ(triangles, 128u);
}

TEST(GlideFreeList, TakesFromTheEndAndMergesOnReturn) {
  // The list covers 0x200000 bytes starting at 0x100000.
  ZephGlideFreeList list(0, 0x100000, 0x200000);
  // Allocation takes from the top: 0x300000 - 0x10000 is base + 0x1F0000.
  EXPECT_EQ(list.allocate(0x10000), 0x100000 + 0x1F0000);
  EXPECT_EQ(list.allocate(0x8000), 0x100000 + 0x1E8000);
  EXPECT_EQ(list.allocate(0x300000), -1);
  list.release(0x100000 + 0x1F0000, 0x10000);
  // The first block does not touch the free range below it while 0x8000 bytes are still taken
  // between them, so two ranges remain until that gap is returned.
  EXPECT_EQ(list.ranges().size(), 2u);
  list.release(0x100000 + 0x1E8000, 0x8000);
  ASSERT_EQ(list.ranges().size(), 1u);
  EXPECT_EQ(list.ranges()[0].size, 0x200000u);
  // A hole in the middle is found first when it fits.
  EXPECT_EQ(list.allocate(0x1F0000), 0x110000);
  EXPECT_EQ(list.allocate(0x10000), 0x100000);
  EXPECT_EQ(list.allocate(1), -1);
}

// Board memory without a board: records what was downloaded where.
class FakeMemory : public ZephGlideTextureMemory {
 public:
  FakeMemory(int32_t tmus, uint32_t bytes) : m_tmus(tmus), m_bytes(bytes) {}
  int32_t tmuCount() const override { return m_tmus; }
  uint32_t minAddress(int32_t) const override { return 0; }
  uint32_t maxAddress(int32_t) const override { return m_bytes; }
  // Records each download as "id@tmu:address", using the texture width as the id.
  void download(ZephGlideTexture* texture, int32_t tmu, uint32_t address) override {
    m_downloads.push_back(std::to_string(texture->width) + "@" + std::to_string(tmu) + ":" +
                          std::to_string(address));
  }
  std::vector<std::string> m_downloads;

 private:
  int32_t m_tmus;
  uint32_t m_bytes;
};

ZephGlideTexture textureOf(uint32_t bytes, int32_t id) {
  // The width serves only as an identifier, and freeList -1 marks a texture that is not in board
  // memory; the cache sets it back to -1 on eviction.
  ZephGlideTexture t{};
  t.width = id;
  t.memory = t.alignedMemory = bytes;
  t.freeList = -1;
  return t;
}

TEST(GlideTextureCache, AllocationAndEvictionSequences) {
  using S = ZephGlideTextureCache::Selected;
  FakeMemory memory(2, 0x300000);  // per TMU a 2 MB piece and a 1 MB piece
  ZephGlideTextureCache cache(&memory);
  // Two TMUs with two pieces each give four free lists.
  ASSERT_EQ(cache.freeLists().size(), 4u);
  // In bytes a and b are 1 MB, c is 1.5 MB, d is 2 MB, and e is one byte more than 2 MB, which is
  // more than any piece can hold.
  ZephGlideTexture a = textureOf(0x100000, 1), b = textureOf(0x100000, 2),
                   c = textureOf(0x180000, 3), d = textureOf(0x200000, 4),
                   e = textureOf(0x200001, 5);
  // Lists are tried from the last (TMU 1's short piece) to the first.
  EXPECT_EQ(cache.select(&a), S::Downloaded);
  EXPECT_EQ(cache.select(&b), S::Downloaded);
  EXPECT_EQ(cache.select(&a), S::Hit);
  // c does not fit TMU 1's 2 MB piece, which has only 1 MB left after b, nor TMU 0's 1 MB piece,
  // so it goes to the top of TMU 0's 2 MB piece at 0x200000 - 0x180000 = 524288.
  EXPECT_EQ(cache.select(&c), S::Downloaded);
  // Nothing holds 2 MB: the least recently selected (b) goes and its list takes d.
  EXPECT_EQ(cache.select(&d), S::Downloaded);
  EXPECT_EQ(b.freeList, -1);
  // Each address is the top of the chosen range minus the texture's size, which matches the free
  // list's take-from-the-end rule.
  EXPECT_EQ(memory.m_downloads,
            (std::vector<std::string>{"1@1:2097152", "2@1:1048576", "3@0:524288", "4@1:0"}));
  // Evicting a frees too little, so c goes as well, and its list takes f.
  ZephGlideTexture f = textureOf(0x200000, 6);
  // After a was selected again, the order of use is a, c, d; evicting a frees only TMU 1's 1 MB
  // piece, and evicting c as well empties TMU 0's 2 MB piece for f.
  EXPECT_EQ(cache.select(&f), S::Downloaded);
  EXPECT_EQ(a.freeList, -1);
  EXPECT_EQ(c.freeList, -1);
  EXPECT_EQ(memory.m_downloads.back(), "6@0:0");
  // Larger than any piece: refused without evicting anything.
  EXPECT_EQ(cache.select(&e), S::TooLarge);
  EXPECT_GE(d.freeList, 0);
  EXPECT_GE(f.freeList, 0);
  // newest and oldest follow selection order: f was placed last and d is now the oldest.
  EXPECT_EQ(cache.newest(), &f);
  EXPECT_EQ(cache.oldest(), &d);
  // Back into a hole after a release.
  cache.release(&d);
  // a goes back to TMU 1's short piece, the first list tried, which has been free since a was
  // evicted.
  EXPECT_EQ(cache.select(&a), S::Downloaded);
  EXPECT_EQ(memory.m_downloads.back(), "1@1:2097152");
  // reset empties the cache and returns every list to its whole piece.
  cache.reset();
  EXPECT_EQ(f.freeList, -1);
  EXPECT_EQ(cache.newest(), nullptr);
  EXPECT_EQ(cache.freeLists()[0].ranges()[0].size, 0x200000u);
}

// Opens the device on libglide3x.so beside the test, with a board of the
// test's choosing; the test keeps the library loaded so the board stays.
class GlideDeviceTest : public ::testing::Test {
 protected:
  // The board is configured with null in both SetUp and TearDown, so each test starts from the
  // same board and leaves it that way; tests that need a different board pass one through
  // configure.
  void SetUp() override {
    m_library = os::loadModule("Glide3x.dll", os::programFolder());
    ASSERT_TRUE(m_library);
    m_configure =
        reinterpret_cast<glide3::ConfigureBoard>(m_library.findExport("GlideConfigureBoard"));
    ASSERT_NE(m_configure, nullptr);
    m_configure(nullptr);
  }
  void TearDown() override { m_configure(nullptr); }
  void configure(const glide3::BoardConfig& board) { m_configure(&board); }

  os::Module m_library;
  glide3::ConfigureBoard m_configure = nullptr;
};

TEST_F(GlideDeviceTest, OpensOnlyTableResolutionsAndReopens) {
  ZephGlideDevice device;
  // 1152x864 is not in the device's resolution table, so Open returns 0 and the device stays
  // closed, ready to be opened again.
  EXPECT_EQ(device.Open(nullptr, nullptr, "", 1152, 864, 16, 1), 0);
  ASSERT_EQ(device.Open(nullptr, nullptr, "", 640, 480, 16, 1), 1);
  EXPECT_EQ(device.GetCaps(ZEPH_CAP_MAX_ASPECT), 8);
  EXPECT_EQ(device.GetCaps(ZEPH_CAP_MIN_WIDTH), 2);
  // 400x300 is accepted by SetResolution and changes width(); 1152x864 is refused here as well.
  EXPECT_EQ(device.SetResolution(400, 300), 1);
  EXPECT_EQ(device.width(), 400);
  EXPECT_EQ(device.SetResolution(1152, 864), 0);
  EXPECT_EQ(device.SetFullScreen(1), 0);
  ZephDisplayMode modes[ZEPH_MAX_DISPLAY_MODES];
  const int count = device.GetDisplayModes(modes);
  EXPECT_EQ(count, 7);  // 640x480 and larger, 856x480 included
  for (int i = 0; i < count; ++i) EXPECT_GE(modes[i].width * modes[i].height, 640 * 480);
}

TEST_F(GlideDeviceTest, AWindowThatDoesNotOpenFailsTheOpen) {
  glide3::BoardConfig board;
  board.winOpenFails = 1;
  configure(board);
  ZephGlideDevice device;
  EXPECT_EQ(device.Open(nullptr, nullptr, "", 640, 480, 16, 1), 0);
}

TEST_F(GlideDeviceTest, LongFansDrawEveryTriangleAndBadIndicesNothing) {
  ZephGlideDevice device;
  ASSERT_EQ(device.Open(nullptr, nullptr, "", 320, 200, 16, 1), 1);
  device.BeginFrame();
  device.Clear(0, 1, 0);
  // A fan around (100, 100) of 130 vertices: 128 thin triangles round a circle.
  std::vector<ZephVertex> fan(130);
  // The rim step is 2π/128, so vertex 129 lands at 2π, on vertex 1, and closes the circle with 128
  // triangles.
  fan[0] = ZephVertex{100, 100, 0, 1, 0xFFFFFFFF, 0, 0, 0};
  for (int i = 1; i < 130; ++i) {
    const double a = (i - 1) * 2 * 3.14159265358979 / 128;
    fan[i] = ZephVertex{static_cast<float>(100 + 60 * std::cos(a)),
                        static_cast<float>(100 + 60 * std::sin(a)),
                        0,
                        1,
                        0xFFFFFFFF,
                        0,
                        0,
                        0};
  }
  device.DrawPrimitive(ZEPH_PRIM_TRIANGLEFAN, fan.data(), 130);
  ZephStats stats{};
  device.GetStats(&stats);
  EXPECT_EQ(stats.triangles, 128);
  // The last triangles (past vertex 126) are drawn too: the fan is closed there.
  uint16_t pixel = 0;
  // (155, 99) lies in the last triangle, at an angle just below 0, and (150, 96) in the one before
  // it. The white vertex colour reads back as 0x7FFF.
  ASSERT_EQ(device.ReadPixels(155, 99, 1, 1, &pixel), 1);
  EXPECT_EQ(pixel, 0x7FFF);
  ASSERT_EQ(device.ReadPixels(150, 96, 1, 1, &pixel), 1);
  EXPECT_EQ(pixel, 0x7FFF);

  device.Clear(0, 1, 0);
  const uint16_t indices[3] = {0, 1, 200};
  // Index 200 is past the 130 vertices, so the whole call draws nothing and the pixel stays
  // cleared.
  device.DrawIndexedPrimitive(ZEPH_PRIM_TRIANGLELIST, fan.data(), 130, indices, 3);
  ASSERT_EQ(device.ReadPixels(155, 99, 1, 1, &pixel), 1);
  EXPECT_EQ(pixel, 0);
  const uint16_t good[3] = {0, 1, 2};
  device.DrawIndexedPrimitive(ZEPH_PRIM_TRIANGLELIST, fan.data(), 130, good, 3);
  device.GetStats(&stats);
  // 128 from the fan plus 1 from the good list: the rejected call added no triangle.
  EXPECT_EQ(stats.triangles, 129);
}

TEST_F(GlideDeviceTest, TexturesTheBoardCannotTakeAreRefused) {
  ZephGlideDevice device;
  ASSERT_EQ(device.Open(nullptr, nullptr, "", 640, 480, 16, 1), 1);
  std::vector<uint16_t> pixels(512 * 512);
  // The sizes are refused because the width 48 is not a power of two, 512x512 is too large, and
  // 256x16 has an aspect of 16, more than the reported maximum of 8. The SKIPRLE8 in-place texture
  // is refused as well.
  EXPECT_EQ(device.CreateTexture(ZEPH_FORMAT_RGB565, 48, 64, pixels.data(), 0, nullptr), nullptr);
  EXPECT_EQ(device.CreateTexture(ZEPH_FORMAT_RGB565, 512, 512, pixels.data(), 0, nullptr), nullptr);
  EXPECT_EQ(device.CreateTexture(ZEPH_FORMAT_RGB565, 256, 16, pixels.data(), 0, nullptr), nullptr);
  EXPECT_EQ(device.CreateTextureInPlace(ZEPH_FORMAT_SKIPRLE8, 64, 64, pixels.data(), nullptr),
            nullptr);
  ZephTexture ok = device.CreateTexture(ZEPH_FORMAT_RGB565, 256, 32, pixels.data(), 1, nullptr);
  ASSERT_NE(ok, nullptr);
  auto* t = static_cast<ZephGlideTexture*>(ok);
  // 256x32 has an aspect of 8, so aspectRatioLog2 is 3, and tScale comes out as the short side,
  // 32.
  EXPECT_EQ(t->info.smallLodLog2, 0);
  EXPECT_EQ(t->info.aspectRatioLog2, 3);
  EXPECT_FLOAT_EQ(t->tScale, 32.0f);
  device.ReleaseTexture(&ok);
}

TEST_F(GlideDeviceTest, SelectingCountsHitsAndDownloadsAndClearLeavesDepthOff) {
  ZephGlideDevice device;
  ASSERT_EQ(device.OpenEx(nullptr, nullptr, "", 320, 200, 16, 1, 1), 1);
  std::vector<uint8_t> entries(1024, 0);
  // Entries are 4 bytes each, so entry 7 starts at byte 28; byte 1 of the entry is set, and the
  // texture samples as green, 0x03E0.
  entries[4 * 7 + 1] = 0xFF;  // index 7: green
  ZephPalette palette = device.CreatePalette(entries.data());
  std::vector<uint8_t> indices(8 * 8, 7);
  ZephTexture texture = device.CreateTexture(ZEPH_FORMAT_PAL8, 8, 8, indices.data(), 0, palette);
  ASSERT_NE(texture, nullptr);
  device.BeginFrame();
  device.Clear(0, 1, 0);
  device.SetDrawMode(ZEPH_DRAW_OPAQUE);
  const ZephVertex v[4] = {{0, 0, 0.9f, 1, ~0u, 0, 0, 0},
                           {8, 0, 0.9f, 1, ~0u, 0, 1, 0},
                           {8, 8, 0.9f, 1, ~0u, 0, 1, 1},
                           {0, 8, 0.9f, 1, ~0u, 0, 0, 1}};
  device.DrawSprite(texture, v);
  // The second sprite with the same texture counts as a cache hit, not a second download.
  device.DrawSprite(texture, v);
  ZephStats stats{};
  device.GetStats(&stats);
  EXPECT_EQ(stats.textureDownloads, 1);
  EXPECT_EQ(stats.textureHits, 1);
  uint16_t pixel = 0;
  ASSERT_EQ(device.ReadPixels(3, 3, 1, 1, &pixel), 1);
  EXPECT_EQ(pixel, 0x03E0);
  device.ReleaseTexture(&texture);
  device.ReleasePalette(&palette);
}

TEST_F(GlideDeviceTest, RegistrationFollowsTheLibraryAndItsBoard) {
  const struct {
    void (*change)(glide3::BoardConfig&);
    const char* folder;
    int entries;
  } cases[] = {
      {[](glide3::BoardConfig&) {}, nullptr, 1},
      {[](glide3::BoardConfig&) {}, "/nonexistent-glide-folder", 0},
      {[](glide3::BoardConfig& b) { b.boards = 0; }, nullptr, 0},
      {[](glide3::BoardConfig& b) { b.versionMissing = 1; }, nullptr, 0},
      // This early board is not asked for its board count.
      {[](glide3::BoardConfig& b) {
         b.boards = 0;
         std::strcpy(b.boardName, " Voodoo^2(tm)");
         std::strcpy(b.fileVersion, "2.51");
       },
       nullptr, 1},
  };
  for (const auto& c : cases) {
    glide3::BoardConfig board;
    c.change(board);
    configure(board);
    ZephSetGlideFolder(c.folder);
    ZephManager manager;
    ZephRegisterGlide(&manager);
    ASSERT_EQ(manager.count(), c.entries);
    if (c.entries == 1) {
      // The filter value is passed as it is; under it the single entry is reported with the
      // board's name as its description.
      manager.SetFilter(0x1000E);
      ASSERT_EQ(manager.Next(), 1);
      EXPECT_STREQ(manager.GetName(), "Glide 3.x (Full-Screen)");
      EXPECT_STREQ(manager.GetDescription(), board.boardName);
      EXPECT_EQ(manager.GetType(), ZEPH_TYPE_GLIDE);
    }
  }
  ZephSetGlideFolder(nullptr);
  // After registration the environment holds FX_GLIDE_NO_SPLASH set to "1".
  EXPECT_STREQ(getenv("FX_GLIDE_NO_SPLASH"), "1");
}

}  // namespace
