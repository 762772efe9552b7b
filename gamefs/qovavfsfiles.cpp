// Operations on open files and on whole files of the virtual file system.
#include "gamefs/qovafilesystem.h"

#include "gamefs/heapblock.h"
#include "gamefs/qovafile.h"
#include "gamefs/recursivelock.h"
#include "platform/os/files.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Largest piece CopyFile moves per read and write, 128 KiB; a 300000-byte file goes over as
// 131072, 131072 and 37856 bytes, and a smaller file gets a buffer only as long as itself.
constexpr int32_t kCopyPiece = 131072;

// Closes a file of the file system when the scope ends.
struct ClosingFile {
  QovaFile* file;
  // Close is called with whatever the open returned, also when the open failed and gave null.
  ~ClosingFile() { QovaFileSystem::Close(file); }
};

// Text after the last backslash, used only to tag the allocation: maps\town.bin gives town.bin,
// and a name with no backslash comes back whole.
std::string lastComponent(const char* name) {
  const char* slash = std::strrchr(name, '\\');
  return slash ? slash + 1 : name;
}

// Reads exactly count bytes from the start of the file into buffer.
bool readWhole(QovaFile* file, void* buffer, int32_t count) {
  // Seeking to 0 first means bytes already read through this file do not shorten or shift the
  // result; a Seek of -1 or any read count other than count fails.
  return QovaFileSystem::Seek(file, 0) != -1 && QovaFileSystem::Read(file, buffer, count) == count;
}

}  // namespace

// Seek, Tell and Read hold the file-system lock and give -1 for a null file (Read also for a null
// buffer); otherwise the file's own result passes through.
int32_t QovaFileSystem::Seek(QovaFile* file, int32_t position) {
  RecursiveLockHolder hold(theFileSystemLock);
  return file ? file->Seek(position) : -1;
}

int32_t QovaFileSystem::Tell(QovaFile* file) {
  RecursiveLockHolder hold(theFileSystemLock);
  return file ? file->Tell() : -1;
}

int32_t QovaFileSystem::Read(QovaFile* file, void* buffer, int32_t count) {
  RecursiveLockHolder hold(theFileSystemLock);
  return file && buffer ? file->Read(buffer, count) : -1;
}

int32_t QovaFileSystem::Write(QovaFile* file, const void* buffer, int32_t count) {
  return file && buffer ? file->Write(buffer, count) : -1;
}

// A null file counts as length 0, which the loaders below treat like an empty file.
int32_t QovaFileSystem::GetLength(QovaFile* file) {
  return file ? file->GetLength() : 0;
}

bool QovaFileSystem::IsInBundle(QovaFile* file) {
  return file && file->GetBundle() != nullptr;
}

// With a null bundle this is true for any file that belongs to no bundle.
bool QovaFileSystem::IsFromBundle(QovaFile* file, const QovaBundle* bundle) {
  return file && file->GetBundle() == bundle;
}

const char* QovaFileSystem::GetFileName(QovaFile* file) {
  return file ? file->GetName() : nullptr;
}

// *size is set to -1 before the open, so a failed load never leaves an old size behind.
void* QovaFileSystem::LoadFile(const char* name, int32_t* size) {
  RecursiveLockHolder hold(theFileSystemLock);
  if (size) *size = -1;
  ClosingFile source{OpenReadPackaged(name)};
  return source.file ? LoadOpenFile(name, source.file, size) : nullptr;
}

// On success the caller owns the returned block; an empty file gives null, since the length must
// be positive.
void* QovaFileSystem::LoadOpenFile(const char* name, QovaFile* file, int32_t* size) {
  RecursiveLockHolder hold(theFileSystemLock);
  if (size) *size = -1;
  const int32_t length = GetLength(file);
  if (!file || length <= 0) return nullptr;
  HeapBytes block = AllocateTagged(lastComponent(name ? name : "").c_str(), size_t(length));
  // A short read would hand out a block whose tail was never written.
  if (!block || !readWhole(file, block.get(), length)) return nullptr;
  if (size) *size = length;
  return block.release();
}

// The whole file must fit: a 5000-byte file and a 4096-byte buffer give null, and the buffer is
// never written, because the length is checked before the read.
void* QovaFileSystem::LoadFileInto(const char* name, void* buffer, int32_t capacity) {
  RecursiveLockHolder hold(theFileSystemLock);
  if (!buffer) return nullptr;
  ClosingFile source{OpenReadPackaged(name)};
  const int32_t length = GetLength(source.file);
  if (!source.file || length <= 0 || length > capacity || !readWhole(source.file, buffer, length))
    return nullptr;
  return buffer;
}

// A read shorter than count still returns buffer; only a read that gives 0 or -1 returns null.
void* QovaFileSystem::ReadRange(const char* name, void* buffer, int32_t offset, int32_t count) {
  RecursiveLockHolder hold(theFileSystemLock);
  if (!buffer || offset < 0) return nullptr;
  ClosingFile source{OpenReadPackaged(name)};
  if (!source.file || Seek(source.file, offset) == -1) return nullptr;
  return Read(source.file, buffer, count) > 0 ? buffer : nullptr;
}

// A missing file and a negative length both come out as 0.
int32_t QovaFileSystem::GetFileLength(const char* name) {
  ClosingFile source{OpenRead(name)};
  return std::max(GetLength(source.file), 0);
}

int32_t QovaFileSystem::GetFileLengthPackaged(const char* name) {
  ClosingFile source{OpenReadPackaged(name)};
  return std::max(GetLength(source.file), 0);
}

// Gives the source length on success and 0 on any failure; pieces written before a failure stay in
// destination.
int32_t QovaFileSystem::CopyFile(QovaFile* destination, const char* name) {
  RecursiveLockHolder hold(theFileSystemLock);
  ClosingFile source{OpenReadPackaged(name)};
  const int32_t length = GetLength(source.file);
  if (!source.file || !destination || length <= 0 || Seek(source.file, 0) == -1) return 0;
  HeapBytes piece = AllocateTagged("COPY BUFFER", size_t(std::min(length, kCopyPiece)));
  if (!piece) return 0;
  // Each pass asks for at most what is left, and a read of 0 before the end fails the copy instead
  // of looping.
  for (int32_t copied = 0; copied < length;) {
    const int32_t got = Read(source.file, piece.get(), std::min(length - copied, kCopyPiece));
    if (got < 1 || Write(destination, piece.get(), got) != got) return 0;
    copied += got;
  }
  return length;
}

// Gives count or -1; null data is accepted only with count 0, which passes an empty span.
int32_t QovaFileSystem::WriteFile(const char* path, const void* data, int32_t count) {
  if (!path || count < 0 || (!data && count > 0)) return -1;
  // Written beside the target and renamed over it, so a failed write never
  // leaves the user's previous file damaged.
  const auto* bytes = static_cast<const uint8_t*>(data);
  return os::writeFileReplacing(path, {bytes, size_t(count)}) ? count : -1;
}

// Rename and Remove give 0 on success and -1 on failure or for any null path.
int32_t QovaFileSystem::Rename(const char* oldPath, const char* newPath) {
  return oldPath && newPath && os::renameNoReplace(oldPath, newPath) ? 0 : -1;
}

int32_t QovaFileSystem::Remove(const char* path) {
  return path && os::removeFile(path) ? 0 : -1;
}
