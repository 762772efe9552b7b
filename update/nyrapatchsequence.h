#pragma once

#include <string>
#include <vector>

#include "update/nyraapplysequence.h"

class NyraUpgradeLibrary;

// Applies patch bundles ("application/rtpatch") in order through the outside
// patch library, each to the local root; a bootstrap sequence goes to the
// library's restart call instead. Reports under "patch process".
class NyraPatchSequence : public NyraApplySequence {
 public:
  NyraPatchSequence(NyraRun& run, const std::string& localRoot, std::string restartCommandLine);

  // 1 every patch applied, 4 bootstrap handed over (or, collectMode,
  // collected into pairs), 11 no bundles, 12 a patch failed (error number
  // -14), 13 canceled, 0 the library cannot be used (error number 2 or -16)
  // or memory ran out (12).
  int run(bool collectMode, std::vector<NyraRestartPair>& pairs);

  // The library's callbacks; context is the sequence.
  static int onProgress(int completed, int total, int percent, void* context);
  static int onStatus(int statusNumber, const char* text, void* context);

 private:
  int applyAll(NyraUpgradeLibrary& library);
  void status(int statusNumber, const char* text);

  int32_t m_lastStatusNumber = 0;
};
