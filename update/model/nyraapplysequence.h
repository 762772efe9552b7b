#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "update/nyraprogress.h"

class NyraBundle;
class NyraRun;
class NyraStaging;
class NyraUpgradeLibrary;

// A file of a bootstrap bundle and the folder it belongs to, for the patch
// library's restart call (system paths).
struct NyraRestartPair {
  std::string path;
  std::string folder;
};

// What the patch and the unzip sequence share: the bundles to apply in the
// order added, their sizes, whether one is a bootstrap bundle, the reports
// to the host, the check of what a bundle brought, and the hand-over of
// bootstrap bundles to the patch library's restart call. A sequence is a
// local object of one run.
class NyraApplySequence {
 public:
  // localRoot is the manager's ("" for none); reportName names the
  // sequence's own reports. Bundles are applied into the staging folder; a
  // sequence without one can only hand bootstrap bundles over.
  NyraApplySequence(NyraRun& run, const char* reportName, const std::string& localRoot,
                    std::string restartCommandLine, NyraStaging* staging);
  NyraApplySequence(const NyraApplySequence&) = delete;
  NyraApplySequence& operator=(const NyraApplySequence&) = delete;

  void add(NyraBundle* bundle);
  bool empty() const { return m_bundles.empty(); }

 protected:
  // The status code of a sequence's failure reports, and the error number of
  // a bundle that could not be applied.
  static constexpr int kSequenceFailure = -16;
  static constexpr int kBundleFailed = -14;

  // Loads and binds the patch library: false (reported, error number 2 or
  // -16) when it cannot be used.
  bool openLibrary(NyraUpgradeLibrary& library);
  // The bootstrap step. In collect mode the sequence's pairs are appended to
  // pairs; otherwise pairs collected before go first into one restart call
  // and are used up. 4 when the restart is handed over or collected, 12 when
  // the library refused it, 0 when memory ran out.
  int runBootstrap(NyraUpgradeLibrary& library, bool collectMode,
                   std::vector<NyraRestartPair>& pairs, const char* memoryText);
  void report(const char* name, int code, int value, const char* text);
  bool isCancelRequested() const;
  // The file a bundle is applied from: its transfer copy when one was
  // fetched, else the file in the package folder; empty when it has none.
  std::string fileOf(NyraBundle& bundle) const;
  bool appliesFromPackageFolder(NyraBundle& bundle) const;
  // The same in the system's own form.
  std::string nativeFileOf(NyraBundle& bundle) const;
  // Whether every file the bundle lists is staged with the metamap's size
  // and digest; a failure is reported under name (error number -14).
  bool checkStaged(NyraBundle& bundle, const char* name);

  NyraRun& m_run;
  const char* m_reportName;
  std::mutex m_lock;  // guards adding
  bool m_bootstrap = false;
  std::vector<NyraBundle*> m_bundles;
  uint32_t m_total = 0;
  NyraProgressMonitor* m_monitor;
  std::string m_restartCommandLine;
  std::string m_localRoot;        // without its separator; ".\" when none is set
  std::string m_nativeLocalRoot;  // the same, as the patch library gets it
  NyraStaging* m_staging;
};
