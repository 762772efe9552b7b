#include "update/localfiles/nyrastaging.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "platform/os/paths.h"
#include "update/localfiles/nyraconfinedname.h"
#include "update/localfiles/nyrafilecheck.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/model/nyramap.h"
#include "update/model/nyraresource.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"

namespace {

constexpr int kPathCapacity = 260;
using Kind = os::ConfinedFolder::Kind;

std::string rootOf(const NyraManager& manager) {
  std::string root = manager.localRoot();
  return root == ".\\" ? std::string() : root;
}

// One name of a listing, as something outside wrote it: a single component
// that stays where it is.
bool isPlainName(const std::string& name) {
  return isConfinedName(name) && name.find_first_of("\\/") == std::string::npos;
}

}  // namespace

NyraStaging::NyraStaging(NyraManager& manager)
    : m_manager(manager), m_localRoot(rootOf(manager)), m_folder(m_localRoot + kFolder) {
  NyraLocalFiles files(m_localRoot);
  m_ready = files.createParentFolders((m_folder + "\\").c_str());
  m_nativeFolder = os::nativePath(m_folder).value_or(m_folder);
}

std::string NyraStaging::stagedPath(const char* targetPath) const {
  const std::string_view path = targetPath ? targetPath : "";
  if (path.size() < m_localRoot.size() || path.compare(0, m_localRoot.size(), m_localRoot) != 0)
    return {};
  return m_folder + "\\" + std::string(path.substr(m_localRoot.size()));
}

std::string NyraStaging::placeOf(const NyraResource& content) const {
  char path[kPathCapacity];
  if (m_manager.makeLocalPath(content.m_name.c_str(), path, kPathCapacity, false) <= 0) return {};
  const std::string_view full = path;
  if (full.size() <= m_localRoot.size() || full.compare(0, m_localRoot.size(), m_localRoot) != 0)
    return {};
  return std::string(full.substr(m_localRoot.size()));
}

bool NyraStaging::copyIn(const char* path) {
  NyraLocalFiles files(m_localRoot);
  const std::string staged = stagedPath(path);
  const std::string relative = staged.substr(std::min(staged.size(), m_folder.size() + 1));
  if (m_copies.count(relative)) return true;  // listed twice
  const std::optional<os::ConfinedFolder::Status> original = files.status(path);
  if (!original && nyraErrorNumber() != NyraError::kNoEntry) return false;
  if (!original || original->kind != Kind::File)
    return files.createParentFolders(staged.c_str());  // the patch makes it
  if (!files.copyFile(path, staged.c_str())) return false;
  const std::optional<os::ConfinedFolder::Status> copied = files.status(staged.c_str());
  if (!copied) return false;
  m_copies[relative] = {copied->inode, copied->changeTime};
  return true;
}

bool NyraStaging::copyInstalledContents(const NyraBundle& bundle) {
  NyraLocalFiles files(m_localRoot);
  char path[kPathCapacity];
  // A patch finds the package folder and the folders of what it lists, as
  // it would in place.
  if (!m_ready || m_manager.makeLocalPath("", path, kPathCapacity, false) < 0 ||
      !files.createParentFolders(stagedPath(path).c_str()))
    return false;
  for (const NyraResource* content : bundle.contents)
    if (m_manager.makeLocalPath(content->m_name.c_str(), path, kPathCapacity, false) <= 0 ||
        !copyIn(path))
      return false;
  return true;
}

bool NyraStaging::copyDroppedFiles() {
  const std::vector<std::string> installed = m_manager.installedResourceNames();
  const std::shared_ptr<NyraMap> map = m_manager.map();
  NyraLocalFiles files(m_localRoot);
  char path[kPathCapacity];
  for (const std::string& name : installed) {
    if (map) {
      std::lock_guard guard(map->mapLock());
      if (map->findResource(name.c_str())) continue;
    }
    // A name the installed metamap gives that cannot be built is none of
    // the package's files.
    if (m_manager.makeLocalPath(name.c_str(), path, kPathCapacity, false) <= 0) continue;
    // A file that cannot be looked at is not taken for one that is gone:
    // the patch would never see it, and it would stay in place.
    const std::optional<os::ConfinedFolder::Status> inPlace = files.status(path);
    if (!inPlace && nyraErrorNumber() != NyraError::kNoEntry) return false;
    if (inPlace && inPlace->kind == Kind::File && !copyIn(path)) return false;
  }
  return true;
}

int NyraStaging::checkContents(const NyraBundle& bundle, const NyraResource*& failed) const {
  for (const NyraResource* content : bundle.contents) {
    char path[kPathCapacity];
    int result = -1;
    if (m_manager.makeLocalPath(content->m_name.c_str(), path, kPathCapacity, false) > 0)
      result = checkFileContent(stagedPath(path).c_str(), content->m_size, content->digestText(),
                                [] { return false; });
    if (result != 0) {
      failed = content;
      return result;
    }
  }
  return 0;
}

void NyraStaging::applied(NyraBundle& bundle, bool inPlace) {
  NyraTarget* target = bundle.target();
  if (!target) return;
  if (inPlace) {
    if (const char* path = target->targetPath()) {
      m_removals.insert(m_removals.begin() + std::ptrdiff_t(m_appliedRemovals), path);
      ++m_appliedRemovals;
    }
    return;
  }
  // The transfer copy has served; a run that is undone fetches it again.
  target->removeTransferFile();
  target->setVerified(target->verifiedInTarget(), false);
}

bool NyraStaging::survey(std::string& refusal) {
  m_moves.clear();
  m_removals.resize(m_appliedRemovals);
  NyraLocalFiles files(m_localRoot);
  std::unordered_set<std::string> found;
  const std::string packageRoot = m_manager.packageRootPath();
  // Folders still to list, below the staging folder; a loop, not a
  // recursion, since outside code decides how deep the tree goes.
  std::vector<std::string> folders = {""};
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    std::vector<os::ConfinedFolder::Entry> entries;
    if (!files.list((m_folder + (folder.empty() ? "" : "\\") + folder).c_str(), entries)) {
      refusal = "unable to list " + std::string(kFolder) + "\\" + folder;
      return false;
    }
    for (const os::ConfinedFolder::Entry& entry : entries) {
      const std::string relative = folder + (folder.empty() ? "" : "\\") + entry.name;
      const std::string shown = std::string(kFolder) + "\\" + relative;
      if (!isPlainName(entry.name)) {
        refusal = "refused: the file name \"" + shown + "\" leads outside the local root folder";
        return false;
      }
      if (entry.kind == Kind::Link) {
        refusal = "refused: " + shown + " is a symbolic link";
        return false;
      }
      if (entry.kind == Kind::Folder) {
        folders.push_back(relative);
      } else if (entry.kind == Kind::File) {
        // The run's own files are never a target: a journal or a copy put
        // aside overwritten from here would be undone with the wrong bytes.
        if (const std::string place = NyraManager::ownPlaceOf(relative, packageRoot);
            !place.empty()) {
          refusal = "refused: the file name \"" + shown + "\" leads into the update's own " + place;
          return false;
        }
        found.insert(relative);
      } else {
        refusal = "refused: " + shown + " is not a plain file";
        return false;
      }
    }
  }
  for (const std::string& relative : found) {
    const std::string staged = m_folder + "\\" + relative;
    const std::string place = m_localRoot + relative;
    // A copy nothing changed is the file in place already: it stays where
    // it is, with its mode and times.
    const auto copy = m_copies.find(relative);
    if (copy != m_copies.end()) {
      const std::optional<os::ConfinedFolder::Status> now = files.status(staged.c_str());
      std::optional<bool> same = now ? std::optional<bool>(false) : std::nullopt;
      if (now && now->inode == copy->second.inode && now->changeTime == copy->second.changeTime)
        same = files.sameContents(staged.c_str(), place.c_str());
      if (!same) {
        refusal = "unable to compare " + std::string(kFolder) + "\\" + relative + " with " +
                  relative + ": " + nyraErrorText(nyraErrorNumber());
        return false;
      }
      if (*same) continue;
    }
    m_moves.emplace_back(staged, place);
  }
  std::sort(m_moves.begin(), m_moves.end());
  // What a patch deleted goes from the package folder too.
  std::vector<std::string> deleted;
  for (const auto& [relative, copy] : m_copies)
    if (!found.count(relative)) deleted.push_back(m_localRoot + relative);
  std::sort(deleted.begin(), deleted.end());
  m_removals.insert(m_removals.end(), deleted.begin(), deleted.end());
  return true;
}
