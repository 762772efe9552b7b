#pragma once
// GAF sprite files: named sequences ("entries") of frames. A loaded file is one
// heap block holding the file's bytes and the records built over them, with every
// offset of the file checked and turned into a pointer; free it with Vendrak_Free.
#include "engine/gafframe.h"

#include <cstddef>
#include <cstdint>

struct GafFrameSlot {
  GafFrame* frame = nullptr;
  uint32_t delay = 0;  // ticks; the low 16 bits are used
};

struct GafEntry {
  static constexpr size_t kNameSize = 32;

  uint16_t frameCount = 0;
  uint8_t loop = 0;  // non-zero: the sequence starts again after its last frame
  char name[kNameSize + 1] = {};
  GafFrameSlot* frames = nullptr;

  // Null for an index outside 0 to frame count - 1.
  static GafFrame* GetFrame(const GafEntry* entry, int32_t index);
  static int32_t GetFrameCount(const GafEntry* entry);
};

struct GafFile {
  int32_t entryCount = 0;
  GafEntry* entries = nullptr;
  const uint8_t* bytes = nullptr;  // the file as read
  size_t size = 0;

  // Null when the file cannot be read or is damaged (an offset, count or frame
  // that does not fit in the file).
  static GafFile* Load(const char* path);
  // The same over bytes in memory; the bytes are copied into the new block.
  static GafFile* LoadFromMemory(const void* bytes, size_t size);
  // The first entry whose name equals the text without regard to case.
  static GafEntry* FindEntry(GafFile* file, const char* name);
  // The first frame's size (its first sub-frame's when it has sub-frames), read
  // without loading the file; both 0 when the file or the entry is missing.
  static void GetFrameSize(const char* path, const char* name, int32_t* height, int32_t* width);
  // That frame's header and data read on their own. Both blocks come from the
  // runtime allocator: give the frame back with FreeFrame.
  static GafFrame* ReadFrame(const char* path, const char* name);
  static void FreeFrame(GafFrame* frame);
};

// An animation position within one entry.
struct GafCursor {
  uint16_t frame = 0;
  uint16_t ticksLeft = 0;
  uint8_t loop = 0;
  const GafEntry* entry = nullptr;  // null: detached

  static void Init(GafCursor& cursor, const GafEntry* entry, int32_t start);
  static GafFrame* GetFrame(const GafCursor& cursor);
  // 1 and the index stored when attached and the index is a frame; 0 otherwise.
  static int32_t SetFrame(GafCursor& cursor, int32_t index);
  // The current frame's delay, 0xFFFF when detached.
  static uint32_t GetDelay(const GafCursor& cursor);
  // 1 when the frame changed or the cursor detached, 0 when it only counted down.
  static int32_t Step(GafCursor& cursor);
  static void Advance(GafCursor& cursor, int32_t ticks);
};
