// The map package (".zmp"): a QOVA archive holding the map's files in its folder
// "zmap". Saving writes them into a working folder of its own beside the package and
// packs them there; loading mounts the package and reads them back out of it.
#include "gamefs/qovabundle.h"
#include "gamefs/qovafile.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapfileio.h"
#include "mapmodel/savefailure.h"
#include "mapmodel/scenariofile.h"
#include "mapmodel/tntimage.h"
#include "platform/os/confinedfolder.h"
#include "platform/os/files.h"
#include "platform/os/messagebox.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kPackageExtension = ".zmp";
constexpr const char* kMapFolder = "zmap\\";

// A package path split the way both separators split it: the drive and folder (with
// their separator), the name and the extension (from the name's last dot).
struct PackagePath {
  std::string folder;
  std::string name;
  std::string extension;
};

// A package in `folder` (with its separator) by its file's name, which is split at its
// last dot only.
PackagePath packageIn(std::string folder, std::string_view file) {
  PackagePath parts;
  parts.folder = std::move(folder);
  const size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) {
    parts.extension = file.substr(dot);
    file = file.substr(0, dot);
  }
  parts.name = file;
  return parts;
}

PackagePath SplitPackagePath(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
  return packageIn(std::string(path.substr(0, nameAt)), path.substr(nameAt));
}

// The extension begins with ".zmp", in any letter case.
bool HasPackageExtension(const PackagePath& parts) {
  return os::startsWithNoCase(parts.extension, kPackageExtension);
}

// Why a file cannot be a map package by its name; nullopt when it can.
std::optional<SaveFailure> extensionFault(const PackagePath& file) {
  if (HasPackageExtension(file)) return std::nullopt;
  return SaveFailure{"Cannot save file with non ZMP extension!", ""};
}

void ShowError(const char* text, const char* caption = "") {
  os::messageBox(text, caption, os::kButtonsOk);
}

// The name of the map a package holds: the first "zmap\*.tnt" in the file system's
// name order that the package itself holds and that is a plain name (it becomes part
// of every member's name). nullopt when there is none.
std::optional<std::string> FindMapName(QovaBundle* package) {
  QovaFindRecord record;
  QovaFindHandle* listing = QovaFileSystem::FindFirst("zmap\\*.tnt", record);
  std::optional<std::string> found;
  for (int32_t more = listing ? 0 : -1; more == 0 && !found;
       more = QovaFileSystem::FindNext(listing, record)) {
    const std::string_view file(record.name);
    if (file.size() < 4) continue;
    const std::string name(file.substr(0, file.size() - 4));
    if (!QovaFileSystem::IsPlainFileName(name.c_str())) continue;
    if (QovaFile* own =
            QovaFileSystem::OpenFromBundle(package, (kMapFolder + std::string(file)).c_str())) {
      QovaFileSystem::Close(own);
      found = name;
    }
  }
  if (listing) QovaFileSystem::FindClose(listing);
  return found;
}

// A package mounted afresh, with the stem of its members' names ("zmap\name"). A
// package loaded again, or saved over since, must be read as the file is now.
struct MountedPackage {
  QovaBundle* bundle;
  std::string memberStem;
};

// Why a package cannot have that path and name and still be opened again; empty when
// it can. An archive is opened by a path of at most 259 bytes, and finds members by
// names of at most 259 ("zmap\<name>.tnt").
constexpr size_t kMaxMapName = os::kMaxPathLength - std::string_view("zmap\\.tnt").size();
std::string pathTooLong(size_t length) {
  return "its path is too long (a map package's path can have at most " +
         std::to_string(os::kMaxPathLength) + " bytes, this one has " + std::to_string(length) +
         ")";
}
std::string lengthFault(const std::string& packagePath, const std::string& name) {
  if (name.size() > kMaxMapName)
    return "its name is too long (a map's name can have at most " + std::to_string(kMaxMapName) +
           " bytes, this one has " + std::to_string(name.size()) + ")";
  if (packagePath.size() > os::kMaxPathLength) return pathTooLong(packagePath.size());
  return {};
}

// Why a package cannot be mounted, for the user.
std::string mountFault(const char* path) {
  os::File file;
  if (!file.open(path, os::OpenMode::ReadRegular))
    return errno == ENXIO ? os::errorReason(ENXIO) : "the file cannot be read";
  if (std::strlen(path) > os::kMaxPathLength) return pathTooLong(std::strlen(path));
  if (file.size() == 0) return "the file is empty";
  return "it is not a map package, or its archive is damaged";
}

// nullopt, with nothing of the package left in the search, when it cannot be mounted
// or holds no map; `fault` (when given) then says which.
std::optional<MountedPackage> MountPackage(const char* path, std::string* fault = nullptr) {
  QovaFileSystem::UnmountPath(path);
  QovaBundle* bundle = QovaFileSystem::Mount(path, true);
  if (!bundle) {
    if (fault) *fault = mountFault(path);
    return std::nullopt;
  }
  const std::optional<std::string> name = FindMapName(bundle);
  if (!name) {
    QovaFileSystem::Unmount(bundle);
    if (fault) *fault = "it holds no map (no terrain file in its zmap folder)";
    return std::nullopt;
  }
  return MountedPackage{bundle, kMapFolder + *name};
}

// A member the map needs, named for the user by what it holds.
struct NeededMember {
  std::string name;  // "zmap\duel.ota"
  const char* role;  // "map information file"

  std::string fault(const char* what) const {
    return std::string("its ") + role + " " + name + " " + what;
  }
};

// Why a member held as TDF text cannot be read; empty when it can.
std::string tdfMemberFault(QovaBundle* bundle, const NeededMember& member, TdfFile& file) {
  if (!bundle->FindEntry(member.name.c_str())) return member.fault("is missing");
  if (!LoadMapTdf(member.name.c_str(), bundle, file)) return member.fault("is damaged");
  return {};
}

// The failure of the step just tried, with the reason the system gave for it; each
// step clears errno first, so a step that failed for no reason of the system's has
// none.
SaveFailure failedStep(const char* step) {
  return {step, errno ? os::errorReason(errno) : std::string()};
}

// The first step's words: without its working folder the terrain file cannot be
// written.
constexpr const char* kTerrainStep = "Could not save map file!";
constexpr const char* kNameStep = "Cannot save file with this name!";

// Packing the archive and putting it in the package's place. The disk-space hint is
// given only where space is what ran out: it would send the user after the wrong
// cause of a folder in the way or a file of another's.
SaveFailure failedPacking() {
  const bool full = errno == ENOSPC || errno == EDQUOT;
  SaveFailure failure = failedStep("File bundle failure.");
  if (full) failure.step += "  Make sure you have enough disk space.";
  return failure;
}

// A folder as the user knows it: its path without the last separator, the current
// folder for none.
std::string shownFolder(std::string folder) {
  if (folder.empty()) folder = os::currentFolder();
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// The folder itself refused the step ("cannot be written to", "cannot be opened"): it
// is named, since the package's own name points at a file that is not what refused.
SaveFailure folderRefused(const char* step, const std::string& folder, const char* what) {
  const int error = errno;
  return {step, "the folder " + shownFolder(folder) + " " + what +
                    (error ? ": " + os::errorReason(error) : std::string())};
}
bool isRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// A digest of the file at `name` in the folder, read through once; nullopt when it
// cannot be read. The file is never held whole.
std::optional<PackageStamp::Digest> digestOf(os::ConfinedFolder& folder, const std::string& name) {
  os::File file;
  if (!folder.openFile(name, os::OpenMode::ReadRegular, file)) return std::nullopt;
  CryptoPP::SHA256 hash;
  std::vector<uint8_t> block(64 * 1024);
  int64_t got = 0;
  while ((got = file.read(block.data(), block.size())) > 0) hash.Update(block.data(), size_t(got));
  if (got < 0) return std::nullopt;
  PackageStamp::Digest digest;
  static_assert(sizeof digest == CryptoPP::SHA256::DIGESTSIZE);
  hash.Final(digest.data());
  return digest;
}

// The folder and file standing at `name` in the folder now, as the package asked for
// by `path`; nullopt when the folder itself cannot be looked at.
std::optional<PackageStamp> stampOf(os::ConfinedFolder& folder, const std::string& path,
                                    const std::string& name) {
  const std::optional<os::ConfinedFolder::Status> place = folder.status("");
  if (!place) return std::nullopt;
  PackageStamp stamp;
  stamp.path = path;
  stamp.folderDevice = place->device;
  stamp.folderInode = place->inode;
  stamp.name = name;
  if (const std::optional<os::ConfinedFolder::Status> file = folder.status(name)) {
    stamp.present = true;
    stamp.device = file->device;
    stamp.inode = file->inode;
    stamp.size = file->size;
    stamp.changeTime = file->changeTime;
    stamp.mode = file->mode;
    stamp.owner = file->owner;
    stamp.group = file->group;
    // "Read-only" is no write bit at all, whoever runs the editor: root may write
    // anything.
    stamp.writeProtected = file->kind == os::ConfinedFolder::Kind::File && (file->mode & 0222) == 0;
    stamp.special = file->kind == os::ConfinedFolder::Kind::Other;
  }
  return stamp;
}

// The stamp with the digest of the bytes it stands for, when they were read through
// unchanged.
void addDigest(os::ConfinedFolder& folder, PackageStamp& stamp) {
  if (!stamp.present) return;
  const std::optional<PackageStamp::Digest> digest = digestOf(folder, stamp.name);
  const std::optional<os::ConfinedFolder::Status> after = folder.status(stamp.name);
  if (digest && after && after->inode == stamp.inode && after->device == stamp.device &&
      after->size == stamp.size && after->changeTime == stamp.changeTime)
    stamp.digest = digest;
}

// Nothing is lost by putting a package in place of `now` when no file stands there, or
// the file is the one the save may replace: that very file, or that file holding the
// same bytes with only its times or mode changed since (touched, made read-only). The
// bytes are compared only then, and `now` keeps their digest.
bool mayReplace(os::ConfinedFolder& folder, const PackageStamp& replaceable, PackageStamp& now) {
  if (!now.present) return true;
  if (!replaceable.present) return false;
  if (replaceable.SameFile(now)) return true;
  if (!replaceable.digest || replaceable.device != now.device || replaceable.inode != now.inode ||
      replaceable.size != now.size)
    return false;
  addDigest(folder, now);
  return now.digest == replaceable.digest;
}

// What the save may put its package in place of: the file the user agreed to replace,
// else the one this map was read from or last written to when the package is in that
// place, else (another package, which the save dialog asked about) the one standing
// there now.
PackageStamp replaceableOf(const PackageStamp& now, const std::optional<PackageStamp>& agreed,
                           const std::optional<PackageStamp>& onDisk) {
  if (agreed && agreed->SamePlace(now)) return *agreed;
  if (onDisk && onDisk->SamePlace(now)) return *onDisk;
  return now;
}

// Each save works in a folder of its own beside the package: "tmp_lndr." and six
// random letters or digits. The members go into "pack\zmap" in it, and the archive
// packed from "pack" is "package.zmp" in it (with the packer's own temporary file
// beside it) until it is renamed into the package's place. Short names, so that a
// package name as long as an archive allows still fits.
constexpr std::string_view kWorkingPrefix = "tmp_lndr.";
constexpr size_t kWorkingRandomLength = 6;
constexpr const char* kPackFolder = "pack";
constexpr const char* kMemberFolder = "pack\\zmap";
constexpr std::string_view kPackedArchive = "package.zmp";

bool isWorkingFolderName(std::string_view name) {
  return name.size() == kWorkingPrefix.size() + kWorkingRandomLength &&
         name.starts_with(kWorkingPrefix) &&
         std::all_of(name.begin() + kWorkingPrefix.size(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Removes what a save puts into its working folder, and nothing else: the members,
// the packed archive and the packer's temporary file, then the folders. A folder that
// holds anything else stays.
void clearWorkingFolder(os::ConfinedFolder& working) {
  using Kind = os::ConfinedFolder::Kind;
  std::vector<os::ConfinedFolder::Entry> entries;
  if (working.list(kMemberFolder, entries)) {
    for (const os::ConfinedFolder::Entry& entry : entries)
      if (entry.kind != Kind::Folder)
        working.removeFile(std::string(kMemberFolder) + "\\" + entry.name);
  }
  working.removeFolder(kMemberFolder);
  working.removeFolder(kPackFolder);
  entries.clear();
  if (working.list("", entries)) {
    for (const os::ConfinedFolder::Entry& entry : entries)
      if (entry.kind != Kind::Folder && entry.name.starts_with(kPackedArchive))
        working.removeFile(entry.name);
  }
}

// Removes the working folders of saves that ended without removing theirs (killed,
// crashed): those that no live save holds locked. The caller holds the package's
// folder locked, so no save is making its working folder meanwhile. A link named like
// a working folder is not one.
void removeDeadWorkingFolders(os::ConfinedFolder& packageFolder, const std::string& folderPath) {
  std::vector<os::ConfinedFolder::Entry> entries;
  if (!packageFolder.list("", entries)) return;
  for (const os::ConfinedFolder::Entry& entry : entries) {
    if (entry.kind != os::ConfinedFolder::Kind::Folder || !isWorkingFolderName(entry.name))
      continue;
    os::ConfinedFolder dead;
    if (!dead.open(folderPath, entry.name) || !dead.lock(0)) continue;
    clearWorkingFolder(dead);
    packageFolder.removeFolder(entry.name);
  }
}

// The working folder of one save, locked for as long as the save lives, and removed
// with everything the save put there when it ends, however it ends.
class WorkingFolder {
 public:
  WorkingFolder(os::ConfinedFolder& packageFolder, const PackagePath& package)
      : m_packageFolder(packageFolder), m_package(package) {}
  ~WorkingFolder() {
    if (m_name.empty()) return;
    clearWorkingFolder(m_folder);
    m_packageFolder.removeFolder(m_name);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  // Made, locked and given its folders while the caller holds the package's folder
  // locked: no other save can take it for a dead one's before it is locked itself.
  bool Make(SaveFailure& failure) {
    errno = 0;
    const std::optional<std::string> name = m_packageFolder.createUniqueFolder(kWorkingPrefix);
    if (!name) {
      failure = isRefusal(errno)
                    ? folderRefused(kTerrainStep, m_package.folder, "cannot be written to")
                    : failedStep(kTerrainStep);
      return false;
    }
    m_name = *name;
    // Where locks are not to be had, no save can tell this folder from a dead one's,
    // and so none removes it but this one.
    if (!m_folder.open(m_package.folder, m_name) || (!m_folder.lock(0) && errno == EWOULDBLOCK) ||
        !m_folder.createFolder(kPackFolder) || !m_folder.createFolder(kMemberFolder)) {
      failure = failedStep(kTerrainStep);
      return false;
    }
    return true;
  }

  // Paths in the system's form, below the package's folder.
  std::string PackFolder() const { return m_package.folder + m_name + "\\" + kPackFolder + "\\"; }
  std::string Member(const char* extension) const {
    return PackFolder() + kMapFolder + m_package.name + extension;
  }
  std::string Archive() const { return m_package.folder + ArchiveInFolder(); }
  // The archive's path from the package's folder.
  std::string ArchiveInFolder() const { return m_name + "\\" + std::string(kPackedArchive); }

 private:
  os::ConfinedFolder& m_packageFolder;
  const PackagePath& m_package;
  os::ConfinedFolder m_folder;
  std::string m_name;  // empty until made
};

// The archive at `archive` opens as the file system will open it, and holds every
// member at the size of its file. (Pack has checked every byte it read and wrote.)
bool PackHoldsMembers(const std::string& archive, const std::string& packFolder,
                      const std::vector<std::string>& members) {
  const std::optional<std::string> native = os::nativePath(archive);
  QovaBundle packed;
  if (!native || !packed.openNative(*native, false)) return false;
  return std::all_of(members.begin(), members.end(), [&](const std::string& member) {
    const QovaEntry* entry = packed.FindEntry(member.substr(packFolder.size()).c_str());
    const std::optional<uint64_t> size = os::fileSize(member);
    return entry && size && entry->size == *size;
  });
}

// The package's folder locked for a moment by this save. False, with the failure,
// when another save holds it past the wait. Where locks are not to be had at all,
// saves go on without.
bool lockPackageFolder(os::ConfinedFolder& folder, uint32_t waitMs, SaveFailure& failure) {
  if (folder.lock(waitMs) || errno != EWOULDBLOCK) return true;
  failure = {"Another save is writing into the map's folder!", "try again in a moment"};
  return false;
}

bool packageChanged(SaveFailure& failure, const PackageStamp& now) {
  failure = {"The package was changed on disk since this map was opened or last saved!", ""};
  failure.changedPackage = now;
  return false;
}

// Whether the file standing in the package's place now may be replaced: not when it is
// no file at all (a folder is told by the rename), nor when its owner write-protected
// it, nor when anyone but this map wrote it since (which is the user's to decide).
// The refusals come first: no question is asked about a file that would be refused
// anyway.
bool mayPutInPlace(os::ConfinedFolder& folder, const PackageStamp& replaceable, PackageStamp& now,
                   SaveFailure& failure) {
  if (now.special) {
    failure = {kTerrainStep, os::errorReason(ENXIO)};
    return false;
  }
  if (now.writeProtected) {
    failure = {kTerrainStep, os::errorReason(EPERM)};
    return false;
  }
  return mayReplace(folder, replaceable, now) || packageChanged(failure, now);
}

}  // namespace

// The package a save writes: the path as asked, and the file it names, which is the
// one at the end of its links when it is a symbolic link.
struct PackageTarget {
  std::string path;
  PackagePath file;
  bool linked = false;

  std::string FileName() const { return file.name + file.extension; }
  std::string FilePath() const { return file.folder + FileName(); }
};

namespace {

// Why the package cannot have that path and name: its members are named after it, and
// it must open again by its path. nullopt when it can. Every later step names the file
// by a path in the system's form, where '\' separates: a name a link's text gives
// with one after its last dot would name another file there.
std::optional<SaveFailure> nameFault(const PackagePath& package) {
  if (!QovaFileSystem::IsPlainFileName(package.name.c_str()) ||
      package.extension.find('\\') != std::string::npos)
    return SaveFailure{kNameStep, ""};
  const std::string fault =
      lengthFault(package.folder + package.name + package.extension, package.name);
  if (!fault.empty()) return SaveFailure{kNameStep, fault};
  return std::nullopt;
}

// A save through a link writes only a file that is there: it would make no new one
// where the link's text may well be a mistake.
SaveFailure leadsToNothing(const PackagePath& file) {
  return {kTerrainStep, "the folder " + shownFolder(file.folder) + " has no file " + file.name +
                            file.extension + " (the link leads to nothing)"};
}

// Why a save cannot write the file a link leads to; nullopt when it can. That file
// passes the rules a path typed for the package passes. Every later step names it by
// a path in the system's form, where '\' separates too: a folder whose name holds one
// could not be named there.
std::optional<SaveFailure> linkFault(const os::FollowedLink& link, const PackagePath& file) {
  errno = link.error;
  if (link.error == EISDIR) return SaveFailure{kTerrainStep, os::errorReason(EISDIR)};
  if (link.error == ELOOP)
    return SaveFailure{kTerrainStep, "its links lead through more than " +
                                         std::to_string(os::kMaxFollowedLinks) +
                                         " links (they may go round in a circle)"};
  if (link.error) return folderRefused(kTerrainStep, link.folder, "cannot be reached");
  if (!link.exists) return leadsToNothing(file);
  if (std::optional<SaveFailure> fault = extensionFault(file)) return fault;
  if (link.folder.find('\\') != std::string::npos)
    return SaveFailure{kNameStep, "a folder on its path has a backslash in its name"};
  return nameFault(file);
}

// The package at the path, following its links to the file they lead to. nullopt,
// with the failure, when that file's folder cannot be reached or the file cannot have
// its path and name.
std::optional<PackageTarget> targetOf(const std::string& path, SaveFailure& failure) {
  PackageTarget target{path, SplitPackagePath(path)};
  std::optional<SaveFailure> fault = nameFault(target.file);
  if (const std::optional<os::FollowedLink> link = os::followLinks(path)) {
    target.file = packageIn(link->folder, link->name);
    target.linked = true;
    if (!fault) fault = linkFault(*link, target.file);
  }
  if (!fault) return target;
  failure = *fault;
  if (target.linked) failure.linkedTo = target.FilePath();
  return std::nullopt;
}

// The folder of the file a save writes, opened. The name a link's text gives is taken
// only as spelled, as the system takes it: never another file whose name differs from
// it in case.
bool openFolderOf(const PackageTarget& target, os::ConfinedFolder& folder) {
  if (!folder.open(target.file.folder)) return false;
  if (target.linked) folder.resolveLastName(os::ConfinedFolder::LastName::AsSpelled);
  return true;
}

// Puts the packed archive in the package's place, keeping what the owner set on the
// file it replaces: its permission bits and, where the user may give them, its owner
// and group. The look at the package and the rename are one step for every save that
// locks the folder: none can put its package in place in between. The stamp of the
// package written, with the digest of its bytes; nullopt, with the failure, when it
// was not.
std::optional<PackageStamp> putInPlace(os::ConfinedFolder& packageFolder,
                                       const WorkingFolder& working, const PackageTarget& target,
                                       const PackageStamp& replaceable, uint32_t waitMs,
                                       SaveFailure& failure) {
  const std::string archive = working.ArchiveInFolder();
  const std::optional<os::ConfinedFolder::Status> packed = packageFolder.status(archive);
  const std::optional<PackageStamp::Digest> digest = digestOf(packageFolder, archive);
  if (!lockPackageFolder(packageFolder, waitMs, failure)) return std::nullopt;
  errno = 0;
  std::optional<PackageStamp> now = stampOf(packageFolder, target.path, target.FileName());
  if (!now) {
    failure = failedPacking();
    return std::nullopt;
  }
  if (!mayPutInPlace(packageFolder, replaceable, *now, failure)) return std::nullopt;
  // The archive lies in the save's own folder, which no one else may enter, until it
  // has the old package's bits: no one reads it under wider ones meanwhile.
  errno = 0;
  if ((now->present && !packageFolder.setPermissions(archive, now->mode, now->owner, now->group)) ||
      !packageFolder.rename(archive, target.FileName(), true)) {
    failure = failedPacking();
    return std::nullopt;
  }
  std::optional<PackageStamp> written = stampOf(packageFolder, target.path, target.FileName());
  packageFolder.unlock();
  if (written && packed && written->device == packed->device && written->inode == packed->inode &&
      written->size == packed->size)
    written->digest = digest;
  return written;
}

}  // namespace

bool MapData::SavePackage(const char* path) {
  SaveFailure failure;
  if (SavePackage(path, failure)) return true;
  ShowError(failure.Describe(path ? path : "").c_str(), "Error");
  return false;
}

bool MapData::SavePackage(const char* path, SaveFailure& failure,
                          const std::optional<PackageStamp>& replacing) {
  if (std::optional<SaveFailure> fault = extensionFault(SplitPackagePath(path ? path : ""))) {
    failure = *fault;
    return false;
  }
  // The package is the file the path names, its extension as given: the document shows
  // that name, and another spelling would write over a package of that name unasked. A
  // link is kept, and the file it leads to saved.
  const std::optional<PackageTarget> target = targetOf(path, failure);
  if (!target) return false;
  if (SaveInto(*target, failure, replacing)) return true;
  if (target->linked) failure.linkedTo = target->FilePath();
  return false;
}

bool MapData::SaveInto(const PackageTarget& target, SaveFailure& failure,
                       const std::optional<PackageStamp>& replacing) {
  const PackagePath& package = target.file;
  const std::string targetName = target.FileName();
  os::ConfinedFolder packageFolder;
  errno = 0;
  if (!openFolderOf(target, packageFolder)) {
    failure = folderRefused(kTerrainStep, package.folder, "cannot be opened");
    return false;
  }
  std::optional<PackageStamp> now = stampOf(packageFolder, target.path, targetName);
  if (!now) {
    failure = failedStep(kTerrainStep);
    return false;
  }
  // Gone since its links were followed.
  if (target.linked && !now->present) {
    failure = leadsToNothing(package);
    return false;
  }
  const PackageStamp replaceable = replaceableOf(*now, replacing, m_packageOnDisk);
  if (!mayPutInPlace(packageFolder, replaceable, *now, failure)) return false;

  WorkingFolder working(packageFolder, package);
  if (!lockPackageFolder(packageFolder, m_folderWaitMs, failure)) return false;
  removeDeadWorkingFolders(packageFolder, package.folder);
  if (!working.Make(failure)) return false;
  packageFolder.unlock();

  std::vector<std::string> members;
  if (!WriteMembers([&working](const char* extension) { return working.Member(extension); },
                    members, failure))
    return false;

  // Packed in the working folder, checked, and only then put in the package's place:
  // the package may be mounted right now, and its mount keeps reading the file it
  // opened.
  std::vector<const char*> include;
  for (const std::string& member : members) include.push_back(member.c_str());
  errno = 0;
  if (QovaFileSystem::Pack(working.PackFolder().c_str(), working.Archive().c_str(), nullptr, 2,
                           int32_t(include.size()), include.data()) != 1) {
    failure = failedPacking();
    return false;
  }
  if (!PackHoldsMembers(working.Archive(), working.PackFolder(), members)) {
    failure = {"File bundle failure.", "the packed file does not read back as it was written"};
    return false;
  }
  const std::optional<PackageStamp> written =
      putInPlace(packageFolder, working, target, replaceable, m_folderWaitMs, failure);
  if (!written) return false;
  m_packageOnDisk = written;
  return true;
}

bool MapData::WriteMembers(const std::function<std::string(const char*)>& memberPath,
                           std::vector<std::string>& members, SaveFailure& failure) {
  struct MemberWrite {
    const char* extension;
    const char* step;
    std::function<bool(const char*)> write;
  };
  ScenarioFile scenario(this, m_gameData);
  const MemberWrite writes[] = {
      {".tnt", kTerrainStep, [this](const char* file) { return writeTntMember(file); }},
      {".ota", "Could not save map information file!",
       [this](const char* file) { return WriteOta(file); }},
      {".tdf", "Could not save use only list!",
       [this](const char* file) { return WriteUseOnly(file); }},
      {".lrd", "Could not save scenario data file!",
       [&scenario](const char* file) { return scenario.Write(file); }},
      {".txt", "Could not save briefing file!",
       [this](const char* file) { return WriteBriefing(file); }},
  };
  for (const MemberWrite& member : writes) {
    // A map that uses all units has no use-only list.
    if (m_useAllUnits && std::string_view(member.extension) == ".tdf") continue;
    members.push_back(memberPath(member.extension));
    errno = 0;
    if (!member.write(members.back().c_str())) {
      failure = failedStep(member.step);
      return false;
    }
  }
  return true;
}

namespace {

// The package a load is about to read, with the digest of its bytes; nullopt when it
// cannot be looked at.
std::optional<PackageStamp> stampOfRead(const char* path) {
  SaveFailure unused;
  const std::optional<PackageTarget> target = targetOf(path, unused);
  os::ConfinedFolder folder;
  if (!target || !openFolderOf(*target, folder)) return std::nullopt;
  std::optional<PackageStamp> stamp = stampOf(folder, target->path, target->FileName());
  if (stamp) addDigest(folder, *stamp);
  return stamp;
}

}  // namespace

bool MapData::LoadPackage(const char* path) {
  const PackagePath package = SplitPackagePath(path ? path : "");
  if (!HasPackageExtension(package)) {
    ShowError("Unknown file extension!", "Error");
    return false;
  }
  // The file as it stands before it is read, at the end of the path's links: a later
  // save of the map compares the file standing there then with it.
  const std::optional<PackageStamp> read = stampOfRead(path);
  const std::optional<MountedPackage> mounted = MountPackage(path);
  if (!mounted) {
    ShowError("Load map info file failed!");
    return false;
  }
  Clear();
  QovaBundle* bundle = mounted->bundle;
  const std::string& member = mounted->memberStem;
  if (!ReadOta((member + ".ota").c_str(), bundle)) {
    ShowError("Load map info file failed!");
    return false;
  }
  ScenarioFile(this, m_gameData).Read((member + ".lrd").c_str(), bundle);
  if (!ReadUseOnly((member + ".tdf").c_str(), bundle)) {
    ShowError("Load use only file failed!");
    return false;
  }
  if (!ReadTnt((member + ".tnt").c_str(), bundle)) {
    ShowError("Load map file failed!");
    return false;
  }
  ReadBriefing((member + ".txt").c_str(), bundle);
  m_packageOnDisk = read;
  return true;
}

PackageCheck MapData::CheckPackage(const char* path) {
  PackageCheck check;
  if (!HasPackageExtension(SplitPackagePath(path ? path : ""))) {
    check.fault = "it is not a map package (its name does not end in .zmp)";
    return check;
  }
  const std::optional<MountedPackage> mounted = MountPackage(path, &check.fault);
  if (!mounted) return check;
  QovaBundle* bundle = mounted->bundle;
  const std::string& stem = mounted->memberStem;
  TdfFile ota;
  check.fault = tdfMemberFault(bundle, {stem + ".ota", "map information file"}, ota);
  TdfFile useOnly;
  if (check.Loads() && OtaRestrictsUnits(ota))
    check.fault = tdfMemberFault(bundle, {stem + ".tdf", "use-only list"}, useOnly);
  if (!check.Loads()) return check;

  const NeededMember terrain{stem + ".tnt", "terrain file"};
  const LoadedTnt tnt = LoadTnt(terrain.name.c_str(), bundle);
  // The map's name comes from its terrain file, so the member is there: one that
  // cannot be loaded out of the archive is damaged.
  const std::string tntFault =
      tnt.status == TntStatus::Missing ? "is damaged" : TntFaultText(tnt.status, tnt.image);
  if (!tntFault.empty()) {
    check.fault = terrain.fault(tntFault.c_str());
    return check;
  }
  const TdfNode* header = ota.GetRoot() ? ota.GetRoot()->FindChild("GlobalHeader") : nullptr;
  const char* world = header ? header->GetValue("zorvane") : nullptr;
  check.world = world ? world : "";
  return check;
}
