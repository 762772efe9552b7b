#include "tools/demodata/demowriter.h"

#include "gamefs/qovafilesystem.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "renderer/softwaredevice.h"
#include "tools/demodata/demofiles.h"
#include "tools/demodata/gamedatafiles.h"
#include "tools/demodata/mappackages.h"
#include "tools/demodata/models.h"
#include "tools/demodata/palettes.h"
#include "tools/demodata/sprites.h"
#include "tools/demodata/terrain.h"
#include "tools/demodata/worldpalettes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <filesystem>
#include <set>
#include <system_error>

namespace demodata {

namespace {

namespace fs = std::filesystem;

constexpr char kStaging[] = ".demodata-staging";
constexpr char kLockFile[] = ".demodata.lock";

const WorldRecipe* findWorld(const DemoSet& set, const std::string& name) {
  for (const WorldRecipe& world : set.worlds) {
    if (world.name == name) return &world;
  }
  return nullptr;
}

bool writePalettes(const DemoSet& set, Archive archive) {
  for (const WorldRecipe& world : set.worlds) {
    if (world.archive != archive) continue;
    if (world.hasPalette && !WritePalettePcx(world.name, WorldPalette(world.look))) return false;
    if (world.hasFeaturePalette &&
        !WritePalettePcx(world.name + "_features", FeaturePalette(world.look)))
      return false;
  }
  if (archive == Archive::Core) {
    for (const SideRecipe& side : set.sides) {
      const std::string file = side.paletteValue.substr(0, side.paletteValue.size() - 4);
      if (!WritePalettePcx(file, SidePalette(side.team))) return false;
    }
  }
  // Model features are drawn with the palette named by the first three letters of
  // their model's name: a side's colours for its wrecks, neutral ones otherwise.
  std::set<std::string> prefixes;
  for (const FeatureRecipe& feature : set.features) {
    if (feature.archive == archive && !feature.object.empty())
      prefixes.insert(feature.object.substr(0, 3));
  }
  for (const std::string& prefix : prefixes) {
    Palette palette = ModelPalette();
    for (const SideRecipe& side : set.sides) {
      if (os::equalNoCase(side.prefix, prefix)) palette = SidePalette(side.team);
    }
    if (!WritePalettePcx(prefix + "_textures", palette)) return false;
  }
  return true;
}

bool writeTerrain(const DemoSet& set, Archive archive, const TerrainContext& context) {
  for (const SectionRecipe& section : set.sections) {
    const WorldRecipe* world = findWorld(set, section.world);
    if (section.archive != archive || !world) continue;
    if (section.version == 0x4000 && !WriteTerrainPicture(section, world->look)) return false;
    if (!WriteSectionTerrain(section, world->look, context)) return false;
  }
  return true;
}

// The tree of one archive, written with the tree as the current folder: every
// writer of the engine takes paths relative to it.
bool writeTree(const DemoSet& set, Archive archive, const fs::path& tree,
               const TerrainContext& context) {
  std::error_code error;
  fs::create_directories(tree, error);
  if (error || QovaFileSystem::SetCurrentDirectory(tree.c_str()) != 0)
    return Failed("cannot make", tree.string());
  if (archive == Archive::Core) {
    // A folder whose name begins with '.' beside the worlds: no world.
    if (!os::createFolders("sections\\.unused")) return Failed("cannot make", "sections\\.unused");
    if (!WriteSideData(set) || !WriteMoveInfo(set) || !WriteModelTextures(set)) return false;
  }
  return writePalettes(set, archive) && WriteUnitFiles(set, archive) && WriteModels(set, archive) &&
         WriteSprites(set, archive) && WriteFeatureFiles(set, archive) &&
         writeTerrain(set, archive, context) && WriteStrayFiles(set, archive);
}

bool pack(const fs::path& tree, const fs::path& archive, int32_t packType) {
  if (QovaFileSystem::Pack(tree.c_str(), archive.c_str(), nullptr, packType, 0, nullptr) != 1)
    return Failed("cannot pack", archive.string());
  return true;
}

// Renames the staged file over the target.
bool moveInPlace(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return !error || Failed("cannot move into place", to.string());
}

// The map packages, made with both archives mounted as the editor mounts them.
bool stagePackages(const DemoSet& set, const fs::path& staging, const TerrainContext& context) {
  QovaBundle* addon = QovaFileSystem::Mount((staging / kAddonArchive).c_str(), false);
  QovaBundle* core = QovaFileSystem::Mount((staging / kCoreArchive).c_str(), false);
  const bool written =
      addon && core && WriteMapPackages(set, staging / "packages", staging / kMapsFolder, context);
  if (core) QovaFileSystem::Unmount(core);
  if (addon) QovaFileSystem::Unmount(addon);
  return written || Failed("cannot write the map packages into", (staging / kMapsFolder).string());
}

// The set in the staging folder: both archives (the core one in the game's own
// pack type, the add-on one with zlib) and the map packages.
bool stage(const DemoSet& set, const fs::path& staging) {
  ZephSoftwareDevice device;
  WorldPalettes palettes(set);
  const TerrainContext context{device, palettes};
  QovaFileSystem::SetPackTime(kPackTime);
  const bool staged = writeTree(set, Archive::Core, staging / "core", context) &&
                      writeTree(set, Archive::Addon, staging / "addon", context) &&
                      QovaFileSystem::SetCurrentDirectory(staging.c_str()) == 0 &&
                      pack(staging / "core", staging / kCoreArchive, 1) &&
                      pack(staging / "addon", staging / kAddonArchive, 2) &&
                      stagePackages(set, staging, context);
  QovaFileSystem::SetPackTime(0);
  return staged;
}

bool publish(const fs::path& staging, const fs::path& folder) {
  // Without the core archive the set counts as missing while the rest changes.
  std::error_code error;
  fs::remove(folder / kCoreArchive, error);
  if (error) return Failed("cannot replace", (folder / kCoreArchive).string());
  fs::create_directories(folder / kMapsFolder, error);
  if (error) return Failed("cannot make", (folder / kMapsFolder).string());
  if (fs::exists(staging / kMapsFolder)) {
    for (const fs::directory_entry& package : fs::directory_iterator(staging / kMapsFolder)) {
      if (!moveInPlace(package.path(), folder / kMapsFolder / package.path().filename()))
        return false;
    }
  }
  return moveInPlace(staging / kAddonArchive, folder / kAddonArchive) &&
         moveInPlace(staging / kCoreArchive, folder / kCoreArchive);
}

// One run at a time per folder: the lock is held while the set is written.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder)
      : m_fd(::open((folder / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                    0600)) {}
  ~FolderLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool acquire() { return m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0; }

 private:
  int m_fd;
};

}  // namespace

bool WriteDemoData(const std::string& target, DemoSize size) {
  std::error_code error;
  fs::create_directories(target, error);
  const fs::path folder = fs::absolute(target, error);
  if (error) return Failed("cannot make", target);
  FolderLock lock(folder);
  if (!lock.acquire()) return Failed("cannot lock", (folder / kLockFile).string());

  const std::string current = os::currentFolder();
  // What an interrupted run left behind goes first.
  const fs::path staging = folder / kStaging;
  fs::remove_all(staging, error);
  fs::create_directory(staging, error);
  const bool written = !error && stage(MakeDemoSet(size), staging) && publish(staging, folder);
  if (error) Failed("cannot make", staging.string());
  QovaFileSystem::SetCurrentDirectory(current.c_str());
  fs::remove_all(staging, error);
  return written;
}

}  // namespace demodata
