#pragma once
// One 8-bit sprite frame: raw pixels, one of two run-length forms, or a list of
// sub-frames drawn in its place. Frames loaded from a GAF file live inside the
// GafFile block; frames made here are one heap block of header and pixels.
#include "engine/surfacerect.h"

#include <cstddef>
#include <cstdint>

class Surface;

struct GafFrame {
  static constexpr uint8_t kRaw = 0;
  static constexpr uint8_t kRunLength = 1;   // form 1: 16-bit row counts, skip/repeat/copy codes
  static constexpr uint8_t kRunLength2 = 2;  // form 2: alternating transparent and literal runs

  uint16_t width = 0;
  uint16_t height = 0;
  int16_t originX = 0;  // hot spot: drawn at x, y the top-left pixel lands at x - originX
  int16_t originY = 0;
  uint8_t transparentIndex = 0;
  uint8_t compression = kRaw;
  uint8_t subFrameCount = 0;
  uint8_t translucent = 0;  // on sub-frames: drawn through the alpha table
  uint32_t reserved = 0;
  // Pixel data, and how many bytes of it are there: run-length decoders never
  // read past dataSize, so a damaged frame can only draw less.
  uint8_t* data = nullptr;
  size_t dataSize = 0;
  // subFrameCount entries when the frame is made of sub-frames, else null.
  GafFrame* const* subFrames = nullptr;
  uint8_t* depth = nullptr;  // frames from CreateWithDepth only

  // With ownPixelsOnly 0 a frame with sub-frames is drawn as its sub-frames.
  static void Draw(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                   int32_t ownPixelsOnly);
  // Raw frames are copied without a transparent colour.
  static void DrawOpaque(Surface& surface, const GafFrame& frame, int32_t x, int32_t y);
  // Every drawn pixel s over d becomes ALPHA[s * 256 + d]; nothing is drawn while
  // the framework has no alpha table.
  static void DrawTranslucent(Surface& surface, const GafFrame& frame, int32_t x, int32_t y);

  // A blank raw frame in one heap block (free it with Vendrak_Free); the caller
  // sets the transparent index. Null for a failed allocation.
  static GafFrame* Create(const char* tag, int32_t width, int32_t height);
  static GafFrame* CreateWithDepth(const char* tag, int32_t width, int32_t height);
  // Raw frames only: fills the pixels and zeroes the depth plane.
  static void Clear(GafFrame& frame, uint8_t colour);
  // A raw frame header over a Surface's pixels (width = the Surface's pitch).
  static void FromSurface(GafFrame& frame, const Surface& surface);
  // The size of a raw frame's pixels in run-length form 1, written to out when
  // given (out must hold that many bytes: call once without it to learn the size).
  static size_t Compress(uint8_t* out, const GafFrame& frame);

  // Frame effects (frameeffects*.cpp): draws through the colour tables (lit,
  // shadow, stipple, light), scaled draws, the depth-tested frame copy, lenses
  // and in-place frame edits. They follow the placement and clipping of Draw;
  // every one that needs a colour table does nothing while the framework lacks
  // it. Frames come from game files and map packages, so no position, clip,
  // scale or damaged frame makes any of them read past a frame's bytes or write
  // outside its target.
  static constexpr int16_t kLensOutside = 32000;  // lens slot that shows no background

  // Colour-table draws. Sub-frames: DrawLit draws them with GafFrame::DrawTranslucent,
  // the others with themselves. DrawShadow and DrawStipple draw nothing for a
  // run-length frame; DrawLit and DrawLight take raw and form-1 frames.
  static void DrawLit(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, int32_t level);
  static void DrawShadow(Surface& surface, const GafFrame& frame, int32_t x, int32_t y);
  static void DrawStipple(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                          int32_t phase);
  // Visible pixels are expected to be colours 79 to 110 (LIGHT rows 0 to 31).
  static void DrawLight(Surface& surface, const GafFrame& frame, int32_t x, int32_t y);

  // Raw frames scaled by the factors; the hot spot scales with the frame.
  static void DrawScaled(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                         double scaleX, double scaleY);
  static void DrawScaledTranslucent(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                                    double scaleX, double scaleY);
  static void DrawScaledOpaque(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                               double scaleX, double scaleY);

  // Copies the source's visible pixels where the destination's depth is at most
  // the source's plus the offset. Both raw frames with depth planes; a source
  // that does not lie wholly inside the destination draws nothing.
  static void DrawDepth(const GafFrame& source, GafFrame& destination, int32_t x, int32_t y,
                        int32_t depthOffset);

  // A lens frame tagged "LensFrame" (free it with Vendrak_Free), or null. Slots
  // whose background pixel would lie outside the frame, or whose offset does not
  // fit 16 bits, show no background.
  static GafFrame* CreateLens(int32_t width, int32_t height, double strength);
  static void DrawLens(Surface& surface, GafFrame& lens, int32_t x, int32_t y);
  // Copies the Surface pixels under the frame's rectangle into its raw pixels;
  // the part of the rectangle outside the Surface keeps the frame's pixels.
  static void GrabBackground(const Surface& surface, GafFrame& frame, int32_t x, int32_t y);

  // Edits of raw frames.
  static void Halve(const GafFrame& source, GafFrame& destination);
  static void MakeSilhouette(GafFrame& frame);
  static void TintBelowDepth(GafFrame& frame, int32_t threshold);
  static void ClearBelowDepth(GafFrame& frame, int32_t threshold);
  static void Cutout(const GafFrame& frame, GafFrame& other, int32_t x, int32_t y);
};

// Clips a destination rectangle to a clip rectangle and moves the matching source
// edges by the same amounts; either is empty afterwards when right < left or
// bottom < top.
void ClipDrawRects(SurfaceRect& source, SurfaceRect& destination, const SurfaceRect& clip);
