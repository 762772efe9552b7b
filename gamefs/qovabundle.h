#pragma once
// One mounted QOVA archive: its checked directory tree, its string table and the
// archive file, which entries share. Created and destroyed by the file system.
#include "gamefs/heapblock.h"
#include "gamefs/qovadirectory.h"
#include "gamefs/qovaformat.h"
#include "gamefs/qovanameindex.h"
#include "gamefs/refstring.h"
#include "platform/os/files.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class QovaFile;

// A listing record in the manner of the C runtime's find functions.
struct QovaFindRecord {
  static constexpr uint32_t kAttributeReadOnly = 0x01;
  static constexpr uint32_t kAttributeFolder = 0x10;

  uint32_t attrib = 0;
  int64_t timeCreate = -1;
  int64_t timeAccess = -1;
  int64_t timeWrite = -1;
  uint32_t size = 0;
  char name[260] = {};
};

// Listing records keyed by their lower-case name, sorted without regard to case.
using QovaFindList = std::vector<std::pair<RefString, QovaFindRecord>>;

class QovaBundleInterface {
 public:
  virtual QovaFile* OpenFile(const char* relativePath) = 0;
  virtual int32_t FindFiles(const char* pattern, std::vector<RefString>& files,
                            std::vector<RefString>& folders) = 0;
  virtual bool IsVerified() = 0;
  virtual uint32_t GetChecksum() = 0;
  virtual ~QovaBundleInterface() = default;
};

class QovaBundle : public QovaBundleInterface {
 public:
  QovaBundle() = default;
  ~QovaBundle() override;
  QovaBundle(const QovaBundle&) = delete;
  QovaBundle& operator=(const QovaBundle&) = delete;

  // Reads and checks an archive. With a public key file (native path) the
  // signature is checked and its result kept; a failed check does not stop the
  // open. On failure the caller destroys the object.
  bool Open(const char* path, bool keepOpen, const char* keyFile = nullptr);
  // The same for an archive named in Linux form, without a key file: a working file
  // of the caller's own, whose path the limit on an archive's path does not bind.
  bool openNative(const std::string& nativePath, bool keepOpen);

  // Looks a backslash-separated path up below the folder (the root for null).
  const QovaEntry* FindEntry(const char* relativePath, const QovaFolder* folder = nullptr) const;
  // The same for a path already split, as a search of every mount splits it once.
  const QovaEntry* FindEntry(const QovaPathKey& key, const QovaFolder* folder = nullptr) const;
  // A new QovaBundleFile for the entry, or null when it is absent.
  QovaFile* OpenFile(const char* relativePath) override;
  // The entry's whole content in a new heap block of entry.size bytes (at least one),
  // without an open file in between; null when the archive cannot be read or the
  // entry does not unpack to its size.
  HeapBytes LoadEntry(const QovaEntry& entry);
  // The same content handed to `take` in order, a piece of at most pieceSize bytes at
  // a time, without ever being held whole where its packing allows (zlib); false when
  // the archive cannot be read, the entry does not unpack to its size, or `take`
  // returned false.
  bool readEntryInPieces(const QovaEntry& entry, size_t pieceSize,
                         const std::function<bool(std::span<const uint8_t>)>& take);
  // A new QovaBundleFile named name for an entry of this archive.
  QovaFile* OpenEntry(const QovaEntry& entry, const char* name);
  // Appends the names in the pattern's last folder that match its last component.
  int32_t FindFiles(const char* pattern, std::vector<RefString>& files,
                    std::vector<RefString>& folders) override;
  // Inserts a record for every match into the sorted list, replacing a record of
  // the same name.
  void CollectFindData(const char* pattern, QovaFindList& list,
                       const QovaFolder* folder = nullptr) const;
  bool IsVerified() override { return m_verified; }
  uint32_t GetChecksum() override { return m_checksum; }

  const char* GetPath() const { return m_path.c_str(); }
  // The absolute path, links resolved, that the archive was read from.
  const std::string& GetNativePath() const { return m_nativePath; }

  // Called under the file-system lock when the archive leaves the mount list:
  // the bundle frees itself now, or when its last open entry closes, so a file
  // still open (however it was opened) never reads a freed archive.
  void Retire();
  const QovaFolder& Root() const { return m_root; }

 private:
  friend class QovaBundleFile;
  // The entry's stored bytes (its chunk, or its raw content) into a new heap
  // block; null when the archive cannot be read.
  HeapBytes readStored(const QovaEntry& entry);
  // Its content: the stored bytes unpacked, or as they are.
  HeapBytes readContent(const QovaEntry& entry);
  // Entries reopen the archive on demand when it is not kept open; the file
  // reopened must be the one that was mounted.
  bool ensureOpen();
  // Unpacks a stored chunk (unscrambled in place) into a new heap block of exactly
  // unpackedSize bytes; null when it does not unpack to that size.
  static HeapBytes unpackChunk(const char* tag, uint8_t* chunk, size_t chunkSize,
                               uint32_t unpackedSize);
  void entryOpened();
  void entryClosed();

  bool readArchive(const std::string& nativePath, bool keepOpen, const char* keyFile);
  bool readHeaderAndTrailer(uint64_t& fileSize);
  // Reads a directory or string-table block and unpacks it when it is a chunk.
  bool readBlock(uint32_t offset, uint32_t size, uint64_t fileSize, const char* tag, HeapBytes& out,
                 size_t& outSize);
  // Follows the folder components of path down from folder and leaves the last
  // component in path; null when a folder is missing.
  const QovaFolder* walkFolders(const QovaFolder* folder, std::string_view& path) const;
  template <typename Visit>
  void walkPattern(const char* pattern, const QovaFolder* folder, Visit visit) const;

  os::File m_file;
  QovaHeader m_header;
  QovaFolder m_root;
  QovaNameIndex m_names;
  HeapBytes m_stringTable;
  size_t m_stringTableSize = 0;
  int32_t m_openEntries = 0;
  bool m_retired = false;
  bool m_keepOpen = false;
  bool m_verified = false;
  uint32_t m_checksum = 0;
  std::string m_path;        // as passed to Open
  std::string m_nativePath;  // absolute, for reopening
  uint64_t m_device = 0;
  uint64_t m_inode = 0;
};
