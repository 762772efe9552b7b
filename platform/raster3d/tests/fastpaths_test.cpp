// The rasteriser against the plain reference: every state combination its span
// loops and stepping specialise, over sprites, scaled and odd-sized quads,
// triangles clipped at each viewport edge, degenerate and sub-pixel triangles,
// with the span loops held to each vector width the processor executes.
// Colour, depth and statistics must come out the same, pixel for pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/raster3d/pixelrules.h"
#include "platform/raster3d/raster3d.h"
#include "platform/raster3d/tests/referencerasteriser.h"
#include "platform/raster3d/vectorwidth.h"

namespace {

using namespace raster3d;

constexpr int kWidth = 61;  // odd, so rows are not a multiple of any vector width
constexpr int kHeight = 37;

struct TextureData {
  PixelFormat format;
  int32_t width;
  int32_t height;
  std::vector<uint8_t> bytes;
  uint32_t palette[256];
  Texture texture;
};

// Blocky: texels come in 2 x 2 blocks of one value, so that some texel edges
// lie between equal texels.
TextureData makeTexture(PixelFormat format, int32_t width, int32_t height, uint32_t seed,
                        bool blocky = false) {
  TextureData t{format, width, height, {}, {}, {}};
  std::mt19937 rng(seed);
  const int bytes = bytesPerPixel(format);
  t.bytes.resize(static_cast<size_t>(width) * height * bytes);
  for (uint8_t& b : t.bytes) b = static_cast<uint8_t>(rng());
  // Some texels carry the keys the cases use.
  for (size_t i = 0; i < t.bytes.size(); i += bytes * 5) {
    t.bytes[i] = 0x1F;
    if (bytes == 2) t.bytes[i + 1] = (i / bytes) % 2 ? 0x7C : 0xFC;
  }
  if (blocky) {
    const auto at = [&](int32_t x, int32_t y) {
      return t.bytes.begin() + (static_cast<ptrdiff_t>(y) * width + x) * bytes;
    };
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) std::copy_n(at(x & ~1, y & ~1), bytes, at(x, y));
  }
  for (uint32_t& p : t.palette) p = rng() & 0xFFFFFF;
  t.palette[0x1F] = 0xFF00FF;
  t.texture = Texture{format, width, height, width * bytes, t.bytes.data(), t.palette};
  return t;
}

struct Canvas {
  Target target;
  std::vector<uint16_t> pixels;
  std::vector<uint16_t> depth;
};

Canvas makeCanvas(PixelFormat format, bool withDepth, uint32_t seed) {
  Canvas c;
  std::mt19937 rng(seed);
  c.pixels.resize(kWidth * kHeight);
  for (uint16_t& p : c.pixels) p = static_cast<uint16_t>(rng());
  if (withDepth) {
    c.depth.resize(kWidth * kHeight);
    for (uint16_t& d : c.depth) d = static_cast<uint16_t>(rng());
  }
  c.target = Target{format, kWidth, kHeight, kWidth * 2, nullptr, nullptr, kWidth * 2};
  return c;
}

void bind(Canvas& c) {
  c.target.pixels = reinterpret_cast<uint8_t*>(c.pixels.data());
  c.target.depth = c.depth.empty() ? nullptr : c.depth.data();
}

Vertex vtx(float x, float y, float u, float v, uint32_t color = 0xFFFFFFFF, float z = 0,
           float q = 1) {
  Vertex out;
  out.x = x;
  out.y = y;
  out.z = z;
  out.q = q;
  out.color = color;
  out.u = u;
  out.v = v;
  return out;
}

// A triangle, or with a fourth vertex the fan of two triangles the devices draw
// sprites with.
struct Shape {
  std::vector<Vertex> v;
};
// A quad as a sprite: corners from the top left, clockwise, or in the other
// orders a fan may take them.
void addQuad(std::vector<Shape>* out, float x0, float y0, float x1, float y1, float u0, float v0,
             float u1, float v1, uint32_t color = 0xFFFFFFFF, float z = 0, int order = 0) {
  const Vertex a = vtx(x0, y0, u0, v0, color, z), b = vtx(x1, y0, u1, v0, color, z);
  const Vertex c = vtx(x1, y1, u1, v1, color, z), d = vtx(x0, y1, u0, v1, color, z);
  switch (order) {
    case 0: out->push_back({{a, b, c, d}}); break;
    case 1: out->push_back({{a, d, c, b}}); break;  // counter-clockwise
    case 2: out->push_back({{b, c, d, a}}); break;  // from the top right
    default: out->push_back({{c, b, a, d}}); break;
  }
}

// Every kind of geometry, for a texture of the given size.
std::vector<Shape> geometry(int32_t tw, int32_t th, uint32_t seed) {
  std::vector<Shape> out;
  const float du = 0.49f / static_cast<float>(tw), dv = 0.49f / static_cast<float>(th);
  // One texel per pixel, at whole and half pixels, with the texel-centre nudge.
  addQuad(&out, 2, 3, 2.0f + static_cast<float>(tw), 3.0f + static_cast<float>(th), 0, 0, 1, 1);
  addQuad(&out, 20.5f, 1.5f, 20.5f + static_cast<float>(tw), 1.5f + static_cast<float>(th), du, dv,
          1 + du, 1 + dv);
  // Scaled up, down, by a whole factor and by an odd one; flipped; wrapping.
  addQuad(&out, 5, 20, 5 + 2.0f * static_cast<float>(tw), 20 + 2.0f * static_cast<float>(th), 0, 0,
          1, 1);
  addQuad(&out, 30, 12, 30 + static_cast<float>(tw) / 2, 12 + static_cast<float>(th) / 2, 0, 0, 1,
          1);
  addQuad(&out, 40, 20, 57, 33, 0, 0, 1, 1);
  addQuad(&out, 10, 10, 25, 25, 1, 1, 0, 0, 0x80FFFFFF, 0, 1);
  addQuad(&out, 33, 2, 59, 10, -1.5f, 0.25f, 2.5f, 1.75f, 0xFFFFFFFF, 0, 2);
  addQuad(&out, 11.3f, 27.6f, 29.9f, 35.2f, 0.1f, 0.2f, 0.7f, 0.9f, 0xFFFFFFFF, 0, 3);
  // Magnified past the texture's edges on every side, where wrapping and clamping differ.
  addQuad(&out, 3, 4, 40, 34, -0.25f, -0.5f, 0.75f, 1.5f);
  // Not rectangles: a rotated quad, and one whose texture does not follow its sides.
  out.push_back({{vtx(30, 5, 0, 0), vtx(45, 12, 1, 0), vtx(38, 27, 1, 1), vtx(23, 20, 0, 1)}});
  out.push_back({{vtx(2, 2, 0, 0), vtx(20, 2, 1, 0.5f), vtx(20, 20, 1, 1), vtx(2, 20, 0, 1)}});
  // Across every edge of the viewport, and far outside it.
  addQuad(&out, -7, -5, 12, 9, 0, 0, 1, 1);
  addQuad(&out, 50, 28, 70, 45, 0, 0, 1, 1);
  addQuad(&out, -3000, 5, 3000, 8, 0, 0, 200, 1);
  // Just outside each side, and touching a side by a fraction of a pixel.
  addQuad(&out, -20, 5, -0.6f, 9, 0, 0, 1, 1);
  addQuad(&out, kWidth + 0.6f, 5, kWidth + 9.0f, 9, 0, 0, 1, 1);
  addQuad(&out, 5, -9, 9, -0.4f, 0, 0, 1, 1);
  addQuad(&out, 5, kHeight + 0.5f, 9, kHeight + 9.0f, 0, 0, 1, 1);
  out.push_back({{vtx(-5, 10, 0, 0), vtx(0.6f, 12, 1, 0), vtx(-5, 14, 0, 1)}});
  // Sub-pixel, degenerate and needle-thin triangles.
  out.push_back({{vtx(7.2f, 7.2f, 0, 0), vtx(7.7f, 7.3f, 1, 0), vtx(7.4f, 7.8f, 0, 1)}});
  out.push_back({{vtx(3, 3, 0, 0), vtx(9, 9, 1, 1), vtx(15, 15, 0, 1)}});
  out.push_back({{vtx(1, 30, 0, 0), vtx(60, 30.1f, 1, 0), vtx(60, 30.2f, 1, 1)}});
  out.push_back({{vtx(45, 0, 0, 0), vtx(45.05f, 0, 1, 0), vtx(46, 37, 1, 1)}});
  addQuad(&out, 14.2f, 14.2f, 14.6f, 14.9f, 0, 0, 1, 1);
  // Magnified so that a column and a row of pixel centres fall exactly on texel
  // edges (for the 16 x 8 texture), where the double rules' rounding decides.
  addQuad(&out, 10, 2, 50, 20, 0, 0, 1, 1);
  // Corners halfway between two steps of the 28.4 grid, which round to even.
  addQuad(&out, 2.03125f, 25.09375f, 18.09375f, 33.03125f, 0, 0, 1, 1);
  // Random triangles: Gouraud colours, depths, perspective.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> x(-10, kWidth + 10), y(-10, kHeight + 10), t(-1, 2),
      z(-0.2f, 1.2f), q(0.25f, 2);
  for (int i = 0; i < 24; ++i) {
    Shape tri;
    const bool perspective = i % 3 == 0;
    const bool flat = i % 2 == 0;
    const uint32_t shared = rng();
    for (int k = 0; k < 3; ++k)
      tri.v.push_back(vtx(x(rng), y(rng), t(rng), t(rng),
                          flat ? shared : static_cast<uint32_t>(rng()), z(rng),
                          perspective ? q(rng) : 1.0f));
    out.push_back(tri);
  }
  // Flat depth exactly between two depth values, where the double rules' own
  // rounding decides.
  addQuad(&out, 4, 4, 40, 30, 0, 0, 1, 1, 0xFF336699, 0.5f);
  return out;
}

// One setting of the state: its name in failure messages and what it sets.
struct Setting {
  const char* name;
  void (*apply)(State& s);
};

Combine combine(CombineFunction f, CombineFactor factor, CombineSource local, CombineSource other,
                bool invert = false) {
  return Combine{f, factor, local, other, invert};
}

const Combine kIterated = combine(CombineFunction::Local, CombineFactor::One,
                                  CombineSource::Iterated, CombineSource::Texture);
const Combine kDecal = combine(CombineFunction::ScaleOther, CombineFactor::One,
                               CombineSource::Iterated, CombineSource::Texture);
const Combine kModulate = combine(CombineFunction::ScaleOther, CombineFactor::Local,
                                  CombineSource::Iterated, CombineSource::Texture);

void overBlend(State& s) {
  s.blend = true;
  s.srcColor = s.srcAlpha = Factor::SrcAlpha;
  s.dstColor = s.dstAlpha = Factor::InvSrcAlpha;
}

// How texels and the target make a pixel: combine, filter, colour key and blend.
const Setting kDecalLook = {"decal", [](State& s) { s.color = s.alpha = kDecal; }};
const Setting kAlphaOverLook = {"modulate, texel alpha, alpha over", [](State& s) {
                                  s.color = kModulate;
                                  s.alpha = kDecal;
                                  overBlend(s);
                                }};
const Setting kBilinearLook = {"bilinear", [](State& s) {
                                 s.color = s.alpha = kModulate;
                                 s.bilinear = true;
                               }};
const Setting kLooks[] = {
    {"untextured", [](State& s) { s.color = s.alpha = kIterated; }},
    kDecalLook,
    {"decal raw key",
     [](State& s) {
       s.color = s.alpha = kDecal;
       s.keyMode = KeyMode::RawTexel;
       s.key = 0xFC1F;
     }},
    {"decal colour key",
     [](State& s) {
       s.color = s.alpha = kDecal;
       s.keyMode = KeyMode::Color;
       s.key = 0xFF00FF;
     }},
    {"raw key of an 8-bit texel",
     [](State& s) {
       s.color = s.alpha = kDecal;
       s.keyMode = KeyMode::RawTexel;
       s.key = 0x1F;
     }},
    kAlphaOverLook,
    // Drawn over the target with the vertex's alpha: a fixed alpha, not blended.
    {"modulate, iterated alpha",
     [](State& s) {
       s.color = kModulate;
       s.alpha = kIterated;
     }},
    {"modulate alpha over with a key",
     [](State& s) {
       s.color = s.alpha = kModulate;
       overBlend(s);
       s.keyMode = KeyMode::Color;
       s.key = 0x00FF00FF;
     }},
    {"fixed alpha over",
     [](State& s) {
       s.color = kModulate;
       s.alpha = kIterated;
       overBlend(s);
     }},
    kBilinearLook,
    {"bilinear with key",
     [](State& s) {
       s.color = s.alpha = kDecal;
       s.bilinear = true;
       s.keyMode = KeyMode::RawTexel;
       s.key = 0x7C1F;
     }},
    {"additive",
     [](State& s) {
       s.color = s.alpha = kModulate;
       s.blend = true;
       s.srcColor = s.dstColor = s.srcAlpha = s.dstAlpha = Factor::One;
     }},
    {"multiplied by the target",
     [](State& s) {
       s.color = s.alpha = kDecal;
       s.blend = true;
       s.srcColor = Factor::DstColor;
       s.dstColor = Factor::Zero;
       s.srcAlpha = Factor::SrcAlphaSaturate;
       s.dstAlpha = Factor::InvDstAlpha;
     }},
    {"constant and texture combined",
     [](State& s) {
       s.constantColor = 0x80C04020;
       s.color = combine(CombineFunction::ScaleOtherAddLocal, CombineFactor::TextureAlpha,
                         CombineSource::Constant, CombineSource::Texture);
       s.alpha = combine(CombineFunction::ScaleOtherSubLocal, CombineFactor::OtherAlpha,
                         CombineSource::Iterated, CombineSource::Texture, true);
     }},
    {"glide sprites: iterated alpha over",
     [](State& s) {
       s.color = s.alpha = kModulate;
       s.alpha = combine(CombineFunction::ScaleOther, CombineFactor::One, CombineSource::Iterated,
                         CombineSource::Iterated);
       overBlend(s);
     }},
};

const Setting kAddressings[] = {
    {"wrapped", [](State&) {}},
    {"clamped u", [](State& s) { s.clampU = true; }},
    {"clamped v", [](State& s) { s.clampV = true; }},
    {"clamped u and v", [](State& s) { s.clampU = s.clampV = true; }},
};

const Setting kCullings[] = {
    {"clockwise culled", [](State& s) { s.cull = Cull::Clockwise; }},
    {"counter-clockwise culled", [](State& s) { s.cull = Cull::CounterClockwise; }},
};

// A depth test writing what passes, for each comparison.
template <Compare C>
void testAndWrite(State& s) {
  s.depthTest = s.depthWrite = true;
  s.depthCompare = C;
}
const Setting kNeverAndWrite = {"depth never, write", testAndWrite<Compare::Never>};
const Setting kTestOnly = {"depth greater, no write", [](State& s) {
                             s.depthTest = true;
                             s.depthCompare = Compare::Greater;
                           }};
const Setting kWriteOnly = {"depth write only, biased", [](State& s) {
                              s.depthWrite = true;
                              s.depthBias = 300;
                            }};
const Setting kDepths[] = {
    kNeverAndWrite,
    {"depth less, write", testAndWrite<Compare::Less>},
    {"depth equal, write", testAndWrite<Compare::Equal>},
    {"depth less or equal, write", testAndWrite<Compare::LessEqual>},
    {"depth greater, write", testAndWrite<Compare::Greater>},
    {"depth not equal, write", testAndWrite<Compare::NotEqual>},
    {"depth greater or equal, write", testAndWrite<Compare::GreaterEqual>},
    {"depth always, write", testAndWrite<Compare::Always>},
    kTestOnly,
    kWriteOnly,
};

// A row of the table: settings applied in order, onto a target with or without
// a depth buffer.
struct Case {
  std::vector<Setting> settings;
  bool depthBuffer = true;

  void apply(State& s) const {
    for (const Setting& setting : settings) setting.apply(s);
  }
  std::string name() const {
    std::string out;
    for (const Setting& setting : settings)
      out += std::string(out.empty() ? "" : " / ") + setting.name;
    return out + (depthBuffer ? "" : " / no depth buffer");
  }
};

// Every look under every texture addressing. Both windings culled under a look
// the span loops draw opaque, one they blend and one only the general pipeline
// draws. Every depth state under the first two, and a test, a write and both on
// a target without a depth buffer, where the span loops draw them.
const std::vector<Case>& table() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> out;
    for (const Setting& look : kLooks)
      for (const Setting& addressing : kAddressings) out.push_back({{look, addressing}});
    for (const Setting& culling : kCullings)
      for (const Setting& look : {kDecalLook, kAlphaOverLook, kBilinearLook})
        out.push_back({{look, culling}});
    for (const Setting& look : {kDecalLook, kAlphaOverLook}) {
      for (const Setting& depth : kDepths) out.push_back({{look, depth}});
      for (const Setting& depth : {kNeverAndWrite, kTestOnly, kWriteOnly})
        out.push_back({{look, depth}, false});
    }
    return out;
  }();
  return cases;
}

constexpr PixelFormat kTextureFormats[] = {PixelFormat::Rgb565,   PixelFormat::Xrgb1555,
                                           PixelFormat::Argb1555, PixelFormat::Argb4444,
                                           PixelFormat::Rgb332,   PixelFormat::Pal8};
constexpr PixelFormat kTargetFormats[] = {PixelFormat::Rgb565, PixelFormat::Xrgb1555,
                                          PixelFormat::Argb1555, PixelFormat::Argb4444};
// Clip rectangles with odd sizes that cut every side, and the whole target.
constexpr Rect kClips[] = {{0, 0, kWidth, kHeight}, {3, 2, 58, 35}, {17, 9, 18, 30}};

const char* nameOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb565: return "Rgb565";
    case PixelFormat::Xrgb1555: return "Xrgb1555";
    case PixelFormat::Argb1555: return "Argb1555";
    case PixelFormat::Argb4444: return "Argb4444";
    case PixelFormat::Rgb332: return "Rgb332";
    case PixelFormat::Pal8: return "Pal8";
  }
  return "?";
}

const char* nameOf(spans::VectorWidth width) {
  switch (width) {
    case spans::VectorWidth::Bits128: return "Bits128";
    case spans::VectorWidth::Bits256: return "Bits256";
    case spans::VectorWidth::Bits512: return "Bits512";
  }
  return "?";
}

}  // namespace

// The test parameters printed by name rather than as bytes.
namespace raster3d {
static void PrintTo(PixelFormat format, std::ostream* out) {
  *out << nameOf(format);
}
}  // namespace raster3d

namespace {

constexpr spans::VectorWidth kWidths[] = {spans::VectorWidth::Bits128, spans::VectorWidth::Bits256,
                                          spans::VectorWidth::Bits512};

// The widths this processor executes; the program would only ever take the
// widest, so each is run here on purpose. Those it cannot run are named once.
std::vector<spans::VectorWidth> executableWidths() {
  std::vector<spans::VectorWidth> widths;
  for (spans::VectorWidth width : kWidths) {
    if (spans::canExecute(width))
      widths.push_back(width);
    else
      std::cout << "this processor does not execute the " << nameOf(width)
                << " span loops; they are not run\n";
  }
  return widths;
}

// Index of the first element that differs, or -1.
int firstDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return at.first == a.end() ? -1 : static_cast<int>(at.first - a.begin());
}

// The pixels the fast paths drew in vector blocks while each width was held, by
// the width of the blocks that drew them (as Stats::vectorPixels).
using DrawnInBlocks = std::map<spans::VectorWidth, std::array<uint64_t, 3>>;

// Draws the shapes with the reference rasteriser once, then with the fast paths
// held to each width, and compares every pixel, depth value and count.
void expectSameDrawing(const std::vector<spans::VectorWidth>& widths, DrawnInBlocks& blocks,
                       const Case& c, PixelFormat textureFormat, bool textured, int32_t tw,
                       int32_t th, PixelFormat targetFormat, const Rect& clip,
                       bool blocky = false) {
  TextureData texture = makeTexture(textureFormat, tw, th, 5, blocky);
  const std::vector<Shape> shapes = geometry(tw, th, 3);
  const Canvas blank = makeCanvas(targetFormat, c.depthBuffer, 9);
  // Each rasteriser draws with the same state, texture and clip into a
  // canvas of its own.
  const auto prepare = [&](auto& rasteriser, Canvas& canvas) {
    bind(canvas);
    rasteriser.setTarget(canvas.target);
    rasteriser.setClip(clip);
    c.apply(rasteriser.state());
    rasteriser.state().texture = textured ? &texture.texture : nullptr;
  };
  Canvas theirs = blank;
  ReferenceRasteriser reference;
  prepare(reference, theirs);
  for (const Shape& shape : shapes) {
    const std::vector<Vertex>& v = shape.v;
    reference.triangle(v[0], v[1], v[2]);
    if (v.size() == 4) reference.triangle(v[0], v[2], v[3]);
  }
  const std::string drawing = c.name() + ", texture " + nameOf(textureFormat) + " " +
                              std::to_string(tw) + "x" + std::to_string(th) +
                              (textured ? "" : " unbound") + ", target " + nameOf(targetFormat) +
                              ", clip " + std::to_string(clip.left) + "," +
                              std::to_string(clip.top) + (blocky ? ", blocky" : "");
  for (spans::VectorWidth width : widths) {
    const spans::ScopedVectorWidth held(width);
    Canvas mine = blank;
    Rasteriser fast;
    prepare(fast, mine);
    for (const Shape& shape : shapes) {
      const std::vector<Vertex>& v = shape.v;
      if (v.size() == 4)
        fast.quad(v[0], v[1], v[2], v[3]);
      else
        fast.triangle(v[0], v[1], v[2]);
    }
    const std::string what = drawing + ", " + nameOf(width);
    if (const int i = firstDifference(mine.pixels, theirs.pixels); i >= 0)
      FAIL() << what << ": pixel " << i % kWidth << "," << i / kWidth << " is " << mine.pixels[i]
             << ", the reference " << theirs.pixels[i];
    if (const int i = firstDifference(mine.depth, theirs.depth); i >= 0)
      FAIL() << what << ": depth " << i % kWidth << "," << i / kWidth << " is " << mine.depth[i]
             << ", the reference " << theirs.depth[i];
    EXPECT_EQ(fast.stats().triangles, reference.stats().triangles) << what;
    EXPECT_EQ(fast.stats().vertices, reference.stats().vertices) << what;
    EXPECT_EQ(fast.stats().spans, reference.stats().spans) << what;
    EXPECT_EQ(fast.stats().pixels, reference.stats().pixels) << what;
    for (size_t drew = 0; drew < std::size(kWidths); ++drew)
      blocks[width][drew] += fast.stats().vectorPixels[drew];
  }
}

// The fast paths on one target format, held to every vector width the
// processor executes in turn; the reference is drawn once for all of them.
class Raster3dFastPathsOnTarget : public testing::TestWithParam<PixelFormat> {
 protected:
  PixelFormat target() const { return GetParam(); }
  const std::vector<spans::VectorWidth> m_widths = executableWidths();
};

INSTANTIATE_TEST_SUITE_P(EveryTarget, Raster3dFastPathsOnTarget, testing::ValuesIn(kTargetFormats),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

TEST_P(Raster3dFastPathsOnTarget, EveryStateMatchesTheReferenceOnEveryClipAndWidth) {
  DrawnInBlocks blocks;
  for (const Case& c : table())
    for (const Rect& clip : kClips) {
      expectSameDrawing(m_widths, blocks, c, PixelFormat::Rgb565, false, 8, 8, target(), clip);
      for (PixelFormat texture : kTextureFormats) {
        expectSameDrawing(m_widths, blocks, c, texture, true, 16, 8, target(), clip);
        expectSameDrawing(m_widths, blocks, c, texture, true, 7, 5, target(), clip);
        // Rows of whole blocks of the widest vectors and a part of one.
        expectSameDrawing(m_widths, blocks, c, texture, true, 47, 5, target(), clip);
        expectSameDrawing(m_widths, blocks, c, texture, true, 16, 8, target(), clip, true);
        if (HasFatalFailure()) return;
      }
    }
  // Each width the table held drew in blocks of its own and never in wider ones: the
  // rows above compared the loops of the widths they name, not the widest one again.
  for (spans::VectorWidth width : m_widths) {
    const std::array<uint64_t, 3>& drew = blocks[width];
    EXPECT_LT(0u, drew[size_t(width)]) << nameOf(width) << " held, but its loops never drew";
    for (size_t wider = size_t(width) + 1; wider < std::size(kWidths); ++wider)
      EXPECT_EQ(0u, drew[wider]) << nameOf(width) << " held, but the " << nameOf(kWidths[wider])
                                 << " loops drew";
  }
}

// Lines and points go through the same pixel pipeline as triangles.
TEST(Raster3dFastPaths, LinesAndPointsMatchTheReference) {
  for (const Case& c : table()) {
    TextureData texture = makeTexture(PixelFormat::Argb1555, 16, 8, 5);
    Canvas mine = makeCanvas(PixelFormat::Rgb565, c.depthBuffer, 9);
    Canvas theirs = mine;
    bind(mine);
    bind(theirs);
    Rasteriser fast;
    ReferenceRasteriser reference;
    fast.setTarget(mine.target);
    reference.setTarget(theirs.target);
    c.apply(fast.state());
    c.apply(reference.state());
    fast.state().texture = reference.state().texture = &texture.texture;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> x(-5, kWidth + 5), y(-5, kHeight + 5), t(-1, 2);
    for (int i = 0; i < 40; ++i) {
      const Vertex a = vtx(x(rng), y(rng), t(rng), t(rng), rng(), t(rng));
      const Vertex b = vtx(x(rng), y(rng), t(rng), t(rng), rng(), t(rng));
      fast.line(a, b);
      reference.line(a, b);
      fast.point(a);
      reference.point(a);
    }
    EXPECT_EQ(mine.pixels, theirs.pixels) << c.name();
    EXPECT_EQ(mine.depth, theirs.depth) << c.name();
    EXPECT_EQ(fast.stats().pixels, reference.stats().pixels) << c.name();
  }
}

// A sprite like the one before it is drawn as that one was only while the
// state, the texture and the clip it was drawn with hold.
void expectRepeatedSpritesFollowEveryChange(PixelFormat targetFormat) {
  TextureData first = makeTexture(PixelFormat::Argb1555, 8, 8, 5);
  TextureData second = makeTexture(PixelFormat::Argb1555, 8, 8, 6);
  TextureData wider = makeTexture(PixelFormat::Argb1555, 16, 8, 7);
  Canvas mine = makeCanvas(targetFormat, false, 9);
  Canvas theirs = mine;
  bind(mine);
  bind(theirs);
  Rasteriser fast;
  ReferenceRasteriser reference;
  fast.setTarget(mine.target);
  reference.setTarget(theirs.target);
  const std::function<void(State&)> changes[] = {
      [](State&) {},
      [&](State& s) { s.texture = &second.texture; },
      [](State& s) {
        s.keyMode = KeyMode::RawTexel;
        s.key = 0xFC1F;
      },
      [](State& s) { s.key = 0x7C1F; },
      [](State& s) { overBlend(s); },
      [](State& s) { s.color = kModulate; },
      [&](State& s) { s.texture = &wider.texture; },
      [](State& s) { s.cull = Cull::Clockwise; },
      [](State& s) { s.cull = Cull::CounterClockwise; },
  };
  for (State* s : {&fast.state(), &reference.state()}) {
    s->color = s->alpha = kDecal;
    s->texture = &first.texture;
  }
  float x = 1;
  const auto sprite = [&](float y, uint32_t color) {
    const Vertex a = vtx(x, y, 0, 0, color), b = vtx(x + 8, y, 1, 0, color);
    const Vertex c = vtx(x + 8, y + 8, 1, 1, color), d = vtx(x, y + 8, 0, 1, color);
    fast.quad(a, b, c, d);
    reference.triangle(a, b, c);
    reference.triangle(a, c, d);
  };
  for (const auto& change : changes) {
    change(fast.state());
    change(reference.state());
    sprite(2, 0x80FFFFFF);
    sprite(12, 0x80FFFFFF);
    sprite(22, 0x40FFFFFF);
    // The same sprite again, cut by a clip that moved.
    const Rect clip{0, 0, static_cast<int32_t>(x) + 5, kHeight};
    fast.setClip(clip);
    reference.setClip(clip);
    sprite(28, 0x40FFFFFF);
    fast.setClip({0, 0, kWidth, kHeight});
    reference.setClip({0, 0, kWidth, kHeight});
    x += 7;
  }
  EXPECT_EQ(mine.pixels, theirs.pixels);
  EXPECT_EQ(fast.stats().pixels, reference.stats().pixels);
  EXPECT_EQ(fast.stats().spans, reference.stats().spans);
}

TEST_P(Raster3dFastPathsOnTarget, RepeatedSpritesFollowEveryChangeBetweenThem) {
  for (spans::VectorWidth width : m_widths) {
    SCOPED_TRACE(nameOf(width));
    const spans::ScopedVectorWidth held(width);
    expectRepeatedSpritesFollowEveryChange(target());
  }
}

template <PixelFormat T, PixelFormat D>
void expectConversionExact(const uint32_t* palette) {
  const uint32_t count = bytesPerPixel(T) == 1 ? 256 : 65536;
  for (uint32_t raw = 0; raw < count; ++raw) {
    const uint32_t texel = expand(T, raw, palette);
    ASSERT_EQ((rules::convertPixel<T, D, false>(raw, palette)), pack(D, texel)) << raw;
    ASSERT_EQ((rules::convertPixel<T, D, true>(raw, palette)), pack(D, texel | 0xFF000000)) << raw;
    ASSERT_EQ(rules::alphaOf<T>(raw), texel >> 24) << raw;
  }
}

template <PixelFormat T>
void expectConversionsFrom(const uint32_t* palette) {
  expectConversionExact<T, PixelFormat::Rgb565>(palette);
  expectConversionExact<T, PixelFormat::Xrgb1555>(palette);
  expectConversionExact<T, PixelFormat::Argb1555>(palette);
  expectConversionExact<T, PixelFormat::Argb4444>(palette);
}

// The span loops' direct conversions between formats equal packing the expanded texel.
TEST(Raster3dFastPaths, DirectConversionsEqualExpandThenPack) {
  const TextureData t = makeTexture(PixelFormat::Pal8, 1, 1, 7);
  expectConversionsFrom<PixelFormat::Rgb565>(nullptr);
  expectConversionsFrom<PixelFormat::Xrgb1555>(nullptr);
  expectConversionsFrom<PixelFormat::Argb1555>(nullptr);
  expectConversionsFrom<PixelFormat::Argb4444>(nullptr);
  expectConversionsFrom<PixelFormat::Rgb332>(nullptr);
  expectConversionsFrom<PixelFormat::Pal8>(t.palette);
}

}  // namespace
