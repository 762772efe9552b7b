// Loading a GAF file: every count and offset is checked against the bytes of the
// file before records are built over it, so the drawing code can trust them.
#include "engine/gaffile.h"

#include "engine/gafformat.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/bytes.h"
#include "platform/os/text.h"
#include "support/heap.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

using namespace gafformat;

// The records a file needs, with indices in place of pointers until the block
// that holds them all exists.
struct FrameInfo {
  // Offsets and indices gathered while parsing. dataOffset points at the pixel bytes or, for a
  // frame with sub-frames, at its table of 4-byte sub-frame offsets. A sub-frame that itself lists
  // sub-frames sets neither flag, so its record gets no data and no sub-frame pointer.
  GafFrame header;  // data and subFrames still unset
  uint64_t dataOffset = 0;
  size_t firstSub = 0;  // into Layout::subFrames
  bool hasPixels = false;
  bool hasSubTable = false;
};

// firstSlot is where this entry's slots begin in Layout::slots; they are contiguous because only
// parseEntry appends slots.
struct EntryInfo {
  GafEntry header;  // frames still unset
  size_t firstSlot = 0;
};

// Each vector becomes one array of the built block, in the same order, so an index here becomes
// that array's base plus the index in buildFile.
struct Layout {
  std::vector<EntryInfo> entries;
  std::vector<std::pair<size_t, uint32_t>> slots;  // frame index, delay
  std::vector<FrameInfo> frames;
  std::vector<size_t> subFrames;  // frame indices
};

class GafParser {
 public:
  GafParser(const uint8_t* bytes, size_t size) : m_reader(bytes, size), m_size(size) {}

  // The entry count is read as signed 16 bits at offset 4, so a negative count yields a file with
  // no entries; entry i's offset sits at kFileHeaderSize + 4 * i.
  bool parse(Layout& layout) {
    m_layout = &layout;
    if (m_size < kFileHeaderSize || !m_reader.seek(4)) return false;
    const int16_t count = m_reader.i16le();
    for (int32_t i = 0; i < count; ++i) {
      if (!m_reader.seek(kFileHeaderSize + 4 * uint64_t(i))) return false;
      const uint32_t entryOffset = m_reader.u32le();
      if (m_reader.failed() || !parseEntry(entryOffset)) return false;
    }
    return true;
  }

 private:
  // Each distinct frame header becomes one record, however often it is listed;
  // the records may not outgrow the file by more than this factor, so that a
  // small file cannot ask for a huge block by listing the same bytes over and over.
  static constexpr uint64_t kRecordBudgetPerByte = 8;

  // Counts the record bytes buildFile will need; a 1000-byte file may use at most 8 * 1000 + 4096
  // = 12096 of them.
  bool withinBudget() const {
    const Layout& l = *m_layout;
    const uint64_t bytes =
        l.entries.size() * sizeof(GafEntry) + l.slots.size() * sizeof(GafFrameSlot) +
        l.frames.size() * sizeof(GafFrame) + l.subFrames.size() * sizeof(GafFrame*);
    return bytes <= kRecordBudgetPerByte * m_size + 4096;
  }

  bool parseEntry(uint64_t offset) {
    EntryInfo entry;
    if (!m_reader.seek(offset)) return false;
    // Frame count, loop flag, 5 skipped bytes, then the 32-byte name; the name array's extra last
    // byte keeps its zero initializer, so the name ends there at the latest.
    entry.header.frameCount = m_reader.u16le();
    entry.header.loop = m_reader.u8();
    m_reader.skip(5);
    if (!m_reader.bytes(entry.header.name, GafEntry::kNameSize) || m_reader.failed()) return false;
    entry.firstSlot = m_layout->slots.size();
    // The whole slot table must lie inside the file, which lets the seeks in the loop go
    // unchecked; 3 frames at offset 100 need 100 + 40 + 24 = 164 bytes.
    const uint64_t tableEnd =
        offset + kEntryHeaderSize + kFrameSlotSize * uint64_t(entry.header.frameCount);
    if (tableEnd > m_size) return false;
    m_layout->entries.push_back(entry);
    for (uint32_t i = 0; i < entry.header.frameCount; ++i) {
      m_reader.seek(offset + kEntryHeaderSize + kFrameSlotSize * i);
      const uint32_t frameOffset = m_reader.u32le();
      const uint32_t delay = m_reader.u32le();
      // Each slot is the frame header's offset then its delay; the budget is checked after each
      // slot because one frameAt call may add several records.
      const size_t frame = frameAt(frameOffset, false);
      if (frame == kBad || !withinBudget()) return false;
      m_layout->slots.emplace_back(frame, delay);
    }
    return true;
  }

  static constexpr size_t kBad = SIZE_MAX;

  // The record of the frame header at offset, read once; sub-frames of
  // sub-frames are not followed, so a sub-frame is keyed apart from a frame.
  size_t frameAt(uint64_t offset, bool isSubFrame) {
    // Offsets come from 32-bit fields, so the shift cannot overflow; the low bit keeps a sub-frame
    // read of an offset apart from a frame read of the same offset.
    const uint64_t key = offset << 1 | (isSubFrame ? 1 : 0);
    if (auto found = m_known.find(key); found != m_known.end()) return found->second;
    FrameInfo info;
    if (!readFrameHeader(offset, info)) return kBad;
    const size_t index = m_layout->frames.size();
    m_known.emplace(key, index);
    const GafFrame& h = info.header;
    if (h.subFrameCount == 0) {
      if (!checkPixels(info)) return kBad;
      m_layout->frames.push_back(info);
    } else if (isSubFrame) {
      m_layout->frames.push_back(info);
    } else {
      // The sub-frame offset table must fit in the file, so the seeks below need no check.
      // firstSub and hasSubTable are set before push_back because the vector stores a copy, and
      // the range in subFrames is reserved before recursing.
      if (info.dataOffset + 4 * uint64_t(h.subFrameCount) > m_size) return kBad;
      info.firstSub = m_layout->subFrames.size();
      info.hasSubTable = true;
      m_layout->frames.push_back(info);
      m_layout->subFrames.resize(info.firstSub + h.subFrameCount);
      for (size_t i = 0; i < h.subFrameCount; ++i) {
        m_reader.seek(info.dataOffset + 4 * i);
        const size_t sub = frameAt(m_reader.u32le(), true);
        if (sub == kBad) return kBad;
        m_layout->subFrames[info.firstSub + i] = sub;
      }
    }
    return withinBudget() ? index : kBad;
  }

  bool readFrameHeader(uint64_t offset, FrameInfo& info) {
    return offset + kFrameHeaderSize <= m_size && m_reader.seek(offset) &&
           gafformat::readFrameHeader(m_reader, info.header, info.dataOffset);
  }

  // Raw pixels must all be present; run-length data is bounded by the end of
  // the file, which the decoders respect.
  bool checkPixels(FrameInfo& info) {
    // A raw 10 by 10 frame whose data starts 60 bytes before the end of the file fails, since 100
    // > 60; a run-length frame gets every byte up to the end of the file as its dataSize.
    if (info.dataOffset > m_size) return false;
    GafFrame& h = info.header;
    const uint64_t available = m_size - info.dataOffset;
    const uint64_t raw = uint64_t(h.width) * h.height;
    if (h.compression == GafFrame::kRaw && raw > available) return false;
    h.dataSize = size_t(h.compression == GafFrame::kRaw ? raw : available);
    info.hasPixels = true;
    return true;
  }

  os::ByteReader m_reader;
  size_t m_size;
  Layout* m_layout = nullptr;
  std::unordered_map<uint64_t, size_t> m_known;
};

// Default-constructs count objects of T in place at cursor and moves cursor past them.
template <class T>
T* placeArray(uint8_t*& cursor, size_t count) {
  T* first = reinterpret_cast<T*>(cursor);
  for (size_t i = 0; i < count; ++i) new (cursor + i * sizeof(T)) T;
  cursor += count * sizeof(T);
  return first;
}

GafFile* buildFile(const Layout& layout, const uint8_t* bytes, size_t size) {
  static_assert(alignof(GafEntry) <= alignof(GafFile) && alignof(GafFrame) <= alignof(GafFile));
  const size_t recordBytes = sizeof(GafFile) + layout.entries.size() * sizeof(GafEntry) +
                             layout.slots.size() * sizeof(GafFrameSlot) +
                             layout.frames.size() * sizeof(GafFrame) +
                             layout.subFrames.size() * sizeof(GafFrame*);
  auto* block = static_cast<uint8_t*>(Vendrak_MallocTagged("GAF File", recordBytes + size));
  if (!block) return nullptr;
  uint8_t* cursor = block;
  GafFile* file = placeArray<GafFile>(cursor, 1);
  GafEntry* entries = placeArray<GafEntry>(cursor, layout.entries.size());
  GafFrameSlot* slots = placeArray<GafFrameSlot>(cursor, layout.slots.size());
  GafFrame* frames = placeArray<GafFrame>(cursor, layout.frames.size());
  GafFrame** subFrames = placeArray<GafFrame*>(cursor, layout.subFrames.size());
  // parse required at least kFileHeaderSize bytes, so the bytes 6 to 11 cleared below exist.
  uint8_t* copy = cursor;
  std::memcpy(copy, bytes, size);
  // Fields the game sets up in memory start cleared.
  std::memset(copy + 6, 0, 6);

  for (size_t i = 0; i < layout.frames.size(); ++i) {
    const FrameInfo& info = layout.frames[i];
    frames[i] = info.header;
    // Pixel pointers go into the block's own copy, not the caller's bytes, so Load can free its
    // buffer once this returns.
    if (info.hasPixels)
      frames[i].data = copy + info.dataOffset;
    else if (info.hasSubTable)
      frames[i].subFrames = subFrames + info.firstSub;
  }
  for (size_t i = 0; i < layout.subFrames.size(); ++i) subFrames[i] = frames + layout.subFrames[i];
  for (size_t i = 0; i < layout.slots.size(); ++i)
    slots[i] = {frames + layout.slots[i].first, layout.slots[i].second};
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    entries[i] = layout.entries[i].header;
    entries[i].frames = slots + layout.entries[i].firstSlot;
  }
  file->entryCount = int32_t(layout.entries.size());
  file->entries = entries;
  file->bytes = copy;
  file->size = size;
  return file;
}

}  // namespace

// Fields are read in file order; the result is the reader's state after all reads, so running out
// of bytes anywhere gives false.
bool gafformat::readFrameHeader(os::ByteReader& reader, GafFrame& header, uint64_t& dataOffset) {
  header.width = reader.u16le();
  header.height = reader.u16le();
  header.originX = reader.i16le();
  header.originY = reader.i16le();
  header.transparentIndex = reader.u8();
  header.compression = reader.u8();
  header.subFrameCount = reader.u8();
  header.translucent = reader.u8();
  header.reserved = reader.u32le();
  dataOffset = reader.u32le();
  return reader.ok();
}

GafFile* GafFile::LoadFromMemory(const void* bytes, size_t size) {
  // Every check runs while building the Layout, so nothing is allocated for the block when the
  // file is damaged.
  if (!bytes) return nullptr;
  Layout layout;
  GafParser parser(static_cast<const uint8_t*>(bytes), size);
  if (!parser.parse(layout)) return nullptr;
  return buildFile(layout, static_cast<const uint8_t*>(bytes), size);
}

GafFile* GafFile::Load(const char* path) {
  int32_t size = -1;
  // A negative size yields null; the loaded buffer is freed either way, since a new block holds
  // its own copy.
  void* bytes = QovaFileSystem::LoadFile(path, &size);
  if (!bytes) return nullptr;
  GafFile* file = size >= 0 ? LoadFromMemory(bytes, size_t(size)) : nullptr;
  Vendrak_Free(bytes);
  return file;
}

GafEntry* GafFile::FindEntry(GafFile* file, const char* name) {
  if (!file || !name) return nullptr;
  // Linear search in file order, so of two names equal without regard to case the earlier entry
  // wins.
  for (int32_t i = 0; i < file->entryCount; ++i) {
    if (os::equalNoCase(file->entries[i].name, name)) return &file->entries[i];
  }
  return nullptr;
}

GafFrame* GafEntry::GetFrame(const GafEntry* entry, int32_t index) {
  if (!entry || index < 0 || index >= entry->frameCount) return nullptr;
  return entry->frames[index].frame;
}

int32_t GafEntry::GetFrameCount(const GafEntry* entry) {
  return entry ? entry->frameCount : 0;
}
