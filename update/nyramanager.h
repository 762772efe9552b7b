#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/sync.h"
#include "update/model/nyrarun.h"
#include "update/nyraprogress.h"
#include "update/transfer/nyraaddress.h"

class NyraHostReports;
class NyraMap;
class NyraMapBuilder;

// The one object behind the exported interface: what the host configured,
// the map of the package and the update run, local paths and result texts.
//
// Locks: the manager lock is taken before a map's locks. The host's settings
// and the map pointer have small locks of their own that are never held
// while another is taken, so worker threads holding a map or target lock can
// still build paths. A map is shared: whoever works on one holds it, so a
// fetched metamap can replace it while a host thread still reads the old one.
class NyraManager {
 public:
  static constexpr const char* kTransferDirName = "_xfer";

  NyraManager();
  NyraManager(const NyraManager&) = delete;
  NyraManager& operator=(const NyraManager&) = delete;
  virtual ~NyraManager();

  // The text of a NyraResult in a per-thread buffer, valid until the thread
  // calls again; for code 0 the system's text of systemError (or, when that
  // is 0, of the library's error number).
  virtual const char* resultText(int code, int systemError);

  // Raises the run's cancel and failure counters and wakes its waits; takes
  // no lock.
  void cancel() { m_run.cancel(); }
  // Waits until no run is active (asking it to stop first).
  void cancelAndWaitForRun();

  // Null or empty clears the root; otherwise it ends in a separator.
  void setLocalRootPath(const char* path);
  void setPackageName(const char* name);
  void setPackageVersion(const char* version);
  // Null stores an empty text.
  void setRestartCommandLine(const char* commandLine);
  // Stored even when the address is not valid.
  void setSourceAddress(const char* text);
  // Lower-cased, appended unless already listed.
  void addServerPriority(const char* name);
  void setMonitor(NyraProgressMonitor* monitor);

  std::string localRoot() const;
  std::string packageName() const;
  std::string packageVersion() const;
  std::string restartCommandLine() const;
  NyraAddress sourceAddress() const;
  std::vector<std::string> serverPriorities() const;
  NyraProgressMonitor* monitor() const { return m_monitor.load(); }
  // The attention text of the map's first package; empty when there is none.
  std::string attention();

  // Creates the map when needed and loads the local metamap: 1 when the map
  // holds a package, else the load's result (0 with the error number). The
  // form without reports delivers them itself, after the manager lock.
  int ensureMap();
  int ensureMap(NyraHostReports& reports);
  // Loads the local metamap (fetched false) or the one a run fetched into
  // the transfer folder (and moves that into place), merges the current map
  // into it and installs it. 1 loaded (the local
  // form: also when the map already holds a package), 9 syntax or semantic
  // error, 10 bundle sequence error, 0 with the error number otherwise. A
  // failed load leaves the current map and the local metamap file in place.
  // What the host is to hear goes into reports, delivered by the caller once
  // it holds no lock of the library.
  int loadMetamap(bool fetched);
  int loadMetamap(bool fetched, NyraHostReports& reports);
  // The names of the resources the installed metamap (the local one, not
  // a fetched one) lists; none when it cannot be read.
  std::vector<std::string> installedResourceNames();
  // Removes the transfer folder unless it holds files: 0, or -1 with error
  // number 41.
  int removeTransferDirectory();
  // Loads the local metamap when needed and starts a run (see
  // NyraRun::beginUpdate); the synchronous form then waits for the run's end.
  int updatePackage(bool checkOnly, bool synchronous);

  // Builds local root + package root + [transfer folder] + fileName into
  // buffer: the length, -1 when it does not fit (error number 38, the
  // buffer holds the cut path), when a component of the names is longer
  // than a name may be (error number 38, empty buffer) or when a name would
  // leave the local root or lead into one of the update's own places
  // (ownPlaceOf; error number 22, empty buffer), 0 when size is
  // below 2. The metamap file lies beside the package root: its paths leave
  // that out.
  int makeLocalPath(const char* fileName, char* buffer, int size, bool withTransferDir,
                    bool withPackageRoot = true);
  // True when the transfer folder exists afterwards.
  bool createTransferDirectory();

  // The first package's root path as the metamap gives it; empty for none.
  std::string packageRootPath() const;

  // The place of the update's own below the local root that a path (relative
  // to the local root) lies in: "folder _xfer" (the local root's transfer
  // folder, with the journal and what a run put aside), "folder <package
  // root>\_xfer" (the package's, with what a run fetched) or "file
  // _xfer.lock"; empty for none. Names compare without regard to case, as
  // they resolve here. No name from a metamap or a bundle may lead there.
  static std::string ownPlaceOf(std::string_view path, std::string_view packageRoot);
  // The same for a file name of the metamap below the first package's root,
  // or (an empty name) for that root itself.
  std::string ownPlaceOfName(std::string_view name) const;

  static const char* platformName() { return "Win32"; }
  static const char* languageVersion() { return "1.0"; }

  std::shared_ptr<NyraMap> map() const;
  // Installs a map under the manager lock; the previous one.
  std::shared_ptr<NyraMap> exchangeMap(std::shared_ptr<NyraMap> map);
  NyraRun& run() { return m_run; }
  std::recursive_mutex& lock() { return m_lock; }
  os::Event& runEndEvent() { return m_runEndEvent; }

 private:
  // Replaces one of the host's texts under the manager and settings locks.
  void storeSetting(std::string& field, std::string value);
  // Before a run: the local root locked against every other run, nothing of
  // the run's own below it a link, and what a run that did not end left
  // undone. 1, else 7 or 0 with one report that says why (the root is then
  // not locked).
  int claimLocalRoot(NyraHostReports& reports);
  void reportRefusal(int code, int value, const std::string& text, NyraHostReports& reports);
  // Metamap loading steps.
  void reportMetamap(const char* file, const char* text, int value, NyraHostReports& reports);
  int reportParseFailure(const char* file, const NyraMapBuilder& builder, NyraHostReports& reports);
  // The new map read from the archive at file; null with the load's result.
  std::shared_ptr<NyraMap> readMetamap(const std::string& file, int& failure,
                                       NyraHostReports& reports);

  std::recursive_mutex m_lock;
  mutable std::mutex m_settingsLock;
  std::string m_localRoot;
  std::string m_packageName;
  std::string m_packageVersion;
  std::string m_restartCommandLine;
  NyraAddress m_sourceAddress;
  std::vector<std::string> m_serverPriorities;
  mutable std::mutex m_mapPointerLock;
  std::shared_ptr<NyraMap> m_map;
  std::atomic<NyraProgressMonitor*> m_monitor{nullptr};
  os::Event m_runEndEvent{os::Event::Reset::Auto};
  // Declared last: its destructor stops the worker threads, which use
  // everything above.
  NyraRun m_run{this};
};
