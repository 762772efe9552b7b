#pragma once

#include <string>
#include <vector>

#include "update/model/nyraapplysequence.h"

class NyraUpgradeLibrary;

// Applies patch bundles ("application/rtpatch") in order through the outside
// patch library, to copies of the files they change in the staging folder;
// a bootstrap sequence goes to the library's restart call instead. Reports
// under "patch process".
class NyraPatchSequence : public NyraApplySequence {
 public:
  NyraPatchSequence(NyraRun& run, const std::string& localRoot, std::string restartCommandLine,
                    NyraStaging* staging = nullptr);

  // 1 every patch applied and every file they list staged as the metamap
  // says, 4 bootstrap handed over (or, collectMode, collected into pairs),
  // 11 no bundles (or none to stage into), 12 a patch failed or brought a
  // file other than listed (error number -14), 13 canceled, 0 the library
  // cannot be used (error number 2 or -16) or memory ran out (12).
  int run(bool collectMode, std::vector<NyraRestartPair>& pairs);

  // The library's callbacks; context is the sequence.
  static int onProgress(int completed, int total, int percent, void* context);
  static int onStatus(int statusNumber, const char* text, void* context);

 private:
  int applyAll(NyraUpgradeLibrary& library);
  void status(int statusNumber, const char* text);

  int32_t m_lastStatusNumber = 0;
};
