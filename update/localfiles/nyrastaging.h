#pragma once

#include <string>
#include <utility>
#include <vector>

class NyraBundle;
class NyraManager;
class NyraResource;

// Where a run applies its bundles: a folder below the local root's transfer
// folder that mirrors the local root. A patch is applied to copies of the
// files it changes, a zip is extracted into it; a file the metamap lists in
// an applied bundle counts only once its staged copy has the size and digest
// the metamap gives. Then every staged file moves into place with the run's
// other moves, so the package folder changes only in the run's one move
// phase. Used by the one thread that applies the bundles.
class NyraStaging {
 public:
  static constexpr const char* kFolder = "_xfer\\~staged";

  explicit NyraStaging(NyraManager& manager);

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
  // Checks the staged copies of what the bundle lists: 0, or -1 (missing),
  // -9 (size) or -8 (digest) with the resource in question.
  int checkContents(const NyraBundle& bundle, const NyraResource*& failed) const;

  // A bundle applied from the package folder: it is taken away with the
  // run's moves.
  void applied(NyraBundle& bundle, bool inPlace);
  const std::vector<std::string>& removals() const { return m_removals; }
  // Every staged file and the place it goes to.
  std::vector<std::pair<std::string, std::string>> moves() const;

 private:
  void collect(const std::string& folder, const std::string& relative,
               std::vector<std::pair<std::string, std::string>>& out) const;

  NyraManager& m_manager;
  std::string m_localRoot;
  std::string m_folder;
  std::string m_nativeFolder;
  std::vector<std::string> m_removals;
};
