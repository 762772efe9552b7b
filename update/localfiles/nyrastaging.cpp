#include "update/localfiles/nyrastaging.h"

#include <algorithm>
#include <optional>

#include "platform/os/find.h"
#include "platform/os/paths.h"
#include "update/localfiles/nyrafilecheck.h"
#include "update/localfiles/nyrafolders.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/model/nyraresource.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"

namespace {

constexpr int kPathCapacity = 260;

std::string rootOf(const NyraManager& manager) {
  std::string root = manager.localRoot();
  return root == ".\\" ? std::string() : root;
}

}  // namespace

NyraStaging::NyraStaging(NyraManager& manager)
    : m_manager(manager), m_localRoot(rootOf(manager)), m_folder(m_localRoot + kFolder) {
  NyraLocalFiles files(m_localRoot);
  files.createParentFolders((m_folder + "\\").c_str());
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

bool NyraStaging::copyInstalledContents(const NyraBundle& bundle) {
  NyraLocalFiles files(m_localRoot);
  char path[kPathCapacity];
  // A patch finds the package folder and the folders of what it lists, as
  // it would in place.
  if (m_manager.makeLocalPath("", path, kPathCapacity, false) < 0 ||
      !files.createParentFolders(stagedPath(path).c_str()))
    return false;
  for (const NyraResource* content : bundle.contents) {
    if (m_manager.makeLocalPath(content->m_name.c_str(), path, kPathCapacity, false) <= 0)
      return false;
    const std::string staged = stagedPath(path);
    const std::optional<uint32_t> attributes = files.attributes(path);
    if (!attributes || (*attributes & os::kAttributeFolder)) {
      if (!files.createParentFolders(staged.c_str())) return false;  // the patch makes it
    } else if (!files.copyFile(path, staged.c_str())) {
      return false;
    }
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
    if (const char* path = target->targetPath()) m_removals.emplace_back(path);
    return;
  }
  // The transfer copy has served; a run that is undone fetches it again.
  target->removeTransferFile();
  target->setVerified(target->verifiedInTarget(), false);
}

std::vector<std::pair<std::string, std::string>> NyraStaging::moves() const {
  std::vector<std::pair<std::string, std::string>> out;
  collect(m_folder, "", out);
  std::sort(out.begin(), out.end());
  return out;
}

void NyraStaging::collect(const std::string& folder, const std::string& relative,
                          std::vector<std::pair<std::string, std::string>>& out) const {
  FolderListing* listing = FolderListing::open(folder.c_str());
  if (!listing) return;
  NyraLocalFiles files(m_localRoot);
  while (const FolderListingEntry* entry = FolderListing::next(listing)) {
    if (entry->name == "." || entry->name == "..") continue;
    const std::string child = relative + (relative.empty() ? "" : "\\") + entry->name;
    const std::string staged = m_folder + "\\" + child;
    const std::optional<uint32_t> attributes = files.attributes(staged.c_str());
    if (!attributes) continue;  // a link: nothing the run installs
    if (*attributes & os::kAttributeFolder)
      collect(staged, child, out);
    else
      out.emplace_back(staged, m_localRoot + child);
  }
  FolderListing::close(listing);
}
