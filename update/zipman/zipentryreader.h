#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/os/confinedfolder.h"
#include "platform/os/files.h"

// A read-only stream over one archive entry or one loose file, as the zip
// manager hands them out. Positions and sizes are 32-bit: archives with larger
// entries are refused when they are mounted.
class ZipEntryReader {
 public:
  ZipEntryReader() = default;
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;
  virtual ~ZipEntryReader() = default;

  virtual int tell() = 0;
  virtual int size() = 0;
  // Bytes read: fewer at the end, 0 when nothing is left.
  virtual int read(void* buffer, int count) = 0;
  // Entries are read-only: 0.
  virtual int write(const void* buffer, int count);
  virtual void rewind() { seek(0); }
  virtual bool seek(int position) = 0;
  // The bytes up to and including the next line feed, at most capacity - 1,
  // terminated; false when nothing is left.
  virtual bool readLine(char* buffer, int capacity) = 0;
  // Seconds since 1970 of the data.
  virtual int64_t time() = 0;

  // Formats into a 1024-byte buffer and writes it; true when all of it was
  // formatted and written.
  bool print(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// A disk file seen through the same interface: a loose file that takes the place
// of an archive entry, or an output file of an extraction.
class ArchiveFile : public ZipEntryReader {
 public:
  // Null when the file cannot be opened (the system's reason stays in errno).
  static std::unique_ptr<ArchiveFile> open(std::string_view windowsPath, os::OpenMode mode);
  // A file below a confined folder, reached without following any link.
  static std::unique_ptr<ArchiveFile> openBelow(os::ConfinedFolder& folder, std::string_view path,
                                                os::OpenMode mode);

  int tell() override;
  int size() override;
  int read(void* buffer, int count) override;
  int write(const void* buffer, int count) override;
  bool seek(int position) override;
  bool readLine(char* buffer, int capacity) override;
  int64_t time() override;

  os::File& file() { return m_file; }

 private:
  explicit ArchiveFile(os::File file) : m_file(std::move(file)) {}
  os::File m_file;
};
