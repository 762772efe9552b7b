/*
 * Resolves names against a base folder and a stack of mounted zip archives. mount appends an
 * archive and adds its entries to a running total, which unmount subtracts. Every lookup walks the
 * archives from the end, so the one mounted last wins. open tries a loose file under the base
 * folder first unless told not to, then each archive's entry reader. list and listFolders merge
 * the names of every archive, dropping repeats.
 */
#include "update/zipman/filemanager.h"

#include <new>

#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "update/zipman/ziparchive.h"
#include "update/zipman/zipnames.h"

namespace {

const char kDefaultBaseFolder[] = ".\\";

}  // namespace

FileManager::FileManager() : m_baseFolder(kDefaultBaseFolder) {}

FileManager::~FileManager() = default;

void FileManager::setBaseFolder(const char* folder) {
  // Cleared on every call, so a later one-argument call forgets a link-free part set earlier.
  m_linkFreeFrom = std::string::npos;
  if (folder == nullptr || folder[0] == '\0') {
    m_baseFolder = kDefaultBaseFolder;
    return;
  }
  m_baseFolder = folder;
  if (m_baseFolder.back() != '\\') m_baseFolder += '\\';
}

void FileManager::setBaseFolder(const char* folder, const char* linkFreePart) {
  setBaseFolder(folder);
  if (linkFreePart == nullptr || linkFreePart[0] == '\0') return;
  // The link-free part starts right after the base's trailing backslash; for example, base
  // "C:\data\" puts it at 8.
  m_linkFreeFrom = m_baseFolder.size();
  m_baseFolder += linkFreePart;
  if (m_baseFolder.back() != '\\') m_baseFolder += '\\';
}

bool FileManager::mount(const char* name) {
  if (name == nullptr || archiveCount() >= kMaxArchives) return false;
  try {
    auto archive = std::make_unique<ZipArchive>(this);
    if (!archive->open(m_baseFolder + name)) return false;
    m_archives.push_back(std::move(archive));
  } catch (const std::bad_alloc&) {
    return false;  // the half-built archive is gone with its owner
  }
  // Counted only once the archive is stored, so unmount later subtracts exactly what was added
  // here.
  m_entryTotal += m_archives.back()->entryCount();
  return true;
}

int FileManager::findArchive(const char* name) const {
  if (name == nullptr) return -1;
  const std::string title = zipArchiveTitle(name);
  // Counts down so that, when several archives share a title, the one mounted last is returned.
  for (int i = archiveCount(); i-- > 0;)
    if (os::equalNoCase(m_archives[static_cast<size_t>(i)]->title(), title)) return i;
  return -1;
}

void FileManager::unmount(int index) {
  if (index < 0 || index >= archiveCount()) return;
  m_entryTotal -= m_archives[static_cast<size_t>(index)]->entryCount();
  m_archives.erase(m_archives.begin() + index);
}

const ZipArchive* FileManager::archive(int index) const {
  return index >= 0 && index < archiveCount() ? m_archives[static_cast<size_t>(index)].get()
                                              : nullptr;
}

std::unique_ptr<ZipEntryReader> FileManager::open(const char* name, bool archivesOnly) {
  if (name == nullptr) return nullptr;
  if (!archivesOnly) {
    const std::string path = m_baseFolder + name;
    // A path longer than the long-path limit skips the loose file and falls through to the
    // archives.
    if (path.size() <= os::kMaxLongPathLength) {
      if (std::unique_ptr<ArchiveFile> file = ArchiveFile::open(path, os::OpenMode::Read))
        return file;
    }
  }
  // Newest archive first, the same order findArchive uses.
  for (auto it = m_archives.rbegin(); it != m_archives.rend(); ++it) {
    // An entry of a method that cannot be read leaves the name to older archives.
    if (const ZipEntryInfo* info = (*it)->findEntry(name))
      if (std::unique_ptr<ZipEntryReader> reader = (*it)->openEntry(*info)) return reader;
  }
  return nullptr;
}

void FileManager::list(StringList& out, const char* folder, const char* pattern) const {
  // Cleared first, so no archives or no matches leave an empty list.
  out.clear();
  const std::string_view folderName = folder ? folder : "";
  const std::string_view patternText = pattern ? pattern : "";
  for (const auto& archive : m_archives)
    archive->forEachFileIn(folderName, [&](std::string_view file) {
      if (wildcardMatch(file, patternText)) out.addUnlessPresent(file);
    });
}

void FileManager::listFolders(StringList& out, const char* folder) const {
  out.clear();
  const std::string_view folderName = folder ? folder : "";
  for (const auto& archive : m_archives)
    archive->forEachFolderIn(folderName,
                             [&](std::string_view name) { out.addUnlessPresent(name); });
}
