#pragma once
// Frame draws through the colour tables (lit, shadow, stipple, light), scaled
// draws, the depth-tested frame copy, lenses, and in-place frame edits. They
// follow the placement and clipping of GafFrame::Draw; every one that needs a
// colour table does nothing while the framework lacks it. Frames come from game
// files and map packages, so no position, clip, scale or damaged frame makes any
// of them read past a frame's bytes or write outside its target.
#include <cstdint>

class Surface;
struct GafFrame;

class FrameEffects
{
public:
    static constexpr int16_t kLensOutside = 32000; // lens slot that shows no background

    // Colour-table draws. Sub-frames: DrawLit draws them with GafFrame::DrawTranslucent,
    // the others with themselves. DrawShadow and DrawStipple draw nothing for a
    // run-length frame; DrawLit and DrawLight take raw and form-1 frames.
    static void DrawLit(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, int32_t level);
    static void DrawShadow(Surface& surface, const GafFrame& frame, int32_t x, int32_t y);
    static void DrawStipple(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, int32_t phase);
    // Visible pixels are expected to be colours 79 to 110 (LIGHT rows 0 to 31).
    static void DrawLight(Surface& surface, const GafFrame& frame, int32_t x, int32_t y);

    // Raw frames scaled by the factors; the hot spot scales with the frame.
    static void DrawScaled(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, double scaleX,
                           double scaleY);
    static void DrawScaledTranslucent(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                                      double scaleX, double scaleY);
    static void DrawScaledOpaque(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, double scaleX,
                                 double scaleY);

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
