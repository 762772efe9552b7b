/*
 * Tests drive the fast Rasteriser through its public calls on small 16-bit canvases and check
 * exact pixel values. They cover format round trips, pixels shared by two triangles, culling,
 * textures with colour keys, depth, alpha blending and clipped lines. Each test builds a Canvas,
 * which owns the pixel and depth storage and points the rasteriser's target at it. It then sets
 * state, draws, and reads pixels back with at() or straight from the vectors.
 */
#include "platform/raster3d/raster3d.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace raster3d;

struct Canvas {
  // Pixels start at 0, so any nonzero pixel was drawn. Depth starts at 0xFFFF, the largest value,
  // so a first surface passes LessEqual. Both pitches are w * 2 because each entry is two bytes.
  // The target holds raw pointers into the vectors.
  Canvas(int w, int h, bool withDepth = false)
      : width(w),
        height(h),
        pixels(static_cast<size_t>(w) * h, 0),
        depth(withDepth ? pixels.size() : 0, 0xFFFF) {
    Target t;
    t.format = PixelFormat::Rgb565;
    t.width = w;
    t.height = h;
    t.pitch = w * 2;
    t.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    t.depth = withDepth ? depth.data() : nullptr;
    t.depthPitch = w * 2;
    r.setTarget(t);
  }
  // Row-major: pixel (x, y) sits at y * width + x.
  uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int width;
  int height;
  std::vector<uint16_t> pixels;
  std::vector<uint16_t> depth;
  Rasteriser r;
};

// Defaults give opaque white, texture coordinate (0, 0) and depth 0; fields not set here keep
// Vertex's own defaults.
Vertex vtx(float x, float y, uint32_t color = 0xFFFFFFFF, float u = 0, float v = 0, float z = 0) {
  Vertex out;
  out.x = x;
  out.y = y;
  out.z = z;
  out.color = color;
  out.u = u;
  out.v = v;
  return out;
}

TEST(Raster3dFormats, ExpandAndPackRoundTripEveryTargetPixel) {
  for (PixelFormat f : {PixelFormat::Rgb565, PixelFormat::Argb1555, PixelFormat::Argb4444}) {
    for (uint32_t p = 0; p < 0x10000; ++p) {
      if (f == PixelFormat::Argb1555 && (p & 0x8000) == 0) continue;
      ASSERT_EQ(pack(f, expand(f, p, nullptr)), p) << static_cast<int>(f);
    }
  }
  EXPECT_EQ(expand(PixelFormat::Rgb332, 0xFF, nullptr), 0xFFFFFFFFu);
  const uint32_t palette[256] = {0, 0x123456};
  // The palette entry has no alpha byte, yet expand returns alpha 0xFF.
  EXPECT_EQ(expand(PixelFormat::Pal8, 1, palette), 0xFF123456u);
  EXPECT_EQ(expand(PixelFormat::Argb1555, 0x7C00, nullptr), 0x00FF0000u);
}

// Two triangles sharing a diagonal cover a square exactly once: with additive
// blending a pixel drawn twice would show double brightness.
TEST(Raster3dTriangles, SharedEdgesDrawEachPixelOnce) {
  Canvas c(16, 16);
  c.r.state().blend = true;
  c.r.state().srcColor = Factor::One;
  c.r.state().dstColor = Factor::One;
  // Each channel is 8; a pixel blended twice with One/One would hold 16 and pack differently from
  // dim.
  const uint32_t dim = 0xFF080808;
  c.r.triangle(vtx(2, 2, dim), vtx(12, 2, dim), vtx(12, 12, dim));
  c.r.triangle(vtx(2, 2, dim), vtx(12, 12, dim), vtx(2, 12, dim));
  int covered = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint16_t p = c.at(x, y);
      if (p == 0) continue;
      EXPECT_EQ(p, pack(PixelFormat::Rgb565, dim)) << x << "," << y;
      EXPECT_TRUE(x >= 2 && x < 12 && y >= 2 && y < 12);
      ++covered;
    }
  // Pixel centres 2.5 to 11.5 on each axis: 10 by 10.
  EXPECT_EQ(covered, 100);
  EXPECT_EQ(c.r.stats().triangles, 2u);
}

TEST(Raster3dTriangles, CullingFollowsScreenWinding) {
  Canvas c(8, 8);
  // (0,0), (8,0), (8,8) has positive area in the rasteriser's edge arithmetic, which Clockwise
  // culls; swapping the last two vertices makes it negative and it is drawn white.
  c.r.state().cull = Cull::Clockwise;
  c.r.triangle(vtx(0, 0), vtx(8, 0), vtx(8, 8));  // clockwise on screen
  EXPECT_EQ(c.at(6, 2), 0);
  c.r.triangle(vtx(0, 0), vtx(8, 8), vtx(8, 0));
  EXPECT_EQ(c.at(6, 2), 0xFFFF);
}

TEST(Raster3dTriangles, TextureDrawnOneTexelPerPixelIsCopiedExactlyWithKeyHoles) {
  const uint16_t texels[4 * 4] = {0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0xFC1F, 0x8007, 0x8008,
                                  0x8009, 0x800A, 0x800B, 0x800C, 0x800D, 0x800E, 0x800F, 0x8010};
  Texture t;
  t.format = PixelFormat::Argb1555;
  t.width = 4;
  t.height = 4;
  t.pitch = 8;
  t.pixels = reinterpret_cast<const uint8_t*>(texels);
  Canvas c(4, 4);
  c.r.setTarget(Target{PixelFormat::Argb1555, 4, 4, 8, c.r.target().pixels, nullptr, 0});
  State& s = c.r.state();
  s.texture = &t;
  // ScaleOther with factor One passes the texture channel through unchanged: scale(200, 255) =
  // (51000 + 127) / 255 = 200.
  s.color = Combine{CombineFunction::ScaleOther, CombineFactor::One, CombineSource::Iterated,
                    CombineSource::Texture, false};
  s.alpha = s.color;
  s.keyMode = KeyMode::RawTexel;
  s.key = 0xFC1F;
  // u runs 0..1 over 4 pixels, so a pixel centre such as 0.5 gives u = 0.125, times width 4 is
  // 0.5, which floors to texel 0: one texel per pixel.
  c.r.triangle(vtx(0, 0, ~0u, 0, 0), vtx(4, 0, ~0u, 1, 0), vtx(4, 4, ~0u, 1, 1));
  c.r.triangle(vtx(0, 0, ~0u, 0, 0), vtx(4, 4, ~0u, 1, 1), vtx(0, 4, ~0u, 0, 1));
  // Texel 5 equals the raw key, so that pixel is skipped and stays 0.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.pixels[i], i == 5 ? 0 : texels[i]) << i;

  // The same key as a colour also catches texels that differ only in alpha.
  std::fill(c.pixels.begin(), c.pixels.end(), 0);
  // A Color key compares only the low 24 bits of the expanded texel, ignoring alpha.
  s.keyMode = KeyMode::Color;
  s.key = 0x00FF00FF;
  c.r.triangle(vtx(0, 0, ~0u, 0, 0), vtx(4, 0, ~0u, 1, 0), vtx(4, 4, ~0u, 1, 1));
  EXPECT_EQ(c.pixels[5], 0);
  EXPECT_EQ(c.pixels[6], 0x8007);
}

TEST(Raster3dTriangles, DepthTestKeepsTheNearerSurface) {
  Canvas c(8, 8, true);
  State& s = c.r.state();
  s.depthTest = true;
  s.depthWrite = true;
  s.depthCompare = Compare::LessEqual;
  c.r.triangle(vtx(0, 0, 0xFFFF0000, 0, 0, 0.25f), vtx(8, 0, 0xFFFF0000, 0, 0, 0.25f),
               vtx(0, 8, 0xFFFF0000, 0, 0, 0.25f));
  c.r.triangle(vtx(0, 0, 0xFF0000FF, 0, 0, 0.5f), vtx(8, 0, 0xFF0000FF, 0, 0, 0.5f),
               vtx(8, 8, 0xFF0000FF, 0, 0, 0.5f));
  // Red's depth 0.25 becomes 16384. Blue's 0.5 becomes 32768 and fails LessEqual where red was
  // drawn first.
  EXPECT_EQ(c.at(5, 1), 0xF800);  // red is nearer
  EXPECT_EQ(c.at(6, 5), 0x001F);  // only blue there
  EXPECT_EQ(c.depth[1 * 8 + 5], 16384);
}

TEST(Raster3dBlending, SourceAlphaMixesWithTheTarget) {
  Canvas c(2, 2);
  c.r.fillColor(Rect{0, 0, 2, 2}, 0xF800);
  State& s = c.r.state();
  // Alpha comes from the vertex colour, 0x80 = 128.
  s.alpha = Combine{CombineFunction::Local, CombineFactor::One, CombineSource::Iterated,
                    CombineSource::Texture, false};
  s.blend = true;
  s.srcColor = Factor::SrcAlpha;
  s.dstColor = Factor::InvSrcAlpha;
  // The point floors to pixel (1, 0); pixel (0, 0) keeps the fill.
  c.r.point(vtx(1.5f, 0.2f, 0x800000FF));
  const uint32_t mixed = expand(PixelFormat::Rgb565, c.at(1, 0), nullptr);
  // Red: scale(0, 128) + scale(255, 127) = 0 + 32512 / 255 = 127. Blue: scale(255, 128) = 32767 /
  // 255 = 128. Packing to 5 bits and expanding again gives 0x7B and 0x84.
  EXPECT_EQ(mixed, 0xFF7B0084u);  // red 127, blue 128, cut to 5 bits
  EXPECT_EQ(c.at(0, 0), 0xF800);
  EXPECT_EQ(c.r.stats().points, 1u);
}

TEST(Raster3dLines, BothEndsDrawnAndClipped) {
  Canvas c(8, 8);
  // The clip's right edge is exclusive: columns 0 to 5.
  c.r.setClip(Rect{0, 0, 6, 8});
  // Seven steps from x 0 to 7; y at step i is 3i/7 rounded, so step 5 lands on (5, 2) and steps 6
  // and 7 fall outside the clip.
  c.r.line(vtx(0, 0), vtx(7, 3));
  EXPECT_EQ(c.at(0, 0), 0xFFFF);
  EXPECT_EQ(c.at(5, 2), 0xFFFF);
  EXPECT_EQ(c.at(7, 3), 0);  // outside the clip
  int drawn = 0;
  for (uint16_t p : c.pixels) drawn += p != 0;
  EXPECT_EQ(drawn, 6);
}

}  // namespace
