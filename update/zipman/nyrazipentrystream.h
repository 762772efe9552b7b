#pragma once

#include <memory>

#include "update/nyrastream.h"
#include "update/zipman/filemanager.h"

// The library's stream over one archive entry: the caller mounts archives on
// fileManager() and opens entries by name. Read-only; only archive entries are
// opened, never loose files.
class NyraZipEntryStream : public NyraStream {
 public:
  NyraZipEntryStream() = default;
  ~NyraZipEntryStream() override = default;

  FileManager& fileManager() { return m_manager; }

  int close() override;
  int64_t size() override;
  bool isOpen() const override { return m_reader != nullptr; }
  // The mode is not looked at: entries only read.
  bool open(const char* path, OpenMode mode) override;
  int read(void* buffer, int count) override;
  // Origins kFromStart and kFromCurrent; the new position, or -1 with error
  // number 22 for another origin or a position outside the entry.
  int64_t seek(int64_t offset, int origin) override;
  int write(const void* buffer, int count) override;

 private:
  FileManager m_manager;
  std::unique_ptr<ZipEntryReader> m_reader;
};
