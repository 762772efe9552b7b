// Frame draws through the colour tables: each visible source pixel is turned into
// a destination pixel by a rule instead of being copied.
#include "engine/frameeffects.h"
#include "engine/frameeffectsplace.h"
#include "engine/gafframe.h"
#include "engine/surface.h"

#include <algorithm>

namespace {

// A visible source pixel s at destination column x, row y of the Surface.
struct LitRule
{
    const uint8_t* row;
    void operator()(uint8_t* to, uint8_t s, int64_t, int64_t) const { *to = row[s]; }
};

struct ShadowRule
{
    const uint8_t* gray;
    void operator()(uint8_t* to, uint8_t, int64_t, int64_t) const { *to = gray[*to]; }
};

struct StippleRule
{
    int64_t phase;
    void operator()(uint8_t* to, uint8_t, int64_t x, int64_t y) const
    {
        if ((x + y + phase) % 2 == 0)
            *to = 0;
    }
};

// Rows outside the table are clamped to its first and last, so colours the frame
// should not have still read inside it.
struct LightRule
{
    void operator()(uint8_t* to, uint8_t s, int64_t, int64_t) const { *to = raster::lightRow(int64_t(s) - 79)[*to]; }
};

// The visible part of a placed frame.
struct Placement
{
    raster::Box src;
    raster::Box dst;
    uint8_t* pixel(const Surface& surface, int64_t row, int64_t column) const
    {
        return surface.pixels + (dst.top + row - src.top) * int64_t(surface.pitch) + dst.left + column - src.left;
    }
};

template <class Rule>
void applyRaw(Surface& surface, const GafFrame& frame, const Placement& at, const Rule& rule)
{
    if (frame.dataSize < size_t(frame.width) * frame.height)
        return;
    for (int64_t row = at.src.top; row <= at.src.bottom; ++row) {
        const uint8_t* from = frame.data + row * frame.width;
        for (int64_t column = at.src.left; column <= at.src.right; ++column) {
            if (from[column] == frame.transparentIndex)
                continue;
            const int64_t x = at.dst.left + column - at.src.left, y = at.dst.top + row - at.src.top;
            rule(at.pixel(surface, row, column), from[column], x, y);
        }
    }
}

// One form-1 row, data[0..size): odd codes skip code / 2 pixels, codes with bit 1
// repeat the next byte code / 4 + 1 times, the others copy that many bytes.
template <class Rule>
void applyForm1Row(Surface& surface, const Placement& at, int64_t row, const uint8_t* data, size_t size,
                   const Rule& rule)
{
    size_t p = 0;
    int64_t column = 0;
    while (p < size && column <= at.src.right) {
        const uint8_t code = data[p++];
        if (code & 1) {
            column += code >> 1;
            continue;
        }
        const size_t n = size_t(code >> 2) + 1;
        const bool repeat = code & 2;
        if (size - p < (repeat ? 1 : n))
            return;
        for (size_t i = 0; i < n; ++i, ++column) {
            if (column < at.src.left || column > at.src.right)
                continue;
            const int64_t x = at.dst.left + column - at.src.left, y = at.dst.top + row - at.src.top;
            rule(at.pixel(surface, row, column), data[p + (repeat ? 0 : i)], x, y);
        }
        p += repeat ? 1 : n;
    }
}

// Rows are a 16-bit byte count and that many code bytes; nothing past dataSize is read.
template <class Rule>
void applyForm1(Surface& surface, const GafFrame& frame, const Placement& at, const Rule& rule)
{
    size_t pos = 0;
    for (int64_t row = 0; row <= at.src.bottom; ++row) {
        if (pos > frame.dataSize || frame.dataSize - pos < 2)
            return;
        const size_t count = frame.data[pos] | size_t(frame.data[pos + 1]) << 8;
        pos += 2;
        const size_t available = std::min(count, frame.dataSize - pos);
        if (row >= at.src.top)
            applyForm1Row(surface, at, row, frame.data + pos, available, rule);
        if (count > frame.dataSize - pos)
            return;
        pos += count;
    }
}

template <class Rule>
void drawOwnPixels(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, const Rule& rule)
{
    Placement at;
    if (!frame.data || !frameeffects::placeRect(surface, int64_t(x) - frame.originX, int64_t(y) - frame.originY,
                                                frame.width, frame.height, at.src, at.dst))
        return;
    if (frame.compression == GafFrame::kRaw)
        applyRaw(surface, frame, at, rule);
    else if (frame.compression == GafFrame::kRunLength)
        applyForm1(surface, frame, at, rule);
}

template <class Self>
bool drawSubFrames(const GafFrame& frame, Self self)
{
    if (frame.subFrameCount == 0)
        return false;
    for (int i = 0; frame.subFrames && i < frame.subFrameCount; ++i)
        if (frame.subFrames[i])
            self(*frame.subFrames[i]);
    return true;
}

} // namespace

void FrameEffects::DrawLit(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, int32_t level)
{
    if (drawSubFrames(frame, [&](const GafFrame& sub) { GafFrame::DrawTranslucent(surface, sub, x, y); }))
        return;
    if (const uint8_t* row = raster::lightRow(level))
        drawOwnPixels(surface, frame, x, y, LitRule{row});
}

void FrameEffects::DrawShadow(Surface& surface, const GafFrame& frame, int32_t x, int32_t y)
{
    if (frame.compression != GafFrame::kRaw)
        return;
    if (drawSubFrames(frame, [&](const GafFrame& sub) { DrawShadow(surface, sub, x, y); }))
        return;
    if (const uint8_t* gray = raster::grayTable())
        drawOwnPixels(surface, frame, x, y, ShadowRule{gray});
}

void FrameEffects::DrawStipple(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, int32_t phase)
{
    if (frame.compression != GafFrame::kRaw)
        return;
    if (drawSubFrames(frame, [&](const GafFrame& sub) { DrawStipple(surface, sub, x, y, phase); }))
        return;
    // Only the parity matters; the 64-bit sum keeps it for every phase.
    drawOwnPixels(surface, frame, x, y, StippleRule{int64_t(phase) & 1});
}

void FrameEffects::DrawLight(Surface& surface, const GafFrame& frame, int32_t x, int32_t y)
{
    if (!raster::lightRow(0))
        return;
    if (drawSubFrames(frame, [&](const GafFrame& sub) { DrawLight(surface, sub, x, y); }))
        return;
    drawOwnPixels(surface, frame, x, y, LightRule{});
}
