/*
 * Mounts the game's archive files from the program's folder and from the first CD-ROM drive, and
 * lists the world folders under "sections" through the archive file system. A replacement data
 * folder is kept in one shared static string that DataFolder reads and SetDataFolder writes.
 */
#include "editor/dataarchives.h"

#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/find.h"
#include "platform/os/paths.h"

namespace {

// A function-local static exists on first use, whatever the order of static initialisation; while
// it is empty, DataFolder gives the program's folder.
std::string& DataFolderOverride() {
  static std::string folder;
  return folder;
}

// Mounts every plain file the pattern lists, each under the folder's prefix.
int MountEach(const std::string& prefix, const char* pattern, bool keepOpen) {
  int mounted = 0;
  os::FileFinder finder;
  os::FindRecord found;
  // When findFirst finds nothing the loop runs no times, so a pattern without matches adds 0.
  for (bool more = finder.findFirst(prefix + pattern, found); more; more = finder.findNext(found)) {
    if (found.attributes & os::kAttributeFolder) continue;
    if (QovaFileSystem::Mount((prefix + found.name).c_str(), keepOpen)) ++mounted;
  }
  return mounted;
}

}  // namespace

int MountDataArchives(const std::string& programFolder) {
  os::setCurrentFolder(programFolder);
  // The empty prefix makes both patterns relative, so setting the current folder first is what
  // points them at the program's folder.
  int mounted = MountEach("", "*.ufo", false) + MountEach("", "*.qva", false);
  // The CD's own archives are read again and again while it is in the drive, so its
  // ".qva" archives stay open.
  if (const char cd = QovaFileSystem::FindCdRomDrive(0)) {
    const std::string root = std::string(1, cd) + ":\\";
    mounted += MountEach(root, "*.ufo", false) + MountEach(root, "*.qva", true);
  }
  return mounted;
}

std::string DataFolder() {
  return DataFolderOverride().empty() ? os::programFolder() : DataFolderOverride();
}

void SetDataFolder(std::string folder) {
  DataFolderOverride() = std::move(folder);
}

std::vector<std::string> ListWorlds() {
  std::vector<std::string> worlds;
  QovaFindRecord record;
  QovaFindHandle* listing = QovaFileSystem::FindFirst("sections\\*.*", record);
  // With no listing the loop starts at -1 and runs no times; it goes on while FindNext returns 0.
  for (int32_t more = listing ? 0 : -1; more == 0;
       more = QovaFileSystem::FindNext(listing, record)) {
    // Only folders count, and a leading '.' drops "." and ".." along with any other dot-named
    // folder.
    if ((record.attrib & QovaFindRecord::kAttributeFolder) && record.name[0] != '.')
      worlds.emplace_back(record.name);
  }
  if (listing) QovaFileSystem::FindClose(listing);
  return worlds;
}
