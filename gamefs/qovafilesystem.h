#pragma once
// The game engine's file system. These are its archive-level operations: packing a
// folder into a QOVA archive, signing one, and the helpers both share, plus the
// wildcard matcher used inside archives. All paths are in the system's Windows form.
// The virtual file system over the mounted archives, the disk and the override
// folder, and its listings, follow below them.
#include "gamefs/refstring.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace os {
class File;
}
struct QovaHeader;
class GameApp;
class QovaBundle;
class QovaFile;
struct QovaFindHandle;
struct QovaFindRecord;

// Called once with (0, 0) before packing starts and after every packed file.
using QovaPackProgress = void (*)(int32_t filesPacked, int64_t bytesPacked);

class QovaFileSystem {
 public:
  // Packs the folder tree into a new archive (pack type 0 raw, 1 LZ77, 2 zlib).
  // With includeCount > 0 only files whose full path (folder, backslash, name, as
  // the walk builds it) equals an include path without regard to case are packed;
  // folders are always recorded. Returns 1, or 0 on any failure, in which case no
  // archive is left behind, a file already at archivePath stays as it was, and errno
  // holds the system's reason where there is one.
  static int32_t Pack(const char* folder, const char* archivePath, QovaPackProgress progress,
                      int32_t packType, int32_t includeCount, const char* const* includeList);
  // Signs an archive in place with a private key file; false leaves it unchanged.
  static bool Sign(const char* archivePath, const char* privateKeyFile);
  // Appends the archive's signed part (header bytes 8 to 27 and the stored
  // directory) to the buffer; false when it cannot be read or the header is wrong.
  static bool ReadSignedPart(const char* archivePath, std::vector<uint8_t>& buffer);
  static bool CheckHeader(const QovaHeader& header);
  // Writes the trailer with the current local year (or the pack time's year, see
  // SetPackTime) at the file's position.
  static bool WriteTrailer(os::File& file);
  // From now on archives are packed as of this time (seconds since 1970-01-01 UTC):
  // every entry records it as its write time and trailers carry its year (in UTC),
  // so a tree packs to the same bytes whenever and wherever it is packed (the demo
  // data set is built this way). 0 goes back to the files' own times and the current
  // year. Process-wide.
  static void SetPackTime(int64_t secondsSince1970);

  // Case-insensitive '*' and '?' matching as archives use it.
  static bool MatchWildcard(const char* name, const char* pattern);

  // --- Virtual file system (qovavfs.cpp, qovavfsfiles.cpp, qovavfsdisk.cpp) ---
  // The state lives from GameApp::Init to GameApp::Shutdown.
  static void Create(GameApp& app);
  static void Destroy(GameApp& app);
  // Mounts an archive at the end of the search order; null when it does not open.
  static QovaBundle* Mount(const char* archivePath, bool keepOpen);
  // Takes the bundle off the mount list at once; it is freed when the last file
  // opened from it is closed.
  static void Unmount(QovaBundle* bundle);
  // Unmounts every mounted archive read from the file now at that path (the same
  // absolute path once links are resolved), so a package mounted again, or saved
  // over since it was mounted, is never searched twice.
  static void UnmountPath(const char* archivePath);

  // The search: override folder, then disk (unless skipDisk), then, for mode "rb"
  // only, the mounted archives, where the newest entry wins and ties go to the
  // earlier mount. Null when the name is found nowhere.
  static QovaFile* Open(const char* name, const char* mode, bool skipDisk);
  static QovaFile* OpenRead(const char* name);
  // Archives only while a key file is set (and only verified ones), else OpenRead.
  static QovaFile* OpenReadPackaged(const char* name);
  static QovaFile* OpenAppend(const char* name);
  static QovaFile* OpenWrite(const char* path);
  // Opens the name inside that one mounted archive only: never the override folder,
  // the disk or another archive holding the same name. Null when the archive is no
  // longer mounted or holds no such entry.
  static QovaFile* OpenFromBundle(QovaBundle* bundle, const char* name);
  static int32_t Close(QovaFile* file);

  static int32_t Seek(QovaFile* file, int32_t position);
  static int32_t Tell(QovaFile* file);
  static int32_t Read(QovaFile* file, void* buffer, int32_t count);
  static int32_t Write(QovaFile* file, const void* buffer, int32_t count);
  static int32_t GetLength(QovaFile* file);
  static bool IsInBundle(QovaFile* file);
  static bool IsFromBundle(QovaFile* file, const QovaBundle* bundle);
  static const char* GetFileName(QovaFile* file);

  // Whole-file operations. Loads succeed only when every byte was read; blocks
  // are the caller's, freed with Vendrak_Free. size is -1 on failure.
  static void* LoadFile(const char* name, int32_t* size);
  static void* LoadOpenFile(const char* name, QovaFile* file, int32_t* size);
  // LoadFile from that one mounted archive only (see OpenFromBundle).
  static void* LoadFileFromBundle(QovaBundle* bundle, const char* name, int32_t* size);
  // The same file handed to `take` a piece of at most pieceSize bytes at a time (see
  // QovaBundle::readEntryInPieces), for a reader that parses as the bytes come; false
  // when it cannot be read whole, is empty, or `take` stopped.
  static bool readFromBundleInPieces(QovaBundle* bundle, const char* name, size_t pieceSize,
                                     const std::function<bool(std::span<const uint8_t>)>& take);
  // Fails (null) when the file is larger than the buffer's capacity.
  static void* LoadFileInto(const char* name, void* buffer, int32_t capacity);
  static void* ReadRange(const char* name, void* buffer, int32_t offset, int32_t count);
  static int32_t GetFileLength(const char* name);
  static int32_t GetFileLengthPackaged(const char* name);
  static int32_t CopyFile(QovaFile* destination, const char* name);
  static int32_t WriteFile(const char* path, const void* data, int32_t count);
  // Never replaces an existing file.
  static int32_t Rename(const char* oldPath, const char* newPath);
  static int32_t Remove(const char* path);

  // An empty or null folder clears the override folder.
  static void SetSearchPath(const char* folder);
  static const char* GetSearchPath();
  static void SetKeyFile(const char* path);
  static const char* GetKeyFile();
  static uint32_t GetKeyFileChecksum();
  static bool VerifySignedFile(const char* name);
  // True for a relative data name (no drive, no leading separator, no ".."
  // component, no control characters): check names taken from file contents with
  // this before opening them.
  static bool IsPlainDataName(const char* name);
  // True for one plain name without any folder: a plain data name holding neither
  // a backslash nor '/', and not "." or "..". Names from file contents that fill
  // in one component of a path ("objects3d\%s.3do") are checked with this.
  static bool IsPlainFileName(const char* name);

  // Folders and drives.
  static void GetDrive(char* buffer);
  static int32_t ChangeDrive(const char* letter);
  static void GetDriveDirectory(const char* letter, char* buffer, int32_t size);
  static int32_t ChangeDirectory(const char* path);
  static int32_t SetCurrentDirectory(const char* path);
  static void GetCurrentDirectory(char* buffer);
  static void GetStartDirectory(char* buffer);
  static const char* GetStartDirectoryText();
  static int32_t ReturnToStartDirectory();
  static int32_t MakePath(const char* path);
  static int32_t RemoveDirectory(const char* path);
  static char FindCdRomDrive(char after);
  static uint32_t GetVolumeInfo(char letter, char* name, int32_t size);
  static uint32_t GetVolumeSerial(char letter);

  // --- Listings (qovafind.cpp, qovalist.cpp) and name utilities (qovanames.cpp) ---
  // A merged, name-sorted listing; null (nothing to close) when it is empty.
  static QovaFindHandle* FindFirst(const char* pattern, QovaFindRecord& out);
  static QovaFindHandle* FindFirstAll(const char* pattern, QovaFindRecord& out);
  static int32_t FindNext(QovaFindHandle* handle, QovaFindRecord& out);
  static int32_t FindClose(QovaFindHandle* handle);
  static int32_t CountFiles(const char* pattern, bool foldersOnly);
  static int32_t CountFilesAll(const char* pattern, bool foldersOnly);
  static void ListFiles(const char* pattern, std::vector<RefString>& names);
  static void ListFilesAll(const char* pattern, std::vector<RefString>& names);
  static void ListFilesRecursive(const char* folder, const char* pattern,
                                 std::vector<RefString>& paths);
  // Fills names (capacity bytes) with NUL-terminated entries and a final NUL,
  // folders first as "\name"; sizes (sizesCapacity bytes, or null) gets each
  // entry's length in decimal or "<DIR>". Sort 0 listing order, 1 by write time,
  // 2 by name. Entries that do not fit are left out. Returns the entry count.
  static int32_t ListDirectory(const char* pattern, char* names, size_t capacity, char* sizes,
                               size_t sizesCapacity, bool withFolders, bool stripExtensions,
                               int32_t sortMode);
  static int32_t ListDirectoryAll(const char* pattern, char* names, size_t capacity, char* sizes,
                                  size_t sizesCapacity, bool withFolders, bool stripExtensions,
                                  int32_t sortMode);
  // Sorts count entries in place, folders ("\name") first, stable; by key when
  // keys are given, else by name without regard to case. second and keys move
  // along with the names.
  static void SortNameList(char* names, char* second, int64_t* keys, int32_t count);
  static bool LocalizedPath(const char* language, char* out, size_t capacity, const char* folder,
                            const char* file, const char* extension);
  static bool ReplaceExtension(const char* path, char* out, size_t capacity, const char* extension);
  static void StripExtension(char* path);
  static void StripFileName(char* path);
  static void StripPath(char* buffer);
  static bool HasDot(const char* text);
};
