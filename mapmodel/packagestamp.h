#pragma once
// Which file stood in a map package's place at a moment: when the editor read the
// package, when it wrote it, and right before a save puts a new one there. Two stamps
// of one place tell whether anyone (another program, another Landrith) wrote the
// package in between: a file written again in place has another size or change time,
// and one put in its place by a rename, as every save does, is another file.
#include "platform/os/text.h"

#include <cstdint>
#include <string>

struct PackageStamp {
  // The place: the folder, and the package's name in it as given (names are found
  // without regard to case, and so they compare).
  uint64_t folderDevice = 0;
  uint64_t folderInode = 0;
  std::string name;
  // The file in that place; none when `present` is false.
  bool present = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t changeTime = 0;  // nanoseconds; every write and every rename changes it

  bool SamePlace(const PackageStamp& other) const {
    return folderDevice == other.folderDevice && folderInode == other.folderInode &&
           os::equalNoCase(name, other.name);
  }
  bool SameFile(const PackageStamp& other) const {
    return present == other.present && device == other.device && inode == other.inode &&
           size == other.size && changeTime == other.changeTime;
  }
};
