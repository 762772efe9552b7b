// Fuzz harness: a GAF sprite file from game data or a map package. Loading must
// give a file or a refusal; every frame of a loaded file, drawn at several places
// into a small Surface with a clip rectangle, must stay inside the Surface and
// inside the file's bytes.
#include "engine/gaffile.h"
#include "engine/surface.h"
#include "support/heap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 40;
constexpr int kMaxFramesDrawn = 256;

void drawEverywhere(Surface& surface, const GafFrame& frame) {
  static const int places[][2] = {{0, 0}, {20, 15}, {-30, -10}, {45, 38}, {-1000, 5}};
  for (const auto& place : places) {
    GafFrame::Draw(surface, frame, place[0], place[1], 0);
    GafFrame::DrawOpaque(surface, frame, place[0], place[1]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GafFile* file = GafFile::LoadFromMemory(data, size);
  if (!file) return 0;
  // Exactly the Surface's bytes, so a write past it is caught on the spot.
  std::vector<uint8_t> pixels(kWidth * kHeight);
  Surface surface;
  Surface::Attach(surface, kWidth, kHeight, kWidth, pixels.data());
  surface.SetClipRect(3, 2, kWidth - 5, kHeight - 3);
  int budget = kMaxFramesDrawn;
  for (int32_t e = 0; e < file->entryCount && budget > 0; ++e) {
    const GafEntry& entry = file->entries[e];
    GafFile::FindEntry(file, entry.name);
    for (int32_t f = 0; f < entry.frameCount && budget-- > 0; ++f)
      drawEverywhere(surface, *GafEntry::GetFrame(&entry, f));
    GafCursor cursor;
    GafCursor::Init(cursor, &entry, 1);
    GafCursor::Advance(cursor, 1000);
    GafCursor::Step(cursor);
  }
  Vendrak_Free(file);
  return 0;
}
