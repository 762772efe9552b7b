#pragma once
// What a rasteriser keeps from one drawing call to the next: the span loops'
// set-up for the state in force and the plan of the last rectangle drawn as one
// block. Each is remade only when what it was made from changes, so a run of
// sprites in one state sets up once, and a sprite like the one before it (the
// same size, texture coordinates and clipping, anywhere on the target) goes
// straight to its span loop.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/raster3d/raster3d.h"
#include "platform/raster3d/spans.h"

namespace raster3d {

// The span loops for one state, texture, target format and iterated colour.
struct SpanSetup {
  spans::SpanState spans;
  spans::RunFn run = nullptr;
  spans::TexelRunsFn texelRuns = nullptr;
  spans::SteppedFn stepped = nullptr;
};

// A plain rectangle (see Rasteriser::quad) as its drawing depends on it: its
// first and third corners in 28.4 relative to the top-left corner of the pixel
// the first lies in (the other two follow from them and the side the second
// lies on), its values, and the pixel centres the viewport lets through,
// relative to the same pixel. Two rectangles with equal keys drawn in one span
// set-up cover the same pixels relative to that pixel with the same texels.
struct RectangleKey {
  int32_t ax = 0;
  int32_t ay = 0;
  int32_t cx = 0;
  int32_t cy = 0;
  int32_t across = 0;  // 1: the second corner beside the first on its row
  uint32_t u[4] = {};  // the bits of the floats, so that -0 and 0 differ
  uint32_t v[4] = {};
  uint32_t color = 0;
  uint32_t z = 0;
  uint32_t q = 0;
  int32_t left = 0;  // inclusive
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  // Whole words without padding, so compared as bytes.
  bool sameAs(const RectangleKey& other) const {
    return std::memcmp(this, &other, sizeof *this) == 0;
  }
};
static_assert(std::has_unique_object_representations_v<RectangleKey>);

// How a rectangle of that key was drawn: as one block of whole texel steps.
struct RectanglePlan {
  RectangleKey key;
  uint32_t setup = 0;  // the span set-up it was made in (DrawCache::setupCount)
  bool known = false;
  int64_t texelOffset = 0;  // bytes from the texture's first texel to the block's
  int32_t step = 1;         // texels between neighbouring pixels
  int64_t rowStride = 0;    // bytes between the texels of neighbouring rows
  int32_t spans = 0;        // the two triangles' spans, as their edges give them
};

class DrawCache {
 public:
  // The span loops for drawing a flat-coloured triangle of this colour in this
  // state into a target of this format (depth: whether the pipeline uses depth);
  // null when the general pipeline must draw it.
  const SpanSetup* spanSetup(const State& state, PixelFormat target, bool depth, uint32_t iterated);
  // Counts the span set-ups made: a plan belongs to the set-up in force when it
  // was made.
  uint32_t setupCount() const { return m_setupCount; }

  RectanglePlan plan;
  // A rectangle's texel columns, kept so drawing allocates nothing once it has
  // grown.
  std::vector<spans::TexelRun> texelRuns;

 private:
  // What the combine makes of a texel under a flat iterated colour.
  struct CombineVerdict {
    bool texelColor = false;  // the colour is the texel's
    int32_t alpha = -1;       // 0..255: a fixed alpha; 256: the texel's; -1: neither
  };
  CombineVerdict judgeCombine(const State& state, uint32_t iterated, PixelFormat texture);
  bool setUp(const State& state, PixelFormat target, uint32_t iterated);
  void setUpKey(const State& state);

  // What the set-up in force was made from.
  bool m_known = false;
  State m_state;
  Texture m_texture;
  PixelFormat m_target = PixelFormat::Rgb565;
  bool m_depth = false;
  uint32_t m_iterated = 0;
  // A colour key on 8-bit texels depends on the palette's colours.
  bool m_keyedByPalette = false;
  uint32_t m_palette[256] = {};

  bool m_usable = false;
  SpanSetup m_setup;
  uint32_t m_setupCount = 0;

  // The last combine judged, and its verdict.
  bool m_verdictKnown = false;
  Combine m_verdictColor;
  Combine m_verdictAlpha;
  uint32_t m_verdictIterated = 0;
  uint32_t m_verdictConstant = 0;
  PixelFormat m_verdictTexture = PixelFormat::Rgb565;
  CombineVerdict m_verdict;
};

}  // namespace raster3d
