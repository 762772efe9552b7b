// Drawing state and drawing of the Glide device: render states and draw modes
// become Glide calls, combine and sprite state are applied only when a change
// made them stale, and primitive lists reach the board in pieces of at most 64
// vertices.

#include <algorithm>

#include "renderer/glidedevice.h"

using namespace glide3;

namespace {

using IntFn = void(FxI32);
using CombineFn = void(FxI32, FxI32, FxI32, FxI32, FxBool);
using BlendFn = void(FxI32, FxI32, FxI32, FxI32);
using Tmu2Fn = void(FxI32, FxI32, FxI32);
using MipMapModeFn = void(FxI32, FxI32, FxBool);
using ArrayFn = void(FxU32, FxU32, void*);
using TexInfoFn = void(FxI32, FxU32, FxU32, const GrTexInfo*);
using TexCombineFn = void(FxI32, FxI32, FxI32, FxI32, FxI32, FxBool, FxBool);
using TableFn = void(FxU32, const void*);
using UintFn = void(FxU32);

// The five arguments of one Glide colour or alpha combine call, in call order, so applyCombine can
// pass a colour setting and an alpha setting as a pair.
struct CombineArgs {
  FxI32 function, factor, local, other, invert;
};

// Any type not listed becomes a fan; this function is only reached after DrawPrimitive or
// DrawIndexedPrimitive has limited type to 1..6.
FxU32 glideMode(int type) {
  switch (type) {
    case ZEPH_PRIM_POINTLIST: return GR_POINTS;
    case ZEPH_PRIM_LINELIST: return GR_LINES;
    case ZEPH_PRIM_LINESTRIP: return GR_LINE_STRIP;
    case ZEPH_PRIM_TRIANGLELIST: return GR_TRIANGLES;
    case ZEPH_PRIM_TRIANGLESTRIP: return GR_TRIANGLE_STRIP;
    default: return GR_TRIANGLE_FAN;
  }
}

// Blend factors in the interface's numbering to the board's.
FxI32 glideBlend(uint32_t factor) {
  // Indexed by the interface factor; factors 12 and above fall back to 4, the same value index 2
  // gives.
  static const FxI32 table[12] = {0, 0, 4, 2, 6, 1, 5, 3, 7, 2, 6, 15};
  return factor < 12 ? table[factor] : 4;
}

// Adds the primitives a vertex count makes to the frame statistics; for example 10 vertices count
// as 10 points, 5 lines, 9 strip lines, 3 triangles with one vertex left over, or 8 strip or fan
// triangles, and std::max keeps short strips and fans from subtracting.
void countPrimitives(ZephStats* stats, int type, int count) {
  switch (type) {
    case ZEPH_PRIM_POINTLIST: stats->points += count; break;
    case ZEPH_PRIM_LINELIST: stats->lines += count / 2; break;
    case ZEPH_PRIM_LINESTRIP: stats->lines += std::max(0, count - 1); break;
    case ZEPH_PRIM_TRIANGLELIST: stats->triangles += count / 3; break;
    case ZEPH_PRIM_TRIANGLESTRIP:
    case ZEPH_PRIM_TRIANGLEFAN: stats->triangles += std::max(0, count - 2); break;
    default: break;
  }
}

}  // namespace

// Does nothing until the library is bound. Every call marks the 2D setup stale, so the next
// DrawSprite re-applies its sprite states. Blend-related states only record their value and clear
// m_combineValid, which leaves the Glide calls to applyCombine at the next draw; the other states
// call Glide at once.
void ZephGlideDevice::SetRenderState(uint32_t state, ZephRenderValue value) {
  if (!m_library) return;
  m_2DValid = 0;
  const auto v = static_cast<uint32_t>(value);
  switch (state) {
    case ZEPH_RENDERSTATE_TEXTUREHANDLE: {
      auto* texture = reinterpret_cast<ZephGlideTexture*>(value);
      // A texture the board cannot hold draws as no texture.
      if (texture != nullptr && !selectTexture(texture)) texture = nullptr;
      // The combine setup differs only between textured and untextured drawing, so switching from
      // one texture to another keeps it valid, while going to or from no texture makes it stale.
      if ((texture == nullptr) != (m_texture == nullptr)) m_combineValid = 0;
      m_texture = texture;
      // The texture's scales are kept so that forBoard can scale u and v into this texture's s and
      // t range.
      if (texture != nullptr) {
        m_sScale = texture->sScale;
        m_tScale = texture->tScale;
      }
      break;
    }
    case 7: call<IntFn>(kGrDepthBufferMode)(v != 0 ? 1 : 0); break;
    case 14: call<IntFn>(kGrDepthMask)(v != 0 ? 1 : 0); break;
    // States 17 and 18 share one block because Glide sets both filters in one call, so each call
    // re-sends both stored filters to every unit. State 17 picks the linear magnification filter
    // for values 2, 4 and 6. For state 18, values 3 to 6 also turn on mipmapping, and 4 and 6 use
    // the linear filter; a value outside 1..6 keeps the old min filter but turns mipmapping off.
    case 17:
    case 18: {
      if (state == 17) m_magFilter = (v == 2 || v == 4 || v == 6) ? 1 : 0;
      FxI32 mipmaps = 0;
      if (state == 18) {
        if (v == 1 || v == 2)
          m_minFilter = v == 2 ? 1 : 0;
        else if (v == 3 || v == 5)
          m_minFilter = 0, mipmaps = 1;
        else if (v == 4 || v == 6)
          m_minFilter = 1, mipmaps = 1;
      }
      for (FxI32 tmu = 0; tmu < m_tmuCount; ++tmu) {
        call<Tmu2Fn>(kGrTexFilterMode)(tmu, m_minFilter, m_magFilter);
        if (state == 18) call<MipMapModeFn>(kGrTexMipMapMode)(tmu, mipmaps, 0);
      }
      break;
    }
    // These four states only record their value, and applyCombine turns them into Glide calls.
    case 19: m_srcBlend = v, m_combineValid = 0; break;
    case 20: m_dstBlend = v, m_combineValid = 0; break;
    case 21: m_textureBlend = v, m_combineValid = 0; break;
    case 27: m_alphaBlend = v, m_combineValid = 0; break;
    // Value 2 gives Glide cull mode 2, value 3 gives mode 1, and any other value gives 0.
    case 22: call<IntFn>(kGrCullMode)(v == 2 ? 2 : v == 3 ? 1 : 0); break;
    // The value is lowered by one before it is passed, so interface value 4 becomes Glide function
    // 3.
    case 23: call<IntFn>(kGrDepthBufferFunction)(static_cast<FxI32>(v) - 1); break;
    case 26: call<IntFn>(kGrDitherMode)(v != 0 ? 2 : 0); break;
    case 41: call<IntFn>(kGrChromakeyMode)(v != 0 ? 1 : 0); break;
    // States 44 and 45 set the U and the V clamp. Value 1 stores 0 and any other value stores 1.
    // Both stored modes are re-sent to every unit because Glide sets them together.
    case 44:
    case 45:
      (state == 44 ? m_clampU : m_clampV) = v != 1 ? 1 : 0;
      for (FxI32 tmu = 0; tmu < m_tmuCount; ++tmu)
        call<Tmu2Fn>(kGrTexClampMode)(tmu, m_clampU, m_clampV);
      break;
    // Values 0..15 become the value shifted left by 12, so 3 gives 12288; any larger value gives
    // -1.
    case 47: call<IntFn>(kGrDepthBiasLevel)(v < 16 ? static_cast<FxI32>(v << 12) : -1); break;
    default: break;
  }
}

// Makes the texture current. The palette is downloaded only when it differs from the last one
// sent, then the chroma-key value is set, the cache is asked for the texture, and the holding unit
// is pointed at it. Returns false only when the cache answers TooLarge, and the palette and key
// changes stay in place then.
bool ZephGlideDevice::selectTexture(ZephGlideTexture* texture) {
  if (texture->palette != nullptr && texture->palette != m_lastPalette) {
    call<TableFn>(kGrTexDownloadTable)(GR_TEXTABLE_PALETTE, texture->palette);
    m_lastPalette = texture->palette;
  }
  // With a palette, the key is the palette colour at the low byte of m_colorKeyIndex; without one,
  // the stored m_colorKey is used.
  call<UintFn>(kGrChromakeyValue)(
      texture->palette != nullptr ? texture->palette[m_colorKeyIndex & 0xFF] : m_colorKey);
  switch (m_cache->select(texture)) {
    case ZephGlideTextureCache::Selected::Hit: ++m_stats.textureHits; break;
    case ZephGlideTextureCache::Selected::Downloaded: ++m_stats.textureDownloads; break;
    case ZephGlideTextureCache::Selected::TooLarge: return false;
  }
  // The free list the cache put the texture in names the unit that holds it.
  const FxI32 tmu = m_cache->freeLists()[static_cast<size_t>(texture->freeList)].tmu();
  call<TexInfoFn>(kGrTexSource)(tmu, texture->address, GR_MIPMAPLEVELMASK_BOTH, &texture->info);
  // The holding unit passes its own texel through. Every unit numbered below it scales the output
  // of the next unit by one, so the texel travels down the chain to unit 0.
  call<TexCombineFn>(kGrTexCombine)(tmu, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO,
                                    GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, 0, 0);
  for (FxI32 before = 0; before < tmu; ++before)
    call<TexCombineFn>(kGrTexCombine)(before, GR_COMBINE_FUNCTION_SCALE_OTHER,
                                      GR_COMBINE_FACTOR_ONE, GR_COMBINE_FUNCTION_SCALE_OTHER,
                                      GR_COMBINE_FACTOR_ONE, 0, 0);
  return true;
}

// Sets the colour and alpha combine from whether a texture is current and from m_textureBlend,
// then sets the alpha blend function, and marks the setup valid until a state change clears
// m_combineValid. A texture blend value that is not listed leaves the previous combine on the
// board.
void ZephGlideDevice::applyCombine() {
  const auto color = call<CombineFn>(kGrColorCombine);
  const auto alpha = call<CombineFn>(kGrAlphaCombine);
  const auto apply = [&](CombineArgs c, CombineArgs a) {
    color(c.function, c.factor, c.local, c.other, c.invert);
    alpha(a.function, a.factor, a.local, a.other, a.invert);
  };
  if (m_texture != nullptr) {
    switch (m_textureBlend) {
      case 1: apply({3, 8, 0, 1, 0}, {3, 8, 0, 1, 0}); break;
      case 2: apply({3, 1, 0, 1, 0}, {3, 8, 0, 1, 0}); break;
      case 4: apply({3, 1, 0, 1, 0}, {3, 1, 0, 1, 0}); break;
      case 8: apply({4, 8, 0, 1, 0}, {4, 8, 0, 1, 0}); break;
      case 9: apply({3, 1, 0, 1, 0}, {3, 8, 0, 0, 0}); break;  // sprites: vertex alpha
      default: break;
    }
  } else {
    apply({1, 8, 0, 0, 0}, {1, 8, 0, 1, 0});
  }
  const auto blend = call<BlendFn>(kGrAlphaBlendFunction);
  // With blending off, a fixed set of factors is passed. Source values 12 and 13 each set their
  // own fixed pair. Every other source is mapped through glideBlend together with the destination,
  // and the same factors serve both colour and alpha.
  if (!m_alphaBlend)
    blend(4, 0, 4, 0);
  else if (m_srcBlend == 12)
    blend(1, 5, 1, 5);
  else if (m_srcBlend == 13)
    blend(5, 1, 5, 1);
  else
    blend(glideBlend(m_srcBlend), glideBlend(m_dstBlend), glideBlend(m_srcBlend),
          glideBlend(m_dstBlend));
  m_combineValid = 1;
}

// Sets the sprite blend states through SetRenderState. With sprite blending on, state 27 turns
// blending on, texture blend 9 takes vertex alpha, and the source and destination factors are 5
// and 6; with it off, blending stops and texture blend 1 is used. These calls clear m_2DValid, and
// DrawSprite sets it again after drawing.
void ZephGlideDevice::apply2D() {
  if (m_spriteBlend) {
    SetRenderState(27, 1);
    SetRenderState(21, 9);
    SetRenderState(19, 5);
    SetRenderState(20, 6);
  } else {
    SetRenderState(27, 0);
    SetRenderState(21, 1);
  }
}

// Filter modes set both filter states at once. Opaque, translucent and vertex-alpha modes only
// record the sprite flags and take effect at the next DrawSprite; a change of blending marks the
// 2D setup stale. The colour-key modes switch state 41, and other modes are ignored.
void ZephGlideDevice::SetDrawMode(int mode) {
  switch (mode) {
    case ZEPH_DRAW_FILTER_POINT:
      SetRenderState(17, 1);
      SetRenderState(18, 1);
      break;
    case ZEPH_DRAW_FILTER_BILINEAR:
    case ZEPH_DRAW_FILTER_BILINEAR2:
      SetRenderState(17, 2);
      SetRenderState(18, 2);
      break;
    case ZEPH_DRAW_OPAQUE:
    case ZEPH_DRAW_TRANSLUCENT:
    case ZEPH_DRAW_VERTEX_ALPHA: {
      const uint8_t blend = mode != ZEPH_DRAW_OPAQUE ? 1 : 0;
      if (blend != m_spriteBlend) m_2DValid = 0;
      m_spriteBlend = blend;
      m_spriteVertexAlpha = mode == ZEPH_DRAW_VERTEX_ALPHA ? 1 : 0;
      break;
    }
    case ZEPH_DRAW_COLORKEY_OFF: SetRenderState(41, 0); break;
    case ZEPH_DRAW_COLORKEY_ON: SetRenderState(41, 1); break;
    default: break;
  }
}

// Reads four vertices and draws them as a fan in the given order. Depth is forced to 0. With
// sprite blending on, colour becomes white with alpha 0x80 in translucent mode, or white with the
// vertex's own alpha in vertex-alpha mode.
void ZephGlideDevice::DrawSprite(ZephTexture texture, const ZephVertex* vertices) {
  if (!m_library || vertices == nullptr) return;
  if (!m_2DValid) apply2D();
  ZephVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    quad[i] = vertices[i];
    quad[i].z = 0;
    if (m_spriteBlend)
      quad[i].diffuse =
          m_spriteVertexAlpha ? (quad[i].diffuse & 0xFF000000) | 0xFFFFFF : 0x80FFFFFF;
  }
  // Selecting the texture goes through SetRenderState, which clears m_2DValid; setting it again
  // after the draw lets the next sprite skip apply2D.
  SetRenderState(ZEPH_RENDERSTATE_TEXTUREHANDLE, reinterpret_cast<ZephRenderValue>(texture));
  DrawPrimitive(ZEPH_PRIM_TRIANGLEFAN, quad, 4);
  m_2DValid = 1;
}

namespace {

// A vertex as the board takes it: z in 16.16 depth units, texture coordinates
// pre-multiplied by q and scaled to the texture's s and t range, points and lines
// moved to pixel centres.
ZephVertex forBoard(ZephVertex v, bool lineLike, float sScale, float tScale) {
  // z is multiplied by 65536, so 0.5 gives 32768. u and v are multiplied by rhw and then by the
  // texture's scales; for a 256x64 texture the scales are 256 and 64.
  v.z *= 65536.0f;
  v.u = v.u * v.rhw * sScale;
  v.v = v.v * v.rhw * tScale;
  if (lineLike) {
    v.x += 0.5f;
    v.y += 0.5f;
  }
  return v;
}

}  // namespace

// A piece holds at most 64 vertices, so the converted copies and their pointers fit in fixed local
// arrays. When indices are given, each piece position is first looked up in the index list, so
// count is then the index count.
void ZephGlideDevice::drawPieces(int type, const ZephVertex* vertices, const uint16_t* indices,
                                 uint32_t count) {
  const auto draw = call<ArrayFn>(kGrDrawVertexArray);
  // The test depends on points, lines and line strips being numbered consecutively from
  // ZEPH_PRIM_POINTLIST to ZEPH_PRIM_LINESTRIP.
  const bool lineLike = type >= ZEPH_PRIM_POINTLIST && type <= ZEPH_PRIM_LINESTRIP;
  ZephGlideForEachPiece(type, count, [&](const uint32_t* positions, uint32_t length) {
    ZephVertex local[kZephGlidePieceVertices];
    const void* pointers[kZephGlidePieceVertices];
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t at = indices != nullptr ? indices[positions[i]] : positions[i];
      local[i] = forBoard(vertices[at], lineLike, m_sScale, m_tScale);
      pointers[i] = &local[i];
    }
    // The array call takes one pointer per vertex, which is why each converted vertex gets an
    // entry in pointers.
    draw(glideMode(type), static_cast<FxU32>(length), pointers);
  });
}

// Nothing is drawn or counted for a null array, a count below 1 or a type outside 1..6. A stale
// combine setup is applied before drawing. Statistics come from the whole list, so vertices
// repeated between pieces are not counted twice.
void ZephGlideDevice::DrawPrimitive(int type, const ZephVertex* vertices, int count) {
  if (!m_library || vertices == nullptr || count <= 0 || type < 1 || type > 6) return;
  if (!m_combineValid) applyCombine();
  drawPieces(type, vertices, nullptr, static_cast<uint32_t>(count));
  countPrimitives(&m_stats, type, count);
}

void ZephGlideDevice::DrawIndexedPrimitive(int type, const ZephVertex* vertices, int vertexCount,
                                           const uint16_t* indices, int indexCount) {
  if (!m_library || vertices == nullptr || indices == nullptr || vertexCount <= 0 ||
      indexCount <= 0 || type < 1 || type > 6)
    return;
  // An index past the vertices would read outside the caller's array.
  for (int i = 0; i < indexCount; ++i)
    if (indices[i] >= vertexCount) return;
  // All indices were checked first, so one bad index drops the whole call without statistics.
  // Counting uses indices, so 6 indices of a triangle list add 2 triangles whatever vertexCount
  // is.
  if (!m_combineValid) applyCombine();
  drawPieces(type, vertices, indices, static_cast<uint32_t>(indexCount));
  countPrimitives(&m_stats, type, indexCount);
}
