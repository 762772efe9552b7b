#pragma once
// Builders for archive tests: a small folder tree on disk, and archives put together
// byte by byte so that every field can be made wrong on purpose.
#include "gamefs/qovabundle.h"
#include "testsupport/gamefsfiles.h"

#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

namespace gamefstest {

// The sample tree every packing test uses:
//   readme.txt (text), noise.bin (does not shrink), zero.txt (empty), empty\ (no files),
//   maps\level1.tdf, maps\deep\er\x.txt
void makeSampleTree(const std::string& root);
// The files of the sample tree: path relative to the root (backslashes) and content.
std::vector<std::pair<std::string, std::vector<uint8_t>>> sampleFiles();

// Opens an archive into a new bundle; null when Open fails.
std::unique_ptr<QovaBundle> openBundle(const std::string& path, bool keepOpen = false,
                                       const char* keyFile = nullptr);
// The whole content of an entry, read through its QovaFile; false when a read fails.
bool readEntry(QovaBundle& bundle, const std::string& path, std::vector<uint8_t>& out);

// Caps the size of files this process may write while it lives: writes past the cap
// fail (the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = nullptr;
};

// An archive assembled field by field: entry data, a string table and a directory
// given as raw bytes, wrapped in header and trailer.
struct RawArchive {
  std::vector<uint8_t> data;       // goes right after the header, at offset 32
  std::vector<uint8_t> strings;    // stored as given
  std::vector<uint8_t> directory;  // stored as given
  std::string trailer = "Copyright 2026 Vendrak Entertainment";
  uint32_t version = 0x00020000;

  // Appends a string to the table; returns its offset.
  uint32_t AddString(const std::string& text);
  // Appends records to the directory; return their offsets.
  uint32_t AddNode(uint32_t name, uint32_t folderArray, uint32_t folderCount, uint32_t fileArray,
                   uint32_t fileCount);
  uint32_t AddEntry(uint32_t name, uint32_t dataOffset, uint32_t size, uint32_t packedSize,
                    uint32_t writeTime = 0, uint32_t checksum = 0);
  // Overwrites a 32-bit field of the directory.
  void Patch(uint32_t offset, uint32_t value);
  std::vector<uint8_t> Bytes() const;
};

// A well-formed raw archive: root with file "a.txt" ("hello") and folder "sub" with
// file "b.txt" ("world"). Malformed cases start from it.
RawArchive sampleRawArchive();

}  // namespace gamefstest
