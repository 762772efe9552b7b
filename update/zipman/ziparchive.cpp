/*
 * Mounts a zip archive by walking its local headers from offset zero through ScanReader, which
 * serves the small header reads from a buffer. indexEntry stores each accepted entry in a deque
 * and links it into a fixed array of hash buckets. findEntry walks one bucket, and openEntry
 * creates a stored or deflated reader that shares the archive's ZipArchiveData. The folder index
 * is built from the entry names only when a listing first asks for it.
 */
#include "update/zipman/ziparchive.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "platform/os/bytes.h"
#include "platform/os/paths.h"
#include "update/zipman/zipdeflatedentry.h"
#include "update/zipman/zipnames.h"
#include "update/zipman/zipstoredentry.h"

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// Serves the scan's small reads from one large buffer, so mounting an archive of
// many small entries costs a few big reads instead of several per entry.
class ScanReader {
 public:
  explicit ScanReader(ZipArchiveData& data) : m_data(data), m_buffer(kBufferSize) {}

  bool read(uint64_t offset, void* out, uint32_t count) {
    // A request not wholly inside the buffer either goes straight to the file, when larger than
    // the buffer, or refills the buffer starting at its offset.
    if (offset < m_start || offset + count > m_start + m_length) {
      if (count > kBufferSize) return m_data.read(offset, out, count) == count;
      m_start = offset;
      m_length = m_data.read(offset, m_buffer.data(), kBufferSize);
      // Near the end of the file the refill is short; only a request reaching past the bytes
      // actually read fails.
      if (count > m_length) return false;
    }
    std::memcpy(out, m_buffer.data() + (offset - m_start), count);
    return true;
  }

 private:
  static constexpr uint32_t kBufferSize = 65536;
  ZipArchiveData& m_data;
  std::vector<uint8_t> m_buffer;
  uint64_t m_start = 0;
  uint32_t m_length = 0;
};

// Reads the fields little-endian in header order; dataOffset is left for the caller to set.
ZipEntryInfo parseLocalHeader(const uint8_t (&bytes)[ZipEntryInfo::kHeaderSize]) {
  os::ByteReader r(bytes, sizeof bytes);
  ZipEntryInfo info;
  info.signature = r.u32le();
  info.versionNeeded = r.u16le();
  info.flags = r.u16le();
  info.method = r.u16le();
  info.dosTime = r.u16le();
  info.dosDate = r.u16le();
  info.crc32 = r.u32le();
  info.compressedSize = r.u32le();
  info.uncompressedSize = r.u32le();
  info.nameLength = r.u16le();
  info.extraLength = r.u16le();
  return info;
}

}  // namespace

bool ZipArchive::open(std::string_view windowsPath) {
  os::File file;
  if (!file.open(windowsPath, os::OpenMode::Read)) return false;
  m_data = std::make_shared<ZipArchiveData>(std::move(file));
  m_title = zipArchiveTitle(windowsPath);
  return scan();
}

bool ZipArchive::scan() {
  // Everything read here is outside input: every size is checked before it moves
  // the scan, and an archive the readers could not serve exactly is refused.
  ScanReader reader(*m_data);
  uint64_t position = 0;
  uint32_t lastSignature = 0;
  std::string name;
  for (;;) {
    uint8_t header[ZipEntryInfo::kHeaderSize];
    lastSignature = 0;
    // A read that fails here leaves lastSignature at 0, so the scan ends refused.
    if (!reader.read(position, header, sizeof header)) break;
    ZipEntryInfo info = parseLocalHeader(header);
    lastSignature = info.signature;
    // Any other signature ends the walk; only the central-directory signature counts as success.
    if (info.signature != kLocalHeaderSignature || info.nameLength == 0) break;
    // No longer name can become a path, and the folder index keeps the pieces
    // of names in 16-bit spans.
    if (info.nameLength > os::kMaxLongPathLength) return false;
    name.resize(info.nameLength);
    // lastSignature is still the local-header signature here, so a truncated name refuses the
    // archive.
    if (!reader.read(position + sizeof header, name.data(), info.nameLength)) break;
    // The scan steps over each entry by its local header's compressed size, so entries flagged as
    // encrypted or as having a data descriptor are refused.
    if (info.flags & (kFlagEncrypted | kFlagDataDescriptor)) return false;
    // A header at 0 with a 10-byte name and 4 extra bytes has its data at 30 + 10 + 4 = 44.
    const uint64_t dataOffset = position + sizeof header + info.nameLength + info.extraLength;
    // The offset must fit the 32-bit dataOffset field, and the sizes must fit a signed 32-bit
    // value.
    if (dataOffset > UINT32_MAX || info.compressedSize > INT32_MAX ||
        info.uncompressedSize > INT32_MAX)
      return false;
    // Stored data is the content itself, so its two sizes must agree.
    if (info.method == kMethodStored && info.compressedSize != info.uncompressedSize) return false;
    info.dataOffset = static_cast<uint32_t>(dataOffset);
    indexEntry(name, info);
    // The next local header is expected right after this entry's data.
    position = dataOffset + info.compressedSize;
  }
  return lastSignature == kCentralHeaderSignature;
}

void ZipArchive::indexEntry(std::string name, const ZipEntryInfo& info) {
  // A deque keeps every record at a fixed address as more are appended, which the bucket links and
  // the folder index's name views depend on.
  EntryRecord& record = m_entries.emplace_back();
  record.name = std::move(name);
  record.info = info;
  // kEntryBuckets is a power of two, so masking the hash picks a bucket; pushing at the head makes
  // the last duplicate the one found first.
  EntryRecord*& head = m_entryIndex[zipNameHash(record.name) & (kEntryBuckets - 1)];
  record.next = head;
  head = &record;
  ++m_entryCount;
}

const ZipEntryInfo* ZipArchive::findEntry(std::string_view name) const {
  for (const EntryRecord* r = m_entryIndex[zipNameHash(name) & (kEntryBuckets - 1)]; r; r = r->next)
    if (zipNamesEqual(r->name, name)) return &r->info;
  return nullptr;
}

std::unique_ptr<ZipEntryReader> ZipArchive::openEntry(const ZipEntryInfo& info) const {
  try {
    switch (info.method) {
      case kMethodStored: return std::make_unique<ZipStoredEntry>(m_data, info);
      case kMethodDeflated: return std::make_unique<ZipDeflatedEntry>(m_data, info);
      default: return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const ZipFolderIndex& ZipArchive::folders() const {
  // Built once, on first use, from views of the record names in m_entries.
  if (!m_folders) {
    std::vector<std::string_view> names;
    names.reserve(m_entries.size());
    for (const EntryRecord& r : m_entries) names.push_back(r.name);
    m_folders = std::make_unique<ZipFolderIndex>(std::move(names));
  }
  return *m_folders;
}

void ZipArchive::forEachFileIn(std::string_view folder, const ZipFolderIndex::Visit& visit) const {
  folders().files(folder, visit);
}

void ZipArchive::forEachFolderIn(std::string_view folder,
                                 const ZipFolderIndex::Visit& visit) const {
  folders().folders(folder, visit);
}

void ZipArchive::forEachEntryName(const std::function<void(const std::string&)>& visit) const {
  // Names come in scan order, duplicates included.
  for (const EntryRecord& r : m_entries) visit(r.name);
}
