/*
 * Reads a map member whole, parsed as TDF text, or as an open file, each through the given bundle
 * when one is passed and through the file system's search otherwise. It also writes disk files.
 */
#include "mapmodel/mapfileio.h"

#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "platform/os/files.h"

#include <string>

std::optional<MapFileImage> LoadMapFile(const char* name, QovaBundle* from) {
  int32_t size = -1;
  void* block = from ? QovaFileSystem::LoadFileFromBundle(from, name, &size)
                     : QovaFileSystem::LoadFile(name, &size);
  // A zero-length file yields nullopt just as a missing one does, so a returned image always holds
  // at least one byte.
  if (!block || size <= 0) return std::nullopt;
  return MapFileImage{HeapBytes(static_cast<uint8_t*>(block)), size_t(size)};
}

bool LoadMapTdf(const char* name, QovaBundle* from, TdfFile& file) {
  const std::optional<MapFileImage> image = LoadMapFile(name, from);
  std::string error;
  // The parse error text is dropped; callers see only success or failure.
  return image && file.TryParse(image->Text().data(), int64_t(image->size), name, &error);
}

QovaFile* OpenMapFile(const char* name, QovaBundle* from) {
  return from ? QovaFileSystem::OpenFromBundle(from, name) : QovaFileSystem::OpenRead(name);
}

bool WriteMapFile(const char* path, std::span<const uint8_t> bytes) {
  if (!path || !*path) return false;
  os::removeFile(path);
  // A new name only: O_EXCL also refuses a link that reappeared in between.
  os::File file;
  if (!file.open(path, os::OpenMode::CreateNew)) return false;
  const bool written = file.write(bytes);
  // The file is closed even after a failed write, and either failure makes the result false.
  return file.close() && written;
}

bool WriteMapFile(const char* path, std::string_view text) {
  // The text goes out byte for byte, with no terminator added.
  return WriteMapFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}
