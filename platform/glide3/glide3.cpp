// libglide3x.so: the Glide 3.x subset over the software rasteriser. One board,
// one context; every export runs on the caller's thread.

#include "platform/glide3/glide3.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/glide3/glide3board.h"
#include "platform/raster3d/raster3d.h"

// C linkage and default visibility keep the exported names unmangled and visible from the shared
// library.
#define GLIDE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace glide3;

namespace {

// One texture unit: its own memory, the address and description last sourced, and its filter,
// clamp and combine settings.
struct Tmu {
  std::vector<uint8_t> memory;
  FxU32 address = 0;
  GrTexInfo info{};
  // Stays false until grTexSource has described a texture for this unit.
  bool sourced = false;
  bool bilinear = false;
  bool clampS = false;
  bool clampT = false;
  // Local means the unit outputs its own texture; SCALE_OTHER makes chooseTexture look to the next
  // unit instead.
  FxI32 function = GR_COMBINE_FUNCTION_LOCAL;
};

// All Glide state, held in one global board.
struct Board {
  BoardConfig config;
  bool initialised = false;
  bool open = false;
  int32_t width = 0;
  int32_t height = 0;
  // buffers[front] is the visible buffer and buffers[1 - front] the back one.
  std::vector<uint16_t> buffers[2];  // front, back (565)
  std::vector<uint16_t> depth;
  int front = 0;
  // 0 draws into the front buffer and 1 into the back one, chosen relative to front whenever the
  // target is bound.
  int renderBuffer = 1;
  Tmu tmus[3];
  uint32_t palette[256] = {};
  // Indexed by GR_PARAM_* codes. Storing offset + 1 keeps a parameter at byte offset 0 distinct
  // from a disabled one.
  FxI32 layout[0x43] = {};  // offset + 1 of each enabled vertex parameter, 0 when off
  bool chromakey = false;
  FxU32 chromakeyValue = 0;
  bool depthOn = false;
  bool passThrough = false;
  raster3d::Rasteriser raster;
  // Set whenever the buffer drawn into or what the TMUs source changes; drawing
  // binds the target and chooses the texture again only then.
  bool targetStale = true;
  bool textureStale = true;
  raster3d::Texture texture;
  // The texture's s and t range over its width and height (256 over the
  // longer side).
  float sRange = 256;
  float tRange = 256;
  // -1 means no texture is in use.
  int32_t sourceTmu = -1;
  // The last draw's decoded vertices and pointers, kept so drawing allocates
  // nothing once they have grown to the longest list.
  std::vector<raster3d::Vertex> decoded;
  std::vector<const void*> pointers;
};

// Every export reads and writes this one board without locking.
Board g_board;

Board& board() {
  return g_board;
}

// largeLod is the log2 of the longer side and aspect the log2 of width over height, and neither
// side drops below 1. For example, largeLod 8 with aspect 1 gives 256 by 128, and with aspect -2
// gives 64 by 256.
int32_t sideOf(FxI32 largeLod, FxI32 aspect, bool width) {
  if (width) return aspect >= 0 ? 1 << largeLod : 1 << std::max(0, largeLod + aspect);
  return aspect >= 0 ? 1 << std::max(0, largeLod - aspect) : 1 << largeLod;
}

int bytesOf(FxI32 format) {
  return format == GR_TEXFMT_RGB_332 || format == GR_TEXFMT_P_8 ? 1 : 2;
}

// Accepts LODs 0 to 15 with small no larger than large, aspects -8 to 8, and the five formats
// handled here.
bool validInfo(FxI32 small, FxI32 large, FxI32 aspect, FxI32 format) {
  const int32_t maxLod = 15;
  return large >= 0 && large <= maxLod && small >= 0 && small <= large && aspect >= -8 &&
         aspect <= 8 &&
         (format == GR_TEXFMT_RGB_332 || format == GR_TEXFMT_P_8 || format == GR_TEXFMT_RGB_565 ||
          format == GR_TEXFMT_ARGB_1555 || format == GR_TEXFMT_ARGB_4444);
}

// Sums each mip level from large down to small, halving both sides but never below 1. For example,
// LODs 8 to 6 at aspect 0 in RGB 565 give 131072 + 32768 + 8192 = 172032 bytes. An invalid
// description gives 0, and the sum is capped at 32 bits.
FxU32 memoryFor(FxI32 small, FxI32 large, FxI32 aspect, FxI32 format) {
  if (!validInfo(small, large, aspect, format)) return 0;
  uint64_t bytes = 0;
  int32_t w = sideOf(large, aspect, true);
  int32_t h = sideOf(large, aspect, false);
  for (FxI32 lod = large; lod >= small; --lod) {
    bytes += static_cast<uint64_t>(w) * h * bytesOf(format);
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  return static_cast<FxU32>(std::min<uint64_t>(bytes, 0xFFFFFFFF));
}

raster3d::PixelFormat rasterFormat(FxI32 format) {
  switch (format) {
    case GR_TEXFMT_RGB_332: return raster3d::PixelFormat::Rgb332;
    case GR_TEXFMT_P_8: return raster3d::PixelFormat::Pal8;
    case GR_TEXFMT_ARGB_1555: return raster3d::PixelFormat::Argb1555;
    case GR_TEXFMT_ARGB_4444: return raster3d::PixelFormat::Argb4444;
    // RGB 565 and any unlisted format both map to Rgb565.
    default: return raster3d::PixelFormat::Rgb565;
  }
}

// Binds only when something has marked the target stale.
void bindTarget() {
  Board& b = board();
  if (!b.targetStale) return;
  b.targetStale = false;
  raster3d::Target target;
  target.format = raster3d::PixelFormat::Rgb565;
  target.width = b.width;
  target.height = b.height;
  target.pitch = b.width * 2;
  // renderBuffer is resolved against the current front here, so after a swap drawing lands in
  // whichever buffer is now front or back.
  const int index = b.renderBuffer == 0 ? b.front : 1 - b.front;
  target.pixels = reinterpret_cast<uint8_t*>(b.buffers[index].data());
  // Without an aux buffer the rasteriser is given no depth buffer.
  target.depth = b.depth.empty() ? nullptr : b.depth.data();
  target.depthPitch = b.width * 2;
  // The clip is read before setTarget and set again after it, so the rectangle in force before
  // rebinding stays in force afterwards.
  const raster3d::Rect clip = b.raster.clip();
  b.raster.setTarget(target);
  b.raster.setClip(clip);
}

// The texture the pixel pipeline sees: TMU 0's own, or further down the chain
// while a TMU passes the next one's colour through.
void chooseTexture() {
  // Runs only when the texture is stale. It walks the units from 0 past each one set to
  // SCALE_OTHER, and the first unit with any other function is the source, provided it has been
  // sourced. For example, unit 0 on SCALE_OTHER and unit 1 on LOCAL and sourced gives sourceTmu 1.
  // If every configured unit passes through, no texture is used.
  Board& b = board();
  if (!b.textureStale) return;
  b.textureStale = false;
  b.sourceTmu = -1;
  for (int t = 0; t < b.config.tmus && t < 3; ++t) {
    if (b.tmus[t].function != GR_COMBINE_FUNCTION_SCALE_OTHER) {
      if (b.tmus[t].sourced) b.sourceTmu = t;
      break;
    }
  }
  raster3d::State& s = b.raster.state();
  // Cleared before the early returns, so a draw with no valid source is untextured.
  s.texture = nullptr;
  if (b.sourceTmu < 0) return;
  const Tmu& tmu = b.tmus[b.sourceTmu];
  const GrTexInfo& info = tmu.info;
  b.texture.format = rasterFormat(info.format);
  // Only the largest mip level is sampled.
  b.texture.width = sideOf(info.largeLodLog2, info.aspectRatioLog2, true);
  b.texture.height = sideOf(info.largeLodLog2, info.aspectRatioLog2, false);
  b.texture.pitch = b.texture.width * bytesOf(info.format);
  b.texture.palette = b.palette;
  const float longer = static_cast<float>(std::max(b.texture.width, b.texture.height));
  // For example, a 256 by 128 texture gives sRange 256 and tRange 128, so s 128 maps to u 0.5.
  b.sRange = 256.0f * static_cast<float>(b.texture.width) / longer;
  b.tRange = 256.0f * static_cast<float>(b.texture.height) / longer;
  const uint64_t need = static_cast<uint64_t>(b.texture.pitch) * b.texture.height;
  // If the largest level does not fit in the unit's memory from its address, drawing stays
  // untextured until something marks the texture stale again.
  if (tmu.address + need > tmu.memory.size()) return;
  // Points into the unit's memory, so mip-map downloads to the same place take effect without
  // rebinding.
  b.texture.pixels = tmu.memory.data() + tmu.address;
  s.texture = &b.texture;
  s.bilinear = tmu.bilinear;
  s.clampU = tmu.clampS;
  s.clampV = tmu.clampT;
}

// Where the layout puts each parameter the rasteriser reads (offset + 1; 0 off).
struct Offsets {
  // A snapshot of the layout entries for the five parameters decode reads.
  FxI32 xy, z, q, argb, st;
};

// memcpy allows unaligned vertex data; subtracting one undoes the layout's offset + 1.
float floatAt(const void* vertex, FxI32 offset, float otherwise) {
  if (offset == 0) return otherwise;
  float value;
  std::memcpy(&value, static_cast<const uint8_t*>(vertex) + offset - 1, 4);
  return value;
}

// Parameters with no layout entry keep the Vertex defaults, except z, which defaults to 0, and q,
// which defaults to 1.
raster3d::Vertex decode(const Board& b, const Offsets& at, bool textured, const void* vertex) {
  const auto* bytes = static_cast<const uint8_t*>(vertex);
  raster3d::Vertex v;
  if (at.xy != 0) {
    std::memcpy(&v.x, bytes + at.xy - 1, 4);
    // y is the float immediately after x.
    std::memcpy(&v.y, bytes + at.xy + 3, 4);
  }
  // Depth is scaled by 1/65536, so z 32768 becomes 0.5.
  v.z = floatAt(vertex, at.z, 0) / 65536.0f;
  v.q = floatAt(vertex, at.q, 1.0f);
  if (at.argb != 0) std::memcpy(&v.color, bytes + at.argb - 1, 4);
  if (at.st != 0 && textured) {
    float st[2];
    std::memcpy(st, bytes + at.st - 1, 8);
    // s and t run to 256 across the longer side of the texture.
    const float q = v.q != 0 ? v.q : 1.0f;
    v.u = st[0] / q / b.sRange;
    v.v = st[1] / q / b.tRange;
  }
  return v;
}

// Does nothing while no window is open. The target and texture are bound lazily before any vertex
// is decoded.
void drawArray(FxU32 mode, FxU32 count, const void* const* vertices) {
  Board& b = board();
  if (!b.open) return;
  bindTarget();
  chooseTexture();
  const Offsets at{b.layout[GR_PARAM_XY], b.layout[GR_PARAM_Z], b.layout[GR_PARAM_Q],
                   b.layout[GR_PARAM_PARGB], b.layout[GR_PARAM_ST0]};
  // Read after chooseTexture, so texture coordinates are decoded only when a texture is really
  // bound.
  const bool textured = b.raster.state().texture != nullptr;
  std::vector<raster3d::Vertex>& v = b.decoded;
  // Resizing the kept vector reuses its capacity.
  v.resize(count);
  for (FxU32 i = 0; i < count; ++i) v[i] = decode(b, at, textured, vertices[i]);
  switch (mode) {
    case GR_POINTS:
      for (const raster3d::Vertex& p : v) b.raster.point(p);
      break;
    case GR_LINE_STRIP:
      // count vertices give count - 1 connected lines.
      for (FxU32 i = 0; i + 1 < count; ++i) b.raster.line(v[i], v[i + 1]);
      break;
    case GR_LINES:
      // Vertices pair off, and an odd last vertex is ignored.
      for (FxU32 i = 0; i + 1 < count; i += 2) b.raster.line(v[i], v[i + 1]);
      break;
    case GR_TRIANGLE_STRIP:
      for (FxU32 i = 0; i + 2 < count; ++i) {
        // Every odd triangle swaps its first two vertices to keep the strip's winding. For
        // example, vertices 0 to 4 give (0,1,2), (2,1,3) and (2,3,4).
        if (i % 2 == 0)
          b.raster.triangle(v[i], v[i + 1], v[i + 2]);
        else
          b.raster.triangle(v[i + 1], v[i], v[i + 2]);
      }
      break;
    case GR_TRIANGLE_FAN: {
      // Pairs of fan triangles go together, so sprite rectangles draw in whole rows.
      FxU32 i = 1;
      // For example, six vertices give quads (0,1,2,3) and (0,3,4,5) with none left over; five
      // give one quad and then triangle (0,3,4); three give only triangle (0,1,2).
      for (; i + 2 < count; i += 2) b.raster.quad(v[0], v[i], v[i + 1], v[i + 2]);
      if (i + 1 < count) b.raster.triangle(v[0], v[i], v[i + 1]);
      break;
    }
    case GR_TRIANGLES:
      // Vertices are taken in threes, and one or two left over are ignored.
      for (FxU32 i = 0; i + 2 < count; i += 3) b.raster.triangle(v[i], v[i + 1], v[i + 2]);
      break;
    // Unknown modes decode the vertices but draw nothing.
    default: break;
  }
}

// Function codes above 4 fall to ScaleOtherSubLocal and factor codes above 4 to One. A local of 1
// is the constant colour and anything else is iterated; an other of 1 is the texture, 2 the
// constant, and anything else iterated.
raster3d::Combine combineOf(FxI32 function, FxI32 factor, FxI32 local, FxI32 other, FxBool invert) {
  using namespace raster3d;
  Combine c;
  switch (function) {
    case 0: c.function = CombineFunction::Zero; break;
    case 1: c.function = CombineFunction::Local; break;
    case 2: c.function = CombineFunction::LocalAlpha; break;
    case 3: c.function = CombineFunction::ScaleOther; break;
    case 4: c.function = CombineFunction::ScaleOtherAddLocal; break;
    default: c.function = CombineFunction::ScaleOtherSubLocal; break;
  }
  switch (factor) {
    case 0: c.factor = CombineFactor::Zero; break;
    case 1: c.factor = CombineFactor::Local; break;
    case 2: c.factor = CombineFactor::OtherAlpha; break;
    case 3: c.factor = CombineFactor::LocalAlpha; break;
    case 4: c.factor = CombineFactor::TextureAlpha; break;
    default: c.factor = CombineFactor::One; break;
  }
  c.local = local == 1 ? CombineSource::Constant : CombineSource::Iterated;
  c.other = other == 1   ? CombineSource::Texture
            : other == 2 ? CombineSource::Constant
                         : CombineSource::Iterated;
  c.invert = invert != 0;
  return c;
}

raster3d::Factor blendOf(FxI32 code, bool source) {
  using F = raster3d::Factor;
  switch (code) {
    case 0: return F::Zero;
    case 1: return F::SrcAlpha;
    // Code 2 means the destination colour as a source factor and the source colour as a
    // destination factor; code 6 is the inverse of each.
    case 2: return source ? F::DstColor : F::SrcColor;
    case 3: return F::DstAlpha;
    case 4: return F::One;
    case 5: return F::InvSrcAlpha;
    case 6: return source ? F::InvDstColor : F::InvSrcColor;
    case 7: return F::InvDstAlpha;
    case 15: return F::SrcAlphaSaturate;
    // Unknown codes blend as One.
    default: return F::One;
  }
}

}  // namespace

GLIDE_EXPORT void GlideConfigureBoard(const BoardConfig* config) {
  // A null pointer restores the default configuration. The texture is marked stale because the
  // unit count may change.
  board().config = config != nullptr ? *config : BoardConfig{};
  board().textureStale = true;
}

GLIDE_EXPORT const char* GlideVersionValue(const char* key) {
  const BoardConfig& c = board().config;
  // Only the two known keys return a string; with versionMissing set, every key returns null.
  if (c.versionMissing || key == nullptr) return nullptr;
  if (std::strcmp(key, kFileVersionKey) == 0) return c.fileVersion;
  if (std::strcmp(key, kSubsystemKey) == 0) return c.boardName;
  return nullptr;
}

GLIDE_EXPORT void grGlideInit() {
  board().initialised = true;
}

GLIDE_EXPORT void grGlideShutdown() {
  Board& b = board();
  // Closes the window without freeing its buffers.
  b.open = false;
  b.initialised = false;
}

GLIDE_EXPORT const char* grGetString(FxU32 name) {
  if (name == GR_HARDWARE) return board().config.boardName;
  if (name == GR_VERSION) return board().config.fileVersion;
  // Any other name gives an empty string, never null.
  return "";
}

GLIDE_EXPORT FxU32 grGet(FxU32 name, FxU32 length, FxI32* params) {
  const BoardConfig& c = board().config;
  // Each query writes one 32-bit value and returns the 4 bytes written, or 0 when it writes
  // nothing.
  if (params == nullptr || length < 4) return 0;
  switch (name) {
    case GR_NUM_BOARDS: *params = c.boards; return 4;
    case GR_NUM_TMU: *params = c.tmus; return 4;
    case GR_TEXTURE_ALIGN: *params = static_cast<FxI32>(c.textureAlign); return 4;
    case GR_MAX_TEXTURE_SIZE: *params = c.maxTextureSize; return 4;
    case GR_MAX_TEXTURE_ASPECT_RATIO: *params = c.maxAspectLog2; return 4;
    default: return 0;
  }
}

GLIDE_EXPORT void grSstSelect(FxI32) {}

GLIDE_EXPORT GrContext grSstWinOpen(uintptr_t, FxI32 resolution, FxI32, FxI32, FxI32,
                                    FxI32 colorBuffers, FxI32 auxBuffers) {
  Board& b = board();
  // Fails unless grGlideInit has run, the configuration allows it, and at least one colour buffer
  // is asked for. Two colour buffers are allocated whatever the count.
  if (!b.initialised || b.config.winOpenFails || colorBuffers < 1) return 0;
  ResolutionSize size{640, 480};  // a window of its own size is not known here
  // GR_RESOLUTION_NONE keeps 640 by 480. Any other code must be 0 to 15 with its bit set in the
  // configured resolutions.
  if (static_cast<FxU32>(resolution) != GR_RESOLUTION_NONE) {
    if (resolution < 0 || resolution >= 16 || !(b.config.resolutions & (1u << resolution)))
      return 0;
    size = kResolutions[resolution];
  }
  b.width = size.width;
  b.height = size.height;
  const size_t pixels = static_cast<size_t>(size.width) * size.height;
  b.buffers[0].assign(pixels, 0);
  b.buffers[1].assign(pixels, 0);
  // A depth buffer exists only when aux buffers are asked for, and it is filled with 0xFFFF.
  b.depth.assign(auxBuffers > 0 ? pixels : 0, 0xFFFF);
  b.front = 0;
  b.renderBuffer = 1;
  for (int t = 0; t < 3; ++t) {
    b.tmus[t] = Tmu{};
    // Only configured units get memory; the others stay empty, so a texture on them never passes
    // the fit check.
    if (t < b.config.tmus) b.tmus[t].memory.assign(b.config.tmuMemory, 0);
  }
  // A fresh rasteriser drops all render state set before opening. The clip is then set to the
  // whole screen.
  b.raster = raster3d::Rasteriser{};
  b.raster.setClip(raster3d::Rect{0, 0, size.width, size.height});
  b.targetStale = b.textureStale = true;
  b.open = true;
  // Context 1 is the only one grSelectContext accepts.
  return 1;
}

GLIDE_EXPORT FxBool grSstWinClose(GrContext) {
  Board& b = board();
  // The buffers are freed and the target marked stale, so nothing draws into freed memory after a
  // later open.
  b.open = false;
  b.targetStale = true;
  b.buffers[0].clear();
  b.buffers[1].clear();
  b.depth.clear();
  return 1;
}

GLIDE_EXPORT FxBool grSelectContext(GrContext context) {
  return context == 1 && board().open;
}

GLIDE_EXPORT void grCoordinateSpace(FxU32) {}
GLIDE_EXPORT void grViewport(FxI32, FxI32, FxI32, FxI32) {}

GLIDE_EXPORT void grVertexLayout(FxU32 param, FxI32 offset, FxU32 mode) {
  // Ignores parameters outside the layout table and offsets outside 0 to 64.
  if (param >= sizeof(Board::layout) / sizeof(FxI32) || offset < 0 || offset > 64) return;
  board().layout[param] = mode == GR_PARAM_ENABLE ? offset + 1 : 0;
}

GLIDE_EXPORT void grDrawPoint(const void* a) {
  drawArray(GR_POINTS, 1, &a);
}

GLIDE_EXPORT void grDrawLine(const void* a, const void* b) {
  const void* v[2] = {a, b};
  drawArray(GR_LINES, 2, v);
}

GLIDE_EXPORT void grDrawTriangle(const void* a, const void* b, const void* c) {
  const void* v[3] = {a, b, c};
  drawArray(GR_TRIANGLES, 3, v);
}

GLIDE_EXPORT void grDrawVertexArray(FxU32 mode, FxU32 count, void* pointers) {
  if (pointers == nullptr) return;
  drawArray(mode, count, static_cast<const void* const*>(pointers));
}

GLIDE_EXPORT void grDrawVertexArrayContiguous(FxU32 mode, FxU32 count, void* vertices,
                                              FxU32 stride) {
  if (vertices == nullptr) return;
  // Builds a pointer per vertex from the stride, reusing the board's vector.
  std::vector<const void*>& pointers = board().pointers;
  pointers.resize(count);
  for (FxU32 i = 0; i < count; ++i)
    pointers[i] = static_cast<const uint8_t*>(vertices) + static_cast<size_t>(i) * stride;
  drawArray(mode, count, pointers.data());
}

GLIDE_EXPORT void grBufferClear(FxU32 color, FxU32, FxU32 depth) {
  Board& b = board();
  if (!b.open) return;
  bindTarget();
  const raster3d::Rect clip = b.raster.clip();
  // Clears only inside the current clip, and the depth buffer only while depth buffering is on.
  b.raster.fillColor(clip, raster3d::pack(raster3d::PixelFormat::Rgb565, color));
  if (b.depthOn) b.raster.fillDepth(clip, static_cast<uint16_t>(depth));
}

GLIDE_EXPORT void grBufferSwap(FxU32) {
  Board& b = board();
  // Only swaps which buffer is front; renderBuffer stays relative, so drawing continues into the
  // new back buffer.
  b.front = 1 - b.front;
  b.targetStale = true;
}

GLIDE_EXPORT void grRenderBuffer(FxU32 buffer) {
  Board& b = board();
  // Any nonzero value selects the back buffer.
  b.renderBuffer = buffer == 0 ? 0 : 1;
  b.targetStale = true;
}

GLIDE_EXPORT void grFinish() {}
GLIDE_EXPORT void grFlush() {}

GLIDE_EXPORT void grAlphaBlendFunction(FxI32 rgbSource, FxI32 rgbDest, FxI32 alphaSource,
                                       FxI32 alphaDest) {
  raster3d::State& s = board().raster.state();
  s.srcColor = blendOf(rgbSource, true);
  s.dstColor = blendOf(rgbDest, false);
  s.srcAlpha = blendOf(alphaSource, true);
  s.dstAlpha = blendOf(alphaDest, false);
  // Blending turns off only when the colour factors are One and Zero; the alpha factors are not
  // considered.
  s.blend = !(s.srcColor == raster3d::Factor::One && s.dstColor == raster3d::Factor::Zero);
}

GLIDE_EXPORT void grColorCombine(FxI32 function, FxI32 factor, FxI32 local, FxI32 other,
                                 FxBool invert) {
  board().raster.state().color = combineOf(function, factor, local, other, invert);
}

GLIDE_EXPORT void grAlphaCombine(FxI32 function, FxI32 factor, FxI32 local, FxI32 other,
                                 FxBool invert) {
  board().raster.state().alpha = combineOf(function, factor, local, other, invert);
}

GLIDE_EXPORT void grChromakeyMode(FxI32 mode) {
  raster3d::State& s = board().raster.state();
  s.keyMode = mode != 0 ? raster3d::KeyMode::Color : raster3d::KeyMode::Off;
}

GLIDE_EXPORT void grChromakeyValue(FxU32 value) {
  // Only the low 24 colour bits are kept as the key.
  board().raster.state().key = value & 0xFFFFFF;
}

GLIDE_EXPORT void grClipWindow(FxU32 minX, FxU32 minY, FxU32 maxX, FxU32 maxY) {
  // Each edge is capped at 2^20 so the conversion to int32_t stays positive.
  board().raster.setClip(raster3d::Rect{static_cast<int32_t>(std::min<FxU32>(minX, 1u << 20)),
                                        static_cast<int32_t>(std::min<FxU32>(minY, 1u << 20)),
                                        static_cast<int32_t>(std::min<FxU32>(maxX, 1u << 20)),
                                        static_cast<int32_t>(std::min<FxU32>(maxY, 1u << 20))});
}

GLIDE_EXPORT void grCullMode(FxI32 mode) {
  // 1 culls counter-clockwise triangles, 2 clockwise ones, and any other value culls none.
  board().raster.state().cull = mode == 1   ? raster3d::Cull::CounterClockwise
                                : mode == 2 ? raster3d::Cull::Clockwise
                                            : raster3d::Cull::None;
}

GLIDE_EXPORT void grConstantColorValue(FxU32 color) {
  board().raster.state().constantColor = color;
}

GLIDE_EXPORT void grDepthBufferMode(FxI32 mode) {
  Board& b = board();
  // Also decides whether grBufferClear fills the depth buffer.
  b.depthOn = mode != 0;
  b.raster.state().depthTest = mode != 0;
}

GLIDE_EXPORT void grDepthBufferFunction(FxI32 function) {
  // The Glide code is clamped to 0 to 7 and cast straight to the rasteriser's comparison.
  board().raster.state().depthCompare =
      static_cast<raster3d::Compare>(std::clamp<FxI32>(function, 0, 7));
}

GLIDE_EXPORT void grDepthMask(FxBool mask) {
  board().raster.state().depthWrite = mask != 0;
}

GLIDE_EXPORT void grDepthBiasLevel(FxI32 level) {
  // Integer division means any level between -4095 and 4095 gives no bias.
  board().raster.state().depthBias = level / 4096;
}

GLIDE_EXPORT void grDitherMode(FxI32) {}

GLIDE_EXPORT void grEnable(FxU32 mode) {
  if (mode == GR_PASSTHRU) board().passThrough = true;
}

GLIDE_EXPORT void grDisable(FxU32 mode) {
  if (mode == GR_PASSTHRU) board().passThrough = false;
}

GLIDE_EXPORT FxU32 grTexCalcMemRequired(FxI32 smallLod, FxI32 largeLod, FxI32 aspect,
                                        FxI32 format) {
  return memoryFor(smallLod, largeLod, aspect, format);
}

GLIDE_EXPORT FxU32 grTexTextureMemRequired(FxU32, const GrTexInfo* info) {
  if (info == nullptr) return 0;
  return memoryFor(info->smallLodLog2, info->largeLodLog2, info->aspectRatioLog2, info->format);
}

GLIDE_EXPORT FxU32 grTexMinAddress(FxI32) {
  return 0;
}

GLIDE_EXPORT FxU32 grTexMaxAddress(FxI32 tmu) {
  const Board& b = board();
  // A valid unit reports its configured memory size; any other reports 0.
  return tmu >= 0 && tmu < b.config.tmus ? b.config.tmuMemory : 0;
}

GLIDE_EXPORT void grTexSource(FxI32 tmu, FxU32 address, FxU32, const GrTexInfo* info) {
  Board& b = board();
  if (tmu < 0 || tmu >= 3 || info == nullptr) return;
  Tmu& t = b.tmus[tmu];
  // Sourcing the same address and description again returns early, so the bound texture is not
  // rebuilt.
  if (t.sourced && t.address == address && t.info.smallLodLog2 == info->smallLodLog2 &&
      t.info.largeLodLog2 == info->largeLodLog2 &&
      t.info.aspectRatioLog2 == info->aspectRatioLog2 && t.info.format == info->format &&
      t.info.data == info->data)
    return;
  t.address = address;
  t.info = *info;
  t.sourced = true;
  b.textureStale = true;
}

GLIDE_EXPORT void grTexDownloadMipMap(FxI32 tmu, FxU32 address, FxU32, const GrTexInfo* info) {
  Board& b = board();
  // Needs a configured unit and texture data.
  if (tmu < 0 || tmu >= b.config.tmus || tmu >= 3 || info == nullptr || info->data == nullptr)
    return;
  const FxU32 bytes =
      memoryFor(info->smallLodLog2, info->largeLodLog2, info->aspectRatioLog2, info->format);
  std::vector<uint8_t>& memory = b.tmus[tmu].memory;
  // The whole mip chain must fit from the address; otherwise the download is ignored.
  if (static_cast<uint64_t>(address) + bytes > memory.size()) return;
  std::memcpy(memory.data() + address, info->data, bytes);
}

GLIDE_EXPORT void grTexDownloadTable(FxU32 type, const void* data) {
  if (type != GR_TEXTABLE_PALETTE || data == nullptr) return;
  // Copies 256 32-bit entries. The bound texture points at this palette, so the change shows on
  // the next draw.
  std::memcpy(board().palette, data, sizeof(Board::palette));
}

GLIDE_EXPORT void grTexClampMode(FxI32 tmu, FxI32 s, FxI32 t) {
  if (tmu < 0 || tmu >= 3) return;
  Board& b = board();
  b.tmus[tmu].clampS = s != 0;
  b.tmus[tmu].clampT = t != 0;
  b.textureStale = true;
}

GLIDE_EXPORT void grTexFilterMode(FxI32 tmu, FxI32, FxI32 magnification) {
  if (tmu < 0 || tmu >= 3) return;
  Board& b = board();
  // Nonzero magnification turns bilinear filtering on; the minification filter is not used.
  b.tmus[tmu].bilinear = magnification != 0;
  b.textureStale = true;
}

GLIDE_EXPORT void grTexMipMapMode(FxI32, FxI32, FxBool) {}

GLIDE_EXPORT void grTexCombine(FxI32 tmu, FxI32 rgbFunction, FxI32, FxI32, FxI32, FxBool, FxBool) {
  if (tmu < 0 || tmu >= 3) return;
  Board& b = board();
  // Only the RGB function is kept, and an unchanged function leaves the texture as it is.
  if (b.tmus[tmu].function == rgbFunction) return;
  b.tmus[tmu].function = rgbFunction;
  b.textureStale = true;
}

GLIDE_EXPORT FxBool grLfbReadRegion(FxI32 buffer, FxU32 x, FxU32 y, FxU32 width, FxU32 height,
                                    FxU32 stride, void* out) {
  const Board& b = board();
  // Buffer 0 reads the front buffer and 1 the back one.
  if (!b.open || out == nullptr || buffer < 0 || buffer > 1) return 0;
  // The region must lie inside the screen and each output row must hold width * 2 bytes.
  if (static_cast<uint64_t>(x) + width > static_cast<uint64_t>(b.width) ||
      static_cast<uint64_t>(y) + height > static_cast<uint64_t>(b.height) || stride < width * 2)
    return 0;
  const std::vector<uint16_t>& pixels = b.buffers[buffer == 0 ? b.front : 1 - b.front];
  for (FxU32 row = 0; row < height; ++row)
    std::memcpy(static_cast<uint8_t*>(out) + static_cast<size_t>(row) * stride,
                pixels.data() + static_cast<size_t>(y + row) * b.width + x,
                static_cast<size_t>(width) * 2);
  return 1;
}

GLIDE_EXPORT FxI32 grQueryResolutions(const GrResolution* wanted, GrResolution* out) {
  const Board& b = board();
  if (wanted == nullptr) return 0;
  FxI32 count = 0;
  // Walks codes 0 to 15 with their bit set, keeping only the wanted code unless it is -1. A null
  // output just counts, and the result is in bytes.
  for (FxI32 code = 0; code < 16; ++code) {
    if (!(b.config.resolutions & (1u << code))) continue;
    if (wanted->resolution != -1 && wanted->resolution != code) continue;
    if (out != nullptr)
      out[count] = GrResolution{code, 0, wanted->numColorBuffers, wanted->numAuxBuffers};
    ++count;
  }
  return count * static_cast<FxI32>(sizeof(GrResolution));
}

// Present so every name the device binds is found; the device never calls them.
#define GLIDE_UNUSED(name) \
  GLIDE_EXPORT void name() {}
// These stubs take no arguments and do nothing.
GLIDE_UNUSED(grAADrawTriangle)
GLIDE_UNUSED(grSstOrigin)
GLIDE_UNUSED(grDepthRange)
GLIDE_UNUSED(grAlphaControlsITRGBLighting)
GLIDE_UNUSED(grAlphaTestFunction)
GLIDE_UNUSED(grAlphaTestReferenceValue)
GLIDE_UNUSED(grColorMask)
GLIDE_UNUSED(grDisableAllEffects)
GLIDE_UNUSED(grFogColorValue)
GLIDE_UNUSED(grFogMode)
GLIDE_UNUSED(grFogTable)
GLIDE_UNUSED(grLoadGammaTable)
GLIDE_UNUSED(grSplash)
GLIDE_UNUSED(grReset)
GLIDE_UNUSED(grGetProcAddress)
GLIDE_UNUSED(grTexNCCTable)
GLIDE_UNUSED(grTexDetailControl)
GLIDE_UNUSED(grTexLodBiasValue)
GLIDE_UNUSED(grTexDownloadMipMapLevel)
GLIDE_UNUSED(grTexDownloadMipMapLevelPartial)
GLIDE_UNUSED(grCheckForRoom)
GLIDE_UNUSED(grTexDownloadTablePartial)
GLIDE_UNUSED(grTexMultibase)
GLIDE_UNUSED(grTexMultibaseAddress)
GLIDE_UNUSED(grLfbLock)
GLIDE_UNUSED(grLfbUnlock)
GLIDE_UNUSED(grLfbConstantAlpha)
GLIDE_UNUSED(grLfbConstantDepth)
GLIDE_UNUSED(grLfbWriteColorSwizzle)
GLIDE_UNUSED(grLfbWriteColorFormat)
GLIDE_UNUSED(grLfbWriteRegion)
GLIDE_UNUSED(grGlideGetState)
GLIDE_UNUSED(grGlideSetState)
