#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class NyraBundle;
class NyraManager;
class NyraResource;

// Where a run applies its bundles: a folder below the local root's transfer
// folder that mirrors the local root. A patch is applied to copies of the
// files it may change, a zip is extracted into it; a file the metamap lists
// in an applied bundle counts only once its staged copy has the size and
// digest the metamap gives. Then what the bundles changed there moves into
// place with the run's other moves, and what a patch deleted there is taken
// away, so the package folder changes only in the run's one move phase.
//
// The folder is made, listed and read without following a link, since the
// patch library, outside code, writes in it: what it makes there moves in
// only when it is a plain file under a name that stays below the local root.
// Used by the one thread that applies the bundles.
class NyraStaging {
 public:
  static constexpr const char* kFolder = "_xfer\\~staged";

  explicit NyraStaging(NyraManager& manager);

  // Whether the staging folder is there (false when something, a link,
  // stood in its place).
  bool ready() const { return m_ready; }
  // The staging folder (library form, without a closing separator) and the
  // same as the patch library gets it.
  const std::string& folder() const { return m_folder; }
  const std::string& nativeFolder() const { return m_nativeFolder; }
  // Where the staged copy of a file in the package folder lies; empty when
  // the path is not below the local root.
  std::string stagedPath(const char* targetPath) const;
  // Where a listed file goes, relative to the local root (the package root
  // and its name); empty when that cannot be built.
  std::string placeOf(const NyraResource& content) const;

  // Copies the files in place that the bundle lists into the staging
  // folder, for a patch to change there. False with the error number.
  bool copyInstalledContents(const NyraBundle& bundle);
  // Copies the files in place that the installed metamap lists and the new
  // one no longer does: those a patch to the new version deletes (or may
  // change). False with the error number.
  bool copyDroppedFiles();
  // Checks the staged copies of what the bundle lists: 0, or -1 (missing),
  // -9 (size) or -8 (digest) with the resource in question.
  int checkContents(const NyraBundle& bundle, const NyraResource*& failed) const;

  // A bundle applied from the package folder: it is taken away with the
  // run's moves.
  void applied(NyraBundle& bundle, bool inPlace);
  // Looks at what the staging folder holds once the bundles are applied:
  // false, with a text that names it, for a link, a name that would leave
  // the local root or land in the update's own places (NyraManager::
  // ownPlaceOf), or anything else that is no plain file or folder.
  bool survey(std::string& refusal);
  // After survey: the staged files that are new or changed, and the place
  // each goes to.
  const std::vector<std::pair<std::string, std::string>>& moves() const { return m_moves; }
  // After survey: the files to take away from the package folder (bundles
  // applied in place, and files a patch deleted from the staging folder).
  const std::vector<std::string>& removals() const { return m_removals; }

 private:
  // A file copied in, as it was: a patch that rewrote it changed its inode
  // or its change time, or (within the time's step) its bytes.
  struct Copy {
    uint64_t inode;
    int64_t changeTime;
  };
  bool copyIn(const char* path);

  NyraManager& m_manager;
  std::string m_localRoot;
  std::string m_folder;
  std::string m_nativeFolder;
  bool m_ready = false;
  std::unordered_map<std::string, Copy> m_copies;  // by the name below the staging folder
  std::vector<std::pair<std::string, std::string>> m_moves;
  std::vector<std::string> m_removals;
  size_t m_appliedRemovals = 0;  // those of m_removals that bundles applied in place made
};
