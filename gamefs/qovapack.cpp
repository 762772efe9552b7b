// QovaFileSystem::Pack: writes a folder tree into a new QOVA archive. The archive is
// written to a temporary file beside the target and renamed over it only when every
// write succeeded, so a failed pack never leaves a damaged archive behind.
#include "gamefs/qovafilesystem.h"

#include "gamefs/checksum.h"
#include "gamefs/qovadirectory.h"
#include "gamefs/qovaformat.h"
#include "gamefs/squash.h"
#include "platform/os/find.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A pack writes its archive under this name beside the target and renames it over
// the target at the end: "<target>.packing.<pid>.<n>", unique per process and call,
// so two packs of one target never share it.
constexpr std::string_view kPackingMark = ".packing.";

std::string packingName(const std::string& target, uint32_t count) {
  return target + std::string(kPackingMark) + std::to_string(::getpid()) + "." +
         std::to_string(count);
}

void putU32(std::vector<uint8_t>& buffer, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) buffer[offset + i] = uint8_t(value >> (8 * i));
}

class ArchiveWriter {
 public:
  ArchiveWriter(QovaPackProgress progress, int packType, int includeCount,
                const char* const* includeList)
      : m_progress(progress),
        m_packType(packType),
        m_includeCount(includeCount),
        m_includeList(includeList) {}

  bool write(const std::string& folder, const std::string& nativeTarget);

 private:
  bool walkFolder(const std::string& path, const std::string& name, size_t nodeAt, int depth);
  bool addFile(const std::string& path, const os::FindRecord& record, size_t entryAt);
  bool isIncluded(const std::string& path) const;
  bool writeData(const void* data, size_t size);
  // The table as a scrambled chunk when that is smaller, else raw.
  std::vector<uint8_t> storedTable(const std::vector<uint8_t>& raw) const;

  QovaPackProgress m_progress;
  int m_packType;
  int m_includeCount;
  const char* const* m_includeList;
  os::File m_file;
  uint64_t m_position = 0;
  std::vector<uint8_t> m_directory;
  std::vector<uint8_t> m_strings;
  int32_t m_filesPacked = 0;
  int64_t m_bytesPacked = 0;
};

bool ArchiveWriter::isIncluded(const std::string& path) const {
  if (m_includeCount <= 0) return true;
  for (int i = 0; i < m_includeCount; ++i)
    if (m_includeList[i] && os::equalNoCase(path, m_includeList[i])) return true;
  return false;
}

bool ArchiveWriter::writeData(const void* data, size_t size) {
  // Every offset in the archive is 32 bits wide.
  if (m_position + size > UINT32_MAX || !m_file.write(data, size)) return false;
  m_position += size;
  return true;
}

std::vector<uint8_t> ArchiveWriter::storedTable(const std::vector<uint8_t>& raw) const {
  if (m_packType != 0) {
    std::vector<uint8_t> chunk(Squash::GetMaxPackedSize(uint32_t(raw.size()), m_packType));
    uint32_t capacity = uint32_t(chunk.size());
    if (!chunk.empty() &&
        Squash::Pack(chunk.data(), &capacity, raw.data(), uint32_t(raw.size()), m_packType, 1) ==
            Squash::SQUASHERR_OK &&
        capacity < raw.size()) {
      chunk.resize(capacity);
      return chunk;
    }
  }
  return raw;
}

bool ArchiveWriter::addFile(const std::string& path, const os::FindRecord& record, size_t entryAt) {
  const uint32_t nameOffset = uint32_t(m_strings.size());
  m_strings.insert(m_strings.end(), record.name.begin(), record.name.end());
  m_strings.push_back(0);
  putU32(m_directory, entryAt, nameOffset);
  putU32(m_directory, entryAt + 4, uint32_t(m_position));
  const int64_t packTime = QovaPackTime();
  putU32(m_directory, entryAt + 16, uint32_t(packTime ? packTime : record.writeTime));

  os::File source;
  const int64_t size = source.open(path, os::OpenMode::ReadRegular) ? source.size() : -1;
  if (size < 0) {
    // An unreadable file keeps its entry, empty, as the folder listed it.
    std::printf("Error:  Could not open file \"%s\"", path.c_str());
    return true;
  }
  if (uint64_t(size) > UINT32_MAX)
    return false;  // sizes are 32 bits wide: such a file cannot be stored
  // Both buffers are written in full before they are read: no need to clear them.
  const size_t contentSize = size_t(size);
  const auto content = std::make_unique_for_overwrite<uint8_t[]>(contentSize);
  if (!source.readExact(content.get(), contentSize)) return false;

  const uint32_t checksum = Checksum::Compute(content.get(), contentSize);
  uint32_t packedSize = 0;
  std::unique_ptr<uint8_t[]> chunk;
  if (m_packType != 0 && contentSize > 0) {
    uint32_t capacity = Squash::GetMaxPackedSize(uint32_t(contentSize), m_packType);
    chunk = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    if (capacity > 0 &&
        Squash::Pack(chunk.get(), &capacity, content.get(), uint32_t(contentSize), m_packType, 0) ==
            Squash::SQUASHERR_OK &&
        capacity < contentSize)
      packedSize = capacity;
  }
  if (packedSize ? !writeData(chunk.get(), packedSize) : !writeData(content.get(), contentSize))
    return false;
  putU32(m_directory, entryAt + 8, uint32_t(contentSize));
  putU32(m_directory, entryAt + 12, packedSize);
  putU32(m_directory, entryAt + 20, checksum);
  ++m_filesPacked;
  m_bytesPacked += int64_t(contentSize);
  if (m_progress) m_progress(m_filesPacked, m_bytesPacked);
  return true;
}

bool ArchiveWriter::walkFolder(const std::string& path, const std::string& name, size_t nodeAt,
                               int depth) {
  if (depth > kQovaMaxDepth) return false;
  const uint32_t nameOffset = uint32_t(m_strings.size());
  m_strings.insert(m_strings.end(), name.begin(), name.end());
  m_strings.push_back(0);

  // One listing per folder, sorted by name, so the same tree always gives the
  // same archive.
  const bool endsInSeparator = !path.empty() && path.back() == '\\';
  const std::string prefix = endsInSeparator ? path : path + "\\";
  std::vector<os::FindRecord> listing;
  size_t folderCount = 0;
  os::FileFinder finder;
  os::FindRecord record;
  if (!finder.findFirst(prefix + "*", record))
    return false;  // even an empty folder lists "." and ".."
  do {
    if (record.name == "." || record.name == "..") continue;
    if (record.name.find('\\') != std::string::npos) {
      // Archive paths separate components with backslashes: such a name
      // could never be opened, and readers refuse it.
      std::printf("Error:  Could not open file \"%s%s\"", prefix.c_str(), record.name.c_str());
      continue;
    }
    folderCount += (record.attributes & os::kAttributeFolder) ? 1 : 0;
    listing.push_back(record);
  } while (finder.findNext(record));
  finder.close();

  const size_t fileArray = m_directory.size();
  m_directory.resize(fileArray + (listing.size() - folderCount) * QovaFileEntryRecord::kSize);
  const size_t folderArray = m_directory.size();
  m_directory.resize(folderArray + folderCount * QovaDirNodeRecord::kSize);

  uint32_t fileCount = 0;
  size_t foldersWalked = 0;
  for (const auto& item : listing) {
    const std::string itemPath = prefix + item.name;
    if (item.attributes & os::kAttributeFolder) {
      if (!walkFolder(itemPath, item.name, folderArray + foldersWalked++ * QovaDirNodeRecord::kSize,
                      depth + 1))
        return false;
    } else if (isIncluded(itemPath)) {
      if (!addFile(itemPath, item, fileArray + fileCount++ * QovaFileEntryRecord::kSize))
        return false;
    }
    // A file the include list leaves out keeps its reserved record zero at the
    // end of the array.
  }

  putU32(m_directory, nodeAt, nameOffset);
  putU32(m_directory, nodeAt + 4, uint32_t(folderArray));
  putU32(m_directory, nodeAt + 8, uint32_t(folderCount));
  putU32(m_directory, nodeAt + 12, uint32_t(fileArray));
  putU32(m_directory, nodeAt + 16, fileCount);
  return true;
}

bool ArchiveWriter::write(const std::string& folder, const std::string& nativeTarget) {
  if (!m_file.openNative(nativeTarget, os::OpenMode::CreateNew)) return false;
  QovaHeader header;
  uint8_t headerBytes[QovaHeader::kSize];
  header.Write(headerBytes);
  if (!writeData(headerBytes, sizeof headerBytes)) return false;

  m_directory.assign(QovaDirNodeRecord::kSize, 0);  // the root node
  m_strings.clear();
  if (!walkFolder(folder, "", 0, 0)) return false;
  if (m_directory.size() > UINT32_MAX || m_strings.size() > UINT32_MAX) return false;

  const std::vector<uint8_t> strings = storedTable(m_strings);
  header.stringTableOffset = uint32_t(m_position);
  header.stringTableSize = uint32_t(strings.size());
  if (!writeData(strings.data(), strings.size())) return false;
  const std::vector<uint8_t> directory = storedTable(m_directory);
  header.directoryOffset = uint32_t(m_position);
  header.directorySize = uint32_t(directory.size());
  if (!writeData(directory.data(), directory.size()) || !QovaFileSystem::WriteTrailer(m_file))
    return false;

  header.Write(headerBytes);
  if (m_file.seek(0, os::SeekFrom::Begin) != 0 || !m_file.write(headerBytes, sizeof headerBytes) ||
      !m_file.sync())
    return false;
  m_file.close();
  return true;
}

}  // namespace

int32_t QovaFileSystem::Pack(const char* folder, const char* archivePath, QovaPackProgress progress,
                             int32_t packType, int32_t includeCount,
                             const char* const* includeList) {
  if (progress) progress(0, 0);
  if (!folder || !archivePath || packType < 0 || packType > 2 || (includeCount > 0 && !includeList))
    return 0;
  const auto target = os::nativePath(archivePath);
  if (!target) return 0;
  static std::atomic<uint32_t> packCount{0};
  const std::string temporary = packingName(*target, packCount++);
  std::remove(temporary.c_str());

  ArchiveWriter writer(progress, packType, includeCount, includeList);
  if (!writer.write(folder, temporary) || std::rename(temporary.c_str(), target->c_str()) != 0) {
    const int reason = errno;
    std::remove(temporary.c_str());
    errno = reason;
    return 0;
  }
  return 1;
}
