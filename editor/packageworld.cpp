/*
 * Mounts a map package and reads the world name from the zmap .ota file that the package itself
 * holds. FindOwnOta walks the file system's listing of zmap\*.ota and keeps the first name that
 * opens from the package's own bundle. ReadPackageWorld then loads that file as TDF and takes the
 * value from its GlobalHeader section.
 */
#include "editor/packageworld.h"

#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "mapmodel/mapfileio.h"

namespace {

// The first "zmap\*.ota" of the file system's listing that the package holds.
std::string FindOwnOta(QovaBundle* package) {
  std::string found;
  QovaFindRecord record;
  QovaFindHandle* listing = QovaFileSystem::FindFirst("zmap\\*.ota", record);
  // The loop runs only while FindNext returns 0 and nothing has been found yet; a null listing
  // starts it at -1, so the body never runs.
  for (int32_t more = listing ? 0 : -1; more == 0 && found.empty();
       more = QovaFileSystem::FindNext(listing, record)) {
    const std::string name = std::string("zmap\\") + record.name;
    if (QovaFile* own = QovaFileSystem::OpenFromBundle(package, name.c_str())) {
      QovaFileSystem::Close(own);
      found = name;
    }
  }
  if (listing) QovaFileSystem::FindClose(listing);
  return found;
}

}  // namespace

std::optional<std::string> ReadPackageWorld(const char* path) {
  QovaFileSystem::UnmountPath(path);
  QovaBundle* package = QovaFileSystem::Mount(path, true);
  const std::string ota = package ? FindOwnOta(package) : std::string();
  TdfFile file;
  if (ota.empty() || !LoadMapTdf(ota.c_str(), package, file)) return std::nullopt;
  const TdfNode* header = file.GetRoot() ? file.GetRoot()->FindChild("GlobalHeader") : nullptr;
  const char* world = header ? header->GetValue("zorvane") : nullptr;
  return std::string(world ? world : "");
}
