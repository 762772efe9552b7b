#pragma once
// How the readers and writers of a map package's files reach them. Readers take a
// name through the file system's search or, while a package loads, out of that one
// mounted package only, so another package or a loose disk file holding the same
// name never stands in for it. Writers make disk files in the package's temporary
// folder and check every write.
#include "gamefs/heapblock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class QovaBundle;
class QovaFile;
class TdfFile;

struct MapFileImage {
  HeapBytes bytes;
  size_t size = 0;

  std::span<const uint8_t> Span() const { return {bytes.get(), size}; }
  std::string_view Text() const { return {reinterpret_cast<const char*>(bytes.get()), size}; }
};

// The whole file; nullopt when it is missing, empty or cannot be read whole.
std::optional<MapFileImage> LoadMapFile(const char* name, QovaBundle* from);
// The file parsed as TDF text into `file`; false when it is missing or is not TDF
// text. A package comes from another user: its damage fails the load, never the run.
bool LoadMapTdf(const char* name, QovaBundle* from, TdfFile& file);
// The open file (close it with QovaFileSystem::Close), or null.
QovaFile* OpenMapFile(const char* name, QovaBundle* from);
// Writes the bytes as a new disk file. Whatever stands at the path already (a file
// of an earlier save, or a link someone placed there) is removed first, never
// followed. False when the file cannot be made or a write or the close fails.
bool WriteMapFile(const char* path, std::span<const uint8_t> bytes);
bool WriteMapFile(const char* path, std::string_view text);
