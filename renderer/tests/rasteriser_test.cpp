#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "renderer/rasteriser.h"

namespace {

constexpr uint16_t kBackground = 0x001F;
// Texel colours A, K (the keyed one), B and C as 555 values; in palettised
// textures they are the palette entries 0 to 3.
constexpr uint16_t kColors[4] = {0x7C00, 0x03E0, 0x1234, 0x7FFF};
constexpr uint8_t kKeyIndex = 1;

ZephVertex vertex(float x, float y, float u, float v, uint8_t alpha) {
  return ZephVertex{x, y, 0, 1, static_cast<uint32_t>(alpha) << 24, 0, u, v};
}

struct Quad {
  ZephVertex v[4];
};

Quad quad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1,
          float v1 = 1, const uint8_t alpha[4] = nullptr) {
  static const uint8_t opaque[4] = {255, 255, 255, 255};
  if (alpha == nullptr) alpha = opaque;
  return Quad{{vertex(x0, y0, u0, v0, alpha[0]), vertex(x1, y0, u1, v0, alpha[1]),
               vertex(x1, y1, u1, v1, alpha[2]), vertex(x0, y1, u0, v1, alpha[3])}};
}

// A target of 16-bit pixels filled with the background.
struct Target {
  int width;
  int height;
  std::vector<uint16_t> pixels;

  Target(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, kBackground) {}

  ZephSpriteState state(int blend, bool key) const {
    ZephSpriteState s;
    s.viewport = ZephRect{0, 0, width, height};
    s.targetWidth = width;
    s.targetHeight = height;
    s.dest = const_cast<uint16_t*>(pixels.data());
    s.translucent = blend == ZEPH_BLEND_TRANSLUCENT;
    s.vertexAlpha = blend == ZEPH_BLEND_VERTEX;
    s.colorKeyOn = key;
    s.colorKey8 = kKeyIndex;
    s.colorKey16 = kColors[kKeyIndex];
    return s;
  }
};

// Draws through the set-up and the table; returns the table index used or -1.
int draw(const ZephSpriteState& state, const ZephSoftwareTexture& texture, const Quad& q) {
  ZephSpan span;
  int index = -1;
  if (!ZephSetupSprite(state, texture, q.v, &span, &index)) return -1;
  ZephDefaultRasterTable().entries[index](span);
  return index;
}

// The four test textures, one texel row each, showing A, K, B, C (coded ones show
// A, a transparent pixel, B, B).
struct Textures {
  uint16_t palette[256] = {};
  std::vector<uint8_t> indices{0, 1, 2, 3};
  std::vector<uint16_t> direct{kColors[0], kColors[1], kColors[2], kColors[3]};
  // RLE: literal 1 (A), skip 1, solid 2 (B).
  std::vector<uint8_t> rle{5, 0, 0x00, 0, 0x03, 0x06, 2};
  // Skip-RLE: skip 0, literal 1 (A), skip 1, literal 2 (B, B).
  std::vector<uint8_t> skipRle{7, 0, 1, 0, 1, 2, 2, 2};
  ZephSoftwareTexture pal8, direct16, rleTexture, skipRleTexture;

  Textures() {
    std::memcpy(palette, kColors, sizeof kColors);
    pal8 = {4, 1, ZEPH_FORMAT_PAL8, nullptr, indices.data(), 0, palette};
    direct16 = {4, 1, ZEPH_FORMAT_ARGB1555, direct.data(), nullptr, 0, nullptr};
    rleTexture = {4, 1, ZEPH_FORMAT_RLE8, nullptr, rle.data(), 0, palette};
    skipRleTexture = {4, 1, ZEPH_FORMAT_SKIPRLE8, nullptr, skipRle.data(), 0, palette};
  }

  const ZephSoftwareTexture& of(ZephTextureClass c) const {
    const ZephSoftwareTexture* all[] = {&pal8, &direct16, &rleTexture, &skipRleTexture};
    return *all[c];
  }
};

uint16_t blendPixel(int blend, uint16_t s, uint16_t d) {
  if (blend == ZEPH_BLEND_TRANSLUCENT) return ZephBlendTranslucent(s, d);
  if (blend == ZEPH_BLEND_VERTEX)
    return ZephBlendWeighted(s, d, 16);  // vertex alpha 128 everywhere
  return s;
}

// Expected row from a pattern: letters name texels, '.' leaves the background.
std::vector<uint16_t> expectRow(const std::string& pattern, int blend) {
  std::vector<uint16_t> row;
  for (char c : pattern) {
    if (c == '.')
      row.push_back(kBackground);
    else
      row.push_back(blendPixel(blend, kColors[std::string("AKBC").find(c)], kBackground));
  }
  return row;
}

struct GoldenCase {
  ZephTextureClass textureClass;
  bool key;
  bool scaled;
  const char* pattern;
};

const GoldenCase kGolden[] = {
    {ZEPH_CLASS_PAL8, false, false, "AKBC...."},
    {ZEPH_CLASS_PAL8, true, false, "A.BC...."},
    {ZEPH_CLASS_PAL8, false, true, "AAKKBBCC"},
    {ZEPH_CLASS_PAL8, true, true, "AA..BBCC"},
    {ZEPH_CLASS_DIRECT16, false, false, "AKBC...."},
    {ZEPH_CLASS_DIRECT16, true, false, "A.BC...."},
    {ZEPH_CLASS_DIRECT16, false, true, "AAKKBBCC"},
    {ZEPH_CLASS_DIRECT16, true, true, "AA..BBCC"},
    // Coded textures have no colour key and are drawn only one texel per pixel.
    {ZEPH_CLASS_RLE, false, false, "A.BB...."},
    {ZEPH_CLASS_RLE, true, false, "A.BB...."},
    {ZEPH_CLASS_RLE, false, true, "........"},
    {ZEPH_CLASS_RLE, true, true, "........"},
    {ZEPH_CLASS_SKIPRLE, false, false, "A.BB...."},
    {ZEPH_CLASS_SKIPRLE, true, false, "A.BB...."},
    {ZEPH_CLASS_SKIPRLE, false, true, "........"},
    {ZEPH_CLASS_SKIPRLE, true, true, "........"},
};

TEST(Rasteriser, GoldenRowsForEveryTableEntry) {
  const Textures textures;
  const uint8_t half[4] = {128, 128, 128, 128};
  for (int blend = 0; blend < 3; ++blend) {
    for (const GoldenCase& c : kGolden) {
      Target target(8, 1);
      const float right = c.scaled ? 8.0f : 4.0f;
      const int index = draw(target.state(blend, c.key), textures.of(c.textureClass),
                             quad(0, 0, right, 1, 0, 0, 1, 1, half));
      const std::string name = std::string(ZephBlendName(blend)) + " " + ZephKeyName(c.key) + " " +
                               ZephClassName(c.textureClass) + " " + ZephScaleName(c.scaled);
      EXPECT_EQ(index, ZephRasterIndex(blend, c.key, c.textureClass, c.scaled)) << name;
      EXPECT_EQ(target.pixels, expectRow(c.pattern, blend)) << name;
    }
  }
}

TEST(Rasteriser, FixedPixelValues) {
  EXPECT_EQ(ZephBlendTranslucent(0x7C00, 0x001F), 0x3C0F);
  EXPECT_EQ(ZephBlendTranslucent(0xFFFF, 0x0000), 0x3DEF);
  // Alpha 255 gives weight 31: white over black keeps 31/32 of each channel.
  EXPECT_EQ(ZephBlendWeighted(0x7FFF, 0x0000, 31), 0x7BDE);
  EXPECT_EQ(ZephBlendWeighted(0x8000 | 0x7C00, 0x001F, 0), 0x001F);
  EXPECT_EQ(ZephBlendWeighted(0x7C00, 0x001F, 16), 0x3C0F);
}

TEST(Rasteriser, ExactOnlyWhenOneTexelPerPixel) {
  const Textures textures;
  Target target(8, 2);
  const auto state = target.state(ZEPH_BLEND_OPAQUE, false);
  EXPECT_EQ(draw(state, textures.direct16, quad(0, 0, 4, 1)),
            ZephRasterIndex(0, false, ZEPH_CLASS_DIRECT16, false));
  EXPECT_EQ(draw(state, textures.direct16, quad(0, 0, 5, 1)),
            ZephRasterIndex(0, false, ZEPH_CLASS_DIRECT16, true));
  EXPECT_EQ(draw(state, textures.direct16, quad(0, 0, 4, 2)),
            ZephRasterIndex(0, false, ZEPH_CLASS_DIRECT16, true));
}

TEST(Rasteriser, NothingDrawnOutsideOrEmpty) {
  const Textures textures;
  const Quad cases[] = {
      quad(8, 0, 12, 1),              // right of the viewport
      quad(-4, 0, 0, 1),              // left of it
      quad(0, 2, 4, 3),               // below
      quad(4, 0, 4, 1),               // zero width
      quad(4, 0, 0, 1),               // right before left
      quad(0, 1, 4, 1),               // zero height
      quad(0, 0, 4, 1, -1, 0, 0, 1),  // texture coordinates before the texture
      quad(0, 0, 4, 1, 0, 0, 2, 1),   // and beyond it
      quad(3e30f, 0, 4e30f, 1),       // far beyond any target
  };
  for (const Quad& q : cases) {
    Target target(8, 2);
    EXPECT_EQ(draw(target.state(0, false), textures.direct16, q), -1);
    EXPECT_EQ(target.pixels, std::vector<uint16_t>(16, kBackground));
  }
  // An inverted viewport shows nothing of a sprite that crosses it.
  Target target(8, 2);
  auto state = target.state(0, false);
  state.viewport = ZephRect{0, 1, 8, 1};
  EXPECT_EQ(draw(state, textures.direct16, quad(0, 0, 4, 2)), -1);
  state.viewport = ZephRect{6, 0, 2, 2};
  EXPECT_EQ(draw(state, textures.direct16, quad(0, 0, 8, 2)), -1);
  EXPECT_EQ(target.pixels, std::vector<uint16_t>(16, kBackground));
}

TEST(Rasteriser, RotatedQuadDrawsTheRectangleOfVerticesZeroAndTwo) {
  const Textures textures;
  Target target(8, 1);
  Quad q = quad(0, 0, 4, 1);
  q.v[1].x = 7;  // vertices 1 and 3 only carry alpha
  q.v[3].y = -5;
  draw(target.state(0, false), textures.direct16, q);
  EXPECT_EQ(target.pixels, expectRow("AKBC....", 0));
}

TEST(Rasteriser, ClippingInterpolatesTextureCoordinates) {
  const Textures textures;
  Target target(8, 1);
  auto state = target.state(0, false);
  state.viewport = ZephRect{1, 0, 3, 1};
  // Exact sprite from x=0: the left clip starts at texel 1.
  draw(state, textures.direct16, quad(0, 0, 4, 1));
  EXPECT_EQ(target.pixels, expectRow(".KB.....", 0));

  Target scaled(8, 1);
  auto scaledState = scaled.state(0, false);
  scaledState.viewport = ZephRect{3, 0, 8, 1};
  draw(scaledState, textures.direct16, quad(0, 0, 8, 1));
  EXPECT_EQ(scaled.pixels, expectRow("...BBBCC", 0));

  // A viewport larger than the target is held to the target.
  Target big(4, 1);
  auto bigState = big.state(0, false);
  bigState.viewport = ZephRect{-100, -100, 100, 100};
  draw(bigState, textures.direct16, quad(-2, 0, 6, 1));
  EXPECT_EQ(big.pixels.size(), 4u);

  // Ends far beyond the target on both sides: the clipped middle of the texture.
  Target huge(8, 1);
  draw(huge.state(0, false), textures.direct16, quad(-3e30f, 0, 3e30f, 1));
  EXPECT_EQ(huge.pixels, expectRow("BBBBBBBB", 0));
}

TEST(Rasteriser, KeyOn16BitComparesTheWholeValue) {
  std::vector<uint16_t> pixels{0x7C1F, 0xFC1F};
  ZephSoftwareTexture texture{2, 1, ZEPH_FORMAT_ARGB1555, pixels.data(), nullptr, 0, nullptr};
  Target target(2, 1);
  auto state = target.state(0, true);
  state.colorKey16 = 0x7C1F;
  draw(state, texture, quad(0, 0, 2, 1));
  EXPECT_EQ(target.pixels, (std::vector<uint16_t>{kBackground, 0xFC1F}));
}

TEST(Rasteriser, VertexAlphaInterpolatesAcrossRowsAndColumns) {
  // Left edge alpha 0 at the top to 255 (vertex 3) at the bottom; right edge 255.
  const uint8_t alpha[4] = {0, 255, 255, 255};
  std::vector<uint16_t> pixels(4 * 2, 0x7C00);
  ZephSoftwareTexture texture{4, 2, ZEPH_FORMAT_ARGB1555, pixels.data(), nullptr, 0, nullptr};
  Target target(4, 2);
  draw(target.state(ZEPH_BLEND_VERTEX, false), texture, quad(0, 0, 4, 2, 0, 0, 1, 1, alpha));
  // Row 0: L = 0, R = 255, step = (255 << 16) / 4; weights 0, 7, 15, 23.
  // Row 1: L = (255 + 0) / 2 = 127, R = 255; weights 15, 19, 23, 27.
  const uint32_t weights[8] = {0, 7, 15, 23, 15, 19, 23, 27};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(target.pixels[i], ZephBlendWeighted(0x7C00, kBackground, weights[i])) << i;
}

// Hand-built coded rows.
TEST(Rasteriser, RleControlBytes) {
  uint16_t palette[256] = {};
  palette[7] = 0x1111;
  palette[8] = 0x2222;
  palette[9] = 0x3333;
  // 0x05 skips 2, 0x06 fills 2 with the next index, 0x04 copies the next 2.
  std::vector<uint8_t> data{7, 0, 0x05, 0x06, 7, 0x04, 8, 9, 0x00};
  ZephSoftwareTexture texture{6, 1, ZEPH_FORMAT_RLE8, nullptr, data.data(), 0, palette};
  Target target(6, 1);
  draw(target.state(0, false), texture, quad(0, 0, 6, 1));
  EXPECT_EQ(target.pixels,
            (std::vector<uint16_t>{kBackground, kBackground, 0x1111, 0x1111, 0x2222, 0x3333}));

  // Clipped at the left inside the solid run and inside the literal run.
  for (int left = 1; left <= 5; ++left) {
    Target clipped(6, 1);
    auto state = clipped.state(0, false);
    state.viewport.left = left;
    draw(state, texture, quad(0, 0, 6, 1));
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(clipped.pixels[x], x < left ? kBackground : target.pixels[x]) << left;
  }
}

TEST(Rasteriser, RleRowsAreSkippedByLengthAndEmptyRowsDrawNothing) {
  uint16_t palette[256] = {};
  palette[1] = 0x1111;
  palette[2] = 0x2222;
  // Row 0: solid 2 of index 1; row 1: empty; row 2: solid 2 of index 2.
  std::vector<uint8_t> data{2, 0, 0x06, 1, 0, 0, 2, 0, 0x06, 2};
  ZephSoftwareTexture texture{2, 3, ZEPH_FORMAT_RLE8, nullptr, data.data(), 0, palette};
  Target target(2, 3);
  draw(target.state(0, false), texture, quad(0, 0, 2, 3));
  EXPECT_EQ(target.pixels,
            (std::vector<uint16_t>{0x1111, 0x1111, kBackground, kBackground, 0x2222, 0x2222}));

  Target lower(2, 3);
  auto state = lower.state(0, false);
  state.viewport.top = 2;
  draw(state, texture, quad(0, 0, 2, 3));
  EXPECT_EQ(lower.pixels[4], 0x2222);
  EXPECT_EQ(lower.pixels[0], kBackground);
}

TEST(Rasteriser, SkipRleLengthsAndCounts) {
  uint16_t palette[256] = {};
  for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint16_t>(0x100 + i);
  // Row 0 starts with opaque pixels: skip count 0, then 2 literals.
  // Row 1 has a 200-byte body stored with the length bytes 0x80 0xC8: skip 1,
  // literal 1, then filler counts that lie beyond the visible width.
  std::vector<uint8_t> data{4, 0, 2, 5, 6, 0x80, 0xC8, 1, 1, 9};
  data.resize(data.size() + 197, 0);
  data.insert(data.end(), {4, 0, 2, 3, 4});  // row 2 follows the 200 bytes
  ZephSoftwareTexture texture{2, 3, ZEPH_FORMAT_SKIPRLE8, nullptr, data.data(), 0, palette};
  Target target(2, 3);
  draw(target.state(0, false), texture, quad(0, 0, 2, 3));
  EXPECT_EQ(target.pixels, (std::vector<uint16_t>{0x105, 0x106, kBackground, 0x109, 0x103, 0x104}));
}

TEST(Rasteriser, CodedRowsNeverReadPastTheirLength) {
  uint16_t palette[256] = {};
  palette[3] = 0x3333;
  // A literal run that claims 4 indices in a row of 2 bytes, and a solid run
  // without its index byte.
  std::vector<uint8_t> rle{2, 0, 0x0C, 3, 1, 0, 0x06};
  ZephSoftwareTexture texture{4, 2, ZEPH_FORMAT_RLE8, nullptr, rle.data(), 0, palette};
  Target target(4, 2);
  draw(target.state(0, false), texture, quad(0, 0, 4, 2));
  EXPECT_EQ(target.pixels[0], 0x3333);
  EXPECT_EQ(target.pixels[1], kBackground);
  EXPECT_EQ(target.pixels[4], kBackground);
}

// The differential test: a slow reference written per pixel from the formulas,
// against the table, over many random sprites, clips and textures.

struct TextureRelease {
  void operator()(ZephSoftwareTexture* texture) const { ZephReleaseSoftwareTexture(texture); }
};

struct RandomTexture {
  ZephSoftwareTexture texture{};
  std::vector<uint8_t> indices;
  std::vector<uint16_t> pixels;
  // Logical texels of coded textures: -1 transparent, else an index.
  std::vector<std::vector<int>> logical;
  // For half of the 16-bit textures, the device's own copy of the texels, which the
  // rasterisers may take short cuts on (solid texels, alpha everywhere, decimated
  // copies): they must draw what the plain texture draws.
  std::unique_ptr<ZephSoftwareTexture, TextureRelease> copy;

  const ZephSoftwareTexture& drawn() const { return copy ? *copy : texture; }
};

void encodeRleRow(const std::vector<int>& row, std::mt19937& rng, std::vector<uint8_t>* out) {
  std::vector<uint8_t> body;
  size_t i = 0;
  while (i < row.size()) {
    size_t n = 1;
    while (i + n < row.size() && (row[i + n] < 0) == (row[i] < 0) && n < 60) ++n;
    if (row[i] < 0) {
      body.push_back(static_cast<uint8_t>((n << 1) | 1));
    } else if (rng() % 2 == 0) {
      body.push_back(static_cast<uint8_t>((n - 1) << 2));
      for (size_t k = 0; k < n; ++k) body.push_back(static_cast<uint8_t>(row[i + k]));
    } else {
      n = 1;
      while (i + n < row.size() && row[i + n] == row[i] && n < 60) ++n;
      body.push_back(static_cast<uint8_t>(((n - 1) << 2) | 2));
      body.push_back(static_cast<uint8_t>(row[i]));
    }
    i += n;
  }
  out->push_back(static_cast<uint8_t>(body.size()));
  out->push_back(static_cast<uint8_t>(body.size() >> 8));
  out->insert(out->end(), body.begin(), body.end());
}

void encodeSkipRleRow(const std::vector<int>& row, std::vector<uint8_t>* out) {
  std::vector<uint8_t> body;
  size_t i = 0;
  while (i < row.size()) {
    size_t skip = 0;
    while (i < row.size() && row[i] < 0 && skip < 255) ++skip, ++i;
    body.push_back(static_cast<uint8_t>(skip));
    size_t start = i;
    while (i < row.size() && row[i] >= 0 && i - start < 255) ++i;
    body.push_back(static_cast<uint8_t>(i - start));
    for (size_t k = start; k < i; ++k) body.push_back(static_cast<uint8_t>(row[k]));
  }
  if (body.size() < 128) {
    out->push_back(static_cast<uint8_t>(body.size()));
  } else {
    out->push_back(static_cast<uint8_t>(0x80 | (body.size() >> 8)));
    out->push_back(static_cast<uint8_t>(body.size()));
  }
  out->insert(out->end(), body.begin(), body.end());
}

RandomTexture randomTexture(ZephTextureClass c, const uint16_t* palette, std::mt19937& rng,
                            int maxWidth = 40, int maxHeight = 20) {
  RandomTexture t;
  // Sides of 8, 16 and 32 often, so sprites a half, a quarter or an eighth of the
  // texture's size come out.
  const bool even = rng() % 3 == 0;
  const int w = even ? 8 << (rng() % 3) : 1 + static_cast<int>(rng() % maxWidth);
  const int h = even ? 8 << (rng() % 3) : 1 + static_cast<int>(rng() % maxHeight);
  t.texture.width = w;
  t.texture.height = h;
  t.texture.palette = palette;
  // Small index and colour ranges make keyed texels common.
  if (c == ZEPH_CLASS_DIRECT16) {
    t.texture.format = ZEPH_FORMAT_ARGB1555;
    // Texels with the key among them, all one texel (the key too), or all with the
    // alpha bit set.
    const int kind = static_cast<int>(rng() % 4);
    const uint16_t one = rng() % 2 == 0 ? kColors[kKeyIndex] : static_cast<uint16_t>(rng());
    for (int i = 0; i < w * h; ++i) {
      const uint16_t texel = rng() % 3 == 0 ? kColors[kKeyIndex] : static_cast<uint16_t>(rng());
      t.pixels.push_back(kind == 1 ? one : kind == 2 ? (texel | 0x8000) : texel);
    }
    t.texture.pixels = t.pixels.data();
    t.texture.palette = nullptr;
    if (rng() % 2 == 0)
      t.copy.reset(ZephCreateSoftwareTexture(ZEPH_FORMAT_ARGB1555, w, h, t.pixels.data(), nullptr));
    return t;
  }
  if (c == ZEPH_CLASS_PAL8) {
    t.texture.format = ZEPH_FORMAT_PAL8;
    for (int i = 0; i < w * h; ++i) t.indices.push_back(static_cast<uint8_t>(rng() % 4));
    t.texture.indices = t.indices.data();
    return t;
  }
  t.texture.format = c == ZEPH_CLASS_RLE ? ZEPH_FORMAT_RLE8 : ZEPH_FORMAT_SKIPRLE8;
  for (int y = 0; y < h; ++y) {
    // Rows may be shorter than the texture; the rest counts as transparent.
    const int length = rng() % 5 == 0 ? static_cast<int>(rng() % (w + 1)) : w;
    std::vector<int> row;
    for (int x = 0; x < length; ++x)
      row.push_back(rng() % 3 == 0 ? -1 : static_cast<int>(rng() % 4));
    if (c == ZEPH_CLASS_RLE)
      encodeRleRow(row, rng, &t.indices);
    else
      encodeSkipRleRow(row, &t.indices);
    row.resize(w, -1);
    t.logical.push_back(row);
  }
  t.texture.indices = t.indices.data();
  return t;
}

void referenceDraw(const ZephSpan& s, const RandomTexture& t, bool scaled) {
  const ZephTextureClass c = ZephClassOf(t.texture);
  const bool coded = c == ZEPH_CLASS_RLE || c == ZEPH_CLASS_SKIPRLE;
  if (coded && scaled) return;
  for (int y = s.y0; y < s.y1; ++y) {
    const int i = y;
    const int h = s.y1 - s.y0;
    const int left = ((i - s.y0) * s.alpha[3] + (s.y1 - i) * s.alpha[0]) / h;
    const int right = ((s.y1 - i) * s.alpha[1] + (i - s.y0) * s.alpha[2]) / h;
    const int64_t step = (static_cast<int64_t>(right - left) * 65536) / (s.x1 - s.x0);
    const int row = scaled ? (s.v0t * 65536 + (y - s.y0) * s.dv) >> 16 : s.v0t + (y - s.y0);
    for (int x = s.x0; x < s.x1; ++x) {
      const int k = x - s.x0;
      const int col = scaled ? (s.u0t * 65536 + k * s.du) >> 16 : s.u0t + k;
      uint16_t color;
      if (c == ZEPH_CLASS_DIRECT16) {
        const uint16_t p = t.texture.pixels[row * t.texture.width + col];
        if (s.colorKeyOn && p == s.colorKey) continue;
        color = p;
      } else {
        const int index =
            coded ? t.logical[row][col] : t.texture.indices[row * t.texture.width + col];
        if (index < 0 || (!coded && s.colorKeyOn && index == s.colorKey)) continue;
        color = t.texture.palette[index];
      }
      uint16_t& d = s.dest[y * s.destPitch + x];
      const uint32_t w = static_cast<uint32_t>((left * 65536 + k * step) >> 19) & 31;
      d = s.blend == ZEPH_BLEND_OPAQUE        ? color
          : s.blend == ZEPH_BLEND_TRANSLUCENT ? ZephBlendTranslucent(color, d)
                                              : ZephBlendWeighted(color, d, w);
    }
  }
}

float randomCoordinate(std::mt19937& rng, int range) {
  return static_cast<float>(static_cast<int>(rng() % (range + 20)) - 10) +
         (rng() % 4 == 0 ? static_cast<float>(rng() % 100) / 100.0f : 0.0f);
}

// Random sprites on a target of that size: half of them map one texel to one pixel,
// a quarter a whole number of texels to one pixel.
void matchReferenceOnRandomSprites(uint32_t seed, int width, int height, int maxTextureWidth,
                                   int maxTextureHeight, int sprites) {
  std::mt19937 rng(seed);
  uint16_t palette[256];
  for (auto& p : palette) p = static_cast<uint16_t>(rng());
  int drawn = 0;
  for (int round = 0; round < sprites * 5 && drawn < sprites; ++round) {
    const auto c = static_cast<ZephTextureClass>(rng() % 4);
    const RandomTexture t = randomTexture(c, palette, rng, maxTextureWidth, maxTextureHeight);
    const int blend = static_cast<int>(rng() % 3);
    const bool key = rng() % 2 == 0;
    Target fast(width, height);
    for (auto& p : fast.pixels) p = static_cast<uint16_t>(rng());
    Target slow = fast;

    auto state = fast.state(blend, key);
    // Margins of up to a quarter of the target on every side.
    const auto margin = [&rng](int side) { return static_cast<int>(rng() % (side / 4 + 1)); };
    state.viewport =
        ZephRect{margin(width), margin(height), width - margin(width), height - margin(height)};
    const float x0 = randomCoordinate(rng, width);
    const float y0 = randomCoordinate(rng, height);
    const int scale = static_cast<int>(rng() % 4);
    const bool exact = scale == 0 || scale == 1;
    const int divisor = 2 << (rng() % 3);
    const bool divided =
        scale == 2 && t.texture.width % divisor == 0 && t.texture.height % divisor == 0;
    float x1 = randomCoordinate(rng, width);
    float y1 = randomCoordinate(rng, height);
    if (exact) {
      x1 = std::floor(x0) + t.texture.width;
      y1 = std::floor(y0) + t.texture.height;
    } else if (divided) {
      x1 = std::floor(x0) + t.texture.width / divisor;
      y1 = std::floor(y0) + t.texture.height / divisor;
    }
    const bool whole = exact || divided;
    uint8_t alpha[4];
    for (auto& a : alpha) a = static_cast<uint8_t>(rng());
    const Quad q =
        quad(whole ? std::floor(x0) : x0, whole ? std::floor(y0) : y0, x1, y1, 0, 0, 1, 1, alpha);

    ZephSpan span;
    int index;
    if (!ZephSetupSprite(state, t.drawn(), q.v, &span, &index)) continue;
    ++drawn;
    ZephDefaultRasterTable().entries[index](span);
    ZephSpan slowSpan = span;
    slowSpan.dest = slow.pixels.data();
    referenceDraw(slowSpan, t, span.du != 0x10000 || span.dv != 0x10000);
    ASSERT_EQ(fast.pixels, slow.pixels)
        << "round " << round << " " << ZephBlendName(blend) << " " << ZephKeyName(key) << " "
        << ZephClassName(c) << (t.copy ? " copied" : "");
  }
  EXPECT_EQ(drawn, sprites);
}

TEST(Rasteriser, MatchesPerPixelReferenceOnRandomSprites) {
  matchReferenceOnRandomSprites(20261214, 48, 32, 40, 20, 4000);
}

// Rows wider than the scaled rasteriser's stretch of precomputed texel columns.
TEST(Rasteriser, MatchesPerPixelReferenceOnWideSprites) {
  matchReferenceOnRandomSprites(7, 700, 6, 900, 6, 300);
}

}  // namespace
