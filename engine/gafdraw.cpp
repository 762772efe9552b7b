// Drawing of GAF frames into Surfaces: the raw copy, the two run-length row
// decoders and the translucent variants, all kept inside the Surface's clip
// rectangle and inside the bytes the frame actually has.
#include "engine/gafframe.h"
#include "engine/gafrows.h"
#include "engine/gameapp.h"
#include "engine/surface.h"

#include <algorithm>
#include <cstring>

namespace {

// Rectangles in 64-bit so that positions near the ends of the 32-bit range
// cannot overflow while they are moved.
struct Rect64 {
  int64_t left, top, right, bottom;
  bool empty() const { return right < left || bottom < top; }
};

void clipRects(Rect64& source, Rect64& destination, const Rect64& clip) {
  if (destination.left < clip.left) {
    source.left += clip.left - destination.left;
    destination.left = clip.left;
  }
  if (destination.right > clip.right) {
    source.right -= destination.right - clip.right;
    destination.right = clip.right;
  }
  if (destination.top < clip.top) {
    source.top += clip.top - destination.top;
    destination.top = clip.top;
  }
  if (destination.bottom > clip.bottom) {
    source.bottom -= destination.bottom - clip.bottom;
    destination.bottom = clip.bottom;
  }
}

// Writes opaque pixels. Sprite runs are mostly a few pixels long, where a plain
// loop beats the call into the block routines.
struct OpaqueWrite {
  static constexpr size_t kShortRun = 16;
  void fill(uint8_t* to, uint8_t value, size_t n) const {
    if (n > kShortRun) {
      std::memset(to, value, n);
      return;
    }
    for (size_t i = 0; i < n; ++i) to[i] = value;
  }
  void copy(uint8_t* to, const uint8_t* from, size_t n) const {
    if (n > kShortRun) {
      std::memcpy(to, from, n);
      return;
    }
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
};

// Blends every source pixel with the destination through the alpha table.
struct AlphaWrite {
  const uint8_t* alpha;
  void fill(uint8_t* to, uint8_t value, size_t n) const {
    const uint8_t* row = alpha + size_t(value) * 256;
    for (size_t i = 0; i < n; ++i) to[i] = row[to[i]];
  }
  void copy(uint8_t* to, const uint8_t* from, size_t n) const {
    for (size_t i = 0; i < n; ++i) to[i] = alpha[size_t(from[i]) * 256 + to[i]];
  }
};

// The visible part of one decoded row: source columns src.left..src.right land
// at out[0...].
struct RowTarget {
  uint8_t* out;
  int64_t left, right;

  // Emits the part of a run of n pixels starting at source column x that lies
  // inside the visible columns; literal runs pass their bytes.
  template <class Write>
  void run(const Write& write, int64_t x, int64_t n, const uint8_t* literal, uint8_t value) const {
    const int64_t from = std::max(x, left);
    const int64_t to = std::min(x + n - 1, right);
    if (from > to) return;
    if (literal)
      write.copy(out + (from - left), literal + (from - x), size_t(to - from + 1));
    else
      write.fill(out + (from - left), value, size_t(to - from + 1));
  }
};

// Codes of one form-1 row, data[0..size).
template <class Write>
void drawForm1Row(const Write& write, const RowTarget& target, const uint8_t* data, size_t size) {
  walkForm1Row(data, size, target.right,
               [&](int64_t x, int64_t n, const uint8_t* literal, uint8_t value) {
                 target.run(write, x, n, literal, value);
               });
}

// Runs of one form-2 row: transparent and literal runs alternate, transparent first.
template <class Write>
void drawForm2Row(const Write& write, const RowTarget& target, const uint8_t* data, size_t size) {
  size_t p = 0;
  int64_t x = 0;
  bool transparentRun = true;
  while (p < size && x <= target.right) {
    const int64_t n = data[p++];
    if (!transparentRun) {
      if (size - p < size_t(n)) return;
      target.run(write, x, n, data + p, 0);
      p += size_t(n);
    }
    x += n;
    transparentRun = !transparentRun;
  }
}

// Reads the byte count in front of a row; false when the data ends first.
bool readRowCount(const GafFrame& frame, size_t& pos, size_t& count) {
  const uint8_t* d = frame.data;
  const size_t size = frame.dataSize;
  if (frame.compression == GafFrame::kRunLength2) {
    if (pos >= size) return false;
    if (!(d[pos] & 0x80)) {
      count = d[pos++];
      return true;
    }
    if (size - pos < 2) return false;
    count = size_t(d[pos] & 0x7F) * 256 + d[pos + 1];
    pos += 2;
    return true;
  }
  if (pos > size || size - pos < 2) return false;
  count = d[pos] | size_t(d[pos + 1]) << 8;
  pos += 2;
  return true;
}

template <class Write>
void drawRunLength(const Write& write, Surface& surface, const GafFrame& frame, const Rect64& src,
                   const Rect64& dst) {
  size_t pos = 0;
  size_t count = 0;
  for (int64_t row = 0; row < src.top; ++row) {
    if (!readRowCount(frame, pos, count)) return;
    pos += count;
  }
  for (int64_t row = src.top; row <= src.bottom; ++row) {
    if (!readRowCount(frame, pos, count)) return;
    const size_t available = pos < frame.dataSize ? std::min(count, frame.dataSize - pos) : 0;
    const RowTarget target{
        surface.pixels + (dst.top + row - src.top) * int64_t(surface.pitch) + dst.left, src.left,
        src.right};
    if (frame.compression == GafFrame::kRunLength2)
      drawForm2Row(write, target, frame.data + pos, available);
    else
      drawForm1Row(write, target, frame.data + pos, available);
    pos += count;
  }
}

template <class Write>
void drawRawKeyed(const Write& write, Surface& surface, const GafFrame& frame, const Rect64& src,
                  const Rect64& dst) {
  for (int64_t row = 0; row <= src.bottom - src.top; ++row) {
    const uint8_t* from = frame.data + (src.top + row) * frame.width + src.left;
    uint8_t* to = surface.pixels + (dst.top + row) * int64_t(surface.pitch) + dst.left;
    for (int64_t i = 0; i <= src.right - src.left; ++i) {
      if (from[i] != frame.transparentIndex) write.copy(to + i, from + i, 1);
    }
  }
}

enum class Mode { Keyed, Opaque, Translucent };

const uint8_t* alphaTable() {
  const GameApp* app = GameApp::Get();
  if (!app || !(app->flags & GameApp::kTableAlpha)) return nullptr;
  return app->alphaTable;
}

// Places the frame's own pixels and draws what lies inside the clip rectangle
// (itself kept inside the buffer, so a clip set too large cannot write past it).
void drawOwnPixels(Surface& surface, const GafFrame& frame, int32_t x, int32_t y, Mode mode) {
  if (!frame.data) return;
  Rect64 src{0, 0, int64_t(frame.width) - 1, int64_t(frame.height) - 1};
  const int64_t left = int64_t(x) - frame.originX;
  const int64_t top = int64_t(y) - frame.originY;
  Rect64 dst{left, top, left + frame.width - 1, top + frame.height - 1};
  const Rect64 clip{std::max<int64_t>(surface.clip.left, 0), std::max<int64_t>(surface.clip.top, 0),
                    std::min<int64_t>(surface.clip.right, int64_t(surface.width) - 1),
                    std::min<int64_t>(surface.clip.bottom, int64_t(surface.height) - 1)};
  clipRects(src, dst, clip);
  if (src.empty() || dst.empty()) return;

  const uint8_t* alpha = nullptr;
  if (mode == Mode::Translucent && !(alpha = alphaTable())) return;
  if (frame.compression == GafFrame::kRaw) {
    if (frame.dataSize < size_t(frame.width) * frame.height) return;
    if (mode == Mode::Translucent)
      drawRawKeyed(AlphaWrite{alpha}, surface, frame, src, dst);
    else if (mode == Mode::Keyed)
      drawRawKeyed(OpaqueWrite{}, surface, frame, src, dst);
    else {
      Surface source;
      Surface::FromFrame(source, frame);
      Surface::BlitRect(
          surface, source,
          SurfaceRect{int32_t(src.left), int32_t(src.top), int32_t(src.right), int32_t(src.bottom)},
          SurfaceRect{int32_t(dst.left), int32_t(dst.top), int32_t(dst.right),
                      int32_t(dst.bottom)});
    }
  } else if (mode == Mode::Translucent) {
    drawRunLength(AlphaWrite{alpha}, surface, frame, src, dst);
  } else {
    drawRunLength(OpaqueWrite{}, surface, frame, src, dst);
  }
}

// Sub-frames marked translucent always go through the alpha table.
void drawSubFrames(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                   bool allTranslucent) {
  if (!frame.subFrames) return;
  for (int i = 0; i < frame.subFrameCount; ++i) {
    const GafFrame* sub = frame.subFrames[i];
    if (!sub) continue;
    if (allTranslucent || sub->translucent)
      GafFrame::DrawTranslucent(surface, *sub, x, y);
    else
      GafFrame::Draw(surface, *sub, x, y, 0);
  }
}

}  // namespace

void ClipDrawRects(SurfaceRect& source, SurfaceRect& destination, const SurfaceRect& clip) {
  Rect64 src{source.left, source.top, source.right, source.bottom};
  Rect64 dst{destination.left, destination.top, destination.right, destination.bottom};
  clipRects(src, dst, Rect64{clip.left, clip.top, clip.right, clip.bottom});
  // Each moved edge lies between its old value and the clip's edge, so it fits;
  // only the source, moved by the same amount, can leave the 32-bit range, and
  // then the rectangle is empty anyway.
  auto narrow = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  source = {narrow(src.left), narrow(src.top), narrow(src.right), narrow(src.bottom)};
  destination = {narrow(dst.left), narrow(dst.top), narrow(dst.right), narrow(dst.bottom)};
}

void GafFrame::Draw(Surface& surface, const GafFrame& frame, int32_t x, int32_t y,
                    int32_t ownPixelsOnly) {
  if (!ownPixelsOnly && frame.subFrameCount != 0)
    drawSubFrames(surface, frame, x, y, false);
  else
    drawOwnPixels(surface, frame, x, y, Mode::Keyed);
}

void GafFrame::DrawOpaque(Surface& surface, const GafFrame& frame, int32_t x, int32_t y) {
  if (frame.subFrameCount != 0)
    drawSubFrames(surface, frame, x, y, false);
  else
    drawOwnPixels(surface, frame, x, y, Mode::Opaque);
}

void GafFrame::DrawTranslucent(Surface& surface, const GafFrame& frame, int32_t x, int32_t y) {
  if (frame.subFrameCount != 0)
    drawSubFrames(surface, frame, x, y, true);
  else
    drawOwnPixels(surface, frame, x, y, Mode::Translucent);
}
