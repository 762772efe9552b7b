/*
 * Builds and caches the span-loop set-up for the state in force; spanSetup rebuilds only when
 * something it was made from changes. setUp accepts only unfiltered, depth-free drawing with no
 * blend or the SrcAlpha/InvSrcAlpha blend, and only when the colour combine passes the texel's
 * colour through and the alpha is fixed or the texel's. judgeCombine keeps its own one-entry cache
 * of that verdict. setUpKey turns the colour key into a per-texel table or a mask and value.
 */
#include "platform/raster3d/drawcache.h"

#include <cstring>

#include "platform/raster3d/pixelrules.h"

namespace raster3d {

using namespace rules;

namespace {

// Whether two states draw alike in the span loops (which take neither depth nor
// filtering, the set-up deciding that they do not draw states with them), and cull
// the same triangles.
bool sameForSpans(const State& a, const State& b) {
  return (a.texture == b.texture) & (a.bilinear == b.bilinear) & (a.clampU == b.clampU) &
         (a.clampV == b.clampV) & (a.keyMode == b.keyMode) & (a.key == b.key) &
         (a.color == b.color) & (a.alpha == b.alpha) & (a.constantColor == b.constantColor) &
         (a.blend == b.blend) & (a.srcColor == b.srcColor) & (a.dstColor == b.dstColor) &
         (a.srcAlpha == b.srcAlpha) & (a.dstAlpha == b.dstAlpha) & (a.cull == b.cull);
}

}  // namespace

const SpanSetup* DrawCache::spanSetup(const State& state, PixelFormat target, bool depth,
                                      uint32_t iterated) {
  const Texture& t = *state.texture;
  // state.texture must be non-null. A palette-keyed set-up also compares all 256 palette entries,
  // since its keyed table was built from their colours; any difference causes a rebuild.
  if (m_known && sameForSpans(state, m_state) && t == m_texture && target == m_target &&
      depth == m_depth && iterated == m_iterated &&
      (!m_keyedByPalette || std::memcmp(m_palette, t.palette, sizeof m_palette) == 0))
    return m_usable ? &m_setup : nullptr;
  m_known = true;
  m_state = state;
  m_texture = t;
  m_target = target;
  m_depth = depth;
  m_iterated = iterated;
  m_keyedByPalette =
      t.format == PixelFormat::Pal8 && state.keyMode == KeyMode::Color && t.palette != nullptr;
  if (m_keyedByPalette) std::memcpy(m_palette, t.palette, sizeof m_palette);
  // Counted on every rebuild, usable or not, so setupCount changes whenever the set-up in force is
  // remade.
  ++m_setupCount;
  // Depth makes the set-up unusable without building it; the result is remembered, so the same
  // inputs return null at once next time.
  m_usable = !depth && setUp(state, target, iterated);
  return m_usable ? &m_setup : nullptr;
}

bool DrawCache::setUp(const State& st, PixelFormat target, uint32_t iterated) {
  const Texture& t = *st.texture;
  if (st.bilinear) return false;
  spans::SpanState& s = m_setup.spans;
  s.texels = spans::TexelSource{t.format, t.pixels,  t.pitch,   t.width,
                                t.height, st.clampU, st.clampV, t.palette};
  s.target = target;
  s.blend = st.blend;
  // Blending is kept only when all four factors are the SrcAlpha/InvSrcAlpha pair; any other blend
  // leaves the drawing to the general pipeline.
  if (st.blend && (st.srcColor != Factor::SrcAlpha || st.dstColor != Factor::InvSrcAlpha ||
                   st.srcAlpha != Factor::SrcAlpha || st.dstAlpha != Factor::InvSrcAlpha))
    return false;
  const CombineVerdict verdict = judgeCombine(st, iterated, t.format);
  // The span loops need the texel's own colour and an alpha that is either one value (0..255) or
  // the texel's (256); s.alpha carries that on.
  if (!verdict.texelColor || verdict.alpha < 0) return false;
  s.alpha = static_cast<uint32_t>(verdict.alpha);
  setUpKey(st);
  m_setup.run = spans::runFor(s);
  m_setup.texelRuns = spans::texelRunsFor(s);
  m_setup.stepped = spans::steppedFor(s);
  return m_setup.run != nullptr && m_setup.texelRuns != nullptr && m_setup.stepped != nullptr;
}

void DrawCache::setUpKey(const State& st) {
  const Texture& t = *st.texture;
  spans::SpanState& s = m_setup.spans;
  // Mask 0 with value 1 is the off state that every early return below leaves in place.
  s.keyMask = 0;
  s.keyValue = 1;  // never matches
  // Eight-bit texels get a table over all 256 raw values instead, so a colour key follows the
  // palette's colours; with keying off every entry is false.
  if (bytesPerPixel(t.format) == 1) {
    for (uint32_t raw = 0; raw < 256; ++raw)
      s.keyed[raw] = (st.keyMode == KeyMode::RawTexel && raw == st.key) ||
                     (st.keyMode == KeyMode::Color &&
                      (expand(t.format, raw, t.palette) & 0xFFFFFF) == (st.key & 0xFFFFFF));
    return;
  }
  if (st.keyMode == KeyMode::Off) return;
  if (st.keyMode == KeyMode::RawTexel) {
    if (st.key <= 0xFFFF) s.keyMask = 0xFFFF, s.keyValue = st.key;
    return;
  }
  // A colour key matches the one texel value of that colour, whatever its alpha:
  // every 16-bit format's colour bits map to distinct colours.
  const uint32_t r = channel(st.key, 16), g = channel(st.key, 8), b = channel(st.key, 0);
  // The candidate truncates each key channel to the format's bits: for Rgb565 and key 0xFF8040
  // that is 31<<11 | 32<<5 | 8 = 0xFC08. The 1555 and 4444 masks leave out the alpha bit or
  // nibble.
  uint32_t candidate = 0, mask = 0;
  switch (t.format) {
    case PixelFormat::Rgb565:
      candidate = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      mask = 0xFFFF;
      break;
    case PixelFormat::Xrgb1555:
    case PixelFormat::Argb1555:
      candidate = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      mask = 0x7FFF;
      break;
    case PixelFormat::Argb4444:
      candidate = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
      mask = 0x0FFF;
      break;
    default: return;
  }
  // Keying is turned on only for a key colour the format holds exactly, that is, one whose
  // candidate expands back to the key's RGB.
  if ((expand(t.format, candidate, nullptr) & 0xFFFFFF) == (st.key & 0xFFFFFF))
    s.keyMask = mask, s.keyValue = candidate;
}

DrawCache::CombineVerdict DrawCache::judgeCombine(const State& st, uint32_t iterated,
                                                  PixelFormat texture) {
  if (m_verdictKnown && m_verdictColor == st.color && m_verdictAlpha == st.alpha &&
      m_verdictIterated == iterated && m_verdictConstant == st.constantColor &&
      m_verdictTexture == texture)
    return m_verdict;
  m_verdictKnown = true;
  m_verdictColor = st.color;
  m_verdictAlpha = st.alpha;
  m_verdictIterated = iterated;
  m_verdictConstant = st.constantColor;
  m_verdictTexture = texture;
  CombineVerdict& v = m_verdict;
  // The alphas a texel of the format can have.
  uint32_t alphas[16];
  int alphaCount = 0;
  // Argb4444 gives 16 alphas (0, 17, ..., 255), Argb1555 gives 255 and 0, and every other format
  // gives only 255.
  if (texture == PixelFormat::Argb4444) {
    for (uint32_t a = 0; a < 16; ++a) alphas[alphaCount++] = a * 17;
  } else {
    alphas[alphaCount++] = 255;
    if (texture == PixelFormat::Argb1555) alphas[alphaCount++] = 0;
  }
  v.texelColor = true;
  // The colour passes through only when, for each possible alpha and each colour channel, a texel
  // holding only value c in that channel comes out as c for all 256 values of c; the first
  // mismatch ends the search.
  for (int i = 0; i < alphaCount && v.texelColor; ++i)
    for (int shift = 0; shift < 24 && v.texelColor; shift += 8)
      for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t texel = (alphas[i] << 24) | (c << shift);
        if (combineChannel(st.color, shift, iterated, texel, st.constantColor) != c) {
          v.texelColor = false;
          break;
        }
      }
  bool texelAlpha = true, fixedAlpha = true;
  const uint32_t first = combineChannel(st.alpha, 24, iterated, alphas[0] << 24, st.constantColor);
  for (int i = 0; i < alphaCount; ++i) {
    const uint32_t out = combineChannel(st.alpha, 24, iterated, alphas[i] << 24, st.constantColor);
    texelAlpha = texelAlpha && out == alphas[i];
    fixedAlpha = fixedAlpha && out == first;
  }
  // A fixed alpha is chosen over the texel's: with a single possible alpha the output always
  // equals first, so Rgb565 gets a fixed alpha and never 256 or -1.
  v.alpha = fixedAlpha ? static_cast<int32_t>(first) : texelAlpha ? 256 : -1;
  return v;
}

}  // namespace raster3d
