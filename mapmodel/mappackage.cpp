// The map package (".zmp"): a QOVA archive holding the map's files in its folder
// "zmap". Saving writes them into the folder "tmp_lndr" beside the package and packs
// that; loading mounts the package and reads them back out of it.
#include "gamefs/qovabundle.h"
#include "gamefs/qovafile.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapfileio.h"
#include "mapmodel/savefailure.h"
#include "mapmodel/scenariofile.h"
#include "mapmodel/tntimage.h"
#include "platform/os/files.h"
#include "platform/os/messagebox.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kPackageExtension = ".zmp";
constexpr const char* kTemporaryFolder = "tmp_lndr";
constexpr const char* kMapFolder = "zmap\\";

// A package path split the way both separators split it: the drive and folder (with
// their separator), the name and the extension (from the name's last dot).
struct PackagePath {
  std::string folder;
  std::string name;
  std::string extension;
};

PackagePath SplitPackagePath(std::string_view path) {
  PackagePath parts;
  const size_t slash = path.find_last_of("\\/");
  const size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
  parts.folder = path.substr(0, nameAt);
  std::string_view file = path.substr(nameAt);
  const size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) {
    parts.extension = file.substr(dot);
    file = file.substr(0, dot);
  }
  parts.name = file;
  return parts;
}

// The extension begins with ".zmp", in any letter case.
bool HasPackageExtension(const PackagePath& parts) {
  return os::startsWithNoCase(parts.extension, kPackageExtension);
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

// Why a package cannot be mounted, for the user.
std::string mountFault(const char* path) {
  const std::optional<uint64_t> size = os::fileSize(path);
  if (!size) return "the file cannot be read";
  if (*size == 0) return "the file is empty";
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

// The first step's words: without its folder the terrain file cannot be written.
constexpr const char* kTerrainStep = "Could not save map file!";
constexpr const char* kPackStep = "File bundle failure.  Make sure you have enough disk space.";

// The folder "tmp_lndr\zmap" beside the package with the members of one save. Its
// files and folders go again when the save ends, however it ends.
class SaveFolder {
 public:
  explicit SaveFolder(const PackagePath& package)
      : m_packFolder(package.folder + kTemporaryFolder + "\\"),
        m_mapFolder(m_packFolder + kMapFolder),
        m_name(package.name) {}
  ~SaveFolder() {
    if (!m_made) return;
    for (const char* extension : {".tnt", ".ota", ".tdf", ".lrd", ".txt"})
      os::removeFile(Member(extension));
    os::removeFolder(m_mapFolder);
    os::removeFolder(m_packFolder);
  }

  // False, with the failure, when a folder cannot be made or is a link: the files
  // written into it and removed from it afterwards would be someone else's.
  bool Make(SaveFailure& failure) {
    for (const std::string& folder : {m_packFolder, m_mapFolder}) {
      const std::string bare = folder.substr(0, folder.size() - 1);
      if (os::isSymbolicLink(bare)) {
        failure = {"Could not save map: '" + bare + "' is a link!", ""};
        return false;
      }
      errno = 0;
      if (!os::createFolder(bare)) {
        failure = failedStep(kTerrainStep);
        os::removeFolder(m_packFolder);  // when it was made and is still empty
        return false;
      }
    }
    m_made = true;
    return true;
  }
  std::string Member(const char* extension) const { return m_mapFolder + m_name + extension; }
  const std::string& PackFolder() const { return m_packFolder; }

 private:
  std::string m_packFolder;  // ends in a backslash, as the pack's include paths expect
  std::string m_mapFolder;
  std::string m_name;
  bool m_made = false;
};

// The archive at `archive` opens as the file system will open it, and holds every
// member at the size of its file. (Pack has checked every byte it read and wrote.)
bool PackHoldsMembers(const std::string& archive, const SaveFolder& folder,
                      const std::vector<std::string>& members) {
  QovaBundle packed;
  if (!packed.Open(archive.c_str(), false)) return false;
  return std::all_of(members.begin(), members.end(), [&](const std::string& member) {
    const QovaEntry* entry = packed.FindEntry(member.substr(folder.PackFolder().size()).c_str());
    const std::optional<uint64_t> size = os::fileSize(member);
    return entry && size && entry->size == *size;
  });
}

}  // namespace

bool MapData::SavePackage(const char* path) {
  SaveFailure failure;
  if (SavePackage(path, failure)) return true;
  ShowError(failure.Describe(path ? path : "").c_str(), "Error");
  return false;
}

bool MapData::SavePackage(const char* path, SaveFailure& failure) {
  const PackagePath package = SplitPackagePath(path ? path : "");
  if (!HasPackageExtension(package)) {
    failure = {"Cannot save file with non ZMP extension!", ""};
    return false;
  }
  // The name names every member inside the archive.
  if (!QovaFileSystem::IsPlainFileName(package.name.c_str())) {
    failure = {"Cannot save file with this name!", ""};
    return false;
  }
  // The package is packed under a name of its own beside it (below); what a save
  // killed while packing left there goes first, and gives back its space.
  const std::string packedSuffix = std::string(kPackageExtension) + "." + kTemporaryFolder;
  QovaFileSystem::RemoveAbandonedPacks(package.folder.c_str(), packedSuffix);
  SaveFolder folder(package);
  if (!folder.Make(failure)) return false;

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
  std::vector<std::string> members;
  for (const MemberWrite& member : writes) {
    // A map that uses all units has no use-only list.
    if (m_useAllUnits && std::string_view(member.extension) == ".tdf") continue;
    members.push_back(folder.Member(member.extension));
    errno = 0;
    if (!member.write(members.back().c_str())) {
      failure = failedStep(member.step);
      return false;
    }
  }

  // Packed beside the package, checked, and only then put in its place: the package
  // may be mounted right now, and its mount keeps reading the file it opened. The
  // package is the file the path names, its extension as given: the document shows
  // that name, and another spelling would write over a package of that name unasked.
  const std::string target = package.folder + package.name + package.extension;
  const std::string packed = target + "." + kTemporaryFolder;
  std::vector<const char*> include;
  for (const std::string& member : members) include.push_back(member.c_str());
  errno = 0;
  const std::optional<std::string> nativePacked = os::nativePath(packed);
  const std::optional<std::string> nativeTarget = os::nativePath(target);
  if (!nativePacked || !nativeTarget ||
      QovaFileSystem::Pack(folder.PackFolder().c_str(), packed.c_str(), nullptr, 2,
                           int32_t(include.size()), include.data()) != 1) {
    failure = failedStep(kPackStep);
    return false;
  }
  const auto abandonPack = [&](SaveFailure why) {
    failure = std::move(why);
    std::remove(nativePacked->c_str());
    return false;
  };
  if (!PackHoldsMembers(packed, folder, members))
    return abandonPack({kPackStep, "the packed file does not read back as it was written"});
  errno = 0;
  if (std::rename(nativePacked->c_str(), nativeTarget->c_str()) != 0)
    return abandonPack(failedStep(kPackStep));
  return true;
}

bool MapData::LoadPackage(const char* path) {
  const PackagePath package = SplitPackagePath(path ? path : "");
  if (!HasPackageExtension(package)) {
    ShowError("Unknown file extension!", "Error");
    return false;
  }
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
