#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "update/zipman/stringlist.h"
#include "update/zipman/ziparchivedata.h"
#include "update/zipman/zipfolderindex.h"

class FileManager;

// One mounted zip archive. Mounting scans the local headers from the start of
// the file up to the first central-directory header, without reading any data,
// and indexes every entry by name; the folders are indexed when first listed.
class ZipArchive {
 public:
  static constexpr uint32_t kEntryBuckets = 4096;

  explicit ZipArchive(FileManager* owner) : m_owner(owner) {}
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens and scans the archive; false when it cannot be opened or the scan
  // refuses it (see scan()).
  bool open(std::string_view windowsPath);

  const std::string& title() const { return m_title; }
  uint32_t entryCount() const { return m_entryCount; }
  int openReaders() const { return m_data ? m_data->openReaders() : 0; }
  FileManager* owner() const { return m_owner; }

  // The entry of that name (see zipNamesEqual); the one indexed last when a name
  // occurs twice. Null when there is none.
  const ZipEntryInfo* findEntry(std::string_view name) const;
  // A reader for a stored or deflated entry; null for any other method.
  std::unique_ptr<ZipEntryReader> openEntry(const ZipEntryInfo& info) const;
  // The file names directly in a folder, and its sub-folder names, each once
  // in the order first seen. The root folder is the empty name.
  void forEachFileIn(std::string_view folder, const ZipFolderIndex::Visit& visit) const;
  void forEachFolderIn(std::string_view folder, const ZipFolderIndex::Visit& visit) const;
  void forEachEntryName(const std::function<void(const std::string&)>& visit) const;

 private:
  struct EntryRecord {
    std::string name;
    ZipEntryInfo info;
    EntryRecord* next = nullptr;
  };
  bool scan();
  void indexEntry(std::string name, const ZipEntryInfo& info);
  const ZipFolderIndex& folders() const;

  FileManager* m_owner;
  std::string m_title;
  std::shared_ptr<ZipArchiveData> m_data;
  uint32_t m_entryCount = 0;
  std::deque<EntryRecord> m_entries;
  std::array<EntryRecord*, kEntryBuckets> m_entryIndex{};
  // Built when the archive is first listed: a metamap archive is only ever
  // read by name, and is mounted before its signature has been checked.
  mutable std::unique_ptr<ZipFolderIndex> m_folders;
};
