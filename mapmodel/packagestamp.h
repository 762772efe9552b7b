#pragma once
// Which file stood in a map package's place at a moment: when the editor read the
// package, when it wrote it, and right before a save puts a new one there. Two stamps
// of one place tell whether anyone (another program, another Landrith) wrote the
// package in between: a file written again in place has another size or change time,
// and one put in its place by a rename, as every save does, is another file.
#include "platform/os/text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct PackageStamp {
  using Digest = std::array<uint8_t, 32>;

  // The place: the path the package was asked for by, and the folder and name of the
  // file really there, at the end of the path's links (names are found without regard
  // to case, and so they compare).
  std::string path;
  uint64_t folderDevice = 0;
  uint64_t folderInode = 0;
  std::string name;
  // The file in that place; none when `present` is false.
  bool present = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t changeTime = 0;  // nanoseconds; every write, rename and change of mode changes it
  // What the owner set on it, which a new package in its place keeps: a plain file
  // without any write bit is not to be replaced.
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  bool writeProtected = false;
  // A pipe, a device or a socket: no map package, and nothing a package replaces.
  bool special = false;
  // A digest of the bytes, where the editor read or wrote them whole: a file whose
  // times or mode alone changed since holds the same map.
  std::optional<Digest> digest;

  // The same path, with either separator, in any letter case, whatever became of its
  // folder since (renamed away, another folder made in its place); or the same name in
  // the same folder, reached by another path.
  bool SamePlace(const PackageStamp& other) const {
    return SamePath(path, other.path) ||
           (folderDevice == other.folderDevice && folderInode == other.folderInode &&
            os::equalNoCase(name, other.name));
  }
  bool SameFile(const PackageStamp& other) const {
    return present == other.present && device == other.device && inode == other.inode &&
           size == other.size && changeTime == other.changeTime;
  }

 private:
  static bool SamePath(const std::string& a, const std::string& b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      const bool separators = (a[i] == '\\' || a[i] == '/') && (b[i] == '\\' || b[i] == '/');
      if (!separators && os::asciiLower(a[i]) != os::asciiLower(b[i])) return false;
    }
    return true;
  }
};
