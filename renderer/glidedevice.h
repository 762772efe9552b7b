#pragma once
// The device that draws through the Glide 3.x library (libglide3x.so), always
// full screen: render states, draw modes and primitives become Glide calls, and
// textures live in the board's texture memory through ZephGlideTextureCache.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/glide3/glide3.h"
#include "platform/os/modules.h"
#include "renderer/glidetexturecache.h"
#include "renderer/zephdevice.h"

class ZephManager;

// Adds the Glide entry when the library loads, carries its version values and
// reports a board.
void ZephRegisterGlide(ZephManager* manager);

// Where libglide3x.so is loaded from: the running program's folder unless set
// (an absolute folder; empty restores the default).
void ZephSetGlideFolder(const char* folder);
std::string ZephGlideFolder();

struct ZephGlideVersion {
  char path[260];
  char board[260];
  double version;
};
bool ZephGlideVersionInfo(const os::Module& library, ZephGlideVersion* out);

struct ZephGlideTexture {
  ZephGlideTexture* older;
  ZephGlideTexture* newer;
  int32_t format;
  int32_t width;
  int32_t height;
  uint32_t* palette;  // 256 entries 0x00RRGGBB, or null
  glide3::GrTexInfo info;
  uint8_t ownsPixels;
  uint32_t memory;         // all levels, as the board counts them
  uint32_t alignedMemory;  // rounded up to the board's texture alignment
  int32_t freeList;        // -1: not resident
  uint32_t address;
  float sScale;
  float tScale;
  int32_t bytesPerTexel;
};

constexpr uint32_t kZephGlidePieceVertices = 64;

// How a primitive list of more than 64 vertices is cut into pieces the board
// draws: each piece lists vertex positions of the list, handed to
// piece(const uint32_t* positions, uint32_t length) in order. Fans repeat vertex
// 0 and the last vertex of the previous piece, strips repeat two and keep their
// winding, lists are cut between whole primitives.
template <class Piece>
void ZephGlideForEachPiece(int type, uint32_t count, Piece&& piece) {
  constexpr uint32_t most = kZephGlidePieceVertices;
  uint32_t positions[most];
  const auto run = [&](uint32_t first, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) positions[i] = first + i;
    piece(static_cast<const uint32_t*>(positions), length);
  };
  switch (type) {
    case ZEPH_PRIM_POINTLIST:
    case ZEPH_PRIM_LINELIST:
    case ZEPH_PRIM_TRIANGLELIST: {
      // Whole points, lines or triangles per piece.
      const uint32_t unit = type == ZEPH_PRIM_POINTLIST ? 1 : type == ZEPH_PRIM_LINELIST ? 2 : 3;
      const uint32_t used = count - count % unit;
      const uint32_t step = most - most % unit;
      for (uint32_t first = 0; first < used; first += step)
        run(first, std::min(step, used - first));
      break;
    }
    case ZEPH_PRIM_LINESTRIP:
      for (uint32_t first = 0; first + 1 < count; first += most - 1)
        run(first, std::min(most, count - first));
      break;
    case ZEPH_PRIM_TRIANGLESTRIP:
      // Pieces start on even vertices, so every piece keeps the strip's winding.
      for (uint32_t first = 0; first + 2 < count; first += most - 2)
        run(first, std::min(most, count - first));
      break;
    case ZEPH_PRIM_TRIANGLEFAN:
      for (uint32_t first = 1; first + 1 < count; first += most - 2) {
        const uint32_t last = std::min(count, first + most - 1);
        positions[0] = 0;
        for (uint32_t i = first; i < last; ++i) positions[1 + i - first] = i;
        piece(static_cast<const uint32_t*>(positions), 1 + last - first);
      }
      break;
    default: break;
  }
}

// The pieces as lists.
std::vector<std::vector<uint32_t>> ZephGlideSplit(int type, uint32_t count);

class ZephGlideDevice : public IZephDevice, public ZephGlideTextureMemory {
 public:
  ZephGlideDevice();
  ~ZephGlideDevice() override;

  int OpenEx(ZephInstance instance, ZephWindow window, const char* driverName, int width,
             int height, int bitsPerPixel, int depthBuffer, int fullScreen) override;
  int Open(ZephInstance instance, ZephWindow window, const char* driverName, int width, int height,
           int bitsPerPixel, int fullScreen) override;
  int SetFullScreen(int mode) override;
  int SetDisplayMode(int width, int height, int bitsPerPixel) override;
  int SetResolution(int width, int height) override;
  void SetPassThrough(int flag) override;
  void GetStats(ZephStats* stats) override;
  int GetCaps(int code) override;
  int GetDisplayModes(ZephDisplayMode* modes) override;
  int BeginFrame() override;
  int EndFrame() override;
  int SaveScreenshot(const char* path) override;
  int ReadPixels(int x, int y, int width, int rows, uint16_t* buffer) override;
  void SetViewport(const ZephRect* rect) override;
  void Clear(uint32_t color, int target, int depth) override;
  void BeginScene() override;
  void EndScene() override;
  void DrawSprite(ZephTexture texture, const ZephVertex* vertices) override;
  void SetDrawMode(int mode) override;
  void SetColorKey(uint32_t color) override;
  void SetColorKeyPixel(uint32_t value) override;
  void Begin2D() override;
  void End2D() override;
  void DrawPrimitive(int type, const ZephVertex* vertices, int count) override;
  void DrawIndexedPrimitive(int type, const ZephVertex* vertices, int vertexCount,
                            const uint16_t* indices, int indexCount) override;
  void SetRenderState(uint32_t state, ZephRenderValue value) override;
  ZephRenderValue GetRenderState(uint32_t state) override;
  int IsInScene() override;
  ZephTexture CreateTexture(int format, int width, int height, const void* pixels, int mipmap,
                            ZephPalette palette) override;
  ZephTexture CreateTextureInPlace(int format, int width, int height, void* pixels,
                                   ZephPalette palette) override;
  void UpdateTexture(ZephTexture texture) override;
  void SetTexturePalette(ZephTexture texture, ZephPalette palette) override;
  void ReleaseTexture(ZephTexture* texture) override;
  ZephPalette CreatePalette(const uint8_t* entries) override;
  void ReleasePalette(ZephPalette* palette) override;

  // Loads the library and binds its functions; false when it does not load or a
  // function is missing.
  int BindGlide();

 private:
  // The bound functions, in the order of the library's name table.
  enum Function : int {
    kGrGetString,
    kGrDrawPoint,
    kGrDrawLine,
    kGrDrawTriangle,
    kGrVertexLayout,
    kGrDrawVertexArray,
    kGrDrawVertexArrayContiguous,
    kGrAADrawTriangle,
    kGrBufferClear,
    kGrBufferSwap,
    kGrRenderBuffer,
    kGrFinish,
    kGrFlush,
    kGrSstWinOpen,
    kGrSstWinClose,
    kGrSelectContext,
    kGrSstOrigin,
    kGrSstSelect,
    kGrAlphaBlendFunction,
    kGrAlphaCombine,
    kGrAlphaControlsITRGBLighting,
    kGrAlphaTestFunction,
    kGrAlphaTestReferenceValue,
    kGrChromakeyMode,
    kGrChromakeyValue,
    kGrClipWindow,
    kGrColorCombine,
    kGrColorMask,
    kGrCullMode,
    kGrConstantColorValue,
    kGrDepthBiasLevel,
    kGrDepthBufferFunction,
    kGrDepthBufferMode,
    kGrDepthMask,
    kGrDisableAllEffects,
    kGrDitherMode,
    kGrFogColorValue,
    kGrFogMode,
    kGrFogTable,
    kGrLoadGammaTable,
    kGrSplash,
    kGrGet,
    kGrReset,
    kGrGetProcAddress,
    kGrEnable,
    kGrDisable,
    kGrCoordinateSpace,
    kGrDepthRange,
    kGrViewport,
    kGrTexCalcMemRequired,
    kGrTexTextureMemRequired,
    kGrTexMinAddress,
    kGrTexMaxAddress,
    kGrTexNCCTable,
    kGrTexSource,
    kGrTexClampMode,
    kGrTexCombine,
    kGrTexDetailControl,
    kGrTexFilterMode,
    kGrTexLodBiasValue,
    kGrTexDownloadMipMap,
    kGrTexDownloadMipMapLevel,
    kGrTexDownloadMipMapLevelPartial,
    kGrCheckForRoom,
    kGrTexDownloadTable,
    kGrTexDownloadTablePartial,
    kGrTexMipMapMode,
    kGrTexMultibase,
    kGrTexMultibaseAddress,
    kGrLfbLock,
    kGrLfbUnlock,
    kGrLfbConstantAlpha,
    kGrLfbConstantDepth,
    kGrLfbWriteColorSwizzle,
    kGrLfbWriteColorFormat,
    kGrLfbWriteRegion,
    kGrLfbReadRegion,
    kGrGlideInit,
    kGrGlideShutdown,
    kGrGlideGetState,
    kGrGlideSetState,
    kGrQueryResolutions,
  };
  template <typename Signature>
  Signature* call(Function f) const {
    return reinterpret_cast<Signature*>(m_functions[f]);
  }

  // The texture memory of the board, for the cache.
  int32_t tmuCount() const override { return m_tmuCount; }
  uint32_t minAddress(int32_t tmu) const override;
  uint32_t maxAddress(int32_t tmu) const override;
  void download(ZephGlideTexture* texture, int32_t tmu, uint32_t address) override;

  bool openWindow(int32_t resolution);
  ZephGlideTexture* makeTexture(int format, int width, int height, const void* pixels, bool mipmap,
                                bool copy, uint32_t* palette);
  bool selectTexture(ZephGlideTexture* texture);
  void applyCombine();
  void apply2D();
  // Draws the list (through indices when given) piece by piece, each piece's
  // vertices converted for the board in a local array.
  void drawPieces(int type, const ZephVertex* vertices, const uint16_t* indices, uint32_t count);
  void shutDown();

  os::Module m_library;
  glide3::GrContext m_context = 0;
  int32_t m_tmuCount = 0;
  int32_t m_textureAlign = 16;
  int32_t m_maxTextureSize = 256;
  int32_t m_maxAspect = 8;
  ZephStats m_stats{};
  int32_t m_minFilter = 0;
  int32_t m_magFilter = 0;
  int32_t m_clampU = 0;
  int32_t m_clampV = 0;
  uint32_t m_srcBlend = 2;
  uint32_t m_dstBlend = 1;
  uint32_t m_textureBlend = 2;
  uint32_t m_alphaBlend = 0;
  ZephGlideTexture* m_texture = nullptr;
  float m_sScale = 256;
  float m_tScale = 256;
  uint8_t m_combineValid = 0;
  uint8_t m_scene = 0;
  uint8_t m_spriteBlend = 0;
  uint8_t m_spriteVertexAlpha = 0;
  uint8_t m_2DValid = 0;
  std::unique_ptr<ZephGlideTextureCache> m_cache;
  uint32_t* m_lastPalette = nullptr;
  int32_t m_livePalettes = 0;
  uint32_t m_colorKey = 0;
  uint32_t m_colorKeyIndex = 0;
  void* m_functions[82] = {};
};
