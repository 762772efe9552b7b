/*
 * Mounts an archive from disk and serves its entries. Opening resolves the archive's absolute path
 * and records its device and inode, then checks the header and trailer. It checksums the signed
 * part and verifies its signature when a key file is given, then reads the directory and string
 * table and builds the folder tree and the name index searched by FindEntry, FindFiles and
 * CollectFindData. Entry reads are counted through entryOpened and entryClosed, which reopen the
 * file when needed and close it after the last read unless it is kept open; Retire defers deleting
 * the bundle until no entry is open.
 */
#include "gamefs/qovabundle.h"

#include "gamefs/checksum.h"
#include "gamefs/elgamalkey.h"
#include "gamefs/packagesignature.h"
#include "gamefs/qovabundlefile.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/recursivelock.h"
#include "gamefs/squash.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// No chunk unpacks to more than this many bytes per stored byte (zlib's limit lies
// near 1032, the LZ77 method's near 8), so a larger claim is damage and is refused
// before anything is allocated for it.
constexpr uint64_t kMaxExpansion = 1032;
// Longest path Open accepts.
constexpr size_t kMaxPathLength = 259;

// Gives the device and inode that ensureOpen compares against when it reopens the archive.
bool identityOf(const os::File& file, uint64_t& device, uint64_t& inode) {
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return false;
  device = uint64_t(info.st_dev);
  inode = uint64_t(info.st_ino);
  return true;
}

// Lowercases each byte with os::asciiLower and always terminates; a 300-character name keeps its
// first 259 characters.
void lowerInto(std::string_view name, char (&out)[260]) {
  const size_t length = std::min(name.size(), sizeof out - 1);
  for (size_t i = 0; i < length; ++i) out[i] = os::asciiLower(name[i]);
  out[length] = '\0';
}

}  // namespace

QovaBundle::~QovaBundle() {
  RecursiveLockHolder hold(theFileSystemLock);
  m_file.close();
}

// A path over 259 bytes, or one without a native form, is refused before anything is read; m_path
// keeps the path as given.
bool QovaBundle::Open(const char* path, bool keepOpen, const char* keyFile) {
  if (!path || std::strlen(path) > kMaxPathLength) return false;
  m_path = path;
  const auto native = os::nativePath(path);
  return native && readArchive(*native, keepOpen, keyFile);
}

bool QovaBundle::openNative(const std::string& nativePath, bool keepOpen) {
  m_path = nativePath;
  return readArchive(nativePath, keepOpen, nullptr);
}

bool QovaBundle::readArchive(const std::string& nativePath, bool keepOpen, const char* keyFile) {
  // The absolute path and the file's identity, so that entries reopening the
  // archive later read the same file even after the current folder changed.
  char resolved[PATH_MAX];
  // Fails when the file does not exist.
  if (!::realpath(nativePath.c_str(), resolved)) return false;
  m_nativePath = resolved;
  // Archives come from other users: a pipe in an archive's place is never waited on.
  if (!m_file.openNative(m_nativePath, os::OpenMode::ReadRegular) ||
      !identityOf(m_file, m_device, m_inode))
    return false;

  uint64_t fileSize = 0;
  std::vector<uint8_t> signedPart;
  if (!readHeaderAndTrailer(fileSize) ||
      !ReadQovaSignedPart(m_file, m_header, fileSize, signedPart))
    return false;

  // The signature is checked only when a key file is given and reads; a missing or failing
  // signature leaves m_verified false but does not stop the mount.
  m_verified = false;
  ElGamalKey key;
  if (keyFile && ElGamalKey::Read(keyFile, key)) {
    const uint32_t length = PackageSignature::GetLength(key);
    std::vector<uint8_t> signature(length);
    // The signature must lie wholly inside the file, with the sum taken in 64 bits.
    if (length > 0 && uint64_t(m_header.signatureOffset) + length <= fileSize &&
        m_file.seek(m_header.signatureOffset, os::SeekFrom::Begin) >= 0 &&
        m_file.readExact(signature.data(), length))
      m_verified = PackageSignature::Verify(signedPart.data(), signedPart.size(), signature.data(),
                                            length, key);
  }
  m_checksum = Checksum::Compute(signedPart.data(), signedPart.size());

  HeapBytes directory;
  size_t directorySize = 0;
  if (!readBlock(m_header.directoryOffset, m_header.directorySize, fileSize,
                 "QOVA Bundle Directory", directory, directorySize) ||
      !readBlock(m_header.stringTableOffset, m_header.stringTableSize, fileSize,
                 "QOVA Bundle Stringtable", m_stringTable, m_stringTableSize))
    return false;
  if (!BuildQovaDirectory({directory.get(), directorySize},
                          {m_stringTable.get(), m_stringTableSize}, fileSize, m_root))
    return false;
  // The name index is built only once the directory tree is complete.
  m_names.Build(m_root);

  m_keepOpen = keepOpen;
  // An archive not kept open is closed here and reopened by ensureOpen when an entry is read.
  if (!m_keepOpen) m_file.close();
  return true;
}

bool QovaBundle::readHeaderAndTrailer(uint64_t& fileSize) {
  uint8_t bytes[QovaHeader::kSize];
  const int64_t size = m_file.size();
  // The file must hold at least a header and a trailer before either is read.
  if (size < int64_t(QovaHeader::kSize + QovaTrailer::kSize) ||
      !m_file.readExact(bytes, sizeof bytes) || !QovaHeader::Read(bytes, m_header) ||
      !QovaFileSystem::CheckHeader(m_header))
    return false;
  uint8_t trailer[QovaTrailer::kSize];
  if (m_file.seek(size - int64_t(QovaTrailer::kSize), os::SeekFrom::Begin) < 0 ||
      !m_file.readExact(trailer, sizeof trailer) || !QovaTrailer::Matches(trailer))
    return false;
  fileSize = uint64_t(size);
  return true;
}

bool QovaBundle::readBlock(uint32_t offset, uint32_t size, uint64_t fileSize, const char* tag,
                           HeapBytes& out, size_t& outSize) {
  // Summed in 64 bits so offset plus size cannot wrap below the file size.
  if (uint64_t(offset) + size > fileSize) return false;
  HeapBytes stored = AllocateTagged(tag, size);
  if (!stored || m_file.seek(offset, os::SeekFrom::Begin) < 0 ||
      !m_file.readExact(stored.get(), size))
    return false;
  // A negative pack type means the block is stored raw and is handed over as read.
  if (Squash::GetPackType(stored.get(), size) < 0) {
    out = std::move(stored);
    outSize = size;
    return true;
  }
  // outSize takes the claimed size even when unpacking then fails.
  outSize = Squash::GetUnpackedSize(stored.get(), size);
  out = unpackChunk(tag, stored.get(), size, uint32_t(outSize));
  return bool(out);
}

HeapBytes QovaBundle::unpackChunk(const char* tag, uint8_t* chunk, size_t chunkSize,
                                  uint32_t unpackedSize) {
  // Example: a 100-byte chunk may claim at most 103,200 unpacked bytes.
  if (unpackedSize > uint64_t(chunkSize) * kMaxExpansion) return nullptr;
  HeapBytes unpacked = AllocateTagged(tag, unpackedSize);
  if (!unpacked ||
      Squash::Unpack(unpacked.get(), unpackedSize, chunk, chunkSize) != Squash::SQUASHERR_OK)
    return nullptr;
  return unpacked;
}

const QovaEntry* QovaBundle::FindEntry(const char* relativePath, const QovaFolder* folder) const {
  if (!relativePath) return nullptr;
  const QovaPathKey key(relativePath);
  return FindEntry(key, folder);
}

// Every folder in the key must exist; a missing one gives nullptr, as does a missing last name.
const QovaEntry* QovaBundle::FindEntry(const QovaPathKey& key, const QovaFolder* folder) const {
  if (!key.IsValid()) return nullptr;
  // A null folder starts the search at the root.
  folder = folder ? folder : &m_root;
  for (const QovaName& name : key.Folders())
    if (!(folder = m_names.FindFolder(*folder, name))) return nullptr;
  return m_names.FindFile(*folder, key.Last());
}

QovaFile* QovaBundle::OpenFile(const char* relativePath) {
  RecursiveLockHolder hold(theFileSystemLock);
  const QovaEntry* entry = FindEntry(relativePath);
  return entry ? OpenEntry(*entry, relativePath) : nullptr;
}

// Creates a new file object for the entry on each call.
QovaFile* QovaBundle::OpenEntry(const QovaEntry& entry, const char* name) {
  RecursiveLockHolder hold(theFileSystemLock);
  return new QovaBundleFile(*this, entry, name);
}

// Consumes each backslash-ended folder name from path, lowercasing it before the lookup, and
// leaves path holding the last component. Example: "Maps\Town\*.map" walks maps and then town and
// leaves "*.map". Gives nullptr at the first folder that does not exist.
const QovaFolder* QovaBundle::walkFolders(const QovaFolder* folder, std::string_view& path) const {
  std::string folded;
  for (size_t cut; folder && (cut = path.find('\\')) != std::string_view::npos;
       path.remove_prefix(cut + 1)) {
    folded = os::toLowerAscii(path.substr(0, cut));
    folder = m_names.FindFolder(*folder, MakeQovaName(folded));
  }
  return folder;
}

template <typename Visit>
void QovaBundle::walkPattern(const char* pattern, const QovaFolder* folder, Visit visit) const {
  if (!pattern) return;
  std::string_view rest(pattern);
  folder = walkFolders(folder ? folder : &m_root, rest);
  if (!folder) return;
  // "*.*" is treated as "*", so it matches every name.
  const std::string last(rest == "*.*" ? std::string_view("*") : rest);
  std::string name;
  for (const auto& sub : folder->folders) {
    // Copied into a std::string so MatchWildcard gets a NUL-terminated name.
    name.assign(sub.name);
    // Folders are visited with a null entry, files with their entry.
    if (QovaFileSystem::MatchWildcard(name.c_str(), last.c_str())) visit(sub.name, nullptr);
  }
  for (const auto& entry : folder->files) {
    name.assign(entry.name);
    if (QovaFileSystem::MatchWildcard(name.c_str(), last.c_str())) visit(entry.name, &entry);
  }
}

// Appends matching files and folders without clearing either list, and returns how many were
// added.
int32_t QovaBundle::FindFiles(const char* pattern, std::vector<RefString>& files,
                              std::vector<RefString>& folders) {
  int32_t added = 0;
  walkPattern(pattern, nullptr, [&](std::string_view name, const QovaEntry* entry) {
    (entry ? files : folders).emplace_back(name.data(), int(name.size()));
    ++added;
  });
  return added;
}

void QovaBundle::CollectFindData(const char* pattern, QovaFindList& list,
                                 const QovaFolder* folder) const {
  walkPattern(pattern, folder, [&](std::string_view name, const QovaEntry* entry) {
    // Names that do not fit the record together with their NUL are left out.
    if (name.size() >= sizeof(QovaFindRecord::name))
      return;  // a shortened name would be a different file
    QovaFindRecord record;
    record.attrib = entry ? QovaFindRecord::kAttributeReadOnly
                          : QovaFindRecord::kAttributeFolder | QovaFindRecord::kAttributeReadOnly;
    if (entry) {
      record.timeWrite = entry->writeTime;
      record.size = entry->size;
    }
    lowerInto(name, record.name);
    RefString key(record.name);
    // The list stays sorted without regard to case. A name already present in the same lowered
    // form has its record replaced; any other name is inserted in order.
    auto at =
        std::lower_bound(list.begin(), list.end(), key, [](const auto& item, const RefString& k) {
          return os::compareNoCase(item.first.c_str(), k.c_str()) < 0;
        });
    if (at != list.end() && std::strcmp(at->first.c_str(), key.c_str()) == 0)
      at->second = record;
    else
      list.insert(at, {key, record});
  });
}

HeapBytes QovaBundle::readStored(const QovaEntry& entry) {
  RecursiveLockHolder hold(theFileSystemLock);
  // Reads StoredSize bytes at the entry's offset, reopening the archive first if it was closed;
  // any failure gives nullptr.
  HeapBytes stored = AllocateTagged("File Data", entry.StoredSize());
  if (!stored || !ensureOpen() || m_file.seek(entry.dataOffset, os::SeekFrom::Begin) < 0 ||
      !m_file.readExact(stored.get(), entry.StoredSize()))
    return nullptr;
  return stored;
}

HeapBytes QovaBundle::readContent(const QovaEntry& entry) {
  HeapBytes stored = readStored(entry);
  // A packed size of 0 marks an entry stored raw.
  if (!stored || entry.packedSize == 0) return stored;
  // The chunk's own claim must agree with the directory's size before anything is unpacked.
  if (Squash::GetUnpackedSize(stored.get(), entry.packedSize) != entry.size) return nullptr;
  return unpackChunk("File Data", stored.get(), entry.packedSize, entry.size);
}

HeapBytes QovaBundle::LoadEntry(const QovaEntry& entry) {
  RecursiveLockHolder hold(theFileSystemLock);
  // Counted like an open entry while it is read, so an archive that is not kept open
  // is closed again afterwards.
  entryOpened();
  HeapBytes content = readContent(entry);
  entryClosed();
  return content;
}

bool QovaBundle::readEntryInPieces(const QovaEntry& entry, size_t pieceSize,
                                   const std::function<bool(std::span<const uint8_t>)>& take) {
  RecursiveLockHolder hold(theFileSystemLock);
  // A zero piece size is refused before the entry is counted as open.
  if (pieceSize == 0) return false;
  entryOpened();
  HeapBytes stored = readStored(entry);
  bool read = false;
  const bool packed = stored && entry.packedSize != 0;
  // A size mismatch or an excessive expansion leaves read false.
  if (packed && (Squash::GetUnpackedSize(stored.get(), entry.packedSize) != entry.size ||
                 entry.size > uint64_t(entry.packedSize) * kMaxExpansion)) {
    // Refused as LoadEntry refuses it.
  } else if (packed && Squash::GetPackType(stored.get(), entry.packedSize) == Squash::kPackZlib) {
    // The piece buffer is the entry size clamped to between 1 and pieceSize bytes.
    std::vector<uint8_t> piece(std::clamp<size_t>(entry.size, 1, pieceSize));
    read =
        Squash::unpackInPieces(stored.get(), entry.packedSize, piece, take) == Squash::SQUASHERR_OK;
  } else if (stored) {
    // Stored as it is, or packed by a method without an incremental form: whole.
    const HeapBytes content =
        packed ? unpackChunk("File Data", stored.get(), entry.packedSize, entry.size)
               : std::move(stored);
    read = bool(content);
    // Example: 10 bytes with pieceSize 4 are passed as 4, 4 and 2 bytes; take returning false
    // stops the loop.
    for (size_t at = 0; read && at < entry.size; at += pieceSize)
      read = take({content.get() + at, std::min<size_t>(pieceSize, entry.size - at)});
  }
  // entryClosed may delete this bundle, so only the local result is used afterwards.
  entryClosed();
  return read;
}

bool QovaBundle::ensureOpen() {
  if (m_file.isOpen()) return true;
  uint64_t device = 0, inode = 0;
  if (!m_file.openNative(m_nativePath, os::OpenMode::ReadRegular)) return false;
  if (!identityOf(m_file, device, inode) || device != m_device || inode != m_inode) {
    m_file.close();  // replaced since it was mounted: not the archive we checked
    return false;
  }
  return true;
}

void QovaBundle::entryOpened() {
  ++m_openEntries;
  // Counted first so the file stays open across the read; a failure to reopen shows at the first
  // read.
  ensureOpen();  // a failure shows at the first read
}

void QovaBundle::entryClosed() {
  // Only the last close acts. A retired bundle deletes itself then, so callers must not touch it
  // afterwards.
  if (--m_openEntries > 0) return;
  if (m_retired)
    delete this;
  else if (!m_keepOpen)
    m_file.close();
}

// Marks the bundle for deletion; it is deleted now if no entry is open, otherwise by the last
// entryClosed.
void QovaBundle::Retire() {
  m_retired = true;
  if (m_openEntries == 0) delete this;
}
