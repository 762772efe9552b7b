#pragma once
// One 8-bit sprite frame: raw pixels, one of two run-length forms, or a list of
// sub-frames drawn in its place. Frames loaded from a GAF file live inside the
// GafFile block; frames made here are one heap block of header and pixels.
#include "engine/surfacerect.h"

#include <cstddef>
#include <cstdint>

class Surface;

struct GafFrame
{
    static constexpr uint8_t kRaw = 0;
    static constexpr uint8_t kRunLength = 1;  // form 1: 16-bit row counts, skip/repeat/copy codes
    static constexpr uint8_t kRunLength2 = 2; // form 2: alternating transparent and literal runs

    uint16_t width = 0;
    uint16_t height = 0;
    int16_t originX = 0; // hot spot: drawn at x, y the top-left pixel lands at x - originX
    int16_t originY = 0;
    uint8_t transparentIndex = 0;
    uint8_t compression = kRaw;
    uint8_t subFrameCount = 0;
    uint8_t translucent = 0; // on sub-frames: drawn through the alpha table
    uint32_t reserved = 0;
    // Pixel data, and how many bytes of it are there: run-length decoders never
    // read past dataSize, so a damaged frame can only draw less.
    uint8_t* data = nullptr;
    size_t dataSize = 0;
    // subFrameCount entries when the frame is made of sub-frames, else null.
    GafFrame* const* subFrames = nullptr;
    uint8_t* depth = nullptr; // frames from CreateWithDepth only

    // With ownPixelsOnly 0 a frame with sub-frames is drawn as its sub-frames.
    static void Draw(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, int32_t ownPixelsOnly);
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
};

// Clips a destination rectangle to a clip rectangle and moves the matching source
// edges by the same amounts; either is empty afterwards when right < left or
// bottom < top.
void ClipDrawRects(SurfaceRect& source, SurfaceRect& destination, const SurfaceRect& clip);
