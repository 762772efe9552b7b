#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/confinedfolder.h"
#include "update/zipman/stringlist.h"
#include "update/zipman/zipentryreader.h"

class ZipArchive;

// The zip manager's front: up to 50 mounted archives over a base folder. Names
// are found in the archives mounted last first; a loose file under the base
// folder can take the place of an entry. Used by one thread at a time.
class FileManager {
 public:
  static constexpr int kMaxArchives = 50;
  // Called after every extracted file with the caller's value; false stops
  // the extraction.
  using ExtractCallback = bool (*)(const char* name, int extracted, int entryTotal, void* user);
  // Called before an entry is written with its name and the size its header
  // gives (what extraction writes); false refuses the entry, and the
  // extraction fails with the error number the check set.
  using EntryCheck = bool (*)(const char* name, uint32_t size, void* user);

  FileManager();
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;
  ~FileManager();

  // The prefix of every loose-file and output path; a backslash is added unless
  // it ends with one. Null or empty gives ".\".
  void setBaseFolder(const char* folder);
  // The same with a last part (relative, below folder) that extraction
  // reaches without following a link, as it does everything below the base.
  void setBaseFolder(const char* folder, const char* linkFreePart);
  const std::string& baseFolder() const { return m_baseFolder; }

  // Mounts base folder + name. False when 50 are mounted, the file cannot be
  // opened, or its scan refuses it; nothing stays allocated then.
  bool mount(const char* name);
  // The index of the archive mounted last whose title (file name without folder
  // and extension) equals that of name without regard to case; -1 when none.
  int findArchive(const char* name) const;
  // Out-of-range indexes are ignored; later archives move down one place.
  void unmount(int index);
  int archiveCount() const { return static_cast<int>(m_archives.size()); }
  uint32_t entryTotal() const { return m_entryTotal; }
  const ZipArchive* archive(int index) const;

  // The loose file base folder + name (unless archivesOnly), else the entry of
  // the archive mounted last that has it, else null.
  std::unique_ptr<ZipEntryReader> open(const char* name, bool archivesOnly);
  // The file names of that folder in every archive that match the pattern
  // (wildcardMatch), each name once.
  void list(StringList& out, const char* folder, const char* pattern) const;
  // The sub-folder names of that folder in every archive, each once.
  void listFolders(StringList& out, const char* folder) const;
  // Extracts every file whose name has a dot below the base folder, folder by
  // folder. False with the library's error number on the first failure: 22 when
  // an entry name would leave the base folder (then nothing is written), 42 for
  // a short read, 12 for memory, 0 when the callback stopped it.
  bool extractAll(ExtractCallback callback, void* user, EntryCheck check = nullptr);
  int extracted() const { return m_extracted; }

 private:
  bool allEntryNamesSafe() const;
  bool extractTree(const std::string& name, const std::string& parent);
  bool extractFolder(const std::string& folder);
  bool extractFile(const std::string& name);
  std::string outputPath(const std::string& name) const;

  std::string m_baseFolder;
  size_t m_linkFreeFrom = std::string::npos;  // where that part starts in m_baseFolder
  std::vector<std::unique_ptr<ZipArchive>> m_archives;
  uint32_t m_entryTotal = 0;
  int m_extracted = 0;
  void* m_user = nullptr;
  ExtractCallback m_callback = nullptr;
  EntryCheck m_check = nullptr;
  os::ConfinedFolder* m_output = nullptr;  // the base folder while extracting
};
