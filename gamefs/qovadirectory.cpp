/*
 * Turns the raw directory and string table into a QovaFolder tree, refusing the whole archive at
 * the first bad record. DirectoryBuilder walks depth-first from the node at offset 0, reading each
 * node's files before its subfolders. It marks every record it reads, byte by byte, in a bitmap
 * the size of the directory, so no byte serves two records.
 */
#include "gamefs/qovadirectory.h"

#include "gamefs/qovaformat.h"
#include "gamefs/squash.h"
#include "platform/os/bytes.h"

#include <cstring>

namespace {

class DirectoryBuilder {
 public:
  DirectoryBuilder(std::span<const uint8_t> directory, std::span<const uint8_t> strings,
                   uint64_t fileSize)
      : m_directory(directory),
        m_strings(strings),
        m_fileSize(fileSize),
        m_claimed(directory.size(), false) {}

  bool build(QovaFolder& root) {
    // Checking the final NUL here is what lets nameAt rely on strnlen stopping inside the table.
    if (m_strings.empty() || m_strings.back() != 0) return false;
    QovaDirNodeRecord record;
    if (!readNode(0, record)) return false;
    // The root's name is whatever the table holds at its offset; it is never
    // part of a path, so it is only bounds-checked.
    if (!nameAt(record.name, root.name)) return false;
    return fillFolder(record, root, 0);
  }

 private:
  // Marks a record's bytes as used; false when they pass the directory or were
  // already used by another record.
  bool claim(uint64_t offset, uint64_t size) {
    // Offset and size are 64-bit values built from 32-bit fields, so the sum cannot wrap. For
    // example, a 20-byte record at offset 100 in a 110-byte directory ends at 120, which is past
    // 110, so it is refused.
    if (offset + size > m_directory.size()) return false;
    // Marking each byte catches partial overlaps, such as a node starting inside an entry. It also
    // catches a second visit to any node, which is how a cycle or a shared subtree ends the build.
    for (uint64_t i = offset; i < offset + size; ++i) {
      if (m_claimed[i]) return false;
      m_claimed[i] = true;
    }
    return true;
  }

  bool readNode(uint64_t offset, QovaDirNodeRecord& out) {
    if (!claim(offset, QovaDirNodeRecord::kSize)) return false;
    os::ByteReader reader(m_directory.subspan(offset, QovaDirNodeRecord::kSize));
    out.name = reader.u32le();
    out.folderArray = reader.u32le();
    out.folderCount = reader.u32le();
    out.fileArray = reader.u32le();
    out.fileCount = reader.u32le();
    return reader.ok();
  }

  bool readEntry(uint64_t offset, QovaFileEntryRecord& out) {
    if (!claim(offset, QovaFileEntryRecord::kSize)) return false;
    os::ByteReader reader(m_directory.subspan(offset, QovaFileEntryRecord::kSize));
    out.name = reader.u32le();
    out.dataOffset = reader.u32le();
    out.size = reader.u32le();
    out.packedSize = reader.u32le();
    out.writeTime = reader.u32le();
    out.checksum = reader.u32le();
    return reader.ok();
  }

  bool nameAt(uint32_t offset, std::string_view& out) const {
    if (offset >= m_strings.size()) return false;
    // The table ends in NUL, so strnlen always stops inside it.
    const char* text = reinterpret_cast<const char*>(m_strings.data()) + offset;
    out = std::string_view(text, strnlen(text, m_strings.size() - offset));
    return true;
  }

  // Archive names are single path components.
  static bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/") == std::string_view::npos;
  }

  bool arrayFits(uint32_t offset, uint32_t count, uint64_t recordSize) const {
    // The count is widened before the multiply, so a count near 2^32 cannot wrap into a small
    // product.
    return uint64_t(offset) + uint64_t(count) * recordSize <= m_directory.size();
  }

  bool fillFolder(const QovaDirNodeRecord& record, QovaFolder& folder, int depth) {
    // The root is depth 0, so folders up to kQovaMaxDepth levels below it are accepted.
    if (depth > kQovaMaxDepth) return false;
    if (!arrayFits(record.fileArray, record.fileCount, QovaFileEntryRecord::kSize) ||
        !arrayFits(record.folderArray, record.folderCount, QovaDirNodeRecord::kSize))
      return false;
    folder.files.resize(record.fileCount);
    for (uint32_t i = 0; i < record.fileCount; ++i)
      if (!fillEntry(uint64_t(record.fileArray) + uint64_t(i) * QovaFileEntryRecord::kSize,
                     folder.files[i]))
        return false;
    folder.folders.resize(record.folderCount);
    for (uint32_t i = 0; i < record.folderCount; ++i) {
      QovaDirNodeRecord child;
      QovaFolder& sub = folder.folders[i];
      if (!readNode(uint64_t(record.folderArray) + uint64_t(i) * QovaDirNodeRecord::kSize, child) ||
          !nameAt(child.name, sub.name) || !isPlainName(sub.name) ||
          !fillFolder(child, sub, depth + 1))
        return false;
    }
    return true;
  }

  bool fillEntry(uint64_t offset, QovaEntry& entry) {
    QovaFileEntryRecord record;
    if (!readEntry(offset, record) || !nameAt(record.name, entry.name) || !isPlainName(entry.name))
      return false;
    // A stored chunk is at least its header and one byte.
    if (record.packedSize != 0 && record.packedSize <= SquashHeader::kSize - 1) return false;
    entry.dataOffset = record.dataOffset;
    entry.size = record.size;
    entry.packedSize = record.packedSize;
    entry.writeTime = record.writeTime;
    entry.checksum = record.checksum;
    // StoredSize is packedSize for a packed entry and size for a raw one. The 64-bit sum cannot
    // wrap, so a dataOffset near 2^32 is still refused.
    return uint64_t(entry.dataOffset) + entry.StoredSize() <= m_fileSize;
  }

  std::span<const uint8_t> m_directory;
  std::span<const uint8_t> m_strings;
  uint64_t m_fileSize;
  std::vector<bool> m_claimed;
};

}  // namespace

bool BuildQovaDirectory(std::span<const uint8_t> directory, std::span<const uint8_t> stringTable,
                        uint64_t fileSize, QovaFolder& root) {
  root = QovaFolder();
  DirectoryBuilder builder(directory, stringTable, fileSize);
  if (builder.build(root)) return true;
  // build fills root in place as it goes, so it is cleared again to leave no partial tree behind.
  root = QovaFolder();
  return false;
}
