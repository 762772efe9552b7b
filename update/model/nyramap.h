#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "update/model/nyraentries.h"
#include "update/model/nyranameindex.h"
#include "update/model/nyraresource.h"

class NyraHostReports;
class NyraManager;

// A loaded metamap: the typed entries with their duplicate and consistency
// checks, the bundle sequence plan and the merge into the map that replaces
// it. The state of an update run is the run's (NyraRun), so a map can be
// swapped and freed under a running update. The add operations take
// mapLock, give the entry the next id and throw the NyraException family on
// duplicate or inconsistent definitions; running out of memory gives null
// with error number 12. The finds take no lock: they run while one thread
// builds the map, or under mapLock.
class NyraMap {
 public:
  explicit NyraMap(NyraManager* manager);
  NyraMap(const NyraMap&) = delete;
  NyraMap& operator=(const NyraMap&) = delete;
  virtual ~NyraMap();

  // With type null a lookup by identifier (null with error number 22 when
  // absent); otherwise a new MIME type, unique by identifier and by type.
  NyraMimeType* addMimeType(const char* type, const char* identifier);
  // The same pattern; only "Win32" may be added (else null, error number 34).
  NyraPlatform* addPlatform(const char* text, const char* identifier);
  // The entry of that address text, else a new one; an invalid address
  // throws NyraExInvalidURI (and still used up an id).
  NyraUri* addUri(const char* text);
  NyraPath* addPath(const char* path);
  NyraLocator* addLocator(const char* name);
  NyraLocatorPlatform* linkLocatorPlatform(NyraPlatform* platform, NyraUri* uri, const char* name);
  NyraPackage* addPackage(const char* name, NyraPlatform* platform, const char* version);
  // packageName "*" is the first package.
  NyraBundle* addBundle(const char* bundleName, const char* packageName, const char* version,
                        bool autoextract);
  NyraResource* addResource(const char* name, const char* packageName, const char* version);
  // Gives the bundle its file name unless a bundle or resource already names
  // that file (in any case).
  void checkUniqueName(NyraBundle* bundle, const char* name);
  // Gives the server list its id on first use.
  NyraServerList* serverList();
  const NyraServerList& servers() const { return m_serverList; }
  NyraMetamapRecord& metamapRecord() { return m_metamapRecord; }

  NyraBundle* findBundle(const char* bundleName) const;
  NyraLocator* findLocator(const char* name) const;
  NyraResource* findResource(const char* name) const;  // without regard to case
  // The manager's package name stands for the first package.
  NyraPackage* findPackage(const char* name) const;
  NyraPackage* firstPackage() const;

  // Every bundle's and resource's target forgets that it was verified.
  void resetVerifies();

  static bool checkVersion(const char* type, const char* version);
  // Fills m_sequencePlan and m_sequenceNeeded; false with the message when the
  // sequence bundles do not form a usable plan.
  bool checkBundleSequence(std::string& message);
  // Carries targets, verification results and orphans of this map over to
  // newMap: 1. What the host is to hear goes into reports.
  int merge(NyraMap& newMap, NyraHostReports& reports);
  // The orphaned target of the resource's name, handed back to it; null when
  // there is none.
  NyraTarget* adoptOrphan(NyraResource* resource);
  std::vector<NyraTarget*> orphans();

  NyraManager* manager() const { return m_manager; }
  std::recursive_mutex& mapLock() { return m_mapLock; }

  const std::vector<std::unique_ptr<NyraBundle>>& bundles() const { return m_bundles; }
  const std::vector<std::unique_ptr<NyraResource>>& resources() const { return m_resources; }
  const std::vector<std::unique_ptr<NyraPackage>>& packages() const { return m_packages; }
  const std::vector<std::unique_ptr<NyraLocator>>& locators() const { return m_locators; }
  const std::vector<std::unique_ptr<NyraMimeType>>& mimeTypes() const { return m_mimeTypes; }
  const std::vector<std::unique_ptr<NyraPlatform>>& platforms() const { return m_platforms; }
  const std::vector<std::unique_ptr<NyraUri>>& uris() const { return m_uris; }
  const std::vector<std::unique_ptr<NyraPath>>& paths() const { return m_paths; }
  const std::vector<std::unique_ptr<NyraLocatorPlatform>>& links() const { return m_links; }

  // The patch bundles that lead from the installed version to the package's,
  // in order (checkBundleSequence).
  std::atomic<bool> m_sequenceNeeded{false};
  std::vector<NyraBundle*> m_sequencePlan;

 private:
  template <typename Fn>
  auto guardedAdd(Fn add) -> decltype(add());
  int32_t takeId() { return ++m_nextId; }
  NyraPackage* packageForEntry(const char* packageName) const;
  bool namesFile(const char* name) const;
  // Merge passes.
  void mergeResources(NyraMap& newMap, NyraHostReports& reports);
  void mergeBundles(NyraMap& newMap, NyraHostReports& reports);
  void mergeOrphans(NyraMap& newMap);
  void addOrphan(std::unique_ptr<NyraTarget> target);

  std::recursive_mutex m_mapLock;
  NyraManager* m_manager;
  int32_t m_nextId = 0;

  std::vector<std::unique_ptr<NyraBundle>> m_bundles;
  std::vector<std::unique_ptr<NyraLocator>> m_locators;
  std::vector<std::unique_ptr<NyraMimeType>> m_mimeTypes;
  std::vector<std::unique_ptr<NyraUri>> m_uris;
  std::vector<std::unique_ptr<NyraPackage>> m_packages;
  std::vector<std::unique_ptr<NyraPath>> m_paths;
  std::vector<std::unique_ptr<NyraPlatform>> m_platforms;
  std::vector<std::unique_ptr<NyraResource>> m_resources;
  std::vector<std::unique_ptr<NyraLocatorPlatform>> m_links;
  NyraServerList m_serverList;
  NyraMetamapRecord m_metamapRecord;
  // Targets whose resource vanished in a merge. Each is held by a stand-in
  // resource of the old name, so that the target's entry stays valid after
  // the map that defined it is gone.
  std::vector<std::unique_ptr<NyraResource>> m_orphans;

  template <typename Entry, std::string_view (*KeyOf)(const Entry*)>
  using Index = NyraNameIndex<Entry, KeyOf>;
  static std::string_view identifierOf(const NyraMimeType* e) { return e->identifier; }
  static std::string_view typeOf(const NyraMimeType* e) { return e->type; }
  static std::string_view identifierOf(const NyraPlatform* e) { return e->identifier; }
  static std::string_view textOf(const NyraPlatform* e) { return e->platformText; }
  static std::string_view textOf(const NyraUri* e) { return e->address.text(); }
  static std::string_view textOf(const NyraPath* e) { return e->path; }
  static std::string_view nameOf(const NyraLocator* e) { return e->name; }
  static std::string_view nameOf(const NyraLocatorPlatform* e) { return e->name; }
  static std::string_view nameOf(const NyraPackage* e) { return e->m_name; }
  static std::string_view identifierOf(const NyraBundle* e) { return e->bundleName; }
  static std::string_view fileOf(const NyraBundle* e) { return e->m_name; }
  static std::string_view fileOf(const NyraResource* e) { return e->m_name; }

  Index<NyraMimeType, identifierOf> m_mimeByIdentifier{true};
  Index<NyraMimeType, typeOf> m_mimeByType{true};
  Index<NyraPlatform, identifierOf> m_platformByIdentifier{true};
  Index<NyraPlatform, textOf> m_platformByText{true};
  Index<NyraUri, textOf> m_uriByText{false};
  Index<NyraPath, textOf> m_pathByText{false};
  Index<NyraLocator, nameOf> m_locatorByName{false};
  Index<NyraLocatorPlatform, nameOf> m_linkByName{true};
  Index<NyraPackage, nameOf> m_packageByName{false};
  Index<NyraBundle, identifierOf> m_bundleByName{false};
  // Bundle files and resources name files: both without regard to case, and
  // a name in either index is taken.
  Index<NyraBundle, fileOf> m_bundleByFile{true};
  Index<NyraResource, fileOf> m_resourceByName{true};
};
