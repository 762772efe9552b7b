#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/os/files.h"
#include "update/zipman/zipentryreader.h"

// What the scan keeps of one entry: the fields of its 30-byte local header and
// the offset of its data.
struct ZipEntryInfo {
  static constexpr uint32_t kHeaderSize = 30;
  uint32_t signature = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint32_t dataOffset = 0;
};

// The open archive file. The archive and every reader opened from it share it,
// so a reader left alive after its archive was unmounted still reads valid
// memory. Reads are positioned: readers never disturb one another's place.
class ZipArchiveData {
 public:
  explicit ZipArchiveData(os::File file) : m_file(std::move(file)) {}
  // Bytes read at offset (fewer at the end of the file or on a read error).
  uint32_t read(uint64_t offset, void* buffer, uint32_t count);
  int openReaders() const { return m_openReaders.load(); }

 private:
  friend class ZipArchiveEntry;
  os::File m_file;
  std::atomic<int> m_openReaders{0};
};

// Base of the readers of archive entries: counts itself on its archive while it
// lives and knows the entry's data.
class ZipArchiveEntry : public ZipEntryReader {
 public:
  ZipArchiveEntry(std::shared_ptr<ZipArchiveData> archive, const ZipEntryInfo& info);
  ~ZipArchiveEntry() override;
  int64_t time() override;

 protected:
  // Reads entry data `position` bytes after its start.
  uint32_t readData(uint64_t position, void* buffer, uint32_t count) {
    return m_archive->read(m_info.dataOffset + position, buffer, count);
  }
  const ZipEntryInfo& info() const { return m_info; }

 private:
  std::shared_ptr<ZipArchiveData> m_archive;
  ZipEntryInfo m_info;
};
