#pragma once
// Paths inside the system keep their Windows form (backslashes, drive letters,
// names that compare without regard to case). They become Linux paths only here,
// at the one boundary where a path reaches the kernel.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// Length limits of the fixed path and name buffers of the callers' records
// (characters, without the terminator where a buffer holds one). Callers check their own strings
// against the limit of their buffer before converting them.
constexpr size_t kMaxNameLength = 255;
constexpr size_t kMaxPathLength = 259;      // a 260-byte path buffer
constexpr size_t kMaxLongPathLength = 499;  // the largest path buffer a caller has

// Converts a Windows-form path to the Linux path to hand to the kernel:
// - "C:" is "/"; the first CD-ROM drive (see cdRomDrive) is its folder; any other
//   drive letter has no folder and gives nullopt;
// - '\' and '/' both separate components; a path without drive is relative to the
//   current folder, one starting with a separator is relative to "/";
// - each component whose exact name is missing is looked up without regard to
//   case (first match in byte order, so the choice is stable); once a component
//   cannot be found the rest is kept as spelled, so creating a file under
//   resolved parents gets its last name exactly as the caller wrote it.
// Gives nullopt for an empty path, a path longer than kMaxLongPathLength, a
// component longer than kMaxNameLength, or a NUL byte.
std::optional<std::string> nativePath(std::string_view windowsPath);

// Drive table. Letters are accepted in either case.
std::optional<std::string> driveFolder(char letter);
// The CD-ROM drive's letter ('D') when a CD-ROM folder exists, else 0.
char cdRomDrive();
bool isCdRomDrive(char letter);
// The CD-ROM folder: $VENDRAK_CDROM when set and not empty, else the mount point
// of the first iso9660 or udf file system in /proc/self/mounts, else "".
std::string cdRomFolder();
// A file system that counts as a CD-ROM (iso9660 or udf) in a mount table in the
// form of /proc/self/mounts: the first one, its fields' octal escapes ("\040"
// for a blank) undone.
struct CdRomMount {
  std::string device;
  std::string folder;
};
std::optional<CdRomMount> firstCdRomMount(std::string_view mountTable);
// The volume label of a drive when it can be found cheaply (a CD-ROM mount whose
// device has a /dev/disk/by-label entry); "" otherwise.
std::string volumeLabel(char letter);
// A number naming the volume behind a drive (its file system's device number,
// folded to 32 bits), 0 when the drive has no folder. Stable while it is mounted.
uint32_t volumeSerial(char letter);

// The running program's file and folder, from /proc/self/exe. The folder ends in
// '/'. Both are "" when the link cannot be read.
std::string programPath();
std::string programFolder();

// Creates one folder: its parents are resolved like nativePath, its own name is
// created as spelled. True when it was created or already is a folder.
bool createFolder(std::string_view windowsPath);
// Creates every missing folder along the path (each level as createFolder).
// False when a level cannot be made or the path names no folder at all.
bool createFolders(std::string_view windowsPath);

// The current folder (Linux form, ending in '/') and changing it.
std::string currentFolder();
bool setCurrentFolder(std::string_view windowsPath);

}  // namespace os
