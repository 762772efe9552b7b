#include <algorithm>
#include <cmath>

#include "renderer/rasteriser.h"

namespace {

int32_t texelOf(float coordinate, int32_t size) {
  return ZephTruncate(coordinate * static_cast<float>(size) + 0.5f);
}

bool insideTexture(int32_t a, int32_t b, int32_t size) {
  return std::min(a, b) >= 0 && std::max(a, b) <= size;
}

bool hasTexels(const ZephSoftwareTexture& texture, ZephTextureClass textureClass) {
  if (textureClass == ZEPH_CLASS_DIRECT16) return texture.pixels != nullptr;
  return texture.indices != nullptr && texture.palette != nullptr;
}

// The 16.16 texel step of `texels` texels over `pixels` pixels. The sprites of a frame
// mostly share one scale, and the 64-bit division would cost as much as the rest of
// the set-up, so each axis keeps its last answer.
struct StepMemo {
  int32_t texels = 0;
  int32_t pixels = 1;
  int32_t step = 0;
};

int32_t stepOf(int32_t texels, int32_t pixels, StepMemo& memo) {
  if (texels != memo.texels || pixels != memo.pixels) {
    memo = {texels, pixels, static_cast<int32_t>((static_cast<int64_t>(texels) * 65536) / pixels)};
  }
  return memo.step;
}

thread_local StepMemo t_uStep;
thread_local StepMemo t_vStep;

}  // namespace

bool ZephSetupSprite(const ZephSpriteState& state, const ZephSoftwareTexture& texture,
                     const ZephVertex* vertices, ZephSpan* span, int* tableIndex) {
  // The viewport is held inside the target so a caller's rectangle can never
  // move drawing outside the draw buffer.
  const int32_t left = std::max(state.viewport.left, 0);
  const int32_t top = std::max(state.viewport.top, 0);
  const int32_t right = std::min(state.viewport.right, state.targetWidth);
  const int32_t bottom = std::min(state.viewport.bottom, state.targetHeight);

  int32_t x0 = ZephTruncate(vertices[0].x);
  int32_t y0 = ZephTruncate(vertices[0].y);
  int32_t x1 = ZephTruncate(vertices[2].x);
  int32_t y1 = ZephTruncate(vertices[2].y);
  float tu0 = vertices[0].u;
  float tv0 = vertices[0].v;
  float tu1 = vertices[2].u;
  float tv1 = vertices[2].v;

  // An empty or inverted viewport shows nothing (and clipping to it would leave no
  // pixel to divide the texture over).
  if (left >= right || top >= bottom) return false;
  if (!(y0 < bottom && y1 > top && x0 < right && x1 > left && y0 < y1 && x0 < x1)) return false;

  if (y0 < top) {
    tv0 += static_cast<float>(top - y0) / static_cast<float>(y1 - y0) * (tv1 - tv0);
    y0 = top;
  }
  if (y1 > bottom) {
    tv1 -= static_cast<float>(y1 - bottom) / static_cast<float>(y1 - y0) * (tv1 - tv0);
    y1 = bottom;
  }
  if (x0 < left) {
    tu0 += static_cast<float>(left - x0) / static_cast<float>(x1 - x0) * (tu1 - tu0);
    x0 = left;
  }
  if (x1 > right) {
    tu1 -= static_cast<float>(x1 - right) / static_cast<float>(x1 - x0) * (tu1 - tu0);
    x1 = right;
  }

  int32_t u0t = texelOf(tu0, texture.width);
  const int32_t u1t = texelOf(tu1, texture.width);
  int32_t v0t = texelOf(tv0, texture.height);
  const int32_t v1t = texelOf(tv1, texture.height);
  if (u0t == texture.width) --u0t;
  if (v0t == texture.height) --v0t;

  // Texture coordinates beyond the texture would read outside its memory.
  const ZephTextureClass textureClass = ZephClassOf(texture);
  if (!insideTexture(u0t, u1t, texture.width) || !insideTexture(v0t, v1t, texture.height) ||
      !hasTexels(texture, textureClass))
    return false;

  span->x0 = x0;
  span->y0 = y0;
  span->x1 = x1;
  span->y1 = y1;
  span->u0t = u0t;
  span->v0t = v0t;
  span->u1t = u1t;
  span->v1t = v1t;
  const int32_t du = stepOf(u1t - u0t, x1 - x0, t_uStep);
  const int32_t dv = stepOf(v1t - v0t, y1 - y0, t_vStep);
  span->du = du;
  span->dv = dv;
  const bool scaled = du != 0x10000 || dv != 0x10000;

  span->dest = state.dest;
  span->destPitch = state.targetWidth;
  span->colorKeyOn = state.colorKeyOn ? 1 : 0;
  span->colorKey = textureClass == ZEPH_CLASS_DIRECT16 ? state.colorKey16 : state.colorKey8;
  span->texture = &texture;
  span->blend = state.vertexAlpha   ? ZEPH_BLEND_VERTEX
                : state.translucent ? ZEPH_BLEND_TRANSLUCENT
                                    : ZEPH_BLEND_OPAQUE;
  for (int i = 0; i < 4; ++i) span->alpha[i] = static_cast<uint8_t>(vertices[i].diffuse >> 24);

  *tableIndex = ZephRasterIndex(span->blend, state.colorKeyOn, textureClass, scaled);
  return true;
}
