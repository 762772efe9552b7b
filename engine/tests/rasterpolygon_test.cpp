/*
 * Tests FillPolygon, the depth-tested fills and the textured polygon routines, first on golden
 * pictures and then against a per-pixel model. The model, chainAt with referencePixel, finds each
 * row's left and right ends by walking the vertex list both ways from its topmost vertex in 16.16
 * fixed point. It covers the span [left, right) and interpolates texture coordinates across it. A
 * seeded random test draws 300 polygons and requires the Raster output to equal the model pixel
 * for pixel, inside and outside the clip rectangle.
 */
#include "engine/raster.h"

#include "engine/gafframe.h"
#include "engine/tests/rastertestcanvas.h"
#include "support/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using enginetest::GuardedCanvas;
using enginetest::TabledApp;
using Picture = std::vector<std::string>;

// Deleter that lets unique_ptr release frames from GafFrame::Create with Vendrak_Free, so frames
// are freed even when an ASSERT returns early.
struct FrameFree {
  void operator()(GafFrame* frame) const { Vendrak_Free(frame); }
};
using FramePtr = std::unique_ptr<GafFrame, FrameFree>;

// Copies pixels into the new frame's data. The vector must hold at most width * height bytes; an
// empty one leaves the data for the caller to fill.
FramePtr makeTexture(int32_t width, int32_t height, const std::vector<uint8_t>& pixels) {
  FramePtr frame(GafFrame::Create("test texture", width, height));
  std::copy(pixels.begin(), pixels.end(), frame->data);
  return frame;
}

// Spans run from the left edge up to, but not including, the right edge, and rows likewise stop
// before the bottom. So the square (0,0)-(4,4) fills 4 x 4 pixels, and the triangle's row 0 is
// empty. Only the first square's winding fills. The reversed square, two points, collinear points
// and zero height all draw nothing, while the extreme cases must still cover the whole canvas.
TEST(RasterPolygonTest, FlatFillGoldenPixels) {
  struct Case {
    const char* what;
    std::vector<RasterPoint> points;
    Picture want;
  };
  const Picture empty{"........", "........", "........", "........", "........", "........"};
  const Picture full{"55555555", "55555555", "55555555", "55555555", "55555555", "55555555"};
  const Case cases[] = {
      {"square (0,0)-(4,4)",
       {{0, 0}, {4, 0}, {4, 4}, {0, 4}},
       {"5555....", "5555....", "5555....", "5555....", "........", "........"}},
      {"triangle",
       {{1, 0}, {6, 5}, {1, 5}},
       {"........", ".5......", ".55.....", ".555....", ".5555...", "........"}},
      {"wound the other way", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, empty},
      {"two points", {{0, 0}, {5, 5}}, empty},
      {"collinear", {{0, 0}, {3, 3}, {6, 6}}, empty},
      {"no height", {{0, 2}, {5, 2}, {3, 2}}, empty},
      {"wholly outside", {{10, 10}, {20, 10}, {20, 20}}, empty},
      {"32-bit extremes", {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {0, INT_MAX}}, full},
      {"huge square",
       {{-2000000000, -5}, {2000000000, -5}, {2000000000, 2000000000}, {-2000000000, 2000000000}},
       full},
  };
  for (const Case& c : cases) {
    GuardedCanvas canvas(8, 6);
    Raster::FillPolygon(canvas.surface, c.points.data(), int32_t(c.points.size()), 5);
    EXPECT_EQ(canvas.picture(), c.want) << c.what;
    EXPECT_TRUE(canvas.guardIntact()) << c.what;
  }
}

TEST(RasterPolygonTest, FlatFillCoversTheWholeClipRectangle) {
  GuardedCanvas canvas(8, 6);
  // The clip (2, 1, 5, 3) is inclusive, so the 200-pixel square fills only columns 2 to 5 of rows
  // 1 to 3.
  canvas.surface.SetClipRect(2, 1, 5, 3);
  const RasterPoint square[] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
  Raster::FillPolygon(canvas.surface, square, 4, 1);
  EXPECT_EQ(canvas.picture(),
            (Picture{"........", "..1111..", "..1111..", "..1111..", "........", "........"}));
}

// Every stored depth starts at 1. The expected result leaves pixel 0, whose depth is 0, with
// colour 0 and depth 1, while pixels 1 to 3 take colour 7 and store depths 1, 2 and 3.
TEST(RasterPolygonTest, DepthFillsTestAndStoreTheDepthPlane) {
  TabledApp tables;
  FramePtr frame(GafFrame::CreateWithDepth("test depth", 4, 2));
  GafFrame::Clear(*frame, 0);
  std::fill(frame->depth, frame->depth + 8, uint8_t(1));
  // Depth 0 on the left edge to 3 on the right: pixels get depths 0, 1, 2, 3.
  const RasterVertex quad[] = {{0, 0, 0, 2}, {4, 0, 3, 2}, {4, 1, 3, 2}, {0, 1, 0, 2}};
  Raster::FillPolygonDepth(*frame, quad, 4, 7);
  EXPECT_EQ(std::vector<uint8_t>(frame->data, frame->data + 4), (std::vector<uint8_t>{0, 7, 7, 7}));
  EXPECT_EQ(std::vector<uint8_t>(frame->depth, frame->depth + 4),
            (std::vector<uint8_t>{1, 1, 2, 3}));

  // The second pass meets depths equal to those just stored. TabledApp's SHADE[r][p] = r + 1 makes
  // the colour independent of the pixel, and pixel 0 still fails its test.
  Raster::FillPolygonDepthShaded(*frame, quad, 4, 7);  // equal depths pass; SHADE[2][7] = 3
  EXPECT_EQ(std::vector<uint8_t>(frame->data, frame->data + 4), (std::vector<uint8_t>{0, 3, 3, 3}));

  FramePtr flat(GafFrame::Create("no depth plane", 4, 2));
  GafFrame::Clear(*flat, 0);
  Raster::FillPolygonDepth(*flat, quad, 4, 7);
  EXPECT_EQ(flat->data[1], 0) << "a frame without a depth plane is left alone";
}

// Sets transparentIndex to 9, so the texels at indices 5 and 8 of the 4 x 3 texture must never be
// written. Values 10 to 12 show as A to C in pictures.
struct TexturedTest : ::testing::Test {
  TabledApp tables;
  static constexpr uint8_t kTransparent = 9;
  // 4 x 3, two transparent texels.
  FramePtr texture = makeTexture(4, 3, {1, 2, 3, 4, 5, 9, 7, 8, 9, 10, 11, 12});

  TexturedTest() { GameApp::Get()->transparentIndex = kTransparent; }
};

// With nullptr coordinates, the 4 x 3 quad at (2, 1) copies the texture texel for texel. Texels
// (1, 1) and (0, 2) are transparent, so canvas (3, 2) and (2, 3) keep 0.
TEST_F(TexturedTest, QuadOfTheTextureSizeCopiesItWithoutTransparentTexels) {
  GuardedCanvas canvas(8, 6);
  const RasterPoint quad[] = {{2, 1}, {6, 1}, {6, 4}, {2, 4}};
  Raster::DrawTexturedQuad(canvas.surface, *texture, quad, nullptr);
  EXPECT_EQ(canvas.picture(),
            (Picture{"........", "..1234..", "..5.78..", "...ABC..", "........", "........"}));
  EXPECT_TRUE(canvas.guardIntact());
}

// Given coordinates are whole texels: the 2 x 2 quad samples columns 2 to 3 and rows 1 to 2,
// drawing 7, 8 above B, C. The shaded copy at x = 2 to 3 gives SHADE[2][p] = 3 for every texel.
TEST_F(TexturedTest, GivenCoordinatesShadingAndOutOfRangeTexels) {
  GuardedCanvas canvas(6, 3);
  const RasterVertex quad[] = {{0, 0, 0, 2}, {2, 0, 0, 2}, {2, 2, 0, 2}, {0, 2, 0, 2}};
  const RasterTexCoord inner[] = {{2, 1}, {3, 1}, {3, 2}, {2, 2}};
  Raster::DrawTexturedPolygon(canvas.surface, *texture, quad, inner, 4, false, false);
  const RasterVertex shaded[] = {{2, 0, 0, 2}, {4, 0, 0, 2}, {4, 2, 0, 2}, {2, 2, 0, 2}};
  Raster::DrawTexturedPolygon(canvas.surface, *texture, shaded, inner, 4, true, false);
  // Texels beyond every edge of the texture are not drawn.
  const RasterVertex outside[] = {{4, 0, 0, 0}, {6, 0, 0, 0}, {6, 3, 0, 0}, {4, 3, 0, 0}};
  const RasterTexCoord beyond[] = {{-100, -100}, {INT_MAX, -5}, {INT_MAX, INT_MAX}, {3, INT_MAX}};
  Raster::DrawTexturedPolygon(canvas.surface, *texture, outside, beyond, 4, false, false);
  EXPECT_EQ(canvas.picture(), (Picture{"7833..", "BC33..", "......"}));
  EXPECT_TRUE(canvas.guardIntact());

  FramePtr wide(GafFrame::Create("wide texture", 512, 1));
  GafFrame::Clear(*wide, 1);
  GuardedCanvas untouched(4, 4);
  const RasterPoint square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  Raster::DrawTexturedQuad(untouched.surface, *wide, square, nullptr);
  EXPECT_EQ(untouched.at(1, 1), 0) << "power-of-two widths above 256 are not drawn into Surfaces";
}

// All stored depths are 5 except pixel 0, which is 4. The unshaded depth form draws pixel 0 (5
// over 4) but not pixel 1 (5 over 5). The shaded form writes SHADE[1][p] = 2 where the depth is
// equal. DrawTexturedQuadFrame then overwrites row 0 with the plain texels 1 to 4.
TEST_F(TexturedTest, DepthFormsTestTheDepthPlane) {
  FramePtr target(GafFrame::CreateWithDepth("test target", 4, 3));
  GafFrame::Clear(*target, 0);
  std::fill(target->depth, target->depth + 12, uint8_t(5));
  target->depth[0] = 4;
  const RasterVertex at5[] = {{0, 0, 5, 1}, {4, 0, 5, 1}, {4, 3, 5, 1}, {0, 3, 5, 1}};
  Raster::DrawTexturedQuadDepth(*target, *texture, at5, nullptr);
  EXPECT_EQ(target->data[0], 1) << "deeper than stored";
  EXPECT_EQ(target->data[1], 0) << "unshaded needs a greater depth";
  Raster::DrawTexturedQuadDepthShaded(*target, *texture, at5, nullptr);
  EXPECT_EQ(target->data[1], 2) << "shaded passes on equal depth: SHADE[1][2]";
  EXPECT_EQ(target->data[5], 0) << "transparent texel";
  Raster::DrawTexturedQuadFrame(*target, *texture, at5, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(target->data, target->data + 4),
            (std::vector<uint8_t>{1, 2, 3, 4}));
}

// Vertices at the 32-bit limits surround the 3 x 2 target, and each form must fill all 6 pixels
// while staying inside the frame. Every texture coordinate is (0, 0), so the textured forms draw
// texel 1 everywhere.
TEST_F(TexturedTest, FrameFormsStayInsideTheFrameWhateverTheCoordinates) {
  FramePtr target(GafFrame::CreateWithDepth("test target", 3, 2));
  const RasterVertex huge[] = {{INT_MIN, INT_MIN, 9, 0},
                               {INT_MAX, INT_MIN, 9, 0},
                               {INT_MAX, INT_MAX, 9, 0},
                               {INT_MIN, INT_MAX, 9, 0}};
  const RasterTexCoord one[] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  struct Case {
    const char* what;
    void (*draw)(GafFrame&, const GafFrame&, const RasterVertex*, const RasterTexCoord*);
    uint8_t want;
  };
  const Case cases[] = {
      {"flat depth fill",
       [](GafFrame& f, const GafFrame&, const RasterVertex* v, const RasterTexCoord*) {
         Raster::FillPolygonDepth(f, v, 4, 6);
       },
       6},
      {"textured without depth",
       [](GafFrame& f, const GafFrame& t, const RasterVertex* v, const RasterTexCoord* c) {
         Raster::DrawTexturedQuadFrame(f, t, v, c);
       },
       1},
      {"textured with depth",
       [](GafFrame& f, const GafFrame& t, const RasterVertex* v, const RasterTexCoord* c) {
         Raster::DrawTexturedQuadDepth(f, t, v, c);
       },
       1},
  };
  for (const Case& c : cases) {
    GafFrame::Clear(*target, 0);
    c.draw(*target, *texture, huge, one);
    EXPECT_EQ(std::vector<uint8_t>(target->data, target->data + 6), std::vector<uint8_t>(6, c.want))
        << c.what;
  }
  // Row 1 holds 1 from the last case, and 1 ^ 0xFF = 0xFE. The INT_MIN to INT_MAX line must be cut
  // to the frame's 3 columns.
  Raster::XorLineFrame(*target, INT_MIN, 1, INT_MAX, 1, 0xFF);
  EXPECT_EQ(std::vector<uint8_t>(target->data + 3, target->data + 6),
            std::vector<uint8_t>(3, 0xFE));
}

// The documented rules evaluated for one pixel at a time, straight from the
// vertices: no span table, no stepping, no clipping arithmetic.
struct ReferenceVertex {
  // Uses 64 bits so that x * 65536 and the slope products cannot overflow; u and v are 16.16 texel
  // coordinates.
  int64_t x, y, u, v;
};

// Rounds toward negative infinity where C++ division truncates: floorDiv(-3, 2) is -1 - 1 = -2,
// not -1. It is correct only for b > 0, which every caller passes.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && (a < 0));
}

// Left or right end of row y (x in 16.16, u, v), walking the chain from the top;
// where a chain that is not monotone covers a row twice, the later edge holds.
bool chainAt(const std::vector<ReferenceVertex>& p, int direction, int64_t y, int64_t out[3]) {
  // Starts at the first vertex with the smallest y and walks backwards for direction -1 or
  // forwards for +1. It stops on reaching a vertex at the largest y or after n steps. Edges that
  // do not go down cannot satisfy a.y <= y < b.y and so add nothing.
  const int n = int(p.size());
  int top = 0;
  int64_t maxY = p[0].y;
  for (int i = 1; i < n; ++i) {
    top = p[i].y < p[top].y ? i : top;
    maxY = std::max(maxY, p[i].y);
  }
  bool found = false;
  for (int i = top, walked = 0; walked < n && p[i].y < maxY; ++walked) {
    const int j = (i + direction + n) % n;
    const ReferenceVertex& a = p[i];
    const ReferenceVertex& b = p[j];
    if (a.y <= y && y < b.y) {
      const int64_t count = b.y - a.y, k = y - a.y, last = std::max<int64_t>(count - 1, 1);
      // The + 65535 turns the later >> 16 into a ceiling of the exact edge. For the edge (1, 0) to
      // (6, 5), count is 5 and the step is 65536, so row 3 gives 65536 + 65535 + 3 * 65536, which
      // shifts down to 4.
      out[0] = a.x * 65536 + 65535 + floorDiv((b.x - a.x) * 65536, count) * k;
      // u and v divide by count - 1, at least 1, so at the edge's last row, k = count - 1, they
      // reach b's value whenever the difference divides evenly.
      out[1] = a.u + floorDiv(b.u - a.u, last) * k;
      out[2] = a.v + floorDiv(b.v - a.v, last) * k;
      found = true;
    }
    i = j;
  }
  return found;
}

// Returns the texel expected at (x, y), or -1 for no write. That happens when either chain misses
// the row, x lies outside [l, r), the coordinate falls outside the texture, or the texel is
// transparent. A polygon wound the other way puts its left chain right of its right chain, so
// every x is refused.
int referencePixel(const std::vector<ReferenceVertex>& p, const GafFrame& texture, int64_t x,
                   int64_t y) {
  int64_t left[3], right[3];
  if (!chainAt(p, -1, y, left) || !chainAt(p, 1, y, right)) return -1;
  // For the triangle (1, 0), (6, 5), (1, 5), row 3 gets l = 1 and r = 4, covering x = 1 to 3.
  const int64_t l = left[0] >> 16, r = right[0] >> 16;
  if (x < l || x >= r) return -1;
  // As along the edges, the interpolation spans r - l - 1 steps, at least 1, so the span's last
  // pixel reaches the right end's value.
  const int64_t last = std::max<int64_t>(r - l - 1, 1);
  const int64_t u = left[1] + floorDiv(right[1] - left[1], last) * (x - l);
  const int64_t v = left[2] + floorDiv(right[2] - left[2], last) * (x - l);
  // Dropping the 16 fraction bits gives the texel column and row.
  const int64_t column = u >> 16, row = v >> 16;
  if (column < 0 || column >= texture.width || row < 0 || row >= texture.height) return -1;
  const uint8_t texel = texture.data[row * texture.width + column];
  return texel == TexturedTest::kTransparent ? -1 : texel;
}

TEST_F(TexturedTest, RandomPolygonsMatchThePerPixelReference) {
  // The fixed seed makes every run draw the same 300 polygons, so a failing round can be
  // reproduced.
  std::mt19937 random(20261214);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  FramePtr big = makeTexture(16, 8, {});
  // Texels are 1 to 200 and never 0, so a 0 left on the canvas means no write. Texel 20 is forced
  // transparent so that skip is exercised.
  for (int i = 0; i < 16 * 8; ++i) big->data[i] = uint8_t(1 + (i * 37) % 200);
  big->data[20] = kTransparent;

  int64_t drawn = 0;
  for (int round = 0; round < 300; ++round) {
    // In these rounds the reference ignores the clip rectangle and expects writes anywhere on the
    // Surface.
    const bool unclipped = round % 3 == 0;  // kept to the Surface only
    const int n = pick(3, 4);
    std::vector<RasterVertex> vertices;
    std::vector<RasterTexCoord> coords;
    for (int i = 0; i < n; ++i) {
      vertices.push_back({pick(-12, 40), pick(-12, 30), 0, 0});
      coords.push_back({pick(-2, 17), pick(-2, 9)});
    }
    const bool given = pick(0, 1) == 1;
    // The clip may reach beyond the 30 x 20 canvas or be inverted, for example left 12 past right
    // 10, in which case no pixel is expected.
    const SurfaceRect clip{pick(-2, 12), pick(-2, 8), pick(10, 32), pick(8, 22)};
    // With no coordinates given, the reference maps vertex i to corner i of the 16 x 8 texture in
    // 16.16. The far corners sit at the last fraction inside it, 16 * 65536 - 1 across and 8 *
    // 65536 - 1 down.
    const int64_t right = 16 * 65536 - 1, bottom = 8 * 65536 - 1;
    const int64_t corners[4][2] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
    std::vector<ReferenceVertex> reference;
    for (int i = 0; i < n; ++i)
      reference.push_back({vertices[i].x, vertices[i].y,
                           given ? coords[i].u * 65536LL : corners[i][0],
                           given ? coords[i].v * 65536LL : corners[i][1]});

    // gtest evaluates a streamed message only on failure, so this text is built only for a
    // mismatch.
    auto describe = [&] {
      std::string text = " clip " + std::to_string(clip.left) + "," + std::to_string(clip.top) +
                         "," + std::to_string(clip.right) + "," + std::to_string(clip.bottom) +
                         " given " + std::to_string(given) + ":";
      for (int i = 0; i < n; ++i)
        text += " (" + std::to_string(vertices[i].x) + "," + std::to_string(vertices[i].y) + " " +
                std::to_string(coords[i].u) + "," + std::to_string(coords[i].v) + ")";
      return text;
    };
    GuardedCanvas canvas(30, 20);
    canvas.surface.SetClipRect(clip.left, clip.top, clip.right, clip.bottom);
    Raster::DrawTexturedPolygon(canvas.surface, *big, vertices.data(),
                                given ? coords.data() : nullptr, n, false, unclipped);
    // Checked before the pixels, so a write beside the Surface stops the test at the round that
    // made it.
    ASSERT_TRUE(canvas.guardIntact()) << round;
    for (int32_t y = 0; y < 20; ++y) {
      for (int32_t x = 0; x < 30; ++x) {
        // Inclusive bounds, as SetClipRect uses.
        const bool inClip =
            unclipped || (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom);
        const int want = inClip ? referencePixel(reference, *big, x, y) : -1;
        drawn += want >= 0;
        ASSERT_EQ(canvas.at(x, y), want < 0 ? 0 : want)
            << "round " << round << " at " << x << "," << y << describe();
      }
    }
  }
  // At least 300 * 20 = 6000 expected pixels across the rounds, so the comparison cannot pass by
  // drawing almost nothing.
  EXPECT_GT(drawn, 300 * 20) << "the cases draw enough to compare";
}

}  // namespace
