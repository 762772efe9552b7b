// The texture bank. The Part of the editor that uses it holds "ZP3D_MUTEX" around
// every call, which also covers the cursors and frames handed out; the bank's own
// lock only keeps its lists whole should a caller ever come without that mutex.
#include "engine/texturebank.h"

#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/text.h"
#include "support/heap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

struct IndexEntry {
  const char* name = nullptr;
  GafFrame* frame = nullptr;
  GafCursor* cursor = nullptr;
};

struct BankState {
  std::recursive_mutex lock;
  TextureBankRecord** files = nullptr;
  int32_t fileCount = 0;
  IndexEntry index[TextureBank::kMaxIndexEntries];
  int32_t indexCount = 0;
};

BankState& bank() {
  static BankState state;
  return state;
}

// The file name without folder and extension, as path splitting gives it.
void takeBaseName(const char* path, char* out, size_t capacity) {
  const char* start = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
  const char* dot = std::strrchr(start, '.');
  const size_t length = std::min(dot ? size_t(dot - start) : std::strlen(start), capacity - 1);
  std::memcpy(out, start, length);
  out[length] = '\0';
}

void freeRecord(TextureBankRecord* record) {
  if (!record) return;
  Vendrak_Free(record->file);
  Vendrak_Free(record->cursors);
  Vendrak_Free(record->currentFrames);
  Vendrak_Free(record->names);
  Vendrak_Free(record);
}

TextureBankRecord* makeRecord(const char* path, GafFile* file) {
  auto* record = static_cast<TextureBankRecord*>(Vendrak_Calloc(1, sizeof(TextureBankRecord)));
  if (!record) return nullptr;
  takeBaseName(path, record->baseName, sizeof record->baseName);
  record->file = file;
  record->entryCount = file->entryCount;
  const size_t count = size_t(std::max(file->entryCount, 0));
  record->cursors = static_cast<GafCursor*>(Vendrak_Calloc(count + 1, sizeof(GafCursor)));
  record->currentFrames = static_cast<GafFrame**>(Vendrak_Calloc(count + 1, sizeof(GafFrame*)));
  record->names = static_cast<const char**>(Vendrak_Calloc(count + 1, sizeof(const char*)));
  if (!record->cursors || !record->currentFrames || !record->names) {
    record->file = nullptr;  // the caller still owns it on failure
    freeRecord(record);
    return nullptr;
  }
  return record;
}

void sortIndex(BankState& state) {
  std::sort(state.index, state.index + state.indexCount,
            [](const IndexEntry& a, const IndexEntry& b) {
              return os::compareNoCase(a.name, b.name) < 0;
            });
}

const IndexEntry* findEntry(const char* name) {
  BankState& state = bank();
  if (!name) return nullptr;
  const IndexEntry* end = state.index + state.indexCount;
  const IndexEntry* found = std::lower_bound(static_cast<const IndexEntry*>(state.index), end, name,
                                             [](const IndexEntry& entry, const char* key) {
                                               return os::compareNoCase(entry.name, key) < 0;
                                             });
  if (found == end || os::compareNoCase(found->name, name) != 0) return nullptr;
  return found;
}

}  // namespace

namespace {

// Loads one file into a new slot at the end of the file list and indexes its
// entries, without sorting. A file that cannot be loaded leaves the list as it was.
TextureBankRecord* loadUnsorted(BankState& state, const char* path) {
  auto* grown = static_cast<TextureBankRecord**>(
      Vendrak_Realloc(state.files, (size_t(state.fileCount) + 1) * sizeof(TextureBankRecord*)));
  if (!grown) return nullptr;
  state.files = grown;
  state.files[state.fileCount] = nullptr;
  GafFile* file = GafFile::Load(path);
  if (!file) return nullptr;
  TextureBankRecord* record = makeRecord(path, file);
  if (!record) {
    Vendrak_Free(file);
    return nullptr;
  }
  for (int32_t i = 0; i < record->entryCount; ++i) {
    GafEntry* entry = &file->entries[i];
    GafCursor::Init(record->cursors[i], entry, 0);
    record->currentFrames[i] = GafCursor::GetFrame(record->cursors[i]);
    record->names[i] = entry->name;
    if (state.indexCount < TextureBank::kMaxIndexEntries)
      state.index[state.indexCount++] = {entry->name, record->currentFrames[i],
                                         &record->cursors[i]};
  }
  state.files[state.fileCount++] = record;
  return record;
}

}  // namespace

// A file loaded on its own joins the file list too, so FreeAll frees it and the
// index never points into a record nobody owns; the index is sorted again at once.
TextureBankRecord* TextureBank::LoadGaf(const char* path) {
  BankState& state = bank();
  std::lock_guard hold(state.lock);
  TextureBankRecord* record = loadUnsorted(state, path);
  if (record) sortIndex(state);
  return record;
}

void TextureBank::LoadFolder(const char* folder) {
  BankState& state = bank();
  std::lock_guard hold(state.lock);
  const char* prefix = folder ? folder : "";
  char pattern[260];
  const int patternLength = std::snprintf(pattern, sizeof pattern, "%s*.gaf", prefix);
  QovaFindRecord found;
  QovaFindHandle* listing = nullptr;
  // A folder too long for the pattern lists nothing rather than a cut-off name.
  if (patternLength > 0 && size_t(patternLength) < sizeof pattern)
    listing = QovaFileSystem::FindFirst(pattern, found);
  for (int32_t more = listing ? 1 : 0; more;
       more = QovaFileSystem::FindNext(listing, found) == 0 ? 1 : 0) {
    if (found.attrib & QovaFindRecord::kAttributeFolder) continue;
    char base[TextureBankRecord::kBaseNameSize];
    takeBaseName(found.name, base, sizeof base);
    char path[260];
    const int pathLength = std::snprintf(path, sizeof path, "%s%s.gaf", prefix, base);
    if (pathLength > 0 && size_t(pathLength) < sizeof path) loadUnsorted(state, path);
  }
  if (listing) QovaFileSystem::FindClose(listing);
  // One sort per folder, not per file.
  sortIndex(state);
}

void TextureBank::FreeAll() {
  BankState& state = bank();
  std::lock_guard hold(state.lock);
  for (int32_t i = 0; i < state.fileCount; ++i) freeRecord(state.files[i]);
  Vendrak_Free(state.files);
  state.files = nullptr;
  state.fileCount = 0;
  state.indexCount = 0;
}

GafFrame* TextureBank::FindFrame(const char* name) {
  std::lock_guard hold(bank().lock);
  const IndexEntry* entry = findEntry(name);
  return entry ? entry->frame : nullptr;
}

GafCursor* TextureBank::FindCursor(const char* name) {
  std::lock_guard hold(bank().lock);
  const IndexEntry* entry = findEntry(name);
  return entry ? entry->cursor : nullptr;
}

void TextureBank::Animate(int32_t ticks) {
  BankState& state = bank();
  std::lock_guard hold(state.lock);
  for (int32_t f = state.fileCount - 1; f >= 0; --f) {
    TextureBankRecord* record = state.files[f];
    for (int32_t i = record->entryCount - 1; i >= 0; --i) {
      GafCursor::Advance(record->cursors[i], ticks);
      record->currentFrames[i] = GafCursor::GetFrame(record->cursors[i]);
    }
  }
}

int32_t TextureBank::GetFileCount() {
  std::lock_guard hold(bank().lock);
  return bank().fileCount;
}

TextureBankRecord* TextureBank::GetFile(int32_t index) {
  BankState& state = bank();
  std::lock_guard hold(state.lock);
  return (index >= 0 && index < state.fileCount) ? state.files[index] : nullptr;
}

TextureBankRecord* TextureBank::FindFile(const char* baseName) {
  BankState& state = bank();
  std::lock_guard hold(state.lock);
  for (int32_t i = state.fileCount - 1; i >= 0 && baseName; --i)
    if (os::compareNoCase(state.files[i]->baseName, baseName) == 0) return state.files[i];
  return nullptr;
}
