/*
 * Implements a Zeph device on a Glide 3 board. BindGlide loads the Glide library and looks up each
 * name in kFunctionNames into m_functions, and every later board call goes through
 * call<Signature>(index) with one of the function types declared below. OpenEx has to succeed
 * before drawing: it binds the library, opens a window at a known resolution, reads the board
 * limits that GetCaps reports, sets the vertex layout and resets cached render state, and shutDown
 * and the destructor undo this. Many methods return at once, or report failure, while no library
 * is bound.
 */
#include "renderer/glidedevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "renderer/zephlibrary.h"
#include "support/heap.h"

using namespace glide3;

namespace {

// The library's functions, bound by these names in this order.
constexpr const char* kFunctionNames[] = {
    "_grGetString@4",
    "_grDrawPoint@4",
    "_grDrawLine@8",
    "_grDrawTriangle@12",
    "_grVertexLayout@12",
    "_grDrawVertexArray@12",
    "_grDrawVertexArrayContiguous@16",
    "_grAADrawTriangle@24",
    "_grBufferClear@12",
    "_grBufferSwap@4",
    "_grRenderBuffer@4",
    "_grFinish@0",
    "_grFlush@0",
    "_grSstWinOpen@28",
    "_grSstWinClose@4",
    "_grSelectContext@4",
    "_grSstOrigin@4",
    "_grSstSelect@4",
    "_grAlphaBlendFunction@16",
    "_grAlphaCombine@20",
    "_grAlphaControlsITRGBLighting@4",
    "_grAlphaTestFunction@4",
    "_grAlphaTestReferenceValue@4",
    "_grChromakeyMode@4",
    "_grChromakeyValue@4",
    "_grClipWindow@16",
    "_grColorCombine@20",
    "_grColorMask@8",
    "_grCullMode@4",
    "_grConstantColorValue@4",
    "_grDepthBiasLevel@4",
    "_grDepthBufferFunction@4",
    "_grDepthBufferMode@4",
    "_grDepthMask@4",
    "_grDisableAllEffects@0",
    "_grDitherMode@4",
    "_grFogColorValue@4",
    "_grFogMode@4",
    "_grFogTable@4",
    "_grLoadGammaTable@16",
    "_grSplash@20",
    "_grGet@12",
    "_grReset@4",
    "_grGetProcAddress@4",
    "_grEnable@4",
    "_grDisable@4",
    "_grCoordinateSpace@4",
    "_grDepthRange@8",
    "_grViewport@16",
    "_grTexCalcMemRequired@16",
    "_grTexTextureMemRequired@8",
    "_grTexMinAddress@4",
    "_grTexMaxAddress@4",
    "_grTexNCCTable@4",
    "_grTexSource@16",
    "_grTexClampMode@12",
    "_grTexCombine@28",
    "_grTexDetailControl@16",
    "_grTexFilterMode@12",
    "_grTexLodBiasValue@8",
    "_grTexDownloadMipMap@16",
    "_grTexDownloadMipMapLevel@32",
    "_grTexDownloadMipMapLevelPartial@40",
    "_grCheckForRoom@4",
    "_grTexDownloadTable@8",
    "_grTexDownloadTablePartial@16",
    "_grTexMipMapMode@12",
    "_grTexMultibase@8",
    "_grTexMultibaseAddress@20",
    "_grLfbLock@24",
    "_grLfbUnlock@8",
    "_grLfbConstantAlpha@4",
    "_grLfbConstantDepth@4",
    "_grLfbWriteColorSwizzle@8",
    "_grLfbWriteColorFormat@4",
    "_grLfbWriteRegion@36",
    "_grLfbReadRegion@28",
    "_grGlideInit@0",
    "_grGlideShutdown@0",
    "_grGlideGetState@4",
    "_grGlideSetState@4",
    "_grQueryResolutions@8",
};
// BindGlide looks up exactly 82 entries, so this count has to change together with that loop and
// the indexes passed to call.
static_assert(sizeof(kFunctionNames) / sizeof(kFunctionNames[0]) == 82);

}  // namespace

namespace {

using GetStringFn = const char*(FxU32);
using VoidFn = void();
using IntFn = void(FxI32);
using UintFn = void(FxU32);
using GetFn = FxU32(FxU32, FxU32, FxI32*);
using WinOpenFn = GrContext(uintptr_t, FxI32, FxI32, FxI32, FxI32, FxI32, FxI32);
using WinCloseFn = FxBool(GrContext);
using Int4Fn = void(FxI32, FxI32, FxI32, FxI32);
using Uint4Fn = void(FxU32, FxU32, FxU32, FxU32);
using CombineFn = void(FxI32, FxI32, FxI32, FxI32, FxBool);
using LayoutFn = void(FxU32, FxI32, FxU32);
using AddressFn = FxU32(FxI32);
using MemRequiredFn = FxU32(FxU32, const GrTexInfo*);
using TexInfoFn = void(FxI32, FxU32, FxU32, const GrTexInfo*);
using TexCombineFn = void(FxI32, FxI32, FxI32, FxI32, FxI32, FxBool, FxBool);
using TableFn = void(FxU32, const void*);
using Tmu2Fn = void(FxI32, FxI32, FxI32);
using MipMapModeFn = void(FxI32, FxI32, FxBool);
using ClearFn = void(FxU32, FxU32, FxU32);
using ArrayFn = void(FxU32, FxU32, void*);
using ReadRegionFn = FxBool(FxI32, FxU32, FxU32, FxU32, FxU32, FxU32, void*);
using QueryResolutionsFn = FxI32(const GrResolution*, GrResolution*);

// Linear search of the first 16 kResolutions entries for an exact size; the index found is the
// resolution code passed to openWindow, and -1 makes OpenEx and SetResolution fail before they
// touch the board.
int32_t resolutionCode(int width, int height) {
  for (int32_t code = 0; code < 16; ++code)
    if (kResolutions[code].width == width && kResolutions[code].height == height) return code;
  return -1;
}

}  // namespace

// Gathers each piece that ZephGlideForEachPiece reports into its own vector; the range constructor
// copies the positions, so the result does not depend on the callback's buffer.
std::vector<std::vector<uint32_t>> ZephGlideSplit(int type, uint32_t count) {
  std::vector<std::vector<uint32_t>> pieces;
  ZephGlideForEachPiece(type, count, [&](const uint32_t* positions, uint32_t length) {
    pieces.emplace_back(positions, positions + length);
  });
  return pieces;
}

ZephGlideDevice::ZephGlideDevice() = default;

ZephGlideDevice::~ZephGlideDevice() {
  m_cache.reset();
  shutDown();
}

void ZephGlideDevice::shutDown() {
  if (!m_library) return;
  // A zero context means no window is open, so only a real one is closed.
  if (m_context != 0) call<WinCloseFn>(kGrSstWinClose)(m_context);
  m_context = 0;
  call<VoidFn>(kGrGlideShutdown)();
  m_library.unload();
}

int ZephGlideDevice::BindGlide() {
  setenv("FX_GLIDE_NO_SPLASH", "1", 1);
  const std::string folder = ZephGlideFolder();
  m_library = os::loadModule("Glide3x.dll", folder);
  if (!m_library) return 0;
  m_library.unload();
  m_library = os::loadModule("Glide3x.dll", folder);
  if (!m_library) return 0;
  // All or nothing: one missing export unloads the library and makes the method report 0.
  for (int i = 0; i < 82; ++i) {
    m_functions[i] = m_library.findExport(kFunctionNames[i]);
    if (m_functions[i] == nullptr) {
      m_library.unload();
      return 0;
    }
  }
  return 1;
}

bool ZephGlideDevice::openWindow(int32_t resolution) {
  m_context = call<WinOpenFn>(kGrSstWinOpen)(reinterpret_cast<uintptr_t>(m_window), resolution, 0,
                                             0, 0, 2, m_depthBuffer ? 1 : 0);
  return m_context != 0;
}

int ZephGlideDevice::OpenEx(ZephInstance instance, ZephWindow window, const char*, int width,
                            int height, int bitsPerPixel, int depthBuffer, int fullScreen) {
  // The size is checked first, so an unsupported size fails without loading the library.
  const int32_t code = resolutionCode(width, height);
  if (code < 0) return 0;
  storeOpenState(instance, window, width, height, bitsPerPixel, depthBuffer, fullScreen);
  if (!BindGlide()) return 0;
  call<VoidFn>(kGrGlideInit)();
  call<GetStringFn>(kGrGetString)(GR_HARDWARE);
  call<GetStringFn>(kGrGetString)(GR_VERSION);
  call<IntFn>(kGrSstSelect)(0);
  // Windowed opens pass GR_RESOLUTION_NONE instead of the looked-up code; if the open fails, the
  // library is shut down again.
  if (!openWindow(fullScreen ? code : static_cast<int32_t>(GR_RESOLUTION_NONE))) {
    shutDown();
    return 0;
  }
  // Takes the board's answer only when the call returns 4, otherwise the given default; a board
  // that cannot answer GR_NUM_TMU counts as one texture unit.
  const auto query = [&](FxU32 what, FxI32 otherwise) {
    FxI32 answer = 0;
    return call<GetFn>(kGrGet)(what, 4, &answer) == 4 ? answer : otherwise;
  };
  m_tmuCount = std::clamp(query(GR_NUM_TMU, 1), 1, 3);
  m_textureAlign = std::max(1, query(GR_TEXTURE_ALIGN, 16));
  m_maxTextureSize = query(GR_MAX_TEXTURE_SIZE, 256);
  // The answer is used as a shift clamped to 0..8, so 3 (also the default) gives a ratio of 8 and
  // the largest possible is 256.
  m_maxAspect = 1 << std::clamp(query(GR_MAX_TEXTURE_ASPECT_RATIO, 3), 0, 8);
  call<UintFn>(kGrCoordinateSpace)(0);
  call<Int4Fn>(kGrViewport)(0, 0, width, height);
  const auto layout = call<LayoutFn>(kGrVertexLayout);
  layout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
  layout(GR_PARAM_Z, 8, GR_PARAM_ENABLE);
  layout(GR_PARAM_Q, 12, GR_PARAM_ENABLE);
  layout(GR_PARAM_PARGB, 16, GR_PARAM_ENABLE);
  layout(GR_PARAM_ST0, 24, GR_PARAM_ENABLE);
  layout(GR_PARAM_ST1, 24, GR_PARAM_ENABLE);
  layout(GR_PARAM_ST2, 24, GR_PARAM_ENABLE);
  // The cache and the cached state below are rebuilt on every open, so nothing from an earlier
  // window is taken as already set.
  m_cache = std::make_unique<ZephGlideTextureCache>(this);
  m_stats = ZephStats{};
  m_srcBlend = 2;
  m_dstBlend = 1;
  m_textureBlend = 2;
  m_alphaBlend = 0;
  m_texture = nullptr;
  m_minFilter = m_magFilter = 0;
  m_clampU = m_clampV = 0;
  m_combineValid = m_2DValid = 0;
  m_spriteBlend = m_spriteVertexAlpha = 0;
  return 1;
}

// Same as OpenEx with no depth buffer; m_openedEx is set to 0 afterwards, whatever the result.
int ZephGlideDevice::Open(ZephInstance instance, ZephWindow window, const char* driverName,
                          int width, int height, int bitsPerPixel, int fullScreen) {
  const int result =
      OpenEx(instance, window, driverName, width, height, bitsPerPixel, 0, fullScreen);
  m_openedEx = 0;
  return result;
}

uint32_t ZephGlideDevice::minAddress(int32_t tmu) const {
  return call<AddressFn>(kGrTexMinAddress)(tmu);
}

uint32_t ZephGlideDevice::maxAddress(int32_t tmu) const {
  return call<AddressFn>(kGrTexMaxAddress)(tmu);
}

void ZephGlideDevice::download(ZephGlideTexture* texture, int32_t tmu, uint32_t address) {
  call<TexInfoFn>(kGrTexDownloadMipMap)(tmu, address, GR_MIPMAPLEVELMASK_BOTH, &texture->info);
}

int ZephGlideDevice::SetFullScreen(int) {
  return 0;
}

int ZephGlideDevice::SetDisplayMode(int width, int height, int) {
  return SetResolution(width, height);
}

int ZephGlideDevice::SetResolution(int width, int height) {
  // Asking for the current size succeeds without reopening the window.
  if (width == m_width && height == m_height) return 1;
  const int32_t code = resolutionCode(width, height);
  if (code < 0 || !m_library) return 0;
  call<WinCloseFn>(kGrSstWinClose)(m_context);
  if (!openWindow(code)) return 0;
  call<Int4Fn>(kGrViewport)(0, 0, width, height);
  m_width = width;
  m_height = height;
  // The board's texture memory was dropped with the window.
  m_cache->reset();
  // Cleared so the palette and the combine and 2D settings count as unset after the reopen.
  m_lastPalette = nullptr;
  m_combineValid = m_2DValid = 0;
  return 1;
}

void ZephGlideDevice::SetPassThrough(int flag) {
  if (!m_library) return;
  if (flag)
    call<UintFn>(kGrEnable)(GR_PASSTHRU);
  else
    call<UintFn>(kGrDisable)(GR_PASSTHRU);
}

void ZephGlideDevice::GetStats(ZephStats* stats) {
  if (stats != nullptr) *stats = m_stats;
}

// Fixed answers apart from the texture limits read in OpenEx; ZephFitTextureSize uses these to
// round, clamp and reshape texture sizes, and unknown codes give 0.
int ZephGlideDevice::GetCaps(int code) {
  switch (code) {
    case ZEPH_CAP_POW2:
    case ZEPH_CAP_PALETTISED:
    case ZEPH_CAP_4:
    case ZEPH_CAP_6: return 1;
    case ZEPH_CAP_MAX_WIDTH:
    case ZEPH_CAP_MAX_HEIGHT: return m_maxTextureSize;
    case ZEPH_CAP_MIN_WIDTH:
    case ZEPH_CAP_MIN_HEIGHT: return 2;
    case ZEPH_CAP_MAX_ASPECT: return m_maxAspect;
    default: return 0;
  }
}

// Queries twice, first with no buffer to get the byte count and then into a buffer of that size,
// so the entry count is bytes divided by sizeof(GrResolution).
int ZephGlideDevice::GetDisplayModes(ZephDisplayMode* modes) {
  if (!m_library) return 0;
  const GrResolution wanted{-1, -1, 2, m_depthBuffer ? 1 : 0};
  const auto query = call<QueryResolutionsFn>(kGrQueryResolutions);
  const FxI32 bytes = query(&wanted, nullptr);
  if (bytes <= 0) return 0;
  auto* answers = static_cast<GrResolution*>(Vendrak_Malloc(static_cast<size_t>(bytes)));
  if (answers == nullptr) return 0;
  const int total = query(&wanted, answers) / static_cast<int>(sizeof(GrResolution));
  int count = 0;
  // Stops at ZEPH_MAX_DISPLAY_MODES, drops codes outside the 16-entry table and sizes under 640 by
  // 480, and keeps one entry per size, each reported at 16 bits per pixel; modes needs room for
  // that maximum.
  for (int i = 0; i < total && count < ZEPH_MAX_DISPLAY_MODES; ++i) {
    const FxI32 code = answers[i].resolution;
    if (code < 0 || code >= 16) continue;
    const ResolutionSize size = kResolutions[code];
    if (size.width < 640 || size.height < 480) continue;
    const bool known = std::any_of(modes, modes + count, [&](const ZephDisplayMode& m) {
      return m.width == size.width && m.height == size.height;
    });
    if (!known) modes[count++] = ZephDisplayMode{size.width, size.height, 16};
  }
  Vendrak_Free(answers);
  return count;
}

int ZephGlideDevice::BeginFrame() {
  // Resets the clip window to the whole screen so each frame starts unclipped.
  const ZephRect whole{0, 0, m_width, m_height};
  SetViewport(&whole);
  return 1;
}

int ZephGlideDevice::EndFrame() {
  if (!m_library) return 0;
  // The cursor is drawn as a textured fan only when it overlaps the screen: at width 640, a
  // 32-wide cursor at x = -10 still shows, since -10 + 32 > 0.
  if (m_cursorShown && m_cursorTexture != nullptr && m_cursorWidth > 0 && m_cursorHeight > 0 &&
      m_window != nullptr) {
    const PresentPoint mouse = m_window->mousePosition();
    const int32_t x = mouse.x - m_cursorHotX;
    const int32_t y = mouse.y - m_cursorHotY;
    if (x < m_width && x + m_cursorWidth > 0 && y < m_height && y + m_cursorHeight > 0) {
      const float l = static_cast<float>(x), t = static_cast<float>(y);
      const float r = static_cast<float>(x + m_cursorWidth);
      const float b = static_cast<float>(y + m_cursorHeight);
      const ZephVertex cursor[4] = {
          {l, t, 0, 1, 0xFFFFFFFF, 0, 0, 0},
          {r, t, 0, 1, 0xFFFFFFFF, 0, m_cursorUExtent, 0},
          {r, b, 0, 1, 0xFFFFFFFF, 0, m_cursorUExtent, m_cursorVExtent},
          {l, b, 0, 1, 0xFFFFFFFF, 0, 0, m_cursorVExtent},
      };
      SetRenderState(27, 1);
      SetRenderState(21, 2);
      SetRenderState(19, 5);
      SetRenderState(20, 6);
      SetRenderState(ZEPH_RENDERSTATE_TEXTUREHANDLE,
                     reinterpret_cast<ZephRenderValue>(m_cursorTexture));
      DrawPrimitive(ZEPH_PRIM_TRIANGLEFAN, cursor, 4);
    }
  }
  call<VoidFn>(kGrFinish)();
  call<UintFn>(kGrBufferSwap)(1);
  return 1;
}

int ZephGlideDevice::SaveScreenshot(const char* path) {
  if (!m_library) return 0;
  std::vector<uint16_t> row(static_cast<size_t>(m_width));
  const auto read = call<ReadRegionFn>(kGrLfbReadRegion);
  bool ok = true;
  // Each row is widened from 16-bit pixels into three bytes: bits 0-4, 5-10 and 11-15 go to the
  // top of bytes 0, 1 and 2, so 0xFFFF becomes F8, FC, F8. A failed read clears ok, and the row is
  // still converted from whatever the buffer held.
  const bool written = ZephWriteScreenshot(path, m_width, m_height, [&](int32_t y, uint8_t* bgr) {
    if (!read(0, 0, static_cast<FxU32>(y), static_cast<FxU32>(m_width), 1,
              static_cast<FxU32>(m_width) * 2, row.data()))
      ok = false;
    for (int32_t x = 0; x < m_width; ++x) {
      const uint16_t p = row[static_cast<size_t>(x)];
      bgr[3 * x] = static_cast<uint8_t>((p << 3) & 0xF8);
      bgr[3 * x + 1] = static_cast<uint8_t>((p >> 3) & 0xFC);
      bgr[3 * x + 2] = static_cast<uint8_t>((p >> 8) & 0xF8);
    }
  });
  return written && ok ? 1 : 0;
}

int ZephGlideDevice::ReadPixels(int x, int y, int width, int rows, uint16_t* buffer) {
  if (!m_library || buffer == nullptr || x < 0 || y < 0 || width <= 0 || rows <= 0) return 0;
  if (!call<ReadRegionFn>(kGrLfbReadRegion)(1, static_cast<FxU32>(x), static_cast<FxU32>(y),
                                            static_cast<FxU32>(width), static_cast<FxU32>(rows),
                                            static_cast<FxU32>(width) * 2, buffer))
    return 0;
  // Repacks each pixel in place: the low 5 bits stay, bits 6-15 move down one place and bit 5 is
  // dropped, so 0xFFFF becomes 0x7FFF.
  for (size_t i = 0; i < static_cast<size_t>(width) * rows; ++i)
    buffer[i] = static_cast<uint16_t>(((buffer[i] >> 1) & 0x7FE0) | (buffer[i] & 0x1F));
  return rows;
}

void ZephGlideDevice::SetViewport(const ZephRect* rect) {
  if (!m_library || rect == nullptr) return;
  // Negative edges become 0 because the clip call takes unsigned values; a left of -5 clips at 0.
  const auto clamp = [](int32_t v) { return static_cast<FxU32>(std::max(v, 0)); };
  call<Uint4Fn>(kGrClipWindow)(clamp(rect->left), clamp(rect->top), clamp(rect->right),
                               clamp(rect->bottom));
}

void ZephGlideDevice::Clear(uint32_t color, int, int depth) {
  if (!m_library) return;
  // The depth flag switches both depth buffering and depth writes before the clear; the second
  // argument is ignored.
  call<IntFn>(kGrDepthBufferMode)(depth ? 1 : 0);
  call<IntFn>(kGrDepthMask)(depth ? 1 : 0);
  call<ClearFn>(kGrBufferClear)(color, 0, 0xFFFF);
}

// The scene and 2D brackets share one flag and do no board work; IsInScene reports it.
void ZephGlideDevice::BeginScene() {
  m_scene = 1;
}
void ZephGlideDevice::EndScene() {
  m_scene = 0;
}
void ZephGlideDevice::Begin2D() {
  m_scene = 1;
}
void ZephGlideDevice::End2D() {
  m_scene = 0;
}
int ZephGlideDevice::IsInScene() {
  return m_scene;
}

void ZephGlideDevice::SetColorKey(uint32_t color) {
  m_colorKey = color;
}

void ZephGlideDevice::SetColorKeyPixel(uint32_t value) {
  m_colorKeyIndex = value;
}

// Always 0: no render state is read back.
ZephRenderValue ZephGlideDevice::GetRenderState(uint32_t) {
  return 0;
}
