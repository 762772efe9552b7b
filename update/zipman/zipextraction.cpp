// FileManager::extractAll and the steps below it. Entry names are outside input:
// every name is checked to stay below the base folder before anything is
// created, and every folder and file is reached from the base folder without
// following a link, so no link placed below it leads a write elsewhere.

#include <cerrno>
#include <ctime>
#include <new>
#include <vector>

#include "platform/os/confinedfolder.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "update/nyraerrors.h"
#include "update/zipman/filemanager.h"
#include "update/zipman/ziparchive.h"
#include "update/zipman/zipnames.h"

namespace {

constexpr int kCopyPiece = 16384;

// Entry times are DOS local times; the file system wants them as UTC.
std::optional<int64_t> localTimeToSeconds(int64_t fieldsAsUtc) {
  const time_t t = static_cast<time_t>(fieldsAsUtc);
  struct tm fields;
  if (gmtime_r(&t, &fields) == nullptr) return std::nullopt;
  fields.tm_isdst = -1;
  const time_t local = mktime(&fields);
  if (local == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(local);
}

bool copyEntry(ZipEntryReader& entry, ArchiveFile& output) {
  int left = entry.size();
  if (left <= 0) return true;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyPiece]);
  if (!buffer) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return false;
  }
  setNyraErrorNumber(NyraError::kNone);
  while (left > 0) {
    const int piece = left < kCopyPiece ? left : kCopyPiece;
    if (entry.read(buffer.get(), piece) != piece) {
      if (nyraErrorNumber() == NyraError::kNone) setNyraErrorNumber(NyraError::kIllegalSequence);
      return false;
    }
    if (output.write(buffer.get(), piece) != piece) {
      setNyraErrorFromSystem();
      return false;
    }
    left -= piece;
  }
  return true;
}

// Once every byte is written the times are set, so no later write moves them.
bool setEntryTime(ZipEntryReader& entry, ArchiveFile& output) {
  const std::optional<int64_t> seconds = localTimeToSeconds(entry.time());
  if (!seconds) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
  const int64_t nanoseconds = *seconds * 1000000000;
  if (!output.file().setTimes(os::FileTimes{nanoseconds, nanoseconds})) {
    setNyraErrorFromSystem();
    return false;
  }
  return true;
}

}  // namespace

bool FileManager::extractAll(ExtractCallback callback, void* user, EntryCheck check) {
  m_callback = callback;
  m_check = check;
  m_user = user;
  m_extracted = 0;
  if (!allEntryNamesSafe()) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
  os::ConfinedFolder output;
  const bool opened = m_linkFreeFrom == std::string::npos
                          ? output.open(m_baseFolder)
                          : output.open(std::string_view(m_baseFolder).substr(0, m_linkFreeFrom),
                                        std::string_view(m_baseFolder).substr(m_linkFreeFrom));
  if (!opened) {
    setNyraErrorFromSystem();
    return false;
  }
  m_output = &output;
  const bool done = extractTree("", "");
  m_output = nullptr;
  return done;
}

bool FileManager::allEntryNamesSafe() const {
  bool safe = true;
  for (const auto& archive : m_archives)
    archive->forEachEntryName(
        [&](const std::string& name) { safe = safe && isSafeEntryName(name); });
  return safe;
}

std::string FileManager::outputPath(const std::string& name) const {
  return m_baseFolder + name;
}

bool FileManager::extractTree(const std::string& name, const std::string& parent) {
  const std::string folder = parent + (parent.empty() ? "" : "\\") + name;
  // No file below a folder this deep could be written; stopping here also keeps
  // the walk's depth bounded for archives of absurdly nested names.
  if (outputPath(folder).size() > os::kMaxLongPathLength) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
  if (!extractFolder(folder)) return false;
  StringList folders;
  listFolders(folders, folder.c_str());
  for (const std::string& sub : folders.items())
    if (!extractTree(sub, folder)) return false;
  return true;
}

bool FileManager::extractFolder(const std::string& folder) {
  StringList files;
  list(files, folder.c_str(), "*.*");
  for (const std::string& file : files.items())
    if (!extractFile(folder + (folder.empty() ? "" : "\\") + file)) return false;
  return true;
}

bool FileManager::extractFile(const std::string& name) {
  const std::string path = outputPath(name);
  if (!isSafeEntryName(name) || path.size() > os::kMaxLongPathLength) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
  std::unique_ptr<ZipEntryReader> entry = open(name.c_str(), true);
  if (!entry) {
    setNyraErrorNumber(NyraError::kNoEntry);
    return false;
  }
  if (m_check != nullptr && !m_check(name.c_str(), uint32_t(entry->size()), m_user)) return false;
  // A failure to make a folder shows again, with its reason, in the open.
  m_output->createParentFolders(name);
  std::unique_ptr<ArchiveFile> output =
      ArchiveFile::openBelow(*m_output, name, os::OpenMode::CreateAlways);
  if (!output) {
    // A link, or a file, where the name needs a folder or a plain file.
    if (errno == ELOOP || errno == ENOTDIR)
      setNyraErrorNumber(NyraError::kInvalid);
    else
      setNyraErrorFromSystem();
    return false;
  }
  const bool ok = copyEntry(*entry, *output) && setEntryTime(*entry, *output);
  output.reset();
  if (!ok) {
    const int error = nyraErrorNumber();
    m_output->removeFile(name);
    setNyraErrorNumber(error);
    return false;
  }
  ++m_extracted;
  if (m_callback != nullptr &&
      !m_callback(name.c_str(), m_extracted, static_cast<int>(m_entryTotal), m_user)) {
    setNyraErrorNumber(NyraError::kNone);
    return false;
  }
  return true;
}
