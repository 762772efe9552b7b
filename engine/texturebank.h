#pragma once
// The process-wide store of texture sprites: every entry of the GAF files of a
// folder, with an animation cursor each, found by name without regard to case.
// Model polygons name their textures by entry name and look them up here.
#include "engine/gaffile.h"

#include <cstdint>

struct TextureBankRecord {
  static constexpr size_t kBaseNameSize = 260;

  char baseName[kBaseNameSize] = {};  // file name without folder and extension
  GafFile* file = nullptr;
  int32_t entryCount = 0;
  GafCursor* cursors = nullptr;        // one per entry, in file order
  GafFrame** currentFrames = nullptr;  // the frame each cursor stands on
  const char** names = nullptr;        // the entries' names inside the file
};

class TextureBank {
 public:
  static constexpr int32_t kMaxIndexEntries = 5000;

  // Loads every "*.gaf" file of the folder (which ends in a backslash) and sorts
  // the name index; a second folder adds to the first.
  static void LoadFolder(const char* folder);
  // Loads one file, adds it to the file list and indexes its entries; null when it
  // cannot be loaded. Entries beyond the index's capacity stay in the record and
  // animate, but no lookup finds them.
  static TextureBankRecord* LoadGaf(const char* path);
  static void FreeAll();

  // The entry's frame as it was at load time, or its cursor; null when no indexed
  // entry has that name. The pointers stay valid until FreeAll.
  static GafFrame* FindFrame(const char* name);
  static GafCursor* FindCursor(const char* name);
  static void Animate(int32_t ticks);

  static int32_t GetFileCount();
  // Null for an index outside 0 to file count - 1.
  static TextureBankRecord* GetFile(int32_t index);
  // The last loaded record with that base name, without regard to case.
  static TextureBankRecord* FindFile(const char* baseName);
};
